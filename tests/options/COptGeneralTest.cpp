// tests/options/COptGeneralTest.cpp
// The two General pages with a stand-in of the browser integration, by real input (xdotool):
// the switches written from the box, hostile stored values, the browser lists; and the options
// sheet's advanced box through a stand-in switch.
#include "options/CAllControlsSheet.h"
#include "options/COptGeneral.h"
#include "options/GeneralPageBrowsers.h"
#include "options/SpecialKeysSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/WideString.h"
#include "platform/MessageBoxSeam.h"
#include "resources/OrxApp/COptGeneralRes.h"
#include "scheduler/CRebootDlg.h"
#include "tests/options/OptionValueBytes.h"
#include "tests/options/OptionsPageHost.h"
#include "tests/options/PageTooltips.h"
#include "tests/options/SheetInput.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <string>
#include <vector>

namespace {

using orxtest::DwordBytes;
using orxtest::InputScript;
using orxtest::Stored;

const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Records what the pages ask of the integration; answers as set.
class BrowsersStandIn : public GeneralPageBrowsers {
public:
    std::vector<GeneralBrowserRow> listed, detected;
    std::vector<std::string> calls;
    std::vector<int> refused;  // types whose switching on fails
    bool storedCalled = false;
    std::vector<int> stored;

    std::vector<GeneralBrowserRow> ListedBrowsers() override { return listed; }
    void StoreListedBrowsers(const std::vector<int>& integrate) override
    {
        storedCalled = true;
        stored = integrate;
    }
    bool AddListedBrowser(HWND, GeneralBrowserRow&) override { return false; }
    std::vector<GeneralBrowserRow> DetectedBrowsers() override { return detected; }
    bool SwitchBrowser(HWND, int type, bool on) override
    {
        calls.push_back("switch " + std::to_string(type) + (on ? " on" : " off"));
        for (int no : refused)
            if (no == type && on)
                return false;
        return on;
    }
    bool ShowDetails(HWND, int) override { return false; }
    int AddDetectedBrowser(HWND) override { return 0; }
    void ReintegrateAll() override {}
    void RunClickAgent(bool on) override { calls.push_back(on ? "agent on" : "agent off"); }
};

GeneralBrowserRow Row(const char* name, int data, bool checked)
{
    GeneralBrowserRow row;
    row.name = name;
    row.data = data;
    row.checked = checked;
    return row;
}

bool Checked(HWND page, int id)
{
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}

void CloseByCancel(InputScript& s, HWND sheet)
{
    PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
}

// Toggles a list row's box by keys: the row clicked, then the space bar; waits for the new state
// unless the switch is to put it back.
bool ToggleRow(InputScript& s, HWND page, int row, bool stays = true)
{
    HWND list = GetDlgItem(page, IDC_OGN_BROWSERS);
    const BOOL was = ListView_GetCheckState(list, row);
    RECT r = {};
    ListView_GetItemRect(list, row, &r, LVIR_LABEL);
    MapWindowPoints(list, NULL, reinterpret_cast<POINT*>(&r), 2);
    if (!s.Click(orxtest::Centre(r)) ||
        !s.WaitFor([&] { return ListView_GetItemState(list, row, LVIS_FOCUSED) != 0; }, "the row focused") ||
        !s.Key("space"))
        return false;
    return !stays || s.WaitFor([&] { return ListView_GetCheckState(list, row) != was; }, "the row's box changed");
}

std::vector<bool> RowChecks(HWND page)
{
    HWND list = GetDlgItem(page, IDC_OGN_BROWSERS);
    std::vector<bool> checks;
    for (int i = 0; i < ListView_GetItemCount(list); ++i)
        checks.push_back(ListView_GetCheckState(list, i) != FALSE);
    return checks;
}

bool RowChecked(HWND page, int row)
{
    return ListView_GetCheckState(GetDlgItem(page, IDC_OGN_BROWSERS), row) != FALSE;
}

class COptGeneralTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
        SHDeleteValueA(HKEY_CURRENT_USER, kRunKey, "OrxApp");
        SHDeleteValueA(HKEY_CURRENT_USER, kRunKey, "Orx");
        context = OptionsSheetContext();
        context.browsers = &browsers;
        // A program folder with a blank, as under "Program Files".
        m_exePath = g_exePath;
        m_exePathW = g_exePathW;
        g_exePath = kProgram;
        g_exePathW = WideString(kProgram);
    }
    void TearDown() override
    {
        g_exePath = m_exePath;
        g_exePathW = m_exePathW;
    }

    static constexpr const char* kProgram = "C:\\Program Files\\Orvex\\OrxApp.exe";
    CString m_exePath;
    WideString m_exePathW;

    BrowsersStandIn browsers;
    OptionsSheetContext context;
};

