// tests/options/COptSaveTest.cpp
// Real input: xdotool moves the one pointer (orxtest::ClickControl and the clicks of
// tests/options/OptionsPageHost.h), so this program takes the pointer's turn with the others.
#include "options/COptSave.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "resources/OrxApp/COptSaveRes.h"
#include "tests/options/OptionValueBytes.h"
#include "tests/options/OptionsPageHost.h"
#include "tests/support/ScratchFolder.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orxtest::DwordBytes;
using orxtest::InputScript;
using orxtest::Stored;
using orxtest::TextBytes;

const char kKey[] = "Software\\OrvexData";

// REG_NONE, the UTF-16 characters and their terminator.
std::string WideBytes(const std::wstring& text)
{
    return std::to_string(REG_NONE) + ":" +
           std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

std::string Raw(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

std::wstring WideText(HWND page, int id)
{
    wchar_t buffer[600] = L"";
    GetWindowTextW(GetDlgItem(page, id), buffer, 600);
    return buffer;
}

std::wstring CurrentDirectory()
{
    wchar_t buffer[MAX_PATH + 1] = L"";
    GetCurrentDirectoryW(MAX_PATH, buffer);
    return buffer;
}

// The categories as a stand-in: every Put is kept.
class CategoryList : public SaveToCategories {
public:
    int Count() const override { return static_cast<int>(items.size()); }
    bool Get(int index, SaveToCategory& category) const override
    {
        if (index < 0 || index >= Count())
            return false;
        category = items[static_cast<size_t>(index)];
        return true;
    }
    void Put(int index, const SaveToCategory& category) override
    {
        items[static_cast<size_t>(index)] = category;
        puts.push_back(index);
    }
    std::vector<SaveToCategory> items;
    std::vector<int> puts;
};

SaveToCategory Category(const char* name, const char* mask, const wchar_t* folder, BYTE remember)
{
    SaveToCategory c;
    c.displayName = name;
    c.mask = mask;
    c.folder.Assign(folder);
    c.rememberLastFolder = remember;
    return c;
}

// The folder the stand-in chooser returns, and the titles and preselections it was called with.
std::wstring g_chosen;
std::vector<std::string> g_chooserTitles;
std::vector<std::wstring> g_preselected;

bool ChooseStandIn(HWND, const char* title, const WideString& preselected, WideString& chosen)
{
    g_chooserTitles.push_back(title);
    g_preselected.push_back(preselected.GetText());
    if (g_chosen.empty())
        return false;
    chosen.Assign(g_chosen.c_str());
    return true;
}

class COptSaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
        m_oldChooser = COptSave::SetFolderChooser(&ChooseStandIn);
        g_chosen.clear();
        g_chooserTitles.clear();
        g_preselected.clear();
        m_dataFolder = g_userDataFolder;
        m_documents = g_documentsFolder;
        m_documentsName = g_documentsFolderName;
        g_userDataFolder = "";
        g_documentsFolder.Empty();
        g_documentsFolderName.Empty();
        InitProgramFolder();
        // A temporary folder that exists, so no case writes TempPath unless it means to.
        orxtest::SetStringValue(kKey, "TempPath", m_temp.Path().c_str());
    }
    void TearDown() override
    {
        COptSave::SetFolderChooser(m_oldChooser);
        g_userDataFolder = m_dataFolder;
        g_documentsFolder = m_documents;
        g_documentsFolderName = m_documentsName;
    }

    orxtest::ScratchFolder m_temp{"optsave"};
    FolderChooser m_oldChooser = nullptr;
    CString m_dataFolder;
    WideString m_documents, m_documentsName;
};

} // namespace

