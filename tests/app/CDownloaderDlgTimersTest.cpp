// tests/app/CDownloaderDlgTimersTest.cpp
// The one-shot timers of the start over a real main window: the cleaner program's notice, asked
// once and answered for good, and the language-file check, which waits for a connection; and a
// WM_TIMER that another process posts for a timer the window has not armed, which does nothing.
#include "app/CDownloaderDlg.h"
#include "foundation/AppGlobals.h"
#include "foundation/SettingsKey.h"
#include "platform/MessageBoxSeam.h"
#include "scheduler/CDUP.h"
#include "tests/support/BrowserRecorder.h"
#include "tests/support/MainWindowFixture.h"
#include <ctime>
#include <string>
#include <vector>

namespace {

class TimersTest : public orxtest::MainWindowFixture {
protected:
    // The tick of an armed timer, as the system delivers it.
    void Tick(UINT id)
    {
        dlg.ArmTimer(id, 600000);
        SendMessageA(dlg.m_hWnd, WM_TIMER, id, 0);
    }
    bool SettingPresent(const char* name)
    {
        return g_orxRegKey && RegQueryValueExA(g_orxRegKey, name, NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
    }
    orxtest::BrowserRecorder browser;
    std::vector<std::string>& opened = browser.opened;
};

struct Box {
    std::string text, caption;
    UINT flags;
};

TEST_F(TimersTest, TheCleanerNoticeIsAskedOnceWhateverTheAnswer)
{
    orxtest::ScratchFolder installed("cleaner");
    const std::string recordKey = "SOFTWARE\\OrvexTests\\TimersCleaner" + std::to_string(GetCurrentProcessId());
    const char* const previousKey = CDownloaderDlg::cleanerUninstallKey;
    CDownloaderDlg::cleanerUninstallKey = recordKey.c_str();
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, recordKey.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    const std::string location = installed.Path().substr(0, installed.Path().size() - 1);
    RegSetValueExA(key, "InstallLocation", 0, REG_SZ, (const BYTE*)location.c_str(), (DWORD)location.size() + 1);
    RegCloseKey(key);
    ASSERT_TRUE(orxtest::WriteWholeFile(installed.File("SpyHunter.exe"), "MZ"));

    const struct {
        const char* name;
        int answer;
        size_t pagesOpened;
    } cases[] = {{"No opens nothing", IDNO, 0}, {"Yes opens the page", IDYES, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (g_orxRegKey)
            RegDeleteValueA(g_orxRegKey, "SPChecked");
        opened.clear();
        std::vector<Box> boxes;
        {
            ScopedMessageBoxHandler handler([&](HWND, const char* t, const char* cap, UINT f) {
                boxes.push_back({t, cap, f});
                return c.answer;
            });
            Tick(CDownloaderDlg::LOAD_ICONS_TIMER);
            // Asked for good: the next tick (the timer is one-shot, but a second start too) is quiet.
            Tick(CDownloaderDlg::LOAD_ICONS_TIMER);
        }
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Warning!", boxes[0].caption);
        EXPECT_EQ(0u, boxes[0].text.find("Orvex found out that you had Spyhunter software installed."));
        EXPECT_NE(std::string::npos, boxes[0].text.find("couldn\x92t reach them. \r\n\r\nWould you like"));
        EXPECT_EQ(static_cast<UINT>(MB_YESNO), boxes[0].flags & MB_TYPEMASK);
        EXPECT_TRUE(SettingPresent("SPChecked"));
        ASSERT_EQ(c.pagesOpened, opened.size());
        if (c.pagesOpened)
            EXPECT_NE(std::string::npos, opened[0].find("https://www.orvex.com/support/")) << opened[0];
        EXPECT_FALSE(dlg.IsTimerArmed(CDownloaderDlg::LOAD_ICONS_TIMER));
    }
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, recordKey.c_str());
    CDownloaderDlg::cleanerUninstallKey = previousKey;
}

class Connection : public CDUP {
public:
    int iCntd(int) override { return connected; }
    int connected = 0;
};

TEST_F(TimersTest, TheLanguageCheckWaitsForAConnectionAndThenRunsOnce)
{
    Connection connection;
    CDUP* previous = GetDialUpManager();
    SetDialUpManager(&connection);
    if (g_orxRegKey)
        RegDeleteValueA(g_orxRegKey, "LastCheckLNG3");

    // Offline: again in two minutes, nothing stored.
    Tick(CDownloaderDlg::CHECK_LNG_TIMER);
    EXPECT_TRUE(dlg.IsTimerArmed(CDownloaderDlg::CHECK_LNG_TIMER));
    EXPECT_FALSE(SettingPresent("LastCheckLNG3"));

    // Connected: the check runs, its time is stored, and the timer ends.
    connection.connected = 1;
    const time_t before = time(NULL);
    Tick(CDownloaderDlg::CHECK_LNG_TIMER);
    EXPECT_FALSE(dlg.IsTimerArmed(CDownloaderDlg::CHECK_LNG_TIMER));
    DWORD stored = 0, size = sizeof(stored), type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(g_orxRegKey, "LastCheckLNG3", NULL, &type, (BYTE*)&stored, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), type);
    EXPECT_EQ(4u, size);
    EXPECT_GE(static_cast<time_t>(stored), before);
    EXPECT_LE(static_cast<time_t>(stored), time(NULL));

    SetDialUpManager(previous);
}

// Any process may post WM_TIMER with any id: only the tick of an armed timer acts.  Each id the
// window knows (and a few it does not) comes while nothing is armed: the run goes on, nothing is
// armed by it, and no queue, exit or dialog work starts.
TEST_F(TimersTest, ATickOfATimerThatIsNotArmedDoesNothing)
{
    std::vector<UINT> ids;
    for (UINT id = 0; id < 40; ++id)
        ids.push_back(id);
    ids.push_back(CDownloaderDlg::kListLoadTimer);
    ids.push_back(CDownloaderDlg::kExitWhenDoneTimer);
    ids.push_back(0xFFFF);
    std::vector<UINT> known(ids.begin(), ids.end() - 1);
    ScopedMessageBoxHandler boxes([](HWND, const char* text, const char*, UINT) {
        ADD_FAILURE() << "a box: " << text;
        return IDNO;
    });
    for (UINT id : ids) {
        SCOPED_TRACE(id);
        dlg.KillAllTimers();
        dlg.DisarmTimer(CDownloaderDlg::kListLoadTimer);
        ASSERT_TRUE(PostMessageA(dlg.m_hWnd, WM_TIMER, id, 0));
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        EXPECT_EQ(-1, dlg.endResult) << "the run ended";
        for (UINT other : known)
            EXPECT_FALSE(dlg.IsTimerArmed(other)) << "timer " << other << " armed";
    }
    // The same id armed: its tick acts (the queue timer comes back every 30 seconds).
    dlg.ArmTimer(CDownloaderDlg::QUEUE_TIMER, 600000);
    SendMessageA(dlg.m_hWnd, WM_TIMER, CDownloaderDlg::QUEUE_TIMER, 0);
    EXPECT_TRUE(dlg.IsTimerArmed(CDownloaderDlg::QUEUE_TIMER));
}

} // namespace
