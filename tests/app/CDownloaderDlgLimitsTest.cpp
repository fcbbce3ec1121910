// tests/app/CDownloaderDlgLimitsTest.cpp
// The download volume limit over a real main window, with the schedules' clock fixed and runs
// held by a stand-in driver: the reports (5057) counted or not, their reply protocol while the
// warning is open, the user going on past the limit, the stop with its notice and resume time,
// the final report, and the resumption by the queue timer at the resume time's minute.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/SessionRecords.h"
#include "foundation/AppGlobals.h"
#include "resources/OrxApp/CLimitsExceededDlgRes.h"
#include "resources/OrxApp/CShutDownDlgRes.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/CLimitsExceededDlg.h"
#include "scheduler/DownloadQuota.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/ScheduleRule.h"
#include "tests/support/HoldingDriver.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/SchedulerTestClock.h"
#include <string>
#include <vector>

namespace {

const __int64 kMB = 1048576;

class LimitsTest : public orxtest::MainWindowFixture {
protected:
    void SetUp() override
    {
        orxtest::RemoveTree(std::string(g_userDataFolder.GetString()) + "Scheduler");
        DeleteFileA((std::string(g_userDataFolder.GetString()) + "dnlbtmn.txt").c_str());
        previousClock = SetSchedulerClock(orxtest::FixedNow);
        orxtest::g_now = MakeLocalTime(2026, 12, 21, 10, 0, 0);
        orxtest::MainWindowFixture::SetUp();
        previousMain = MainWindowHandle;
        MainWindowHandle = dlg.m_hWnd;
        dlg.limitSettings.limitEnabled = 1;
        dlg.limitSettings.hours = 5;
        dlg.limitSettings.byteLimit = 3 * kMB;
        dlg.limitSettings.warning = 0;
    }
    void TearDown() override
    {
        orxtest::MainWindowFixture::TearDown();
        MainWindowHandle = previousMain;
        SetSchedulerClock(previousClock);
    }
    SessionManager* Running(const char* name, __int64 size = 0, __int64 done = 0)
    {
        std::string address = std::string("http://files.example/") + name;
        int index = array.AddUrl(address.c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
        EXPECT_GE(index, 0);
        SessionManager* d = array.GetDownload(index);
        d->CreateNewId(0, 1);
        d->set_ownerWnd(dlg.m_hWnd);
        dlg.list.AddItem(d, FALSE, FALSE);
        d->DoDownload(1);
        d->fileSize = size;
        d->downloaded = done;
        return d;
    }
    // A report as a session sends it; the reply it got.
    int Report(long id, __int64 bytes, int reply = 0)
    {
        QuotaReport report = {static_cast<int>(id), 0, bytes, reply};
        ScopedPayload key(kPayloadQuotaReport, &report);
        Command(ID_BYTES_RECEIVED, key.Key());
        return report.reply;
    }
    void WaitForRunsToEnd()
    {
        orxtest::MessageRecorder pump;
        EXPECT_TRUE(pump.PumpUntil(
            [&] {
                for (int i = 0; i < array.GetSize(); ++i)
                    if (array.GetDownload(i)->IsBusy())
                        return false;
                return true;
            },
            20000));
    }
    HWND Notice() { return dlg.limitNotice ? dlg.limitNotice->GetSafeHwnd() : NULL; }

    orxtest::HoldingDriver driver;
    SchedulerClock previousClock = nullptr;
    HWND previousMain = NULL;
};

TEST_F(LimitsTest, WindowVolumeIsRoundedToTheNearestMegabyte)
{
    const struct {
        __int64 bytes, megabytes;
    } cases[] = {
        {1572864, 2},          {1048575, 1}, {524287, 0}, {524288, 1}, {0, 0},
        {3 * kMB - 1, 3},      {5LL * 1024 * kMB + 524288, 5121},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.megabytes, CDownloaderDlg::RoundedMegabytes(c.bytes)) << c.bytes;
}

TEST_F(LimitsTest, WithLimitsOffReportsAreNotCounted)
{
    dlg.limitSettings.limitEnabled = 0;
    SessionManager* a = Running("a.bin");
    EXPECT_EQ(0, Report(a->id, 10 * kMB));
    EXPECT_EQ(nullptr, dlg.volumeTracker);
    EXPECT_EQ(kStatusDownloading, a->status);
    EXPECT_EQ(0, a->stopRequested);
}

// Warning off: the first report over the limit stops every running download and queue, the
// resume time is set and the notice tells it; its OK (5059) destroys it.
TEST_F(LimitsTest, OverTheLimitEverythingStopsAndTheNoticeTellsWhenItResumes)
{
    CDownloadQueue* q = QueueCollectionPtr->AddQueue(3, "Night");
    dlg.StartQueue(3);
    SessionManager* a = Running("a.bin", 10 * kMB, 4 * kMB);
    SessionManager* b = Running("b.bin", 2 * kMB, 1 * kMB);
    EXPECT_EQ(0, Report(a->id, 2 * kMB));
    ASSERT_NE(nullptr, dlg.volumeTracker) << "made at the first report";
    EXPECT_EQ(0, a->stopRequested);
    EXPECT_EQ(0, Report(b->id, 2 * kMB));
    EXPECT_EQ(1, a->stopRequested);
    EXPECT_EQ(1, b->stopRequested);
    EXPECT_EQ(0, q->running);
    EXPECT_EQ(1, q->stoppedByLimit);
    ASSERT_EQ(2, dlg.volumeTracker->stoppedByLimitList.GetSize());
    EXPECT_EQ(1, dlg.limitSettings.resumePending);
    // The stopped downloads need 7 MB: the window may keep a quarter less than the limit.
    EXPECT_EQ(TimeTo32(dlg.volumeTracker->GetResumeTime(7 * kMB, 3 * kMB)), dlg.limitSettings.resumeTime);
    ASSERT_TRUE(Notice() != NULL);
    EXPECT_TRUE(IsWindowVisible(Notice()));
    EXPECT_EQ(NULL, GetWindow(Notice(), GW_OWNER));
    struct tm resume = LocalTimeOf(TimeFrom32(dlg.limitSettings.resumeTime));
    char expected[600];
    snprintf(expected, sizeof(expected),
             "From 10:00 to 10:00 you downloaded 4 MB. All Orx downloads have been stopped at 10:00 because you had "
             "exceeded your download limits set in Orx Scheduler (or 'Options->Connections')!\r\n\r\nAll stopped "
             "downloads will be resumed automatically at %02d:%02d. If you want to resume downloads immediately, "
             "change settings in Download Limits and press on Resume.",
             resume.tm_hour, resume.tm_min);
    EXPECT_EQ(expected, orxtest::ControlText(Notice(), IDC_LE_TEXT));
    WaitForRunsToEnd();
    // The notice's OK.
    SendMessageA(Notice(), WM_COMMAND, IDOK, 0);
    orxtest::MessageRecorder pump;
    ASSERT_TRUE(pump.PumpUntil([&] { return dlg.limitNotice == nullptr; }, 5000));
}

// A final report (-5) never opens the warning and never stops its own download.
TEST_F(LimitsTest, AFinalReportStopsTheOthersButNotItsOwnDownload)
{
    dlg.limitSettings.warning = 1;
    SessionManager* a = Running("a.bin");
    SessionManager* b = Running("b.bin");
    int dialogs = 0;
    orxtest::RunModalDialog(
        [&] { return (INT_PTR)Report(a->id, 4 * kMB, -5); },
        [&](HWND dialog) {
            ++dialogs;
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        },
        1500);
    EXPECT_EQ(0, dialogs);
    EXPECT_EQ(0, a->stopRequested);
    EXPECT_EQ(1, b->stopRequested);
    ASSERT_EQ(1, dlg.volumeTracker->stoppedByLimitList.GetSize());
    EXPECT_EQ(b->id, dlg.volumeTracker->stoppedByLimitList[0]);
    a->StopDownload();
    WaitForRunsToEnd();
}

// While the warning is open further reports are held (-1) and counted once; Cancel lets what
// runs go on past the limit; a repeated report after it brings no second warning; a download
// started later is stopped all the same.
TEST_F(LimitsTest, TheWarningHoldsReportsAndCancelLetsTheRunningDownloadsGoOn)
{
    dlg.limitSettings.warning = 1;
    SessionManager* a = Running("a.bin");
    SessionManager* b = Running("b.bin");
    std::string caption, text;
    int heldReply = 0;
    orxtest::RunModalDialog(
        [&] { return (INT_PTR)Report(a->id, 4 * kMB); },
        [&](HWND dialog) {
            char title[64] = "";
            GetWindowTextA(dialog, title, sizeof(title));
            caption = title;
            text = orxtest::ControlText(dialog, IDC_SD_MESSAGE);
            heldReply = Report(b->id, kMB);
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
    EXPECT_EQ("Download limits exceeded!", caption);
    EXPECT_EQ("From 10:00 to 10:00 you downloaded 4 MB. All Orx downloads will be stopped because you have exceeded "
              "your download limits set in in Orx Scheduler (or 'Options->Connections')!",
              text);
    EXPECT_EQ(-1, heldReply) << "held while the user decides";
    EXPECT_EQ(5 * kMB, dlg.volumeTracker->total) << "the held report's bytes count once";
    EXPECT_EQ(0, a->stopRequested);
    EXPECT_EQ(0, b->stopRequested);
    EXPECT_EQ(2, dlg.volumeTracker->exemptDownloads.GetSize());
    // The held sender asks again with no bytes and the reply 1: no second warning, nothing stops.
    int dialogs = 0;
    orxtest::RunModalDialog(
        [&] {
            EXPECT_EQ(1, Report(b->id, 0, 1));
            EXPECT_EQ(0, Report(a->id, kMB));
            return (INT_PTR)0;
        },
        [&](HWND dialog) {
            ++dialogs;
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        },
        1500);
    EXPECT_EQ(0, dialogs);
    EXPECT_EQ(0, a->stopRequested);
    // A download started after the warning is not let through: OK on the warning stops all but
    // the exempt ones.
    SessionManager* c = Running("c.bin");
    orxtest::RunModalDialog([&] { return (INT_PTR)Report(c->id, kMB); },
                            [&](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); });
    EXPECT_EQ(1, c->stopRequested);
    EXPECT_EQ(1, a->stopRequested) << "OK stops every running download";
    a->StopDownload();
    b->StopDownload();
    WaitForRunsToEnd();
}

// Nothing ran and no queue ran: no notice, but the resume time is still set.
TEST_F(LimitsTest, AStopWithNothingToStopShowsNoNotice)
{
    EXPECT_EQ(0, Report(0, 4 * kMB));
    EXPECT_EQ(1, dlg.limitSettings.resumePending);
    EXPECT_EQ(nullptr, dlg.limitNotice);
}

// The queue timer's tick resumes the stopped downloads and queues in the resume time's minute,
// and also once that minute has passed unseen; before it nothing happens.
TEST_F(LimitsTest, TheQueueTimerResumesAtTheResumeTime)
{
    CDownloadQueue* q = QueueCollectionPtr->AddQueue(3, "Night");
    SessionManager* a = Running("a.bin", 10 * kMB, 0);
    q->AddDownload(a->id);
    dlg.StartQueue(3);
    EXPECT_EQ(0, Report(a->id, 4 * kMB));
    ASSERT_EQ(1, q->stoppedByLimit);
    WaitForRunsToEnd();
    ASSERT_NE(kStatusDownloading, a->status);
    const time_t resume = TimeFrom32(dlg.limitSettings.resumeTime);
    ASSERT_GT(resume, orxtest::g_now);
    const struct {
        const char* why;
        time_t now;
        bool resumes;
    } ticks[] = {
        {"a minute before", resume - 60, false},
        {"late in the minute itself", resume / 60 * 60 + 59, true},
    };
    for (const auto& t : ticks) {
        SCOPED_TRACE(t.why);
        orxtest::g_now = t.now;
        dlg.OnQueueTimer();
        EXPECT_EQ(t.resumes ? 1 : 0, q->running);
        EXPECT_EQ(t.resumes ? kStatusDownloading : kStatusStoppedByUser, a->status);
    }
    EXPECT_EQ(0, dlg.limitSettings.resumePending);
    EXPECT_EQ(0, dlg.volumeTracker->stoppedByLimitList.GetSize());
    EXPECT_EQ(nullptr, dlg.limitNotice) << "the notice closes";
    a->StopDownload();
    WaitForRunsToEnd();

    // A minute passed while nothing ticked (the computer slept) is no reason to wait a day.
    dlg.StopQueue(3, TRUE);
    dlg.limitSettings.resumePending = 1;
    dlg.limitSettings.resumeTime = TimeTo32(orxtest::g_now - 3600);
    dlg.volumeTracker->stoppedByLimitList.Add(a->id);
    dlg.OnQueueTimer();
    EXPECT_EQ(kStatusDownloading, a->status);
    a->StopDownload();
    WaitForRunsToEnd();
}

} // namespace
