// tests/scheduler/CDUPTest.cpp
// Dial-up networking over a stand-in of the remote-access library (RasStandIn.cpp), put in the
// test prefix's system folder and loaded through this test's native override: the entries and
// connections the manager finds, the connected test, hang-up, and the calls: connect, fail and
// redial, the credentials prompt, cancel, one dial at a time through the gate, and the call
// window's watchdog on a clock of the test.
#include "scheduler/CDUP.h"
#include "engine/DialUpGate.h"
#include "foundation/FixedText.h"
#include "platform/SystemLibrary.h"
#include "scheduler/CDUPrgr.h"
#include "scheduler/CDialUpOptionsDlg.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The stand-in in the prefix's system folder; false with the reason when it is not what loads.
bool InstallStandIn(std::string* why)
{
    char exe[MAX_PATH] = "", system[MAX_PATH] = "";
    GetModuleFileNameA(NULL, exe, MAX_PATH);
    PathRemoveFileSpecA(exe);
    const std::string source = std::string(exe) + "\\scheduler\\ras_fixture\\rasapi32.dll";
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string target = std::string(system) + "\\rasapi32.dll";
    auto ours = [] {
        HMODULE ras = LoadSystemLibrary("rasapi32.dll");
        bool found = ras && GetProcAddress(ras, "RasStandInVersion");
        if (ras)
            FreeLibrary(ras);
        return found;
    };
    if (ours())
        return true;
    if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
        *why = "cannot copy " + source + " to " + target + ", error " + std::to_string(GetLastError());
        return false;
    }
    if (!ours()) {
        *why = "the system's rasapi32.dll still loads: the test needs WINEDLLOVERRIDES with rasapi32=n";
        return false;
    }
    return true;
}

void Script(const char* name, const std::string& value)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "RasStandIn", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(key);
}

std::string StandInLog()
{
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, "RasStandIn", "Log", &type, &data))
        return std::string();
    while (!data.empty() && data.back() == '\0')
        data.pop_back();
    return data;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

void SetSetting(const char* name, DWORD value)
{
    HKEY key;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
    RegCloseKey(key);
}

void SetSettingText(const char* name, const char* value)
{
    HKEY key;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value, lstrlenA(value) + 1);
    RegCloseKey(key);
}

std::string SettingText(const char* name)
{
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", name, &type, &data))
        return "<none>";
    while (!data.empty() && data.back() == '\0')
        data.pop_back();
    return data;
}

DWORD SettingDword(const char* name)
{
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", name, &type, &data) || data.size() != 4)
        return 0xFFFFFFFF;
    return *reinterpret_cast<const DWORD*>(data.data());
}

// A computer that the system reports offline: only a dial-up connection connects it.
class OfflineDialUp : public CDUP {
protected:
    bool SystemSaysConnected() override { return false; }
};

class CDUPTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_installed = InstallStandIn(&s_why); }
    void SetUp() override
    {
        ASSERT_TRUE(s_installed) << s_why;
        ResetFixedTextsToEnglish();
        SHDeleteKeyA(HKEY_CURRENT_USER, "RasStandIn");
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
    }

    static bool s_installed;
    static std::string s_why;
};
bool CDUPTest::s_installed = false;
std::string CDUPTest::s_why;

