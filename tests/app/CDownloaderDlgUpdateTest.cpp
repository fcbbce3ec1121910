// tests/app/CDownloaderDlgUpdateTest.cpp
// The main window's update check and tip of the day over a real main window: which timers the
// start arms, the update timer's wait for a connection, the commands 32787 and 106, and the exit
// during a check.
#include "app/CDownloaderDlg.h"
#include "app/DownloaderCmdLine.h"
#include "engine/CSessionsArray.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "options/ServiceDownload.h"
#include "options/UpdateSettings.h"
#include "platform/MessageBoxSeam.h"
#include "scheduler/CDUP.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/SigningKey.h"
#include "tests/support/UpdateHost.h"
#include <gtest/gtest.h>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

using orxtest::UpdateHost;

class Connection : public CDUP {
public:
    int iCntd(int) override { return connected; }
    int connected = 0;
};

bool PumpUntil(const std::function<bool()>& done, DWORD ms)
{
    for (DWORD start = GetTickCount();;) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done())
            return true;
        if (GetTickCount() - start >= ms)
            return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
}

void WriteStartValues(const char* lastCheck, const char* tipStartUp)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0, KEY_ALL_ACCESS,
                                             NULL, &key, NULL));
    const long kDay = 86400;
    const DWORD now = static_cast<DWORD>(time(NULL));
    DWORD stamp = 0;
    if (lastCheck) {
        std::string when = lastCheck;
        stamp = when == "now" ? now : when == "ahead" ? now + 3 * kDay : now - std::stol(when) * kDay - 60;
        RegSetValueExA(key, "LastCheckQU", 0, REG_NONE, reinterpret_cast<const BYTE*>(&stamp), sizeof(stamp));
    }
    if (tipStartUp) {
        DWORD value = static_cast<DWORD>(std::stol(tipStartUp));
        RegSetValueExA(key, "TipStartUp", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    RegCloseKey(key);
}

class UpdateWindowTest : public testing::Test {
protected:
    void Open(const char* lastCheck, const char* tipStartUp, DownloaderCmdLine* cmdLine = nullptr)
    {
        ASSERT_NO_FATAL_FAILURE(WriteStartValues(lastCheck, tipStartUp));
        dlg.reset(new CDownloaderDlg);
        dlg->cmdLine = cmdLine;
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(*dlg, array, folder.Path(), &dialogs, &ui));
    }
    void Close()
    {
        if (dlg)
            orxtest::CloseMainWindowForTest(*dlg, array);
        dlg.reset();
    }
    void TearDown() override
    {
        Close();
        ResetServiceRunsForTests();
    }
    void Tick(UINT id) { SendMessageA(dlg->m_hWnd, WM_TIMER, id, 0); }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"updatewindow"};
    orxtest::NoIntakeDialogs dialogs;
    orxtest::QuietDownloadUi ui;
    CSessionsArray array;
    std::unique_ptr<CDownloaderDlg> dlg;
};