// Every occurrence of the "Personal" folder shows as its last component; unknown or equal forms
// show the folder as it is.
TEST_F(COptSaveTest, DisplayFormShowsThePersonalFolderByItsLastComponent)
{
    const struct {
        const wchar_t* documents;
        const wchar_t* name;
        const wchar_t* folder;
        const wchar_t* shown;
    } cases[] = {
        {L"C:\\Users\\me\\Documents", L"Documents", L"C:\\Users\\me\\Documents\\Orx\\", L"Documents\\Orx\\"},
        {L"C:\\Users\\me\\Documents", L"Documents", L"D:\\Downloads\\", L"D:\\Downloads\\"},
        {L"", L"Documents", L"C:\\Users\\me\\Documents\\Orx", L"C:\\Users\\me\\Documents\\Orx"},
        {L"C:\\Users\\me\\Documents", L"", L"C:\\Users\\me\\Documents\\Orx", L"C:\\Users\\me\\Documents\\Orx"},
        {L"Docs", L"Docs", L"Docs\\a", L"Docs\\a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder, c.folder + lstrlenW(c.folder)));
        g_documentsFolder.Assign(c.documents);
        g_documentsFolderName.Assign(c.name);
        EXPECT_STREQ(c.shown, COptSave::DisplayForm(WideString(c.folder)).GetText());
    }
}

// LocalPathW counts only as whole, terminated UTF-16 text within 520 bytes; otherwise LocalPath,
// otherwise nothing (the page then shows the current directory).
TEST_F(COptSaveTest, StoredDefaultFolderTakesOnlyAWellFormedLocalPathW)
{
    const std::wstring good = L"C:\\Down\\";
    const DWORD kNoValue = 0xFFFFFFFF;
    const struct {
        const char* why;
        DWORD wideType;  // kNoValue: no LocalPathW
        std::string wide;
        const char* ansi;  // null: no LocalPath
        std::wstring expected;
    } cases[] = {
        {"terminated text", REG_NONE, Raw(good) + std::string(2, '\0'), "C:\\Ansi", good},
        {"odd length", REG_NONE, Raw(good) + std::string(3, '\0'), "C:\\Ansi", L"C:\\Ansi"},
        {"unterminated", REG_NONE, Raw(good), "C:\\Ansi", L"C:\\Ansi"},
        {"over-long", REG_NONE, Raw(std::wstring(300, L'a')) + std::string(2, '\0'), "C:\\Ansi", L"C:\\Ansi"},
        {"the bound exactly", REG_NONE, Raw(std::wstring(259, L'b')) + std::string(2, '\0'), NULL,
         std::wstring(259, L'b')},
        {"another type", REG_SZ, Raw(good) + std::string(2, '\0'), "C:\\Ansi", L"C:\\Ansi"},
        {"empty text", REG_NONE, std::string(2, '\0'), "C:\\Ansi", L"C:\\Ansi"},
        {"no values", kNoValue, "", NULL, L""},
        {"over-long LocalPath", kNoValue, "", NULL, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        orxtest::FreshSettingsKey();
        if (c.wideType != kNoValue)
            ASSERT_TRUE(orxtest::SetRawSetting("LocalPathW", c.wideType, c.wide));
        if (c.ansi)
            orxtest::SetStringValue(kKey, "LocalPath", c.ansi);
        if (std::string(c.why) == "over-long LocalPath")
            orxtest::SetStringValue(kKey, "LocalPath", std::string(300, 'c').c_str());
        EXPECT_EQ(c.expected, std::wstring(COptSave::StoredDefaultFolder().GetText()));
    }
}

// The temporary folder shown, and whether TempPath is written; the current directory never moves.
TEST_F(COptSaveTest, TemporaryFolderFallsBackWithoutMovingTheCurrentDirectory)
{
    orxtest::ScratchFolder data("optdata");
    const std::string tempNoSlash = m_temp.Path().substr(0, m_temp.Path().size() - 1);
    const std::string program(g_programFolder);
    const struct {
        const char* why;
        const char* tempPath;  // null: missing
        bool dataFolderExists;
        std::string shown;
        std::string storedAfter;
    } cases[] = {
        {"an existing folder without its backslash", tempNoSlash.c_str(), true, m_temp.Path(),
         std::to_string(REG_SZ) + ":" + tempNoSlash + '\0'},
        {"missing, with a data folder", NULL, true, data.Path(), std::to_string(REG_SZ) + ":" + data.Path() + '\0'},
        {"missing, no data folder", NULL, false, program, "missing"},
        {"a folder that does not exist, no data folder", "C:\\no\\such\\folder", false, program,
         std::to_string(REG_SZ) + ":C:\\no\\such\\folder" + '\0'},
    };
    const std::wstring before = CurrentDirectory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        orxtest::FreshSettingsKey();
        if (c.tempPath)
            orxtest::SetStringValue(kKey, "TempPath", c.tempPath);
        g_userDataFolder = c.dataFolderExists ? data.Path().c_str() : "C:\\no\\such\\data\\";
        COptSave page;
        std::string shown;
        std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
            shown = orxtest::ControlText(page.m_hWnd, IDC_OSV_TEMP);
            PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
            s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
        });
        ASSERT_EQ("", failure);
        EXPECT_EQ(c.shown, shown);
        EXPECT_EQ(c.storedAfter, Stored("TempPath"));
        EXPECT_EQ(before, CurrentDirectory());
    }
}