TEST_F(CDUPTest, TheManagerFindsItsEntryAndWhetherDialUpIsUsed)
{
    const struct {
        const char* why;
        const char* entries;
        const char* connected;
        const char* stored;  // DialUpEntry
        int useValue;        // -1: no isUseWinDialUp
        const char* entry;
        int useDialUp;
        bool connection;
    } cases[] = {
        {"no entries", "", "", nullptr, -1, "", 0, false},
        {"one entry and no setting: dial-up is used", "Office", "", nullptr, -1, "Office", 1, false},
        {"the setting says no", "Office", "", nullptr, 0, "Office", 0, false},
        {"the stored entry", "Office|Home", "", "Home", -1, "Home", 1, false},
        {"a connected entry wins", "Office|Home", "Office", "Home", 1, "Office", 1, true},
        {"more entries than the first call has room for", "E1|E2|E3|E4|E5", "", nullptr, -1, "E1", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SHDeleteKeyA(HKEY_CURRENT_USER, "RasStandIn");
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
        Script("Entries", c.entries);
        Script("Connected", c.connected);
        if (c.stored)
            SetSettingText("DialUpEntry", c.stored);
        if (c.useValue >= 0)
            SetSetting("isUseWinDialUp", (DWORD)c.useValue);
        CDUP dup;
        EXPECT_EQ(1, dup.rasLoaded);
        EXPECT_STREQ(c.entry, dup.entry);
        EXPECT_EQ(c.useDialUp, dup.useDialUp);
        EXPECT_EQ(c.connection, dup.connection != NULL);
        EXPECT_EQ(30, dup.redialTime);
        EXPECT_EQ(0, dup.attempts);
        // Saving writes the use flag once it was found or set.
        dup.SaveRedialSettings();
        EXPECT_EQ(c.useDialUp || c.useValue >= 0 ? (DWORD)c.useDialUp : 0xFFFFFFFF, SettingDword("isUseWinDialUp"));
        EXPECT_EQ(30u, SettingDword("mRedialTime"));
    }
}

TEST_F(CDUPTest, TheConnectedTestAsksTheDialUpConnectionsOfAnOfflineComputer)
{
    Script("Entries", "Office");
    Script("Password", "kept");
    SetSetting("mAttempts", 3);
    SetSetting("mRedialTime", 12);
    {
        OfflineDialUp dup;
        EXPECT_EQ(3, dup.attempts);
        EXPECT_EQ(12, dup.redialTime);
        EXPECT_STREQ("kept", dup.password) << "the entry's stored password is known for the run";
        EXPECT_EQ(0, dup.iCntd(1));
        EXPECT_EQ(0, dup.iCntd(0));
        dup.useDialUp = 0;
        EXPECT_EQ(1, dup.iCntd(1)) << "dial-up not in use counts as connected";
        EXPECT_EQ(0, dup.iCntd(0));
    }
    Script("Connected", "Office");
    OfflineDialUp connected;
    EXPECT_EQ(1, connected.iCntd(1));
    EXPECT_TRUE(connected.IsConnectionActive(connected.connection));
    connected.HangUp();
    EXPECT_EQ("hangup Office\n", StandInLog());
    EXPECT_EQ(NULL, connected.connection);
    EXPECT_EQ(0, connected.iCntd(1));
    // Without the library every download counts as connected and nothing dials.
    CDUP none;
    none.rasLoaded = 0;
    EXPECT_EQ(1, none.iCntd(0));
    EXPECT_EQ(0, none.DDU());
}

// Runs the dial on a thread of its own, as a download's thread does, and hands each of its
// visible windows once to the script; the dial's result.
struct DialRun {
    int result = -1;
    std::vector<std::string> windows;  // captions, in the order they came
};

BOOL CALLBACK VisibleOfThread(HWND window, LPARAM found)
{
    if (IsWindowVisible(window)) {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    }
    return TRUE;
}

DialRun RunDial(const std::function<int()>& dial, const std::function<void(HWND)>& script = nullptr,
                orxtest::MessageRecorder* main = nullptr)
{
    DialRun run;
    std::atomic<DWORD> threadId(0);
    std::atomic<bool> done(false);
    std::thread worker([&] {
        threadId = GetCurrentThreadId();
        run.result = dial();
        done = true;
    });
    std::vector<HWND> seen;
    const DWORD start = GetTickCount();
    while (!done) {
        if (main)
            main->PumpPending();
        std::vector<HWND> windows;
        if (threadId)
            EnumThreadWindows(threadId, VisibleOfThread, reinterpret_cast<LPARAM>(&windows));
        for (HWND w : windows) {
            if (std::find(seen.begin(), seen.end(), w) != seen.end())
                continue;
            seen.push_back(w);
            char caption[128] = "";
            GetWindowTextA(w, caption, sizeof(caption));
            run.windows.push_back(caption);
            if (script)
                script(w);
        }
        if (GetTickCount() - start > 60000) {
            // A dial that never ends fails the test instead of hanging it.
            for (HWND w : seen)
                if (IsWindow(w))
                    PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
            ADD_FAILURE() << "the dial did not end";
            break;
        }
        Sleep(20);
    }
    worker.join();
    if (main)
        main->PumpPending();
    return run;
}

TEST_F(CDUPTest, ACallConnectsAndTheEntryIsRemembered)
{
    Script("Entries", "Office");
    Script("UserName", "anna");
    Script("Password", "p%s%d\"x");
    OfflineDialUp dup;
    DialRun run = RunDial([&] { return DialUpGate().EnsureConnected(&dup); });
    EXPECT_EQ(0, run.result);
    EXPECT_EQ(std::vector<std::string>{"Office"}, run.windows) << "the call window, captioned with the entry";
    // A password with % characters is dialed as it is.
    EXPECT_EQ("dial entry=Office user=anna password=p%s%d\"x outcome=ok\n", StandInLog());
    EXPECT_EQ("Office", SettingText("DialUpEntry"));
    EXPECT_EQ(1, dup.iCntd(1));
    EXPECT_EQ(0, dup.dialing);
    // Connected now: the next download does not dial.
    EXPECT_EQ(0, DialUpGate().EnsureConnected(&dup));
    EXPECT_EQ(1u, Count(StandInLog(), "dial "));
}

TEST_F(CDUPTest, AFailedCallIsHungUpAndDialedAgainUntilTheAttemptsRunOut)
{
    Script("Entries", "Office");
    Script("Password", "pw");
    SetSetting("mRedialTime", 1);
    const struct {
        const char* why;
        DWORD attempts;
        const char* dials;
        int result;
        size_t calls;
    } cases[] = {
        {"the second call connects", 0, "fail:678,ok", 0, 2},
        {"three attempts, three failures", 3, "fail:678,fail:678,fail:678,ok", 30055, 3},
        {"a call dropped without an error is no connection", 1, "drop,ok", 30055, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SHDeleteKeyA(HKEY_CURRENT_USER, "RasStandIn");
        Script("Entries", "Office");
        Script("Password", "pw");
        Script("Dials", c.dials);
        SetSetting("mAttempts", c.attempts);
        OfflineDialUp dup;
        DialRun run = RunDial([&] { return dup.DDU(); });
        EXPECT_EQ(c.result, run.result);
        const std::string log = StandInLog();
        EXPECT_EQ(c.calls, Count(log, "dial ")) << log;
        // Every failed call that got a connection is hung up.
        const size_t failed = Count(log, "outcome=fail") + Count(log, "outcome=drop");
        EXPECT_EQ(failed, Count(log, "hangup")) << log;
    }
}

TEST_F(CDUPTest, WithoutAStoredPasswordTheUserIsAskedOnceARun)
{
    Script("Entries", "Office");
    Script("UserName", "anna");
    orxtest::MessageRecorder main;
    const struct {
        const char* why;
        bool save;
    } cases[] = {{"not saved", false}, {"saved", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SHDeleteKeyA(HKEY_CURRENT_USER, "RasStandIn");
        Script("Entries", "Office");
        Script("UserName", "anna");
        OfflineDialUp dup;
        dup.mainWindow = main.Handle();
        std::string shownUser;
        DialRun run = RunDial([&] { return dup.DDU(); },
                              [&](HWND w) {
                                  if (!GetDlgItem(w, IDC_DO_DIAL))
                                      return;
                                  shownUser = orxtest::ControlText(w, IDC_DO_USER);
                                  SetDlgItemTextA(w, IDC_DO_USER, "bert");
                                  SetDlgItemTextA(w, IDC_DO_PASSWORD, "secret 100%");
                                  if (c.save)
                                      SendDlgItemMessageA(w, IDC_DO_SAVE_PASSWORD, BM_CLICK, 0, 0);
                                  PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_DO_DIAL, BN_CLICKED),
                                               (LPARAM)GetDlgItem(w, IDC_DO_DIAL));
                              });
        EXPECT_EQ(0, run.result);
        EXPECT_EQ((std::vector<std::string>{"Office", "Office"}), run.windows) << "the prompt, then the call";
        EXPECT_EQ("anna", shownUser);
        const std::string log = StandInLog();
        EXPECT_NE(std::string::npos, log.find(std::string("set entry=Office user=bert password=secret 100% remove=") +
                                              (c.save ? "0" : "1")))
            << log;
        EXPECT_NE(std::string::npos, log.find("dial entry=Office user=bert password=secret 100% outcome=ok")) << log;
        // Later in the run the typed password is known and nothing is asked.
        dup.HangUp();
        DialRun again = RunDial([&] { return dup.DDU(); });
        EXPECT_EQ(0, again.result);
        EXPECT_EQ(std::vector<std::string>{"Office"}, again.windows);
        EXPECT_EQ(2u, Count(StandInLog(), "password=secret 100% outcome=ok"));
    }
    EXPECT_TRUE(main.CommandIds().empty());
}

TEST_F(CDUPTest, CancellingThePromptStopsAllDownloadsAndDialsNothing)
{
    Script("Entries", "Office");
    orxtest::MessageRecorder main;
    OfflineDialUp dup;
    dup.mainWindow = main.Handle();
    DialRun run = RunDial([&] { return DialUpGate().EnsureConnected(&dup); },
                          [](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }, &main);
    EXPECT_EQ(30057, run.result);
    EXPECT_EQ(0u, Count(StandInLog(), "dial "));
    EXPECT_EQ(std::vector<WPARAM>{CDUP::ID_STOP_ALL}, main.CommandIds());
    EXPECT_EQ(0, dup.dialing);
}

TEST_F(CDUPTest, DownloadsThatNeedTheNetworkTogetherMakeOneCall)
{
    Script("Entries", "Office");
    Script("Password", "pw");
    Script("Dials", "silent");
    OfflineDialUp dup;
    std::atomic<int> second(-1);
    std::thread other;
    // While the first download's call window is up, a second download needs the network.
    DialRun run = RunDial([&] { return DialUpGate().EnsureConnected(&dup); },
                          [&](HWND w) {
                              other = std::thread([&] { second = DialUpGate().EnsureConnected(&dup); });
                              // Let it reach the gate, then end the call by hand.
                              while (Count(StandInLog(), "dial ") == 0)
                                  Sleep(10);
                              EnableWindow(GetDlgItem(w, IDCANCEL), TRUE);
                              PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
                          });
    ASSERT_TRUE(other.joinable());
    other.join();
    EXPECT_EQ(30057, run.result);
    EXPECT_EQ(30057, second) << "the waiting download takes the call's result";
    EXPECT_EQ(1u, Count(StandInLog(), "dial "));
}

// The call window on this thread, its timers driven by the test and its watchdog on the test's clock.
DWORD g_now = 1000000;
DWORD TestClock()
{
    return g_now;
}

class DialWindowTest : public CDUPTest {
protected:
    void SetUp() override
    {
        CDUPTest::SetUp();
        CDUPrgr::SetClockForTests(&TestClock);
        g_now = 1000000;
    }
    void TearDown() override
    {
        if (m_dlg)
            m_dlg->DestroyWindow();
        m_dlg.reset();
        m_dup.reset();
        CDUPrgr::SetClockForTests(nullptr);
    }
    void Open(const char* dials, long attempts, long redialTime)
    {
        Script("Entries", "Office");
        Script("Password", "pw");
        Script("Dials", dials);
        m_dup.reset(new OfflineDialUp);
        m_dup->attempts = attempts;
        m_dup->redialTime = redialTime;
        m_params = RasDialParams400();
        m_params.dwSize = sizeof(m_params);
        lstrcpyA(m_params.szEntryName, "Office");
        lstrcpyA(m_params.szPassword, "pw");
        m_dlg.reset(new CDUPrgr(*m_dup, m_params));
        ASSERT_TRUE(m_dlg->Create(CDUPrgr::IDD));
        m_hwnd = m_dlg->GetSafeHwnd();
        // Only the test's ticks count.
        for (UINT t = 1; t <= 5; ++t)
            KillTimer(m_hwnd, t);
    }
    // Delivers the call's notices until the condition holds.
    bool Await(const std::function<bool()>& done)
    {
        const DWORD start = GetTickCount();
        MSG msg;
        while (!done()) {
            if (GetTickCount() - start > 10000)
                return false;
            if (PeekMessageA(&msg, m_hwnd, CDUPrgr::WM_DIAL_STATE, CDUPrgr::WM_DIAL_ERROR, PM_REMOVE))
                DispatchMessageA(&msg);
            else
                MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_POSTMESSAGE);
        }
        return true;
    }
    void Tick(UINT timer) { SendMessageA(m_hwnd, WM_TIMER, timer, 0); }
    std::string Status() { return orxtest::ControlText(m_hwnd, IDC_DP_STATUS); }
    bool Ended() { return !IsWindowVisible(m_hwnd) && m_ended; }
    RECT ButtonRect(int id)
    {
        RECT r;
        GetWindowRect(GetDlgItem(m_hwnd, id), &r);
        return r;
    }

    std::unique_ptr<OfflineDialUp> m_dup;
    RasDialParams400 m_params = {};
    std::unique_ptr<CDUPrgr> m_dlg;
    HWND m_hwnd = NULL;
    bool m_ended = true;
};