// A switch stored as another type or size is taken as missing: the box shows the default
// (unchecked, unchecked, checked).
TEST_F(COptGeneralTest, HostileStoredSwitchesShowTheDefaults)
{
    const DWORD one = 1, zero = 0;
    const std::string oneBytes(reinterpret_cast<const char*>(&one), 4), zeroBytes(reinterpret_cast<const char*>(&zero), 4);
    const struct {
        const char* why;
        DWORD type;  // REG_NONE: not stored
        std::string data;
        bool launch, clipboard, agent;
    } cases[] = {
        {"missing", REG_NONE, "", false, false, true},
        {"one", REG_DWORD, oneBytes, true, true, true},
        {"zero", REG_DWORD, zeroBytes, false, false, false},
        {"a text", REG_SZ, std::string("1\0", 2), false, false, true},
        {"binary of four bytes", REG_BINARY, oneBytes, false, false, true},
        {"a DWORD of two bytes", REG_DWORD, std::string("\1\0", 2), false, false, true},
        {"eight bytes", REG_QWORD, oneBytes + zeroBytes, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        orxtest::FreshSettingsKey();
        if (c.type != REG_NONE)
            for (const char* name : {"LaunchOnStart", "MonitorUrlClipboard", "RunClickAgent"})
                ASSERT_TRUE(orxtest::SetRawSetting(name, c.type, c.data));
        COptGeneralOld page;
        page.Lend(context);
        bool launch = false, clipboard = false, agent = false, advanced = true;
        std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
            launch = Checked(page.m_hWnd, IDC_OGN_LAUNCH);
            clipboard = Checked(page.m_hWnd, IDC_OGN_CLIPBOARD);
            agent = Checked(page.m_hWnd, IDC_OGN_CLICK_AGENT);
            advanced = Checked(page.m_hWnd, IDC_OGN_ADVANCED);
            CloseByCancel(s, sheet);
        });
        ASSERT_EQ("", failure);
        EXPECT_EQ(c.launch, launch);
        EXPECT_EQ(c.clipboard, clipboard);
        EXPECT_EQ(c.agent, agent);
        EXPECT_FALSE(advanced);
    }
}

// Both pages give every control a tool tip; the advanced page answers with the language file's tip
// for the control (without one, the string resource of its id: this one has none), the basic page
// leaves its tips empty.
TEST_F(COptGeneralTest, ToolTipsOfTheControls)
{
    orxtest::LanguageTips tips({IDC_OGN_LAUNCH});
    for (BOOL languageFile : {TRUE, FALSE}) {
        g_languageManager.languageFileInUse = languageFile;
        for (bool advanced : {true, false}) {
            SCOPED_TRACE(std::string(advanced ? "advanced" : "basic") + (languageFile ? ", language file" : ""));
            COptGeneral advancedPage;
            COptGeneralOld basicPage;
            COptionsPage& page = advanced ? static_cast<COptionsPage&>(advancedPage) : basicPage;
            page.Lend(context);
            orxtest::TipsSeen seen;
            std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
                seen = orxtest::LookAtTips(page.m_hWnd, IDC_OGN_LAUNCH);
                CloseByCancel(s, sheet);
            });
            ASSERT_EQ("", failure);
            EXPECT_GT(seen.controls, 10);
            EXPECT_EQ(seen.controls, seen.tools);
            const bool text = advanced && languageFile;
            EXPECT_EQ(text, seen.answered);
            EXPECT_EQ(text ? orxtest::LanguageTips::Text(IDC_OGN_LAUNCH) : "", seen.text);
        }
    }
}

