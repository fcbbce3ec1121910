// tests/app/CCategoryDlgTest.cpp
#include "app/CCategoryDlg.h"
#include "app/COrxFoldersTree.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/WindowsVersion.h"
#include "foundation/LanguageManager.h"
#include "platform/FolderBrowser.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <string>
#include <vector>

namespace {

struct Box {
    std::string text;
    std::string caption;
    UINT flags;
};

class CCategoryDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        EnsureWindowsVersionFlags();
        ResetFixedTextsToEnglish();
        CloseGlobalOrxRegKeyForTests();
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0,
                                                 KEY_ALL_ACCESS, NULL, &key, NULL));
        RegSetValueExA(key, "orxvers", 0, REG_SZ, reinterpret_cast<const BYTE*>("6.05"), 5);
        std::wstring folder = Wide(m_downloads.Path());
        RegSetValueExA(key, "LocalPathW", 0, REG_NONE, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>(2 * (folder.size() + 1)));
        RegCloseKey(key);
        ASSERT_TRUE(OpenGlobalOrxRegKey());
    }
    void TearDown() override { CloseGlobalOrxRegKeyForTests(); }
    static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
    static void Set(HWND dialog, int id, const std::string& text) { SetDlgItemTextA(dialog, id, text.c_str()); }
    static void Ok(HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDOK, 0); }
    static std::wstring FolderText(HWND dialog)
    {
        wchar_t text[MAX_PATH + 1] = L"";
        GetWindowTextW(GetDlgItem(dialog, IDC_CATEGORY_FOLDER), text, MAX_PATH + 1);
        return text;
    }
    ScopedMessageBoxHandler Record(int answer)
    {
        return ScopedMessageBoxHandler([this, answer](HWND, const char* text, const char* caption, UINT flags) {
            m_boxes.push_back({text, caption, flags});
            return answer;
        });
    }

    orxtest::ScratchRegistry m_registry;
    orxtest::ScratchFolder m_downloads{"dl"};
    std::vector<Box> m_boxes;
};

TEST_F(CCategoryDlgTest, ANewCategoryNeedsANameAndTakesAnExistingFolder)
{
    auto boxes = Record(IDOK);
    CCategoryDlg dialog;
    std::string caption;
    std::wstring shownFolder;
    bool stayed = false;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
        char text[128];
        GetWindowTextA(d, text, sizeof(text));
        caption = text;
        shownFolder = FolderText(d);
        Ok(d);
        stayed = IsWindowVisible(d) != FALSE;
        Set(d, IDC_CATEGORY_NAME, "Books");
        Set(d, IDC_CATEGORY_MASK, "epub  pdf");
        CheckDlgButton(d, IDC_CATEGORY_REMEMBER, BST_CHECKED);
        Ok(d);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ("Adding a category to Orx categories list", caption);
    EXPECT_EQ(Wide(m_downloads.Path()), shownFolder);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ("Please fill in the \"Category name\" field.", m_boxes[0].text);
    EXPECT_EQ(caption, m_boxes[0].caption);
    EXPECT_TRUE(m_boxes[0].flags & MB_ICONWARNING);
    EXPECT_STREQ("Books", dialog.name);
    EXPECT_STREQ("epub  pdf", dialog.mask);  // as typed
    EXPECT_EQ(1, dialog.rememberLastPath);
    EXPECT_EQ(Wide(m_downloads.Path()), dialog.folder.GetText());
}

TEST_F(CCategoryDlgTest, NamesThatWouldNestOrShareAKeyAreRefused)
{
    auto boxes = Record(IDOK);
    COrxFoldersTree store;
    CCategoryDlg dialog(store[store.FindIndexByID(2)]);
    dialog.store = &store;
    dialog.editedIndex = store.FindIndexByID(2);
    std::string caption;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
        char text[128];
        GetWindowTextA(d, text, sizeof(text));
        caption = text;
        Set(d, IDC_CATEGORY_NAME, "Songs\\Old");
        Ok(d);
        Set(d, IDC_CATEGORY_NAME, "video");
        Ok(d);
        Set(d, IDC_CATEGORY_NAME, "MUSIC");  // its own name in another case
        Ok(d);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ("Editing category properties", caption);
    ASSERT_EQ(2u, m_boxes.size());
    for (const Box& b : m_boxes)
        EXPECT_NE(std::string::npos, b.text.find("may not contain"));
    EXPECT_STREQ("MUSIC", dialog.name);
    EXPECT_STREQ("mp3 wav wma mpa ram ra aac aif m4a", dialog.mask);
}

