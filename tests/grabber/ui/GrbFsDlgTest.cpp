// tests/grabber/ui/GrbFsDlgTest.cpp
#include "grabber/ui/GrbFsDlg.h"
#include "grabber/ui/GrFilterEditDlg.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchRegistry.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const char kStsKey[] = "Software\\OrvexData\\GrabberSts";

bool ReadNextId(DWORD* value)
{
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, kStsKey, "nextFilterID", &type, &data))
        return false;
    if (type != REG_DWORD || data.size() != 4)
        return false;
    memcpy(value, data.data(), 4);
    return true;
}

void WriteRaw(const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kStsKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL));
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

GrFilter Filter(const char* name, const char* mask, long id)
{
    GrFilter filter;
    filter.description = name;
    filter.mask = mask;
    filter.id = id;
    filter.stored = true;
    return filter;
}

std::string Cell(HWND list, int row, int column)
{
    char text[256] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
    return text;
}

std::vector<std::string> Rows(HWND list)
{
    std::vector<std::string> rows;
    int count = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < count; ++i)
        rows.push_back(Cell(list, i, 0) + "|" + Cell(list, i, 1));
    return rows;
}

std::vector<std::string> Names(const std::vector<GrFilter>& filters)
{
    std::vector<std::string> names;
    for (const GrFilter& f : filters)
        names.push_back(std::string(f.description) + "|" + std::string(f.mask) + "|" + std::to_string(f.id));
    return names;
}

// The editor's script: type the texts, press OK.
std::function<void(HWND)> Type(const char* name, const char* mask, std::vector<std::string>* shown = nullptr)
{
    return [=](HWND editor) {
        if (shown)
            shown->push_back(orxtest::ControlText(editor, IDC_GRFE_NAME) + "|" + orxtest::ControlText(editor, IDC_GRFE_MASK));
        SetDlgItemTextA(editor, IDC_GRFE_NAME, name);
        SetDlgItemTextA(editor, IDC_GRFE_MASK, mask);
        PostMessageA(editor, WM_COMMAND, IDOK, 0);
    };
}

class GrbFsDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        filters = {Filter("Images", "*.jpg,*.png", 100), Filter("Archives", "*.zip", 101)};
        dialog.filters = &filters;
        dialog.caption = "Include filters";
        ASSERT_TRUE(dialog.Create(GrbFsDlg::IDD, NULL));
        list = GetDlgItem(dialog.m_hWnd, IDC_GRF_LIST);
    }
    void TearDown() override { dialog.DestroyWindow(); }

    void Press(int button, const std::vector<std::function<void(HWND)>>& scripts, size_t expectedScripts)
    {
        size_t ran = 0;
        orxtest::RunModalDialogs([&] { return SendMessageA(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); },
                                 scripts, &ran);
        EXPECT_EQ(expectedScripts, ran);
    }
    void Select(int row)
    {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, row, (LPARAM)&item);
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(dialog.m_hWnd, id)) != FALSE; }

    orxtest::ScratchRegistry registry;
    std::vector<GrFilter> filters;
    GrbFsDlg dialog;
    HWND list = NULL;
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler handler{[this](HWND, const char* text, const char* caption, UINT) {
        boxes.push_back(std::string(caption) + ": " + text);
        return IDOK;
    }};
};

TEST_F(GrbFsDlgTest, ShowsTheListAndEnablesEditAndDeleteForASelectedRow)
{
    char caption[64] = "";
    GetWindowTextA(dialog.m_hWnd, caption, sizeof caption);
    EXPECT_STREQ("Include filters", caption);
    EXPECT_EQ((std::vector<std::string>{"Images|*.jpg,*.png", "Archives|*.zip"}), Rows(list));
    EXPECT_FALSE(Enabled(IDC_GRF_EDIT));
    EXPECT_FALSE(Enabled(IDC_GRF_DELETE));
    Select(1);
    EXPECT_TRUE(Enabled(IDC_GRF_EDIT));
    EXPECT_TRUE(Enabled(IDC_GRF_DELETE));
}

