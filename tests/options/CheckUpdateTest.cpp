// tests/options/CheckUpdateTest.cpp
// The update check against nginx as the update host: what each version file brings up in a check
// the user asked for and in the timer's, where the update login goes, the notice about a blocked
// request, the progress dialog's bar and thread, and the exit during a check.
#include "options/CheckUpdate.h"
#include "engine/DownloadUi.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "options/CQuickUpdateDlg.h"
#include "options/CUpdateNoticeDlg.h"
#include "options/ServiceDownload.h"
#include "options/UpdateSettings.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/BrowserRecorder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/SigningKey.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/UpdateHost.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

using orxtest::FindOwnWindow;
using orxtest::UpdateHost;
using orxtest::WaitForOwnWindow;

const char kConfirmCaption[] = "New version of Orvex is available";
const char kNoticeCaption[] = "Orx update notice";
const DWORD kCheckBoundMs = 30000;

// The boxes the engine shows for its downloads.
class RecordingUi : public DownloadUi {
public:
    // A notice of a worker is shown on a thread of its own and not waited for.
    int Ask(HWND, const wchar_t* text, const wchar_t*, UINT) override
    {
        std::lock_guard<std::mutex> hold(lock);
        asks.push_back(text ? text : L"");
        return IDOK;
    }
    size_t Asked()
    {
        std::lock_guard<std::mutex> hold(lock);
        return asks.size();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        asks.clear();
    }
    bool PromptLogin(const char*, const char*, const char*, HWND, CString&, CString&) override { return false; }
    int ShowCompletion(__int64, int, const wchar_t*, const wchar_t*, HWND) override { return kCompletionNone; }
    void ShowUpdateNotice() override {}
    ProgressWindow* CreateProgressWindow(SessionManager&) override { return nullptr; }
    bool Launch(const wchar_t*, const wchar_t*, const wchar_t*) override { return false; }
    std::mutex lock;
    std::vector<std::wstring> asks;
};

struct Box {
    std::string text, caption;
    UINT flags;
};

// What one check brought up.
struct Outcome {
    bool ended = false;
    bool result = false;
    bool confirmed = false;
    std::string notes;
    std::string confirmCaption;
    std::vector<Box> boxes;
    bool quickUpdateSeen = false;
};

struct CheckStart {
    int automatic;
    std::atomic<bool> result{false};
};

DWORD WINAPI RunCheckThread(LPVOID parameter)
{
    CheckStart* start = static_cast<CheckStart*>(parameter);
    start->result = CheckUpdate(start->automatic, nullptr);
    return 0;
}

std::string ControlText(HWND dialog, int id)
{
    char text[8192] = "";
    SendMessageA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
    return text;
}

// Two-digit year of the build date shifted by years.
std::string FirstOfJanuary(int years)
{
    int yy = std::atoi(kBuildDate + 6) + years;
    char text[16];
    std::snprintf(text, sizeof(text), "01/01/%02d", (yy + 100) % 100);
    return text;
}

class CheckUpdateTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        CloseGlobalOrxRegKeyForTests();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ASSERT_TRUE(orxtest::SigningKey::Get().Ready()) << orxtest::SigningKey::Get().Error();
        WriteSettingString("TempPath", temp.Path().c_str());
        SetDownloadUi(&noticeUi);
    }
    void TearDown() override
    {
        SetDownloadUi(nullptr);
        ResetServiceRunsForTests();
        CloseGlobalOrxRegKeyForTests();
    }
    void StartHost(const char* tls = nullptr)
    {
        std::string error;
        ASSERT_TRUE(host.Start(&error, tls)) << error;
        host.UseAsUpdateHost();
    }

    // Runs the check on a thread of its own; a confirmation that comes up is read and cancelled.
    Outcome Check(int automatic)
    {
        Outcome outcome;
        ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char* caption, UINT flags) {
            outcome.boxes.push_back({text, caption, flags});
            return IDOK;
        });
        CheckStart start;
        start.automatic = automatic;
        HANDLE thread = CreateThread(NULL, 0, &RunCheckThread, &start, 0, NULL);
        for (DWORD begin = GetTickCount(); GetTickCount() - begin < kCheckBoundMs;) {
            if (WaitForSingleObject(thread, 20) == WAIT_OBJECT_0) {
                outcome.ended = true;
                break;
            }
            outcome.quickUpdateSeen = outcome.quickUpdateSeen || FindOwnWindow("Quick Update");
            HWND confirm = outcome.confirmed ? NULL : FindOwnWindow(kConfirmCaption);
            if (confirm) {
                outcome.confirmed = true;
                outcome.notes = ControlText(confirm, 1193);
                PostMessageA(confirm, WM_COMMAND, 1086, 0);
            }
        }
        if (!outcome.ended)
            StopServiceRuns();
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        outcome.result = start.result;
        return outcome;
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"updatehost"};
    orxtest::ScratchFolder temp{"updatetemp"};
    UpdateHost host{folder.Path()};
    RecordingUi ui;
    UpdateNoticeUi noticeUi{ui};
};