TEST_F(CCategoryDlgTest, AMissingFolderIsCreatedLevelByLevelWhenTheUserAgrees)
{
    const std::string missing = m_downloads.Path() + "new\\deeper\\";
    {
        auto boxes = Record(IDNO);
        CCategoryDlg dialog;
        bool stayed = false;
        INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
            Set(d, IDC_CATEGORY_NAME, "Deep");
            SetWindowTextW(GetDlgItem(d, IDC_CATEGORY_FOLDER), Wide(missing).c_str());
            Ok(d);
            stayed = IsWindowVisible(d) != FALSE;
            SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(1u, m_boxes.size());
        EXPECT_EQ("The folder \"" + missing + "\" doesn't exist.\r\nDo you want to create the folder?", m_boxes[0].text);
        EXPECT_TRUE(m_boxes[0].flags & MB_YESNO);
        EXPECT_FALSE(PathIsDirectoryA((m_downloads.Path() + "new").c_str()));
    }
    m_boxes.clear();
    auto boxes = Record(IDYES);
    CCategoryDlg dialog;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
        Set(d, IDC_CATEGORY_NAME, "Deep");
        SetWindowTextW(GetDlgItem(d, IDC_CATEGORY_FOLDER), Wide(m_downloads.Path() + "new\\deeper").c_str());
        Ok(d);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_TRUE(PathIsDirectoryA(missing.c_str()));
    EXPECT_EQ(Wide(missing), dialog.folder.GetText());
}

TEST_F(CCategoryDlgTest, BrowseStartsAtTheTypedFolderAndTakesTheChosenOne)
{
    const std::wstring chosen = Wide(m_downloads.Path() + "picked");
    CreateDirectoryW(chosen.c_str(), NULL);
    struct Call {
        std::wstring title;
        std::wstring initial;
        HWND owner;
    };
    std::vector<Call> calls;
    bool cancel = true;
    ScopedFolderBrowserHandler browser([&](HWND owner, const wchar_t* title, const wchar_t* initial, std::wstring* out) {
        calls.push_back({title, initial, owner});
        if (cancel)
            return false;
        *out = chosen;
        return true;
    });
    CCategoryDlg dialog;
    HWND shown = NULL;
    std::wstring afterCancel, afterChoice;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
        shown = d;
        Set(d, IDC_CATEGORY_NAME, "Pictures");
        SetWindowTextW(GetDlgItem(d, IDC_CATEGORY_FOLDER), L"C:\\typed");
        SendDlgItemMessageA(d, IDC_CATEGORY_BROWSE, BM_CLICK, 0, 0);
        afterCancel = FolderText(d);
        cancel = false;
        SendDlgItemMessageA(d, IDC_CATEGORY_BROWSE, BM_CLICK, 0, 0);
        afterChoice = FolderText(d);
        Ok(d);
    });
    EXPECT_EQ(IDOK, result);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(L"Choose a directory", calls[0].title);
    EXPECT_EQ(L"C:\\typed", calls[0].initial);
    EXPECT_EQ(shown, calls[0].owner);
    EXPECT_EQ(L"C:\\typed", afterCancel);  // a cancelled browser changes nothing
    EXPECT_EQ(chosen, afterChoice);
    EXPECT_EQ(chosen, dialog.folder.GetText());
}

HWND g_categoryDialog;
bool g_browserAnswered;