TEST_F(DialWindowTest, EachStateOfTheCallHasItsText)
{
    const struct {
        int state;
        int id;
        const char* text;
    } states[] = {
        {0, 32799, "Opening the port ..."}, {1, 32800, "The port is open."}, {2, 32802, "Dialing ..."},
        {5, 32807, "Verifying the user name and password ..."}, {14, 32822, "The user name and password are accepted."},
        {17, 32827, "Waiting for the callback ..."}, {4096, 32829, "Waiting for the terminal ..."},
        {4099, 32835, "The password has expired."}, {8192, 32837, "Connected."}, {8193, 32839, "Disconnected."},
        {18, 0, ""}, {4100, 0, ""}, {-1, 0, ""},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        EXPECT_EQ(s.id, CDUPrgr::StateTextId(s.state));
        EXPECT_STREQ(s.text, CDUPrgr::StateText(s.state));
    }
    ASSERT_NO_FATAL_FAILURE(Open("ok", 0, 30));
    EXPECT_EQ("Office", [&] {
        char caption[64] = "";
        GetWindowTextA(m_hwnd, caption, sizeof(caption));
        return std::string(caption);
    }());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_hwnd, IDCANCEL))) << "Cancel waits until the call has started";
    ASSERT_TRUE(Await([&] { return Status() == "Connected."; })) << Status();
    EXPECT_EQ(0x2000, m_dlg->lastState);
    EXPECT_EQ(0, m_dlg->result);
    Tick(CDUPrgr::kEnableCancelTimer);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m_hwnd, IDCANCEL)));
    Tick(CDUPrgr::kEndOkTimer);
    EXPECT_FALSE(IsWindowVisible(m_hwnd));
}