// General: the box and Browse write RememberLastSave and LocalPathW at once, byte for byte; the
// folder shows in its display form and is stored whole.
TEST_F(COptSaveTest, GeneralWritesTheDefaultFolderAtOnce)
{
    g_documentsFolder.Assign(L"C:\\Users\\me\\Documents");
    g_documentsFolderName.Assign(L"Documents");
    ASSERT_TRUE(orxtest::SetRawSetting("LocalPathW", REG_NONE, Raw(L"C:\\Users\\me\\Documents\\Old\\") + std::string(2, '\0')));
    g_chosen = L"C:\\Users\\me\\Documents\\Orx \x00e9t\x00e9";
    COptSave page;
    std::wstring shownAtStart, shownAfterBrowse;
    std::string rememberAfterClick, pathAfterClick;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND p = page.m_hWnd;
        shownAtStart = WideText(p, IDC_OSV_FOLDER);
        if (!orxtest::ClickItem(s, p, IDC_OSV_REMEMBER) ||
            !s.WaitFor([&] { return Stored("RememberLastSave") != "missing"; }, "RememberLastSave"))
            return;
        rememberAfterClick = Stored("RememberLastSave");
        pathAfterClick = Stored("LocalPathW");
        if (!orxtest::ClickItem(s, p, IDC_OSV_BROWSE) ||
            !s.WaitFor([&] { return !g_chooserTitles.empty(); }, "the folder dialog"))
            return;
        s.WaitFor([&] { return WideText(p, IDC_OSV_FOLDER) != shownAtStart; }, "the new folder");
        shownAfterBrowse = WideText(p, IDC_OSV_FOLDER);
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ(L"Documents\\Old\\", shownAtStart);
    EXPECT_EQ(DwordBytes(1), rememberAfterClick);
    EXPECT_EQ(WideBytes(L"C:\\Users\\me\\Documents\\Old\\"), pathAfterClick);
    EXPECT_EQ(std::vector<std::string>{"Choose a directory"}, g_chooserTitles);
    EXPECT_EQ(L"Documents\\Orx \x00e9t\x00e9", shownAfterBrowse);
    EXPECT_EQ(WideBytes(g_chosen), Stored("LocalPathW"));
    EXPECT_EQ(DwordBytes(1), Stored("RememberLastSave"));
}

// With neither LocalPathW nor LocalPath the General folder shown is the current directory.
TEST_F(COptSaveTest, WithoutStoredFolderTheCurrentDirectoryShows)
{
    COptSave page;
    std::wstring shown;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        shown = WideText(page.m_hWnd, IDC_OSV_FOLDER);
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ(CurrentDirectory(), shown);
    EXPECT_EQ("missing", Stored("LocalPathW"));
}