TEST_F(CheckUpdateTest, EachVersionFileInBothKindsOfCheck)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    const std::string later = FirstOfJanuary(1), earlier = FirstOfJanuary(-1);
    enum Shows { kNothing, kLatest, kConfirm, kEngineBox };
    const struct {
        const char* why;
        bool present;
        std::string text;
        Shows asked, timer;
        std::string notes;
    } cases[] = {
        {"the build's own date", true, std::string(kBuildDate) + "\r\nfree\r\nold notes\r\n", kLatest, kNothing, ""},
        {"a newer release", true, later + "\r\nfree text\r\nFaster.\r\nSafer.\r\n", kConfirm, kConfirm,
         "Faster.\r\nSafer.\r\n"},
        {"an older release", true, earlier + "\r\nfree\r\nnotes\r\n", kLatest, kNothing, ""},
        {"one line break: the whole text", true, later + "\nall of it", kConfirm, kConfirm, later + "\r\nall of it"},
        {"notes in the form of rich text stay text", true, later + "\r\n\r\n{\\rtf1\\b bold}", kConfirm, kConfirm,
         "{\\rtf1\\b bold}"},
        {"no date", true, "Hello\r\nthere\r\n", kNothing, kNothing, ""},
        {"an error page with 200", true, "<html><body>Service unavailable</body></html>", kNothing, kNothing, ""},
        {"empty", true, "", kNothing, kNothing, ""},
        {"huge", true, later + "\r\n\r\n" + std::string(70000, 'x'), kEngineBox, kNothing, ""},
        {"404", false, "", kEngineBox, kNothing, ""},
    };
    for (const auto& c : cases) {
        for (int automatic : {0, 1}) {
            SCOPED_TRACE(std::string(c.why) + (automatic ? ", the timer's check" : ", the user's check"));
            if (c.present)
                ASSERT_TRUE(host.PutFile("data/update601.txt", c.text));
            else
                host.Remove("data/update601.txt");
            ui.Clear();
            const size_t logged = host.LogLines();
            Outcome o = Check(automatic);
            ASSERT_TRUE(o.ended);
            EXPECT_TRUE(o.result);
            const Shows expected = automatic ? c.timer : c.asked;
            EXPECT_EQ(expected == kConfirm, o.confirmed);
            if (expected == kConfirm) {
                EXPECT_EQ(c.notes, o.notes);
            }
            ASSERT_EQ(expected == kLatest ? 1u : 0u, o.boxes.size());
            if (expected == kLatest) {
                EXPECT_EQ(GetFixedText(20151), o.boxes[0].text);
                EXPECT_EQ("Quick Update", o.boxes[0].caption);
                EXPECT_EQ(static_cast<UINT>(MB_TOPMOST | MB_SETFOREGROUND),
                          o.boxes[0].flags & (MB_TOPMOST | MB_SETFOREGROUND));
            }
            if (expected == kEngineBox)
                EXPECT_TRUE(orxtest::WaitUntil([&] { return ui.Asked() > 0; }, 10000));
            else
                EXPECT_EQ(0u, ui.Asked());
            // Asked with the update login (a request without would be refused with 401).
            const std::string requests = host.LogSince(logged);
            EXPECT_NE(std::string::npos, requests.find("GET /data/update601.txt HTTP/1.1 ")) << requests;
            EXPECT_EQ(std::string::npos, requests.find(" 401 ")) << requests;
        }
    }
}

TEST_F(CheckUpdateTest, WithoutTheLoginTheHostRefusesAndNothingShows)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    host.UseAsUpdateHost(false);
    ASSERT_TRUE(host.PutFile("data/update601.txt", FirstOfJanuary(1) + "\r\n\r\nnew\r\n"));
    const size_t logged = host.LogLines();
    Outcome o = Check(1);
    ASSERT_TRUE(o.ended);
    EXPECT_FALSE(o.confirmed);
    EXPECT_NE(std::string::npos, host.LogSince(logged).find("GET /data/update601.txt HTTP/1.1 401")) << host.LogSince(logged);
}

