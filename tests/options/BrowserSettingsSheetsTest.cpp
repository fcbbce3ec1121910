// tests/options/BrowserSettingsSheetsTest.cpp
// The download-panel and context-menu settings sheets, driven by real clicks and key strokes
// (xdotool): what OK stores byte for byte (the panel key and its two copies), user-added types,
// the selected-links sites, and which menu page tells to restart Internet Explorer.
#include "options/BrowserSettingsSheets.h"
#include "options/CEditBrowsersDwnlPanelDlg.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "tests/options/OptionValueBytes.h"
#include "tests/options/SheetInput.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/UpdateHost.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <string>
#include <vector>

namespace {

using orxtest::DwordBytes;
using orxtest::InputScript;
using orxtest::StoredValue;

const char kCaption[] = "Browser settings";
const char kPanel[] = "Software\\OrvexData\\DwnlPanel";
const char kSelected[] = "Software\\OrvexData\\DwnlSelPanel";
const char kMenu[] = "Software\\OrvexData\\menuExt";
const char* const kPanelKeys[] = {kPanel, "Software\\OrvexData\\OrxBI\\Firefox\\DwnlPanel",
                                  "Software\\OrvexData\\OrxBI\\IEXPLORE\\DwnlPanel"};
const char* const kFixed[] = {"FLV", "MP3", "MP4", "M4A", "MPG", "MPEG", "AVI", "WMV", "WMA",
                              "WAV", "ASF", "RM",  "OGG", "MOV", "3GP", "QT",   "WEBM"};

int g_registered = 0;
void CountRegistration()
{
    ++g_registered;
}

bool ClickOk(InputScript& s, HWND window, int id = IDOK)
{
    return orxtest::ClickControlOnTop(s, window, id);
}

std::vector<std::string> Items(HWND page, int id)
{
    std::vector<std::string> items;
    HWND list = GetDlgItem(page, id);
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[300] = "";
        LVITEMA item = {};
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
        const bool checked = (SendMessageA(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK) >> 12) == 2;
        items.push_back(std::string(text) + (id == IDC_BP_TYPES ? (checked ? "+" : "-") : ""));
    }
    return items;
}

HWND Page(HWND sheet)
{
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

class BrowserSettingsSheetsTest : public testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
        told.clear();
        g_registered = 0;
    }

    // Runs a sheet until the script closes it; the script gets the sheet.
    void Run(void (*sheet)(HWND, const char*), const std::function<void(InputScript&, HWND)>& steps)
    {
        InputScript script([&](InputScript& s) {
            HWND window = NULL;
            if (s.WaitFor([&] { return (window = orxtest::ShownDialog(kCaption, NULL)) != NULL; }, "the sheet"))
                steps(s, window);
            for (const char* dialog : {"Add file type", "Enter site name"})
                if (HWND open = orxtest::ShownDialog(dialog, NULL))
                    PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
            if (window && !s.WaitFor([&] { return !IsWindow(window); }, "the sheet to close"))
                PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char* caption, UINT) {
            told.push_back(std::string(caption) + ": " + text);
            return IDOK;
        });
        sheet(NULL, kCaption);
        EXPECT_EQ("", script.Failure());
    }

    std::vector<std::string> told;
};

// Types into the dialog of the caption and presses its OK.
bool AnswerDialog(InputScript& s, const char* caption, int edit, const char* text)
{
    HWND dialog = orxtest::WaitShownDialog(s, caption);
    return dialog && orxtest::TypeInSheet(s, dialog, edit, text) && ClickOk(s, dialog) &&
           s.WaitFor([&] { return !IsWindow(dialog); }, "the dialog closed");
}

TEST_F(BrowserSettingsSheetsTest, PanelOkWritesTheKeyAndItsCopies)
{
    Run(RunDownloadPanelSheet, [&](InputScript& s, HWND sheet) {
        HWND page = Page(sheet);
        if (!orxtest::ClickSheetControl(s, page, IDC_BP_CLEAR_ALL) || !orxtest::ClickSheetControl(s, page, IDC_BP_ADD) ||
            !AnswerDialog(s, "Add file type", IDC_BP_TYPE_NAME, "ts") ||
            !s.WaitFor([&] { return Items(page, IDC_BP_TYPES).size() == 18; }, "the type added") ||
            !orxtest::ClickBoxTo(s, page, IDC_BP_MINI, BST_CHECKED) ||
            !orxtest::ClickBoxTo(s, page, IDC_BP_NO_CAPTURE, BST_CHECKED))
            return;
        ClickOk(s, sheet);
    });
    for (const char* key : kPanelKeys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(DwordBytes(2), StoredValue(key, "PanelView"));
        EXPECT_EQ(DwordBytes(1), StoredValue(key, "DonlCaptWP"));
        for (const char* type : kFixed)
            EXPECT_EQ(DwordBytes(2), StoredValue(key, type)) << type;
        EXPECT_EQ(DwordBytes(1), StoredValue(key, "TS"));
    }
}