// Each switch writes its box's state at once, a missing value included; the start-up one writes
// the quoted Run value, and off removes both Run values.
TEST_F(COptGeneralTest, TheSwitchesWriteTheBoxAtOnce)
{
    HKEY run = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &run, NULL));
    RegSetValueExA(run, "Orx", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4);
    RegCloseKey(run);
    COptGeneralOld page;
    page.Lend(context);
    std::string runOn, orxOn, launchOn, runOff, orxOff, launchOff, clipboard, agent;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND p = page.m_hWnd;
        if (!orxtest::ClickBoxTo(s, p, IDC_OGN_LAUNCH, BST_CHECKED) ||
            !s.WaitFor([&] { return Stored("LaunchOnStart") != "missing"; }, "LaunchOnStart"))
            return;
        runOn = orxtest::StoredValue(kRunKey, "OrxApp");
        orxOn = orxtest::StoredValue(kRunKey, "Orx");
        launchOn = Stored("LaunchOnStart");
        if (!orxtest::ClickBoxTo(s, p, IDC_OGN_LAUNCH, BST_UNCHECKED) ||
            !s.WaitFor([&] { return Stored("LaunchOnStart") == DwordBytes(0); }, "LaunchOnStart off"))
            return;
        runOff = orxtest::StoredValue(kRunKey, "OrxApp");
        orxOff = orxtest::StoredValue(kRunKey, "Orx");
        if (!orxtest::ClickBoxTo(s, p, IDC_OGN_CLIPBOARD, BST_CHECKED) ||
            !orxtest::ClickBoxTo(s, p, IDC_OGN_CLICK_AGENT, BST_UNCHECKED) ||
            !s.WaitFor([&] { return Stored("RunClickAgent") != "missing"; }, "RunClickAgent"))
            return;
        clipboard = Stored("MonitorUrlClipboard");
        agent = Stored("RunClickAgent");
        CloseByCancel(s, sheet);
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ(orxtest::TextBytes("\"C:\\Program Files\\Orvex\\OrxApp.exe\" /onboot"), runOn);
    EXPECT_EQ(orxtest::TextBytes("old"), orxOn) << "on writes only OrxApp";
    EXPECT_EQ(DwordBytes(1), launchOn);
    EXPECT_EQ("missing", runOff);
    EXPECT_EQ("missing", orxOff);
    EXPECT_EQ(DwordBytes(1), clipboard) << "written though it was missing";
    EXPECT_EQ(DwordBytes(0), agent);
    EXPECT_EQ(std::vector<std::string>{"agent off"}, browsers.calls);
}

