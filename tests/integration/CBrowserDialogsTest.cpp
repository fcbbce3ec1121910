// tests/integration/CBrowserDialogsTest.cpp
// The browser selection and browser details dialogs, driven by real clicks (xdotool) under Xvfb:
// which copies are offered and what OK marks; the copies of one browser and a copy added by
// locating its program.
#include "integration/BrowserDialogs.h"
#include "integration/CBrowserDetailsDlg.h"
#include "integration/CBrowsersIntegrator.h"
#include "integration/CSelectBrowsersDlg.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/InputScript.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/UpdateHost.h"
#include "tests/support/ZipFixture.h"
#include "tests/integration/BrowserIntegrationTest.h"
#include "tests/integration/DialogScript.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <atomic>
#include <string>
#include <vector>

namespace {

using orxtest::InputScript;

// Whether the point shows the control, its dialog raised first.
bool ShowsAt(HWND control, POINT at)
{
    SetWindowPos(GetAncestor(control, GA_ROOT), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HWND shown = WindowFromPoint(at);
    return shown == control || (shown && IsChild(control, shown));
}

bool ClickAt(InputScript& s, HWND control, POINT at, const char* what)
{
    return s.WaitFor([&] { return ShowsAt(control, at); }, what) && s.Click(at);
}

bool ClickButton(InputScript& s, HWND dialog, int id)
{
    RECT r = {};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    return ClickAt(s, GetDlgItem(dialog, id), orxtest::Centre(r), "the button on top");
}

// Each row's columns joined by " | ", with "[x] " or "[ ] " before it where the list has check
// boxes.
std::vector<std::string> Rows(HWND list, int columns, bool checks)
{
    std::vector<std::string> rows;
    for (int i = 0; i < ListView_GetItemCount(list); ++i) {
        std::string row = checks ? (ListView_GetCheckState(list, i) ? "[x] " : "[ ] ") : "";
        for (int c = 0; c < columns; ++c) {
            char text[400] = "";
            ListView_GetItemText(list, i, c, text, sizeof(text));
            row += (c ? " | " : "") + std::string(text);
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> Headings(HWND list, int columns)
{
    std::vector<std::string> out;
    for (int c = 0; c < columns; ++c) {
        char text[100] = "";
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = text;
        column.cchTextMax = sizeof(text);
        ListView_GetColumn(list, c, &column);
        out.push_back(std::string(text) + " " + std::to_string(column.cx));
    }
    return out;
}

class CBrowserDialogsTest : public orxtest::BrowserIntegrationTest {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        BrowserIntegrationTest::SetUp();
    }
    void TearDown() override
    {
        SetBrowserFileChooserForTests(nullptr);
        SetBrowserDialogsIntegrator(nullptr);
        BrowserIntegrationTest::TearDown();
    }
    void Drive(const char* caption, const std::function<void()>& modal,
               const std::function<void(InputScript&, HWND)>& steps)
    {
        orxtest::DriveDialog(caption, modal, steps);
    }
};

// The default browser, a copy that takes the registered extension and a copy without extension
// support are not offered; the offered ones start checked, and OK marks what stays checked.
TEST_F(CBrowserDialogsTest, SelectionOffersTheFurtherCopiesAndMarksTheCheckedOnes)
{
    BrowserInstall& byDefault = *Add(kBrowserFirefox, "C:\\Default\\firefox.exe", "1.0", 0);
    byDefault.defaultBrowser = 1;
    byDefault.selected = 1;
    Add(kBrowserFirefox, "C:\\FF3\\firefox.exe", "3.0", 1)->selected = 1;
    Add(kBrowserFirefox, "C:\\FF1\\firefox.exe", "1.0.8", 0);
    Add(kBrowserMozilla, "C:\\Moz\\mozilla.exe", "1.7.13", 0);
    Add(kBrowserOpera, "C:\\Opera\\Opera.exe", "9.5", 0)->selected = 1;

    CSelectBrowsersDlg dialog(&integrator);
    INT_PTR result = 0;
    std::vector<std::string> rows, headings;
    Drive(
        "Browsers integration", [&] { result = dialog.DoModal(); },
        [&](InputScript& s, HWND window) {
            HWND list = GetDlgItem(window, 1023);
            headings = Headings(list, 2);
            rows = Rows(list, 2, true);
            RECT r = {};
            ListView_GetItemRect(list, 0, &r, LVIR_ICON);
            MapWindowPoints(list, NULL, reinterpret_cast<POINT*>(&r), 2);
            // The check box stands left of the icon.
            POINT box = {r.left - 8, (r.top + r.bottom) / 2};
            if (ClickAt(s, list, box, "the first row's check box") &&
                s.WaitFor([&] { return !ListView_GetCheckState(list, 0); }, "the first row unchecked"))
                ClickButton(s, window, IDOK);
        });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ((std::vector<std::string>{"Browser 190", "Path 410"}), headings);
    EXPECT_EQ((std::vector<std::string>{"[x] Mozilla Firefox 1.0.8 | C:\\FF1\\firefox.exe",
                                        "[x] Mozilla 1.7.13 | C:\\Moz\\mozilla.exe"}),
              rows);
    const DetectedBrowser& firefox = *integrator.FindRecord(kBrowserFirefox);
    EXPECT_EQ(1, firefox.installs[0].selected);  // the default browser: left as it was
    EXPECT_EQ(1, firefox.installs[1].selected);  // the registered copy: left as it was
    EXPECT_EQ(0, firefox.installs[2].selected);
    EXPECT_EQ(1, integrator.FindRecord(kBrowserMozilla)->installs[0].selected);
    EXPECT_EQ(0, integrator.FindRecord(kBrowserOpera)->installs[0].selected);  // not listed
    EXPECT_EQ(1, dialog.selectedSupported);
    EXPECT_EQ(0, dialog.selectedUnsupported);
}

// "Add version..." locates another program for the record: a new copy is added to the record
// of the type the caller gave (here seamonkey.exe for Firefox), offered the extension and saved;
// a program already listed only changes its version.
TEST_F(CBrowserDialogsTest, DetailsListTheCopiesAndAddOneByItsProgram)
{
    PutPackage(orxtest::GoodPackage());
    Add(kBrowserFirefox, "C:\\FF3\\firefox.exe", "3.0", 1);
    const std::string listed = CopyBrowser("FF08", "firefox.exe");
    Add(kBrowserFirefox, listed, "0.8", 0);
    const std::string located = CopyBrowser("SM", "seamonkey.exe");
    std::vector<std::string> chosen = {located, listed};
    std::vector<std::string> filters;
    std::atomic<int> locateCalls{0};
    SetBrowserFileChooserForTests([&](HWND, const char* filter, const char*, CString& path) {
        filters.push_back(filter);
        ++locateCalls;
        if (chosen.empty())
            return false;
        path = chosen.front().c_str();
        chosen.erase(chosen.begin());
        return true;
    });
    SetBrowserDialogsIntegrator(&integrator);

    bool changed = false;
    std::vector<std::string> before, after, headings;
    Drive(
        "Browser details", [&] { changed = ShowBrowserDetails(NULL, kBrowserFirefox); },
        [&](InputScript& s, HWND window) {
            HWND list = GetDlgItem(window, 1023);
            headings = Headings(list, 3);
            before = Rows(list, 3, false);
            if (ClickButton(s, window, 1636) &&
                s.WaitFor([&] { return ListView_GetItemCount(list) == 3; }, "the added copy"))
                after = Rows(list, 3, false);
            ClickButton(s, window, 1079);
        });
    EXPECT_TRUE(changed);
    EXPECT_EQ((std::vector<std::string>{"Browser 190", "Type of integration 110", "Path 300"}), headings);
    EXPECT_EQ((std::vector<std::string>{"Mozilla Firefox 3.0 | Extension | C:\\FF3\\firefox.exe",
                                        "Mozilla Firefox 0.8 | Plugins | " + listed}),
              before);
    ASSERT_EQ(3u, after.size());
    EXPECT_EQ("Mozilla Firefox 1.0.8 | Extension | " + located, after[2]);
    EXPECT_EQ((std::vector<std::string>{"Firefox executable file (Firefox.exe)|Firefox.exe||"}), filters);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(GetFixedText(20719), boxes[0]);
    EXPECT_EQ(0u, boxes[1].find("Mozilla Firefox 1.0.8 browser will be opened now")) << boxes[1];
    const DetectedBrowser& firefox = *integrator.FindRecord(kBrowserFirefox);
    EXPECT_EQ(1, firefox.found);
    EXPECT_EQ(1, firefox.installs[2].extensionInstalled);
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\OrvexData\\OrxBI\\firefox\\2"));
    std::string ran;
    EXPECT_TRUE(orxtest::WaitUntil([&] { return orxtest::ReadWholeFile(root.File("SM\\browser-ran.txt"), &ran); }, 10000));

    // The program of a listed copy: its version is read again, no row is added.
    boxes.clear();
    changed = true;
    Drive(
        "Browser details", [&] { changed = ShowBrowserDetails(NULL, kBrowserFirefox); },
        [&](InputScript& s, HWND window) {
            HWND list = GetDlgItem(window, 1023);
            if (ClickButton(s, window, 1636))
                s.WaitFor([&] { return locateCalls == 2; }, "the program located");
            before = Rows(list, 3, false);
            ClickButton(s, window, 1079);
        });
    EXPECT_FALSE(changed);
    ASSERT_EQ(3u, before.size());
    EXPECT_EQ("Mozilla Firefox 0.8 | Plugins | " + listed, before[1]);
    EXPECT_EQ("1.0.8", std::string(firefox.installs[1].version));
}

TEST_F(CBrowserDialogsTest, DetailsWithoutARecordOrIntegratorShowNothing)
{
    EXPECT_FALSE(ShowBrowserDetails(NULL, kBrowserFirefox));
    SetBrowserDialogsIntegrator(&integrator);
    EXPECT_FALSE(ShowBrowserDetails(NULL, kBrowserFlock));
    SetBrowserFileChooserForTests([](HWND, const char*, const char*, CString&) { return false; });
    EXPECT_EQ(0, LocateBrowserProgram(NULL, kBrowserFirefox, true));
}

} // namespace