// The login is the update host's: a redirect to another host gets none.
TEST_F(CheckUpdateTest, TheLoginGoesOnlyToTheUpdateHost)
{
    orxtest::ScratchFolder elsewhere("elsewhere");
    const std::string date = FirstOfJanuary(1);
    orxtest::ReplayPeer other(elsewhere.Path(), "request\nline HTTP/1.1 200 OK\nline Content-Length: " +
                                                    std::to_string(date.size() + 6) + "\nline \nsend " + date +
                                                    "\\r\\n\\r\\nn\\r\\n\ndrain\n");
    std::string error;
    ASSERT_TRUE(other.Start(&error)) << error;
    host.Nginx().At("= /data/update601.txt")
        .Redirect(302, "http://127.0.0.1:" + std::to_string(other.Port()) + "/data/update601.txt");
    ASSERT_NO_FATAL_FAILURE(StartHost());
    Outcome o = Check(1);
    ASSERT_TRUE(o.ended);
    std::string request;
    ASSERT_TRUE(other.Request(1, &request));
    EXPECT_EQ(std::string::npos, request.find("Authorization")) << request;
    EXPECT_TRUE(o.confirmed);
}

// The host may be https; its certificate is checked.
TEST_F(CheckUpdateTest, AnHttpsHostIsTakenOnlyWithAValidCertificate)
{
    ASSERT_TRUE(orxtest::TestCertificates::Get().Ready()) << orxtest::TestCertificates::Get().Error();
    for (const char* certificate : {"server", "self"}) {
        SCOPED_TRACE(certificate);
        orxtest::ScratchFolder tlsFolder("updatetls");
        UpdateHost tlsHost(tlsFolder.Path());
        std::string error;
        ASSERT_TRUE(tlsHost.Start(&error, certificate)) << error;
        tlsHost.UseAsUpdateHost();
        ASSERT_TRUE(tlsHost.PutFile("data/update601.txt", FirstOfJanuary(1) + "\r\n\r\nsecure\r\n"));
        Outcome o = Check(1);
        ASSERT_TRUE(o.ended);
        EXPECT_EQ(std::string(certificate) == "server", o.confirmed);
        if (o.confirmed) {
            EXPECT_EQ("secure\r\n", o.notes);
        }
    }
}

// A timer's check whose request may have been blocked brings up the notice, once per user.
TEST_F(CheckUpdateTest, TheBlockedRequestNoticeShowsOncePerUser)
{
    orxtest::BrowserRecorder browser;
    WriteSettingString("UpdateServer", ("http://127.0.0.1:" + std::to_string(orxtest::ClosedPort())).c_str());
    RegDeleteValueA(g_orxRegKey, "bHDIShwd");
    const struct {
        const char* why;
        int automatic;
        bool deleteMark;
        bool notice;
        DWORD markAfter;
    } cases[] = {
        {"the first timer's check", 1, false, true, 1},
        {"the second: the mark is there", 1, false, false, 1},
        {"the user's check never", 0, true, false, 0},
        {"the mark deleted: again", 1, true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.deleteMark)
            RegDeleteValueA(g_orxRegKey, "bHDIShwd");
        std::string text, readMore;
        CheckStart start;
        start.automatic = c.automatic;
        HANDLE thread = CreateThread(NULL, 0, &RunCheckThread, &start, 0, NULL);
        HWND notice = NULL;
        for (DWORD begin = GetTickCount(); !notice && GetTickCount() - begin < kCheckBoundMs;) {
            if (WaitForSingleObject(thread, 20) == WAIT_OBJECT_0)
                break;
            notice = FindOwnWindow(kNoticeCaption);
        }
        EXPECT_EQ(c.notice, notice != NULL);
        if (notice) {
            text = ControlText(notice, 1614);
            // Real clicks: the link, then "Close"; the notice's thread takes them in this order.
            std::string failure;
            EXPECT_TRUE(orxtest::ClickControl(notice, 1613, &failure) && orxtest::ClickControl(notice, 1079, &failure))
                << failure;
            if (!orxtest::WaitForWindowGone(notice, 5000))
                PostMessageA(notice, WM_COMMAND, 1079, 0);
        }
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, kCheckBoundMs));
        CloseHandle(thread);
        EXPECT_EQ(c.markAfter, ReadSettingDword("bHDIShwd", 0));
        if (c.notice) {
            EXPECT_EQ(GetFixedText(20696), text);
            ASSERT_EQ(1u, browser.opened.size());
            EXPECT_NE(std::string::npos, browser.opened[0].find(std::string(UpdateServerAddress()) +
                                                                 "/support/updateblocked.html"))
                << browser.opened[0];
            browser.opened.clear();
        }
    }
}