TEST_F(DialWindowTest, AFailedCallCountsDownToTheNextOrRedialsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open("fail:678,silent", 0, 3));
    ShowWindow(m_hwnd, SW_SHOWNA);
    const RECT cancelBefore = ButtonRect(IDCANCEL);
    ASSERT_TRUE(Await([&] { return m_dlg->attempt == 2; }));
    EXPECT_EQ("The remote computer did not answer.", Status());
    EXPECT_EQ(30055, m_dlg->result);
    EXPECT_NE(std::string::npos, StandInLog().find("hangup Office")) << "the failed call is hung up";
    HWND redial = GetDlgItem(m_hwnd, IDC_DP_REDIAL);
    EXPECT_TRUE(IsWindowVisible(redial));
    EXPECT_EQ("Redial  3", orxtest::ControlText(m_hwnd, IDC_DP_REDIAL));
    EXPECT_EQ(cancelBefore.left + 40, ButtonRect(IDCANCEL).left);
    // Side by side, each readable in full.
    RECT redialRect = ButtonRect(IDC_DP_REDIAL), cancelRect = ButtonRect(IDCANCEL), both = {};
    EXPECT_FALSE(IntersectRect(&both, &redialRect, &cancelRect));
    Tick(CDUPrgr::kCountdownTimer);
    EXPECT_EQ("Redial  2", orxtest::ControlText(m_hwnd, IDC_DP_REDIAL));
    // "Redial" cuts the countdown short.
    SendMessageA(m_hwnd, WM_COMMAND, MAKEWPARAM(IDC_DP_REDIAL, BN_CLICKED), (LPARAM)redial);
    EXPECT_FALSE(IsWindowVisible(redial));
    EXPECT_EQ(cancelBefore.left, ButtonRect(IDCANCEL).left);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_hwnd, IDCANCEL)));
    EXPECT_EQ(2u, Count(StandInLog(), "dial "));
    // Cancel of the second call hangs it up and ends the window.
    Tick(CDUPrgr::kEnableCancelTimer);
    SendMessageA(m_hwnd, WM_COMMAND, IDCANCEL, (LPARAM)GetDlgItem(m_hwnd, IDCANCEL));
    EXPECT_EQ(30057, m_dlg->result);
    EXPECT_FALSE(IsWindowVisible(m_hwnd));
    EXPECT_EQ(2u, Count(StandInLog(), "hangup Office"));
}