TEST_F(UpdateWindowTest, TheStartArmsTheUpdateTimerWhenACheckIsDueAndTheTipTimerWhenTipsShow)
{
    DownloaderCmdLine quiet;
    quiet.quiet = 1;
    DownloaderCmdLine exitWhenDone;
    exitWhenDone.exitWhenDone = 1;
    const struct {
        const char* why;
        const char* lastCheck;  // days ago, "now", "ahead", or none
        const char* tipStartUp;
        DownloaderCmdLine* cmdLine;
        bool update, tip;
    } cases[] = {
        {"never checked, tips at start-up", nullptr, nullptr, nullptr, true, true},
        {"checked seven days ago", "7", "0", nullptr, true, true},
        {"checked six days ago", "6", "1", nullptr, false, false},
        {"checked just now", "now", "1", nullptr, false, false},
        {"a check time ahead of the clock", "ahead", "1", nullptr, true, false},
        {"an unattended run (/n) checks nothing", nullptr, "1", &quiet, false, false},
        {"nor one that ends when done (/q)", nullptr, "1", &exitWhenDone, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_NO_FATAL_FAILURE(Open(c.lastCheck, c.tipStartUp, c.cmdLine));
        EXPECT_EQ(c.update, dlg->IsTimerArmed(CDownloaderDlg::UPDATE_TIMER));
        EXPECT_EQ(c.tip, dlg->IsTimerArmed(CDownloaderDlg::TIPOFTHEDAY_TIMER));
        Close();
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
    }
}

TEST_F(UpdateWindowTest, TheUpdateAndTipCommandsAreLive)
{
    ASSERT_NO_FATAL_FAILURE(Open("now", "1"));
    HMENU menu = GetMenu(dlg->m_hWnd);
    ASSERT_TRUE(menu != NULL);
    for (UINT id : {106u, 32787u}) {
        SCOPED_TRACE(id);
        UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
        ASSERT_NE(static_cast<UINT>(-1), state);
        EXPECT_EQ(0u, state & (MF_GRAYED | MF_DISABLED));
        EXPECT_TRUE(CDownloaderDlg::IsCommandBuilt(id));
    }
    // 106 shows the tip of the day, whatever the start-up setting says.
    std::string caption;
    orxtest::RunModalDialog([&] { return (INT_PTR)SendMessageA(dlg->m_hWnd, WM_COMMAND, 106, 0); },
                            [&](HWND tip) {
                                char text[64] = "";
                                GetWindowTextA(tip, text, sizeof(text));
                                caption = text;
                                PostMessageA(tip, WM_COMMAND, 1079, 0);
                            });
    EXPECT_EQ("Tip of the Day", caption);
}

// A hidden start keeps the tip for the restore.
TEST_F(UpdateWindowTest, AHiddenStartHoldsTheTipForTheRestore)
{
    ASSERT_NO_FATAL_FAILURE(Open("now", "0"));
    ASSERT_TRUE(dlg->startHidden);
    Tick(CDownloaderDlg::TIPOFTHEDAY_TIMER);
    EXPECT_FALSE(dlg->IsTimerArmed(CDownloaderDlg::TIPOFTHEDAY_TIMER));
    EXPECT_EQ(1, dlg->tipPending);
    dlg->ArmPendingTip();
    EXPECT_TRUE(dlg->IsTimerArmed(CDownloaderDlg::TIPOFTHEDAY_TIMER));
    EXPECT_EQ(0, dlg->tipPending);
}

class UpdateCheckWindowTest : public UpdateWindowTest {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        ASSERT_TRUE(orxtest::SigningKey::Get().Ready()) << orxtest::SigningKey::Get().Error();
        previousDialUp = GetDialUpManager();
        SetDialUpManager(&connection);
    }
    void TearDown() override
    {
        UpdateWindowTest::TearDown();
        SetDialUpManager(previousDialUp);
    }
    void StartHost()
    {
        std::string error;
        ASSERT_TRUE(host.Start(&error)) << error;
        host.UseAsUpdateHost();
        WriteSettingString("TempPath", temp.Path().c_str());
    }

    orxtest::ScratchFolder hostFolder{"updatewindowhost"};
    orxtest::ScratchFolder temp{"updatewindowtemp"};
    UpdateHost host{hostFolder.Path()};
    Connection connection;
    CDUP* previousDialUp = nullptr;
};