// The basic page switches a detected browser at once; a browser that cannot be switched on shows
// unchecked again.  "Details" is for every browser but Internet Explorer.
TEST_F(COptGeneralTest, TheBasicPageSwitchesABrowserAtOnce)
{
    browsers.detected = {Row("Internet Explorer", 1, true), Row("Firefox", 2, false), Row("Opera", 3, false)};
    browsers.refused = {3};
    COptGeneralOld page;
    page.Lend(context);
    std::vector<bool> shown, after;
    bool detailsOnFirefox = false, detailsOnIe = true;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND p = page.m_hWnd;
        shown = RowChecks(p);
        if (!ToggleRow(s, p, 1))
            return;
        detailsOnFirefox = IsWindowEnabled(GetDlgItem(p, IDC_OGN_DETAILS)) != FALSE;
        // Opera's box goes back unchecked as soon as the switch refused.
        if (!ToggleRow(s, p, 2, false) ||
            !s.WaitFor([&] { return browsers.calls.size() == 2 && !RowChecked(p, 2); }, "Opera back"))
            return;
        if (!ToggleRow(s, p, 0))
            return;
        detailsOnIe = IsWindowEnabled(GetDlgItem(p, IDC_OGN_DETAILS)) != FALSE;
        after = RowChecks(p);
        CloseByCancel(s, sheet);
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ((std::vector<bool>{true, false, false}), shown);
    EXPECT_EQ((std::vector<std::string>{"switch 2 on", "switch 3 on", "switch 1 off"}), browsers.calls);
    EXPECT_EQ((std::vector<bool>{false, true, false}), after);
    EXPECT_TRUE(detailsOnFirefox);
    EXPECT_FALSE(detailsOnIe);
}

// A list notification sent from another thread is not the page's own list: nothing is switched.
TEST_F(COptGeneralTest, AForeignListNotificationSwitchesNothing)
{
    browsers.detected = {Row("Internet Explorer", 1, false)};
    COptGeneralOld page;
    page.Lend(context);
    bool unchanged = false;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND list = GetDlgItem(page.m_hWnd, IDC_OGN_BROWSERS);
        NMLISTVIEW change = {};
        change.hdr.hwndFrom = list;
        change.hdr.idFrom = IDC_OGN_BROWSERS;
        change.hdr.code = LVN_ITEMCHANGED;
        change.iItem = 0;
        change.uChanged = LVIF_STATE;
        change.uOldState = INDEXTOSTATEIMAGEMASK(1);
        change.uNewState = INDEXTOSTATEIMAGEMASK(2);
        SendMessageA(page.m_hWnd, WM_NOTIFY, IDC_OGN_BROWSERS, reinterpret_cast<LPARAM>(&change));
        unchanged = !RowChecked(page.m_hWnd, 0);
        CloseByCancel(s, sheet);
    });
    ASSERT_EQ("", failure);
    EXPECT_TRUE(unchanged);
    EXPECT_TRUE(browsers.calls.empty());
}

// The advanced page stores the integrate flags of its rows only at OK.
TEST_F(COptGeneralTest, TheAdvancedPageStoresTheListAtOk)
{
    browsers.listed = {Row("Internet Explorer", 0, true), Row("Firefox", 1, true), Row("MyBrowser", 2, false)};
    COptGeneral page;
    page.Lend(context);
    bool advanced = false, storedBeforeOk = true;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND p = page.m_hWnd;
        advanced = Checked(p, IDC_OGN_ADVANCED);
        if (!ToggleRow(s, p, 1) || !ToggleRow(s, p, 2))
            return;
        storedBeforeOk = browsers.storedCalled;
        orxtest::ClickOkAndWaitClosed(s, sheet);
    });
    ASSERT_EQ("", failure);
    EXPECT_TRUE(advanced);
    EXPECT_FALSE(storedBeforeOk);
    EXPECT_EQ((std::vector<int>{1, 0, 1}), browsers.stored);
    EXPECT_TRUE(browsers.calls.empty());
}