BOOL CALLBACK FindBrowser(HWND window, LPARAM out)
{
    char cls[16] = "";
    GetClassNameA(window, cls, sizeof(cls));
    if (window == g_categoryDialog || lstrcmpA(cls, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

// The selected folder's name in the browser's tree.
std::string SelectedFolderName(HWND browser)
{
    HWND tree = FindWindowExA(browser, NULL, WC_TREEVIEWA, NULL);
    HTREEITEM selected = tree ? TreeView_GetSelection(tree) : NULL;
    char text[MAX_PATH] = "";
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    item.hItem = selected;
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    if (!selected || !TreeView_GetItem(tree, &item))
        return std::string();
    return text;
}

// OK once the browser shows the start folder selected (it may select it after it has shown), or
// after five seconds.
void CALLBACK AnswerBrowser(HWND, UINT, UINT_PTR, DWORD)
{
    static DWORD s_first;
    HWND browser = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindBrowser, reinterpret_cast<LPARAM>(&browser));
    if (!browser || g_browserAnswered)
        return;
    if (!s_first)
        s_first = GetTickCount();
    if (SelectedFolderName(browser) != "start" && GetTickCount() - s_first < 5000)
        return;
    s_first = 0;
    g_browserAnswered = true;
    PostMessageA(browser, WM_COMMAND, IDOK, 0);
}

// The system's browser opens on the folder of the edit: its OK hands that folder back.
TEST_F(CCategoryDlgTest, TheSystemBrowserPreselectsTheCurrentFolder)
{
    const std::wstring start = Wide(m_downloads.Path() + "start");
    CreateDirectoryW(start.c_str(), NULL);
    g_categoryDialog = NULL;
    g_browserAnswered = false;
    CCategoryDlg dialog;
    std::wstring afterChoice;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
        g_categoryDialog = d;
        SetWindowTextW(GetDlgItem(d, IDC_CATEGORY_FOLDER), start.c_str());
        // The browser runs its own modal loop: a timer of this thread answers it with OK.
        UINT_PTR timer = SetTimer(NULL, 0, 20, AnswerBrowser);
        SendDlgItemMessageA(d, IDC_CATEGORY_BROWSE, BM_CLICK, 0, 0);
        KillTimer(NULL, timer);
        afterChoice = FolderText(d);
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_TRUE(g_browserAnswered);
    std::wstring expected = start;
    EXPECT_EQ(0, lstrcmpiW(expected.c_str(), afterChoice.c_str())) << std::string(afterChoice.begin(), afterChoice.end());
}

TEST_F(CCategoryDlgTest, ShowsTheLanguageInUseInTahoma)
{
    const LangTableEntry entries[] = {{"Kategorien", IDD_CATEGORY},
                                      {"Name der Kategorie", IDC_CATEGORY_NAME_LABEL},
                                      {"Durchsuchen...", IDC_CATEGORY_BROWSE},
                                      {"Letzten Pfad merken", IDC_CATEGORY_REMEMBER},
                                      {"Abbrechen", IDCANCEL}};
    for (const LangTableEntry& e : entries)
        g_languageManager.controlTable.Add(e);
    g_languageManager.languageFileInUse = TRUE;
    SetFixedText(20272, "Kategorie bearbeiten");
    COrxFoldersTree store;
    CCategoryDlg dialog(store[store.FindIndexByID(2)]);
    std::string caption, face;
    std::vector<std::string> texts;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
        char text[128];
        GetWindowTextA(d, text, sizeof(text));
        caption = text;
        for (int id : {IDC_CATEGORY_NAME_LABEL, IDC_CATEGORY_BROWSE, IDC_CATEGORY_REMEMBER, IDCANCEL,
                       IDC_CATEGORY_MASK_NOTE, IDC_CATEGORY_NAME})
            texts.push_back(orxtest::ControlText(d, id));
        LOGFONTA font = {};
        GetObjectA(reinterpret_cast<HFONT>(SendDlgItemMessageA(d, IDC_CATEGORY_BROWSE, WM_GETFONT, 0, 0)),
                   sizeof(font), &font);
        face = font.lfFaceName;
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    g_languageManager.languageFileInUse = FALSE;
    g_languageManager.controlTable.RemoveAll();
    ResetFixedTextsToEnglish();
    EXPECT_EQ(IDCANCEL, result);
    // The caption is the editing text of the language, not the template's translated caption.
    EXPECT_EQ("Kategorie bearbeiten", caption);
    EXPECT_EQ((std::vector<std::string>{"Name der Kategorie", "Durchsuchen...", "Letzten Pfad merken", "Abbrechen",
                                        "Note: type file extensions separated by space (e.g. avi mpg mpeg)", "Music"}),
              texts);
    EXPECT_EQ("Tahoma", face);
}

TEST(CCategoryDlgLevels, CreationStartsPastTheDriveOrTheShare)
{
    const struct {
        const wchar_t* path;
        size_t first;
    } cases[] = {
        {L"C:\\a\\b\\", 3}, {L"\\\\server\\share\\new\\", 15}, {L"\\\\server\\share", 14}, {L"\\\\server", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.path, c.path + wcslen(c.path)));
        EXPECT_EQ(c.first, CCategoryDlg::FirstCreatableLevel(c.path));
    }
}

} // namespace