// The timer's check waits for a connection, then runs once and stores its time.
TEST_F(UpdateCheckWindowTest, TheUpdateTimerWaitsForAConnectionThenChecksOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open(nullptr, "1"));
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_TRUE(host.PutFile("data/update601.txt", std::string(kBuildDate) + "\r\n\r\n"));
    RegDeleteValueA(g_orxRegKey, "LastCheckQU");
    ASSERT_TRUE(dlg->IsTimerArmed(CDownloaderDlg::UPDATE_TIMER));

    Tick(CDownloaderDlg::UPDATE_TIMER);
    EXPECT_TRUE(dlg->IsTimerArmed(CDownloaderDlg::UPDATE_TIMER));
    EXPECT_TRUE(CDownloaderDlg::IsUpdateCheckDue());

    connection.connected = 1;
    const time_t before = time(NULL);
    const size_t logged = host.LogLines();
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler handler([&](HWND, const char* text, const char*, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    Tick(CDownloaderDlg::UPDATE_TIMER);
    EXPECT_FALSE(dlg->IsTimerArmed(CDownloaderDlg::UPDATE_TIMER));
    DWORD stored = 0, size = sizeof(stored), type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(g_orxRegKey, "LastCheckQU", NULL, &type, (BYTE*)&stored, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), type);
    EXPECT_GE(static_cast<time_t>(stored), before);
    EXPECT_FALSE(CDownloaderDlg::IsUpdateCheckDue());
    EXPECT_TRUE(PumpUntil([&] { return host.LogSince(logged).find(" 200 ") != std::string::npos; }, 20000))
        << host.LogSince(logged);
    EXPECT_TRUE(PumpUntil([&] { return !ServiceRunsActive(); }, 10000));
    // The timer's check is quiet about a current release.
    EXPECT_TRUE(boxes.empty());
}

// 32787 is the user's check: it tells that nothing is newer.
TEST_F(UpdateCheckWindowTest, TheUpdateCommandTellsThatNothingIsNewer)
{
    ASSERT_NO_FATAL_FAILURE(Open("now", "1"));
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_TRUE(host.PutFile("data/update601.txt", std::string(kBuildDate) + "\r\n\r\n"));
    connection.connected = 1;
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler handler([&](HWND, const char* text, const char*, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    SendMessageA(dlg->m_hWnd, WM_COMMAND, 32787, 0);
    EXPECT_TRUE(PumpUntil([&] { return !boxes.empty(); }, 20000));
    EXPECT_EQ(std::vector<std::string>{GetFixedText(20151)}, boxes);
}

// The exit stops a check's download at once, and waits for it while it ends.
TEST_F(UpdateCheckWindowTest, TheExitStopsTheCheckAndWaitsForIt)
{
    host.Nginx().At("= /data/update601.txt").Directive("limit_rate 1k;");
    ASSERT_NO_FATAL_FAILURE(Open("now", "1"));
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_TRUE(host.PutFile("data/update601.txt", std::string(kBuildDate) + "\r\n\r\n" + std::string(60000, 'n')));
    connection.connected = 1;
    const size_t logged = host.LogLines();
    SendMessageA(dlg->m_hWnd, WM_COMMAND, 32787, 0);
    // The version file is on its way: its first bytes are on disk.
    ASSERT_TRUE(PumpUntil([&] { return orxtest::BytesUnder(temp.Path()) > 0; }, 10000));
    ASSERT_TRUE(ServiceRunsActive());
    EXPECT_TRUE(dlg->AnyDownloadActive());
    const DWORD start = GetTickCount();
    dlg->OnExit();
    EXPECT_TRUE(dlg->IsTimerArmed(CDownloaderDlg::EXIT_WAIT_TIMER));
    EXPECT_TRUE(PumpUntil([&] { return !ServiceRunsActive(); }, 5000));
    EXPECT_LT(GetTickCount() - start, 3000u);
    EXPECT_FALSE(dlg->AnyDownloadActive());
    // The server saw the transfer cut short.
    EXPECT_TRUE(PumpUntil([&] { return host.LogSince(logged).find("GET /data/update601.txt") != std::string::npos; },
                          5000));
    const std::string line = host.LogSince(logged);
    const size_t quote = line.find("\" ");
    ASSERT_NE(std::string::npos, quote) << line;
    EXPECT_LT(std::atol(line.c_str() + quote + 2), 60000) << line;
}

} // namespace