TEST_F(GrbFsDlgTest, NewFiltersTakeIdsFromOneHundredUpAndATakenNameIsAskedAgain)
{
    DWORD stored = 0;
    ASSERT_FALSE(ReadNextId(&stored));
    std::vector<std::string> shown;
    Press(IDC_GRF_ADD, {Type("IMAGES", "*.gif", &shown), Type("Music", "*.mp3", &shown)}, 2);
    EXPECT_EQ((std::vector<std::string>{"|", "|*.gif"}), shown) << "the second round keeps the mask, not the name";
    EXPECT_EQ((std::vector<std::string>{
                  "Orvex: The filter with \"IMAGES\" name already exists. Please choose another name."}),
              boxes);
    ASSERT_TRUE(ReadNextId(&stored));
    EXPECT_EQ(100u, stored);
    Press(IDC_GRF_ADD, {Type("Docs", "*.pdf")}, 1);
    ASSERT_TRUE(ReadNextId(&stored));
    EXPECT_EQ(101u, stored);
    EXPECT_EQ((std::vector<std::string>{"Images|*.jpg,*.png|100", "Archives|*.zip|101", "Music|*.mp3|100",
                                        "Docs|*.pdf|101"}),
              Names(filters));
    EXPECT_EQ((std::vector<std::string>{"Images|*.jpg,*.png", "Archives|*.zip", "Music|*.mp3", "Docs|*.pdf"}),
              Rows(list));
    // Cancel adds nothing and takes no id.
    Press(IDC_GRF_ADD, {[](HWND editor) { PostMessageA(editor, WM_COMMAND, IDCANCEL, 0); }}, 1);
    EXPECT_EQ(4u, filters.size());
    ASSERT_TRUE(ReadNextId(&stored));
    EXPECT_EQ(101u, stored);
}

TEST_F(GrbFsDlgTest, AStoredIdThatIsNoNumberStartsAgainAtOneHundred)
{
    struct Case {
        DWORD type;
        std::string data;
        DWORD next;
    };
    const DWORD big = 0xFFFFFFFF, seven = 7;
    const Case cases[] = {
        {REG_DWORD, std::string(reinterpret_cast<const char*>(&seven), 4), 8},
        {REG_SZ, std::string("7\0", 2), 100},
        {REG_BINARY, std::string("\x07\x00", 2), 100},
        {REG_DWORD, std::string(reinterpret_cast<const char*>(&big), 4), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        WriteRaw("nextFilterID", c.type, c.data.data(), (DWORD)c.data.size());
        long id = 0;
        ASSERT_TRUE(GrbFsDlg::AllocateFilterId(&id));
        EXPECT_EQ((long)c.next, id);
        DWORD stored = 0;
        ASSERT_TRUE(ReadNextId(&stored));
        EXPECT_EQ(c.next, stored);
    }
}

TEST_F(GrbFsDlgTest, EditRenamesTheFilterAndRefusesAnotherFiltersName)
{
    Select(1);
    std::vector<std::string> shown;
    Press(IDC_GRF_EDIT, {Type("images", "*.7z", &shown), Type("ARCHIVES", "*.7z,*.zip", &shown)}, 2);
    EXPECT_EQ((std::vector<std::string>{"Archives|*.zip", "Archives|*.7z"}), shown);
    EXPECT_EQ(1u, boxes.size());
    EXPECT_EQ((std::vector<std::string>{"Images|*.jpg,*.png|100", "ARCHIVES|*.7z,*.zip|101"}), Names(filters));
    EXPECT_EQ((std::vector<std::string>{"Images|*.jpg,*.png", "ARCHIVES|*.7z,*.zip"}), Rows(list));
}

TEST_F(GrbFsDlgTest, DeleteRemovesAtOnceWithoutAsking)
{
    Select(0);
    Press(IDC_GRF_DELETE, {}, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ((std::vector<std::string>{"Archives|*.zip|101"}), Names(filters));
    EXPECT_EQ((std::vector<std::string>{"Archives|*.zip"}), Rows(list));
    EXPECT_FALSE(Enabled(IDC_GRF_DELETE));
}

TEST_F(GrbFsDlgTest, TheEditorRefusesAnEmptyNameOrMask)
{
    std::vector<std::function<void(HWND)>> scripts = {[&](HWND editor) {
        SetDlgItemTextA(editor, IDC_GRFE_MASK, "*.txt");
        SendMessageA(editor, WM_COMMAND, IDOK, 0);
        SetDlgItemTextA(editor, IDC_GRFE_NAME, "Texts");
        SetDlgItemTextA(editor, IDC_GRFE_MASK, "");
        SendMessageA(editor, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindowVisible(editor));
        SetDlgItemTextA(editor, IDC_GRFE_MASK, "*.txt");
        PostMessageA(editor, WM_COMMAND, IDOK, 0);
    }};
    Press(IDC_GRF_ADD, scripts, 1);
    EXPECT_EQ((std::vector<std::string>{"Orvex: Please fill the filter name", "Orvex: Please fill the mask"}), boxes);
    ASSERT_EQ(3u, filters.size());
    EXPECT_EQ("Texts|*.txt|100", Names(filters)[2]);
}

} // namespace