// "Keys..." opens the special keys, the two editor buttons the browsers' settings sheets with the
// text beside them as caption; the panel's button shows the menu button's word.
TEST_F(COptGeneralTest, TheButtonsOpenTheirDialogs)
{
    SpecialKeysSettings keys;
    context.specialKeys = &keys;
    const struct {
        int button;
        std::string caption;
    } buttons[] = {
        {IDC_OGN_KEYS, "Using special keys"},
        {IDC_OGN_MENU, "Customize Orx menu items in context menu of browsers"},
        {IDC_OGN_PANEL, "Customize Orx Download panels in browsers "},
    };
    COptGeneralOld page;
    page.Lend(context);
    std::vector<std::string> opened;
    std::string panelWord;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND p = page.m_hWnd;
        panelWord = orxtest::ControlText(p, IDC_OGN_PANEL);
        for (const auto& b : buttons) {
            HWND shown = NULL;
            if (!orxtest::ClickSheetControl(s, p, b.button) ||
                !s.WaitFor([&] { return (shown = orxtest::FindOwnWindow(b.caption.c_str())) != NULL; }, b.caption.c_str()))
                return;
            opened.push_back(b.caption);
            PostMessageA(shown, WM_SYSCOMMAND, SC_CLOSE, 0);
            if (!s.WaitFor([&] { return !IsWindow(shown); }, "the dialog closed"))
                return;
        }
        CloseByCancel(s, sheet);
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ(3u, opened.size());
    EXPECT_EQ("Edit...", panelWord);
}

// The basic page's buttons: "Details" checks its row when the details changed the browser,
// "Add browser..." (after 20719) the row of the type added, "Reintegrate All" every row its
// records say is integrated and found.
TEST_F(COptGeneralTest, TheBasicPageButtonsCheckTheirRows)
{
    class Buttons : public BrowsersStandIn {
    public:
        bool ShowDetails(HWND, int type) override
        {
            calls.push_back("details " + std::to_string(type));
            return true;
        }
        int AddDetectedBrowser(HWND) override
        {
            calls.push_back("add");
            return 6;
        }
        void ReintegrateAll() override
        {
            calls.push_back("reintegrate");
            detected[3].checked = true;
        }
    } buttons;
    buttons.detected = {Row("Internet Explorer", 1, false), Row("Firefox", 2, false), Row("Flock", 6, false),
                        Row("SeaMonkey", 15, false)};
    context.browsers = &buttons;
    std::vector<std::string> told;
    ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char*, UINT) {
        told.push_back(text);
        return IDOK;
    });
    COptGeneralOld page;
    page.Lend(context);
    std::vector<bool> afterDetails, afterAdd, afterReintegrate;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND p = page.m_hWnd;
        HWND list = GetDlgItem(p, IDC_OGN_BROWSERS);
        RECT r = {};
        ListView_GetItemRect(list, 1, &r, LVIR_LABEL);
        MapWindowPoints(list, NULL, reinterpret_cast<POINT*>(&r), 2);
        if (!s.Click(orxtest::Centre(r)) ||
            !s.WaitFor([&] { return IsWindowEnabled(GetDlgItem(p, IDC_OGN_DETAILS)) != FALSE; }, "Details enabled"))
            return;
        // A button just enabled may drop the click that came with the pointer's move (Wine): the
        // click again until it counted.
        for (int attempt = 0; attempt < 3 && buttons.calls.empty(); ++attempt)
            if (!orxtest::ClickSheetControl(s, p, IDC_OGN_DETAILS) ||
                orxtest::WaitUntil([&] { return !buttons.calls.empty(); }, 2000))
                break;
        if (!s.WaitFor([&] { return RowChecked(p, 1); }, "Firefox checked"))
            return;
        afterDetails = RowChecks(p);
        if (!orxtest::ClickSheetControl(s, p, IDC_OGN_ADD_BROWSER) ||
            !s.WaitFor([&] { return RowChecked(p, 2); }, "Flock checked"))
            return;
        afterAdd = RowChecks(p);
        if (!orxtest::ClickSheetControl(s, p, IDC_OGN_REINTEGRATE) ||
            !s.WaitFor([&] { return RowChecked(p, 3); }, "SeaMonkey checked"))
            return;
        afterReintegrate = RowChecks(p);
        CloseByCancel(s, sheet);
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ((std::vector<bool>{false, true, false, false}), afterDetails);
    EXPECT_EQ((std::vector<bool>{false, true, true, false}), afterAdd);
    EXPECT_EQ((std::vector<bool>{false, true, true, true}), afterReintegrate);
    EXPECT_EQ((std::vector<std::string>{"details 2", "add", "reintegrate"}), buttons.calls) << "no switch from code";
    EXPECT_EQ(std::vector<std::string>{GetFixedText(20719)}, told);
}

} // namespace