// Added types stand before the last three fixed ones at the next opening; the same text is not
// added twice; stored names no type can have are left out, others listed upper-cased.
TEST_F(BrowserSettingsSheetsTest, AddedTypesAtTheirPlace)
{
    orxtest::SetDwordValue(kPanel, "ts", 1);
    orxtest::SetDwordValue(kPanel, "MP3", 2);
    orxtest::SetDwordValue(kPanel, std::string(40, 'X').c_str(), 1);
    orxtest::SetDwordValue(kPanel, "BAD\x01", 1);
    orxtest::SetStringValue(kPanel, "TEXT", "1");
    std::vector<std::string> shown, afterAdd;
    Run(RunDownloadPanelSheet, [&](InputScript& s, HWND sheet) {
        HWND page = Page(sheet);
        shown = Items(page, IDC_BP_TYPES);
        if (!orxtest::ClickSheetControl(s, page, IDC_BP_ADD) || !AnswerDialog(s, "Add file type", IDC_BP_TYPE_NAME, "Ts"))
            return;
        afterAdd = Items(page, IDC_BP_TYPES);
        ClickOk(s, sheet, IDCANCEL);
    });
    const std::vector<std::string> expected = {"FLV+", "MP3-", "MP4+", "M4A+", "MPG+", "MPEG+", "AVI+",
                                               "WMV+", "WMA+", "WAV+", "ASF+", "RM+",   "OGG+", "MOV+",
                                               "TS+",  "3GP+", "QT+",  "WEBM+"};
    EXPECT_EQ(expected, shown);
    EXPECT_EQ(expected, afterAdd);
    EXPECT_EQ("missing", StoredValue(kPanel, "PanelView")) << "Cancel wrote";
}

// Mode 3 with the built-in list: OK writes "SitesEdited" and the ten sites; a deleted site's
// subkey goes at once, even when the sheet is then cancelled.
TEST_F(BrowserSettingsSheetsTest, SelectedLinksSites)
{
    Run(RunDownloadPanelSheet, [&](InputScript& s, HWND sheet) {
        HWND page = orxtest::OpenTabNamed(s, sheet, "   For selected files   ");
        if (!page || !orxtest::ClickBoxTo(s, page, IDC_BP_LISTED, BST_CHECKED))
            return;
        ClickOk(s, sheet);
    });
    EXPECT_EQ(DwordBytes(1), StoredValue(kSelected, "SitesEdited"));
    EXPECT_EQ(DwordBytes(3), StoredValue(kSelected, "PanelMode"));
    EXPECT_EQ(DwordBytes(1), StoredValue(kSelected, "PanelView"));
    for (const char* site : CTabPanelForSelected::kBuiltInSites)
        EXPECT_EQ(DwordBytes(1), StoredValue((std::string(kSelected) + "\\" + site).c_str(), "m")) << site;
    std::vector<std::string> before, after;
    Run(RunDownloadPanelSheet, [&](InputScript& s, HWND sheet) {
        HWND page = orxtest::OpenTabNamed(s, sheet, "   For selected files   ");
        if (!page)
            return;
        before = Items(page, IDC_BP_SITES);
        if (!orxtest::ClickListRow(s, page, IDC_BP_SITES, 0) || !orxtest::ClickSheetControl(s, page, IDC_BP_DELETE) ||
            !s.WaitFor([&] { return Items(page, IDC_BP_SITES).size() == 9; }, "the site deleted"))
            return;
        after = Items(page, IDC_BP_SITES);
        ClickOk(s, sheet, IDCANCEL);
    });
    ASSERT_EQ(10u, before.size());
    EXPECT_EQ(9u, after.size());
    EXPECT_EQ("missing", StoredValue((std::string(kSelected) + "\\" + before[0]).c_str(), "m"));
    EXPECT_EQ(DwordBytes(1), StoredValue((std::string(kSelected) + "\\" + before[1]).c_str(), "m"));
}

// Only the Internet Explorer page registers the menu again and, when a value changed, tells to
// restart the browser.
TEST_F(BrowserSettingsSheetsTest, MenuPages)
{
    SetIEMenuRegistrar(CountRegistration);
    const struct {
        const char* what;
        const char* tab;  // "" for the first page
        int box;
        std::vector<std::string> told;
        int registered;
        const char* ieAll;
        const char* ffAll;
    } cases[] = {
        {"the Mozilla page alone", "Firefox and other Mozilla based", IDC_BM_ALL, {}, 0, "missing", "2"},
        {"the Internet Explorer page", "", IDC_BM_ALL, {"Changing IE context menu: Please restart Internet Explorer to apply changes"}, 1, "2", "missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Run(RunBrowserMenuSheet, [&](InputScript& s, HWND sheet) {
            HWND page = *c.tab ? orxtest::OpenTabNamed(s, sheet, c.tab) : Page(sheet);
            if (page && orxtest::ClickBoxTo(s, page, c.box, BST_UNCHECKED))
                ClickOk(s, sheet);
        });
        EXPECT_EQ(c.told, told);
        EXPECT_EQ(c.registered, g_registered);
        auto expect = [](const char* v) { return std::string(v) == "missing" ? std::string(v) : DwordBytes(2); };
        EXPECT_EQ(expect(c.ieAll), StoredValue(kMenu, "iedownlAll_v"));
        EXPECT_EQ(expect(c.ffAll), StoredValue(kMenu, "ffdownlAll_v"));
    }
    SetIEMenuRegistrar(NULL);
}

} // namespace