__int64 g_testNow = 0;
__int64 TestNow()
{
    return g_testNow;
}

int BarPosition(HWND dialog)
{
    return (int)SendDlgItemMessageA(dialog, 1242, PBM_GETPOS, 0, 0);
}

bool WaitForBar(HWND dialog, int position)
{
    for (DWORD begin = GetTickCount(); GetTickCount() - begin < 5000;) {
        if (BarPosition(dialog) == position)
            return true;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
    return false;
}

// The bar is full after 60 seconds and stays full; the dialog has a thread of its own and goes
// when it is told to.
TEST_F(CheckUpdateTest, TheProgressBarIsFullAtSixtySeconds)
{
    g_testNow = 1000000;
    CQuickUpdateDlg::SetClockForTests(&TestNow);
    {
        QuickUpdateProgress progress;
        ASSERT_TRUE(progress.Start());
        HWND dialog = WaitForOwnWindow("Quick Update", 5000);
        ASSERT_TRUE(dialog != NULL);
        EXPECT_NE(GetCurrentThreadId(), GetWindowThreadProcessId(dialog, NULL));
        EXPECT_EQ("Checking for new version", ControlText(dialog, 1295));
        EXPECT_EQ(1024, (int)SendDlgItemMessageA(dialog, 1242, PBM_GETRANGE, FALSE, 0));
        const struct {
            __int64 elapsed;
            int position;
        } steps[] = {{200, 3}, {30000, 512}, {59800, 1020}, {60000, 1024}, {120000, 1024}};
        for (const auto& s : steps) {
            SCOPED_TRACE(s.elapsed);
            g_testNow = 1000000 + s.elapsed;
            EXPECT_TRUE(WaitForBar(dialog, s.position)) << BarPosition(dialog);
        }
        progress.End();
        EXPECT_TRUE(orxtest::WaitForWindowGone(dialog, 5000));
    }
    // Told to go before its window came up: it does not stay.
    {
        QuickUpdateProgress progress;
        ASSERT_TRUE(progress.Start());
        progress.End();
        EXPECT_TRUE(FindOwnWindow("Quick Update") == NULL);
    }
    CQuickUpdateDlg::SetClockForTests(nullptr);
}

// The exit stops a check's download at once, and its progress dialog goes with it.
TEST_F(CheckUpdateTest, TheExitStopsACheckThatRuns)
{
    host.Nginx().At("= /data/update601.txt").Directive("limit_rate 1k;");
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_TRUE(host.PutFile("data/update601.txt", FirstOfJanuary(1) + "\r\n\r\n" + std::string(60000, 'n')));
    for (int automatic : {0, 1}) {
        SCOPED_TRACE(automatic);
        ResetServiceRunsForTests();
        CheckStart start;
        start.automatic = automatic;
        HANDLE thread = CreateThread(NULL, 0, &RunCheckThread, &start, 0, NULL);
        // The version file is on its way: its first bytes are on disk.
        for (DWORD begin = GetTickCount(); orxtest::BytesUnder(temp.Path()) == 0 && GetTickCount() - begin < 10000;)
            WaitForSingleObject(thread, 20);
        ASSERT_TRUE(ServiceRunsActive());
        // The download's own log never holds the update login.
        const std::string logs = orxtest::LogsUnder(temp.Path());
        EXPECT_EQ(std::string::npos, logs.find(UpdateHost::kUser)) << logs;
        EXPECT_EQ(std::string::npos, logs.find(UpdateHost::kPassword)) << logs;
        HWND quick = automatic ? NULL : WaitForOwnWindow("Quick Update", 5000);
        EXPECT_EQ(automatic == 0, quick != NULL);
        DWORD stopped = GetTickCount();
        StopServiceRuns();
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(thread, 5000));
        EXPECT_LT(GetTickCount() - stopped, 3000u);
        CloseHandle(thread);
        EXPECT_FALSE(ServiceRunsActive());
        // A stopped run leaves none of its parts behind.
        EXPECT_EQ(0, orxtest::BytesUnder(temp.Path()));
        EXPECT_TRUE(FindOwnWindow("Quick Update") == NULL);
        EXPECT_TRUE(FindOwnWindow(kConfirmCaption) == NULL);
        // A check asked for after the exit began does not start.
        EXPECT_FALSE(CheckUpdate(automatic, nullptr));
    }
}

} // namespace
