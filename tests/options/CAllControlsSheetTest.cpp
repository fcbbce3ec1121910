// tests/options/CAllControlsSheetTest.cpp
// The options sheet driven by the real mouse (xdotool): which opened pages its OK writes, in
// which order around the configuration time, what a refused check keeps, and the single-page
// sheets.
#include "options/CAllControlsSheet.h"
#include "foundation/FixedText.h"
#include "tests/options/SheetInput.h"
#include "tests/support/UpdateHost.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <string>
#include <vector>

namespace {

using orxtest::Centre;
using orxtest::InputScript;
using orxtest::ShownDialog;

const char kCaption[] = "Sheet under test";

// What each page's apply saw: its name, "+time" once the configuration time was stamped.
std::vector<std::string> g_applied;
// The page whose next apply refuses (once).
std::string g_refuse;

bool ConfigTimeStamped()
{
    DWORD type = 0;
    std::string data;
    return orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime", "", &type, &data) &&
           type == REG_DWORD && data.size() == 4;
}

class CStandInPage : public COptionsPage {
public:
    CStandInPage(UINT id, const char* name) : COptionsPage(id), m_name(name) {}
    bool Apply() override
    {
        g_applied.push_back(m_name + (ConfigTimeStamped() ? "+time" : ""));
        if (g_refuse != m_name)
            return true;
        g_refuse.clear();
        return false;
    }

private:
    std::string m_name;
};

COptionsPage* MakeAlpha(const OptionsSheetContext&) { return new CStandInPage(951, "Alpha"); }
COptionsPage* MakeBeta(const OptionsSheetContext&) { return new CStandInPage(952, "Beta"); }
COptionsPage* MakeGamma(const OptionsSheetContext&) { return new CStandInPage(953, "Gamma"); }

// Tabs Alpha, Beta, Gamma; OK writes Beta, Alpha, the time, Gamma.  Alpha is single page 3,
// Gamma single page 5.
const OptionsPageEntry kTable[] = {
    {MakeAlpha, 0, 5, 3},
    {MakeBeta, 0, 1, 0},
    {MakeGamma, 0, 10, 5},
};

class AllControlsSheetTest : public testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_TAB_CLASSES};
        InitCommonControlsEx(&init);
        orxtest::FreshSettingsKey();
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime");
        g_applied.clear();
        g_refuse.clear();
    }

    // Runs the sheet modally on this thread while the script drives it from its own.
    void Run(CAllControlsSheet& sheet, const std::function<void(InputScript&, HWND)>& steps)
    {
        InputScript script([&](InputScript& s) {
            HWND window = NULL;
            if (s.WaitFor([&] { return (window = ShownDialog(kCaption, NULL)) != NULL; }, "the sheet"))
                steps(s, window);
            // Whatever went wrong, the sheet ends so that the modal call returns.
            if (window && !s.WaitFor([&] { return !IsWindow(window); }, "the sheet to close"))
                PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        sheet.DoModal(NULL);
        EXPECT_EQ("", script.Failure());
    }
};

bool ClickTab(InputScript& s, HWND window, int index)
{
    HWND tab = reinterpret_cast<HWND>(SendMessageA(window, PSM_GETTABCONTROL, 0, 0));
    RECT r = {};
    if (!tab || !SendMessageA(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r))) {
        s.Fail("no tab " + std::to_string(index));
        return false;
    }
    MapWindowPoints(tab, NULL, reinterpret_cast<POINT*>(&r), 2);
    POINT at = Centre(r);
    if (!s.WaitFor([&] { return orxtest::ShowsAt(tab, at); }, "the tabs on top") || !s.Click(at))
        return false;
    return s.WaitFor([&] { return SendMessageA(tab, TCM_GETCURSEL, 0, 0) == index; }, "the tab");
}

bool ClickOk(InputScript& s, HWND sheet)
{
    // OK is found on the display by the sheet's caption.
    POINT at = {};
    if (!s.WaitFor([&] { return orxtest::ControlOnTop(GetDlgItem(sheet, IDOK), at); }, "OK on top"))
        return false;
    std::string error;
    if (orxtest::ClickControl(sheet, IDOK, &error))
        return true;
    s.Fail("OK: " + error);
    return false;
}

int ShownIndex(HWND window)
{
    HWND tab = reinterpret_cast<HWND>(SendMessageA(window, PSM_GETTABCONTROL, 0, 0));
    return static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
}