TEST_F(DialWindowTest, ACallThatReportsNothingForThreeMinutesHasFailed)
{
    ASSERT_NO_FATAL_FAILURE(Open("silent", 1, 30));
    Tick(CDUPrgr::kEnableCancelTimer);
    g_now += 179000;
    Tick(CDUPrgr::kWatchTimer);
    EXPECT_EQ(0, m_dlg->result) << "still within the three minutes";
    EXPECT_EQ(0u, Count(StandInLog(), "hangup"));
    g_now += 2000;
    Tick(CDUPrgr::kWatchTimer);
    EXPECT_EQ(30055, m_dlg->result);
    EXPECT_EQ(1u, Count(StandInLog(), "hangup Office"));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(m_hwnd, IDC_DP_REDIAL))) << "the one attempt is spent";
    Tick(CDUPrgr::kEndCancelTimer);
    EXPECT_FALSE(IsWindowVisible(m_hwnd));
}

TEST_F(DialWindowTest, ACallThatCannotStartGivesUpWithinSeconds)
{
    ASSERT_NO_FATAL_FAILURE(Open("start:623", 1, 30));
    EXPECT_EQ("The phone-book entry was not found.", Status());
    Tick(CDUPrgr::kEnableCancelTimer);
    g_now += 4000;
    Tick(CDUPrgr::kWatchTimer);
    EXPECT_EQ(0, m_dlg->result);
    g_now += 2000;
    Tick(CDUPrgr::kWatchTimer);
    EXPECT_EQ(30055, m_dlg->result);
    // An error without a text of the library's shows the program's.
    ASSERT_NO_FATAL_FAILURE(Open("start:5", 1, 30));
    EXPECT_EQ("Undefined RAS Dial Error.", Status());
}

} // namespace