namespace {

// The main window as the sheet's switch talks to it: every command it gets, with its lParam.
std::vector<std::pair<UINT, LPARAM>> g_mainGot;
LRESULT CALLBACK MainStandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        g_mainGot.push_back({LOWORD(wParam), lParam});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<int> g_switched;
int g_switchResult = 1;
int g_advancedOn = 0;
int g_driverLoads = 1;
bool g_countdownHidSheet = false;
const char kSheetCaption[] = "Options under test";
// The switch's reboot countdown would hide the sheet: it is hidden while the countdown shows, and
// shown again after.
bool CountdownHidesTheSheet()
{
    HWND sheet = FindWindowA(NULL, kSheetCaption);
    CRebootDlg countdown;
    if (!sheet || !IsWindowVisible(sheet) || !countdown.Create(CRebootDlg::IDD))
        return false;
    KillTimer(countdown.GetSafeHwnd(), CRebootDlg::kTimerId);
    const bool hidden = !IsWindowVisible(sheet);
    countdown.DestroyWindow();
    ShowWindow(sheet, SW_SHOWNA);
    return hidden;
}
int SwitchStandIn(int on)
{
    g_countdownHidSheet = CountdownHidesTheSheet();
    g_switched.push_back(on);
    if (g_switchResult)
        g_advancedOn = on;
    return g_switchResult;
}
int AdvancedOnStandIn() { return g_advancedOn; }
int DriverStandIn() { return g_driverLoads; }

class AdvancedBoxTest : public COptGeneralTest {
protected:
    void SetUp() override
    {
        COptGeneralTest::SetUp();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = MainStandInProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "OrxMainStandIn";
        RegisterClassA(&wc);
        main = CreateWindowA("OrxMainStandIn", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
        ASSERT_TRUE(main != NULL);
        context.mainWindow = main;
        context.switchAdvancedIntegration = &SwitchStandIn;
        context.advancedIntegrationOn = &AdvancedOnStandIn;
        context.driverLoads = &DriverStandIn;
        g_mainGot.clear();
        g_switched.clear();
    }
    void TearDown() override
    {
        DestroyWindow(main);
        COptGeneralTest::TearDown();
    }

    // Runs the program's sheet until the script ends it; the box's state after the click while
    // the sheet stayed open.
    std::string Run(const std::function<void(InputScript&, HWND sheet, HWND general)>& steps)
    {
        CAllControlsSheet sheet(kSheetCaption, context, false, 0, kOptionsPages, kOptionsPageCount);
        InputScript script([&](InputScript& s) {
            HWND window = NULL;
            if (s.WaitFor([&] { return (window = orxtest::ShownDialog(kSheetCaption, NULL)) != NULL; }, "the sheet")) {
                HWND general = reinterpret_cast<HWND>(SendMessageA(window, PSM_GETCURRENTPAGEHWND, 0, 0));
                steps(s, window, general);
            }
            if (window && !s.WaitFor([&] { return !IsWindow(window); }, "the sheet to close"))
                PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        sheet.DoModal(NULL);
        // What was posted to the main window meanwhile.
        MSG msg;
        while (PeekMessageA(&msg, main, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        return script.Failure();
    }

    HWND main = NULL;
};

// The advanced box through the installed switch: switched and driver loading, the sheet applies,
// closes and asks the main window to open it again; a failing switch or a driver that does not
// load keeps the box as it was, the latter told with 20929.
TEST_F(AdvancedBoxTest, TheBoxSwitchesThroughTheInstalledSwitch)
{
    const std::vector<std::pair<UINT, LPARAM>> reopened = {{5174, 8}, {5175, 0}, {5230, 0}};
    const std::vector<std::pair<UINT, LPARAM>> waited = {{5174, 8}, {5175, 0}};
    const struct {
        const char* why;
        int advanced, result, driver;
        std::vector<int> switched;
        bool closed;
        bool boxAfter;
        std::vector<std::pair<UINT, LPARAM>> main;
        std::vector<int> told;
    } cases[] = {
        {"on", 0, 1, 1, {1}, true, true, reopened, {}},
        {"on without a driver", 0, 1, 0, {1}, false, false, waited, {20929}},
        {"on, the switch failing", 0, 0, 1, {1}, false, false, waited, {20929}},
        {"off", 1, 1, 1, {0}, true, false, reopened, {20913}},
        {"off, the switch failing", 1, 0, 1, {0}, false, true, waited, {20913}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        orxtest::FreshSettingsKey();
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime");
        g_mainGot.clear();
        g_switched.clear();
        g_countdownHidSheet = false;
        g_advancedOn = c.advanced;
        g_switchResult = c.result;
        g_driverLoads = c.driver;
        browsers.storedCalled = false;
        std::vector<std::string> told;
        ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char*, UINT) {
            told.push_back(text);
            return IDOK;
        });
        bool advancedShown = !c.advanced, closed = false, boxAfter = !c.boxAfter;
        std::string failure = Run([&](InputScript& s, HWND sheet, HWND general) {
            advancedShown = Checked(general, IDC_OGN_ADVANCED);
            if (!orxtest::ClickSheetControl(s, general, IDC_OGN_ADVANCED) ||
                !s.WaitFor([&] { return !g_switched.empty(); }, "the switch"))
                return;
            if (c.closed) {
                closed = s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
                return;
            }
            // The box is put back once the switch returned, the messages told before the handler ends.
            if (!s.WaitFor([&] { return told.size() == c.told.size() && Checked(general, IDC_OGN_ADVANCED) == c.boxAfter; },
                           "the box as it was"))
                return;
            closed = !IsWindow(sheet);
            boxAfter = Checked(general, IDC_OGN_ADVANCED);
            PostMessageA(sheet, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        ASSERT_EQ("", failure);
        EXPECT_EQ(c.advanced != 0, advancedShown) << "the General page of the integration";
        EXPECT_EQ(c.switched, g_switched);
        EXPECT_TRUE(g_countdownHidSheet) << "a reboot's countdown during the switch hides the sheet";
        EXPECT_EQ(c.closed, closed);
        if (!c.closed)
            EXPECT_EQ(c.boxAfter, boxAfter);
        EXPECT_EQ(c.main, g_mainGot);
        std::vector<std::string> expectTold;
        for (int id : c.told)
            expectTold.push_back(GetFixedText(id));
        EXPECT_EQ(expectTold, told);
        // Closed by the switch: everything OK writes was written first.
        EXPECT_EQ(c.closed, orxtest::StoredValue("Software\\OrvexData\\ConfigTime", "") != "missing");
        EXPECT_EQ(c.closed && c.advanced, browsers.storedCalled);
    }
}

// A switch command that the General page's box did not send switches nothing.
TEST_F(AdvancedBoxTest, AForeignSwitchCommandSwitchesNothing)
{
    std::string failure = Run([&](InputScript& s, HWND sheet, HWND) {
        PostMessageA(sheet, WM_COMMAND, ID_SWITCH_ADV_INTEGRATION, 1);
        // Posted messages come in order: once the tab changed, the command was seen.
        PostMessageA(sheet, PSM_SETCURSEL, 1, 0);
        HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
        if (s.WaitFor([&] { return TabCtrl_GetCurSel(tabs) == 1; }, "the second tab"))
            PostMessageA(sheet, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    ASSERT_EQ("", failure);
    EXPECT_TRUE(g_switched.empty());
    EXPECT_TRUE(g_mainGot.empty());
}

} // namespace