// A category picked by real input: its folder, box and mask show; the mask is stored when the edit
// loses focus, the box and Browse store its folder; nothing of General is written.
TEST_F(COptSaveTest, CategoryChangesGoToTheCategories)
{
    CategoryList categories;
    categories.items = {Category("Music", "MP3 OGG", L"C:\\Music\\", 0),
                        Category("Video", "AVI MKV", L"C:\\Video\\", 1)};
    g_chosen = L"D:\\Films";
    COptSave page;
    page.SetCategories(&categories);
    std::wstring folderShown;
    int boxShown = -1;
    bool maskEditable = false;
    std::string typesLabel;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND p = page.m_hWnd;
        if (!orxtest::PickListEntry(s, p, IDC_OSV_CATEGORY, 2) ||
            !s.WaitFor([&] { return orxtest::ControlText(p, IDC_OSV_TYPES) == "AVI MKV"; }, "the mask"))
            return;
        folderShown = WideText(p, IDC_OSV_FOLDER);
        boxShown = static_cast<int>(IsDlgButtonChecked(p, IDC_OSV_REMEMBER));
        maskEditable = (GetWindowLongA(GetDlgItem(p, IDC_OSV_TYPES), GWL_STYLE) & ES_READONLY) == 0;
        typesLabel = orxtest::ControlText(p, IDC_OSV_TYPES_LABEL);
        if (!orxtest::TypeInto(s, p, IDC_OSV_TYPES, "AVI WEBM") || !orxtest::ClickItem(s, p, IDC_OSV_REMEMBER) ||
            !s.WaitFor([&] { return categories.puts.size() == 2; }, "mask and box stored"))
            return;
        if (!orxtest::ClickItem(s, p, IDC_OSV_BROWSE) ||
            !s.WaitFor([&] { return categories.puts.size() == 3; }, "the folder stored"))
            return;
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ(L"C:\\Video\\", folderShown);
    EXPECT_EQ(BST_CHECKED, boxShown);
    EXPECT_TRUE(maskEditable);
    EXPECT_EQ("Automatically put in \"Video\" category the following file types:", typesLabel);
    EXPECT_EQ((std::vector<int>{1, 1, 1}), categories.puts);
    EXPECT_STREQ("AVI WEBM", categories.items[1].mask);
    EXPECT_STREQ(L"D:\\Films", categories.items[1].folder.GetText());
    EXPECT_EQ(0, categories.items[1].rememberLastFolder);
    EXPECT_STREQ("MP3 OGG", categories.items[0].mask);
    EXPECT_EQ("missing", Stored("LocalPathW"));
    EXPECT_EQ("missing", Stored("RememberLastSave"));
}

// The temporary folder's Browse writes TempPath as chosen; a cancelled dialog changes nothing.
TEST_F(COptSaveTest, TemporaryBrowseWritesTheChosenFolder)
{
    const struct {
        const wchar_t* chosen;
        std::string stored;
    } cases[] = {
        {L"C:\\Temp\\Orx", std::to_string(REG_SZ) + ":C:\\Temp\\Orx" + '\0'},
        {L"", std::to_string(REG_SZ) + ":" + m_temp.Path() + '\0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chosen, c.chosen + lstrlenW(c.chosen)));
        g_chosen = c.chosen;
        g_chooserTitles.clear();
        orxtest::SetStringValue(kKey, "TempPath", m_temp.Path().c_str());
        COptSave page;
        std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
            if (!orxtest::ClickItem(s, page.m_hWnd, IDC_OSV_TEMP_BROWSE) ||
                !s.WaitFor([&] { return !g_chooserTitles.empty(); }, "the folder dialog"))
                return;
            PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
            s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
        });
        ASSERT_EQ("", failure);
        EXPECT_EQ(c.stored, Stored("TempPath"));
    }
}