TEST_F(AllControlsSheetTest, OkWritesTheOpenedPagesInTheirOrderAroundTheConfigurationTime)
{
    const struct {
        const char* what;
        std::vector<int> opened;  // tabs clicked after the first page shows
        const char* refused;      // the page whose first apply fails, or ""
        std::vector<std::string> applied;
        int keptAt;  // the tab the refused OK leaves shown
    } cases[] = {
        {"only the first tab", {}, "", {"Alpha"}, -1},
        {"every tab", {1, 2}, "", {"Beta", "Alpha", "Gamma+time"}, -1},
        {"the last tab alone", {2}, "", {"Alpha", "Gamma+time"}, -1},
        {"the first step refuses", {1, 2}, "Beta", {"Beta"}, 1},
        {"the step after the time refuses", {1, 2}, "Gamma", {"Beta", "Alpha", "Gamma+time"}, 2},
        {"the shown page refuses", {2, 0}, "Alpha", {"Alpha"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        g_refuse = c.refused;
        OptionsSheetContext context = {};
        CAllControlsSheet sheet(kCaption, context, false, 0, kTable, 3);
        std::vector<std::string> afterFirstOk;
        bool stampedAfterFirstOk = false;
        int keptAt = -1;
        Run(sheet, [&](InputScript& s, HWND window) {
            for (int tab : c.opened)
                if (!ClickTab(s, window, tab))
                    return;
            if (!ClickOk(s, window))
                return;
            if (*c.refused == 0)
                return;
            if (!s.WaitFor([&] { return !g_applied.empty() && g_refuse.empty(); }, "the refused apply"))
                return;
            afterFirstOk = g_applied;
            stampedAfterFirstOk = ConfigTimeStamped();
            keptAt = IsWindowVisible(window) ? ShownIndex(window) : -2;
            ClickOk(s, window);
        });
        if (*c.refused) {
            EXPECT_EQ(c.applied, afterFirstOk);
            EXPECT_EQ(c.keptAt, keptAt);
            EXPECT_EQ(c.applied.back().find("+time") != std::string::npos, stampedAfterFirstOk);
        } else {
            EXPECT_EQ(c.applied, g_applied);
        }
        EXPECT_TRUE(ConfigTimeStamped()) << "after the OK that closed the sheet";
    }
}

// OK stands where Cancel was; the caption's close leaves every page unwritten.
TEST_F(AllControlsSheetTest, CancelIsGoneAndClosingWritesNothing)
{
    OptionsSheetContext context = {};
    CAllControlsSheet sheet(kCaption, context, false, 0, kTable, 3);
    bool cancelGone = false;
    bool okRightmost = false;
    Run(sheet, [&](InputScript& s, HWND window) {
        if (!ClickTab(s, window, 1))
            return;
        cancelGone = GetDlgItem(window, IDCANCEL) == NULL;
        RECT ok = {}, tab = {};
        GetWindowRect(GetDlgItem(window, IDOK), &ok);
        GetWindowRect(reinterpret_cast<HWND>(SendMessageA(window, PSM_GETTABCONTROL, 0, 0)), &tab);
        okRightmost = ok.right >= tab.right - 2;
        s.Key("alt+F4");
        s.WaitFor([&] { return !IsWindow(window); }, "the sheet to close");
    });
    EXPECT_TRUE(cancelGone);
    EXPECT_TRUE(okRightmost);
    EXPECT_TRUE(g_applied.empty());
    EXPECT_FALSE(ConfigTimeStamped());
}

// A single-page sheet shows the page of its number alone and stamps no time; another number makes
// no sheet.
TEST_F(AllControlsSheetTest, SinglePageSheets)
{
    const struct {
        int number;
        const char* page;  // "" for no sheet
    } cases[] = {{3, "Alpha"}, {5, "Gamma"}, {4, ""}, {0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        SetUp();
        OptionsSheetContext context = {};
        CAllControlsSheet sheet(kCaption, context, true, c.number, kTable, 3);
        if (!*c.page) {
            EXPECT_EQ(0, sheet.GetPageCount());
            EXPECT_EQ(0, sheet.DoModal(NULL));
            EXPECT_TRUE(g_applied.empty());
            continue;
        }
        int tabs = 0;
        Run(sheet, [&](InputScript& s, HWND window) {
            HWND tab = reinterpret_cast<HWND>(SendMessageA(window, PSM_GETTABCONTROL, 0, 0));
            tabs = static_cast<int>(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
            ClickOk(s, window);
        });
        EXPECT_EQ(1, tabs);
        EXPECT_EQ(std::vector<std::string>{c.page}, g_applied);
        EXPECT_FALSE(ConfigTimeStamped());
    }
}

} // namespace
