// tests/app/CDownloaderDlgQueuesTest.cpp
// Queues run from a real main window over downloads whose runs a stand-in driver holds until they
// are stopped: the check that starts the next downloads (a table of entries and statuses), the
// start and the stop with the Scheduler dialog told, the when-done actions, the commands, and the
// timers that drive the check.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "foundation/AppGlobals.h"
#include "foundation/SettingsKey.h"
#include "options/EventSounds.h"
#include "platform/MessageBoxSeam.h"
#include "resources/OrxApp/CShutDownDlgRes.h"
#include "scheduler/CDUP.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/ScheduleRule.h"
#include "scheduler/SystemPower.h"
#include "tests/support/HoldingDriver.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/SchedulerTestClock.h"
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_played;
std::vector<std::string> g_opened;
std::vector<UINT> g_turnedOff;

BOOL WINAPI RecordPlay(LPCSTR sound, HMODULE, DWORD)
{
    g_played.push_back(sound);
    return TRUE;
}

BOOL RecordOpen(const char* path)
{
    g_opened.push_back(path);
    return TRUE;
}

void RecordTurnOff(UINT flags)
{
    g_turnedOff.push_back(flags);
}

// Two dial-up connections are up; hanging one up is recorded.
std::vector<HANDLE> g_hungUp;
HANDLE const kLine1 = reinterpret_cast<HANDLE>(0x11);
HANDLE const kLine2 = reinterpret_cast<HANDLE>(0x12);

DWORD WINAPI TwoConnections(RasConn400* connections, LPDWORD, LPDWORD count)
{
    connections[0].hrasconn = kLine1;
    connections[1].hrasconn = kLine2;
    *count = 2;
    return 0;
}

DWORD WINAPI RecordHangUp(HANDLE connection)
{
    g_hungUp.push_back(connection);
    return 0;
}

class QueuesTest : public orxtest::MainWindowFixture {
protected:
    void SetUp() override
    {
        orxtest::RemoveTree(std::string(g_userDataFolder.GetString()) + "Scheduler");
        orxtest::MainWindowFixture::SetUp();
        ASSERT_NE(nullptr, QueueCollectionPtr);
        previousMain = MainWindowHandle;
        MainWindowHandle = dlg.m_hWnd;
        EventSounds::SetPlayFunctionForTests(RecordPlay);
        CDownloaderDlg::openFileWhenDone = RecordOpen;
        SetExitWindowsForTests(RecordTurnOff);
        g_played.clear();
        g_opened.clear();
        g_turnedOff.clear();
        g_hungUp.clear();
        dialUp.rasLoaded = 1;
        dialUp.ras.EnumConnections = TwoConnections;
        dialUp.ras.HangUp = RecordHangUp;
        previousDialUp = GetDialUpManager();
        SetDialUpManager(&dialUp);
    }
    void TearDown() override
    {
        SetDialUpManager(previousDialUp);
        SchedulerWindowHandle = NULL;
        SetExitWindowsForTests(nullptr);
        EventSounds::SetPlayFunctionForTests(nullptr);
        orxtest::MainWindowFixture::TearDown();
        MainWindowHandle = previousMain;
    }
    CDUP dialUp;
    CDUP* previousDialUp = nullptr;
    SessionManager* Add(const char* name, int status = kStatusStopped)
    {
        std::string address = std::string("http://files.example/") + name;
        int index = array.AddUrl(address.c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
        EXPECT_GE(index, 0);
        SessionManager* d = array.GetDownload(index);
        d->CreateNewId(0, 1);
        d->status = status;
        dlg.list.AddItem(d, FALSE, FALSE);
        return d;
    }
    CDownloadQueue* NewQueue(long id, BYTE oneTime, long atOnce, long retries)
    {
        CDownloadQueue* q = QueueCollectionPtr->AddQueue(id, "Test queue");
        q->schedule.oneTime = oneTime;
        q->schedule.FilesAtTheSameTime = atOnce;
        q->schedule.retries = retries;
        return q;
    }
    static QueueItem* Entry(CDownloadQueue* q, long id)
    {
        for (POSITION pos = q->GetHeadPosition(); pos;) {
            QueueItem& item = q->GetNext(pos);
            if (item.downloadId == id)
                return &item;
        }
        return nullptr;
    }
    static std::vector<long> Order(CDownloadQueue* q)
    {
        std::vector<long> ids;
        for (POSITION pos = q->GetHeadPosition(); pos;)
            ids.push_back(q->GetNext(pos).downloadId);
        return ids;
    }
    // Every download with status 1, in the array's order.
    std::vector<long> Running()
    {
        std::vector<long> ids;
        for (int i = 0; i < array.GetSize(); ++i)
            if (array.GetDownload(i)->status == kStatusDownloading)
                ids.push_back(array.GetDownload(i)->id);
        return ids;
    }
    // Stops every run and waits for the runs to end.
    void StopRuns()
    {
        for (int i = 0; i < array.GetSize(); ++i)
            if (array.GetDownload(i)->status == kStatusDownloading)
                array.GetDownload(i)->StopDownload();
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

    orxtest::HoldingDriver driver;
    HWND previousMain = NULL;
};

// One check over a table of entries: which downloads start, which entries stay and in what order.
TEST_F(QueuesTest, TheCheckStartsTheNextDownloadsUpToTheNumberAtATime)
{
    struct Row {
        const char* name;
        int status;
        long startedByQueue;
        long attempts;
        BYTE done;
    };
    const struct {
        const char* why;
        BYTE oneTime;
        long atOnce, retries;
        std::vector<Row> entries;
        std::vector<std::string> started;  // in the order of the check
        std::vector<std::string> after;    // the queue's entries afterwards
    } cases[] = {
        {"A runs, B and C stopped, two at a time: B starts",
         1, 2, 0,
         {{"a", kStatusDownloading, 1, 0, 0}, {"b", kStatusStopped, 0, 0, 0}, {"c", kStatusStopped, 0, 0, 0}},
         {"b"},
         {"a", "b", "c"}},
        {"a one-time queue drops what is complete, a stopped-by-user download starts",
         1, 2, 0,
         {{"a", kStatusComplete, 0, 0, 0}, {"b", kStatusStoppedByUser, 0, 0, 0}, {"c", kStatusStopped, 0, 0, 0}},
         {"b", "c"},
         {"b", "c"}},
        {"a failed run goes to the end; with one at a time the next starts instead",
         1, 1, 3,
         {{"f", kStatusStopped, 1, 0, 0}, {"g", kStatusStopped, 0, 0, 0}},
         {"g"},
         {"g", "f"}},
        {"with room left the requeued download starts again at the end",
         1, 2, 3,
         {{"f", kStatusStopped, 1, 0, 0}, {"g", kStatusStopped, 0, 0, 0}},
         {"g", "f"},
         {"g", "f"}},
        {"retries used up: skipped",
         1, 2, 2,
         {{"r", kStatusStopped, 0, 2, 0}, {"s", kStatusStopped, 0, 1, 0}},
         {"s"},
         {"r", "s"}},
        {"no retry limit: tried again whatever the attempts",
         1, 1, 0,
         {{"r", kStatusStopped, 0, 9, 0}},
         {"r"},
         {"r"}},
        {"assembling and cancelled downloads take their place in the number",
         1, 2, 0,
         {{"x", kStatusAssembling, 0, 0, 0}, {"y", kStatusCancelled, 0, 0, 0}, {"z", kStatusStopped, 0, 0, 0}},
         {},
         {"x", "y", "z"}},
        {"a periodic queue skips what is done and keeps what is complete",
         0, 3, 0,
         {{"d", kStatusComplete, 0, 0, 1}, {"e", kStatusStopped, 0, 0, 1}, {"h", kStatusStopped, 0, 0, 0}},
         {"h"},
         {"d", "e", "h"}},
    };
    long queueId = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CDownloadQueue* q = NewQueue(++queueId, c.oneTime, c.atOnce, c.retries);
        std::map<std::string, SessionManager*> byName;
        std::map<long, std::string> names;
        for (const Row& e : c.entries) {
            SessionManager* d = Add(e.name, e.status);
            d->startedByQueue = e.startedByQueue;
            q->AddDownload(d->id);
            Entry(q, d->id)->attempts = e.attempts;
            Entry(q, d->id)->done = e.done;
            byName[e.name] = d;
            names[d->id] = e.name;
        }
        std::vector<long> before = Running();
        q->running = 1;
        dlg.CheckQueueState2(q->id);
        std::vector<std::string> started;
        for (long id : Running())
            if (std::find(before.begin(), before.end(), id) == before.end())
                started.push_back(names[id]);
        std::vector<std::string> sortedExpected = c.started;
        std::sort(sortedExpected.begin(), sortedExpected.end());
        std::sort(started.begin(), started.end());
        EXPECT_EQ(sortedExpected, started);
        std::vector<std::string> after;
        for (long id : Order(q))
            after.push_back(names[id]);
        EXPECT_EQ(c.after, after);
        for (const std::string& name : c.started) {
            EXPECT_EQ(1, byName[name]->startedByQueue) << name;
            EXPECT_EQ(dlg.m_hWnd, byName[name]->ownerWnd) << name;
        }
        if (c.entries[0].startedByQueue && c.entries[0].status == kStatusStopped) {
            QueueItem* requeued = Entry(q, byName[c.entries[0].name]->id);
            ASSERT_NE(nullptr, requeued);
            EXPECT_EQ(1, requeued->attempts) << "one attempt more";
        }
        StopRuns();
        q->running = 0;
    }
}

// A periodic queue runs a complete download again, asking the server whether it changed when its
// file is there and the server gave it a time; a one-time queue drops it.
TEST_F(QueuesTest, APeriodicQueueRunsCompleteDownloadsAgain)
{
    CDownloadQueue* q = NewQueue(20, 0, 5, 0);
    const std::string present = folder.File("present.bin");
    ASSERT_TRUE(orxtest::WriteWholeFile(present, "0123456789"));
    const struct {
        const char* name;
        bool file, lastModified;
        BYTE checkForChange;
    } cases[] = {
        {"with its file and its time", true, true, 1},
        {"its file is gone", false, true, 0},
        {"no time from the server", true, false, 0},
    };
    std::vector<SessionManager*> ds;
    for (const auto& c : cases) {
        SessionManager* d = Add(c.name);
        std::string path = c.file ? present : folder.File("gone.bin");
        d->SetLocalName(std::wstring(path.begin(), path.end()).c_str());
        if (c.lastModified)
            d->url.set_LastModified("Mon, 21 Dec 2026 10:00:00 GMT", d->id);
        d->status = kStatusComplete;
        d->result = 30067;
        q->AddDownload(d->id);
        ds.push_back(d);
    }
    q->running = 1;
    dlg.CheckQueueState2(q->id);
    for (size_t i = 0; i < ds.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(kStatusDownloading, ds[i]->status);
        EXPECT_EQ(1, ds[i]->url.periodicRun);
        EXPECT_EQ(cases[i].checkForChange, ds[i]->url.checkForChange);
        EXPECT_EQ(0, ds[i]->result) << "the cached-copy result of the last run is forgotten";
    }
    StopRuns();
}

TEST_F(QueuesTest, AnEntryWhoseDownloadIsGoneLeavesTheQueueWithoutARecord)
{
    CDownloadQueue* q = NewQueue(21, 1, 2, 0);
    q->AddDownload(987654);
    SessionManager* d = Add("kept");
    q->AddDownload(d->id);
    HKEY key = NULL;
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\987654");
    q->running = 1;
    dlg.CheckQueueState2(q->id);
    EXPECT_EQ((std::vector<long>{d->id}), Order(q));
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\987654", 0, KEY_READ, &key))
        << "no record is made for a download that is gone";
    StopRuns();
}

TEST_F(QueuesTest, StartAndStopTellTheSchedulerAndPlayTheirSounds)
{
    orxtest::MessageRecorder scheduler;
    SchedulerWindowHandle = scheduler.Handle();
    std::string started = folder.File("started.wav"), finished = folder.File("finished.wav");
    ASSERT_TRUE(orxtest::WriteWholeFile(started, "RIFF"));
    ASSERT_TRUE(orxtest::WriteWholeFile(finished, "RIFF"));
    auto writeSound = [](const char* name, const std::string& path) {
        BYTE record[325] = {};
        lstrcpynA((char*)record + 64, path.c_str(), 260);
        record[324] = 1;
        RegSetValueExA(g_orxRegKey, name, 0, REG_NONE, record, sizeof(record));
    };
    writeSound("evQueueStarted", started);
    writeSound("evQueueFinished", finished);
    dlg.GetEventSounds().Load();

    // An empty queue runs, quietly.
    CDownloadQueue* empty = NewQueue(30, 1, 1, 0);
    dlg.StartQueue(30);
    EXPECT_EQ(1, empty->running);
    EXPECT_TRUE(g_played.empty());
    dlg.StopQueue(30, TRUE);

    CDownloadQueue* q = NewQueue(31, 1, 1, 3);
    SessionManager* a = Add("a");
    SessionManager* b = Add("b");
    q->AddDownload(a->id);
    q->AddDownload(b->id);
    Entry(q, b->id)->attempts = 3;  // forgotten by the start
    scheduler.Clear();
    dlg.StartQueue(31);
    EXPECT_EQ(1, q->running);
    EXPECT_EQ(0, Entry(q, b->id)->attempts);
    EXPECT_EQ((std::vector<long>{a->id}), Running());
    EXPECT_EQ((std::vector<std::string>{started}), g_played);
    ASSERT_FALSE(scheduler.Messages().empty());
    EXPECT_EQ(static_cast<WPARAM>(5016), scheduler.Messages()[0].wParam);
    EXPECT_EQ(31, scheduler.Messages()[0].lParam);
    // Starting it again changes nothing.
    dlg.StartQueue(31);
    EXPECT_EQ(1u, g_played.size());

    // Another download that runs by itself is not the queue's to stop.
    SessionManager* other = Add("other");
    other->set_ownerWnd(dlg.m_hWnd);
    other->DoDownload(1);
    scheduler.Clear();
    dlg.StopQueue(31, FALSE);
    EXPECT_EQ(0, q->running);
    EXPECT_EQ(0, a->startedByQueue);
    EXPECT_EQ(1, a->stopRequested);
    EXPECT_EQ(0, other->stopRequested);
    EXPECT_EQ(kStatusDownloading, other->status);
    EXPECT_EQ((std::vector<std::string>{started, finished}), g_played);
    ASSERT_FALSE(scheduler.Messages().empty());
    EXPECT_EQ(static_cast<WPARAM>(5017), scheduler.Messages()[0].wParam);
    EXPECT_EQ(31, scheduler.Messages()[0].lParam);
    EXPECT_TRUE(dlg.IsTimerArmed(CDownloaderDlg::QUEUE_TIMER)) << "the queue timer comes again 10 s later";
    StopRuns();
}

// The user's stop runs no when-done action; a queue that is finished runs them all.
TEST_F(QueuesTest, WhenDoneActionsRunOnlyWhenTheQueueFinished)
{
    const std::string file = folder.File("report.txt");
    ASSERT_TRUE(orxtest::WriteWholeFile(file, "done"));
    CDownloadQueue* q = NewQueue(40, 1, 1, 0);
    q->schedule.openFileWhenDone = 1;
    q->schedule.fileToOpen = file.c_str();
    q->schedule.exitWhenDone = 1;
    SessionManager* a = Add("a");
    q->AddDownload(a->id);
    dlg.StartQueue(40);
    ASSERT_EQ((std::vector<long>{a->id}), Running());
    // 5205: the user's stop.
    Command(5205, 40);
    EXPECT_TRUE(g_opened.empty());
    EXPECT_FALSE(dlg.IsTimerArmed(CDownloaderDlg::EXIT_WAIT_TIMER));
    StopRuns();

    // Finished: its download completes and the one-time queue is empty.
    dlg.StartQueue(40);
    ASSERT_EQ((std::vector<long>{a->id}), Running());
    StopRuns();
    a->SetStatus(kStatusComplete);
    EXPECT_TRUE(q->IsEmpty()) << "a one-time queue lets its complete download go";
    dlg.CheckRunningQueues();
    EXPECT_EQ(0, q->running);
    EXPECT_EQ((std::vector<std::string>{file}), g_opened);
    // Nothing else runs: the exit begins at once (its wait for the downloads).
    EXPECT_TRUE(dlg.IsTimerArmed(CDownloaderDlg::EXIT_WAIT_TIMER));
    dlg.DisarmTimer(CDownloaderDlg::EXIT_WAIT_TIMER);
}

// With other downloads still running, the exit waits for the countdown's OK; Cancel keeps the
// program running.  Hang-up and turn-off stop everything and run their countdowns.
TEST_F(QueuesTest, CountdownsOfTheWhenDoneActions)
{
    SessionManager* other = Add("other");
    other->set_ownerWnd(dlg.m_hWnd);
    const struct {
        const char* why;
        BYTE exit, hangUp, turnOff, force;
        bool othersRun;
        int answer;
        std::vector<std::string> captions;
        bool exitPosted;
        std::vector<UINT> turnedOff;
        std::vector<HANDLE> hungUp;
    } cases[] = {
        {"exit, others run, Cancel", 1, 0, 0, 0, true, IDCANCEL, {"Exit Orx"}, false, {}, {}},
        {"exit, others run, OK", 1, 0, 0, 0, true, IDOK, {"Exit Orx"}, true, {}, {}},
        {"hang up, Cancel", 0, 1, 0, 0, true, IDCANCEL, {"Hang up modem"}, false, {}, {}},
        {"hang up, OK", 0, 1, 0, 0, true, IDOK, {"Hang up modem"}, false, {}, {kLine1, kLine2}},
        {"turn off, forced", 0, 0, 1, 1, true, IDC_SD_NOW, {"Shut down"},
         false, {EWX_SHUTDOWN | EWX_POWEROFF | EWX_FORCE}, {}},
    };
    long id = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.othersRun && other->status != kStatusDownloading)
            other->DoDownload(1);
        CDownloadQueue* q = NewQueue(++id, 1, 1, 0);
        q->schedule.exitWhenDone = c.exit;
        q->schedule.isHangUpModem = c.hangUp;
        q->schedule.isTurnOffComputer = c.turnOff;
        q->schedule.isForceTurnOff = c.force;
        q->running = 1;
        g_turnedOff.clear();
        g_hungUp.clear();
        std::vector<std::string> captions;
        std::function<void(HWND)> answer = [&](HWND dialog) {
            char caption[128] = "";
            GetWindowTextA(dialog, caption, sizeof(caption));
            captions.push_back(caption);
            if (c.answer == IDC_SD_NOW)
                PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_SD_NOW, BN_CLICKED), 0);
            else
                PostMessageA(dialog, WM_COMMAND, c.answer, 0);
        };
        orxtest::RunModalDialog(
            [&] {
                dlg.StopQueue(q->id, FALSE);
                return (INT_PTR)0;
            },
            answer, 10000);
        EXPECT_EQ(c.captions.size(), captions.size());
        if (!captions.empty() && !c.captions.empty()) {
            EXPECT_EQ(c.captions[0], captions[0]);
        }
        EXPECT_EQ(c.exitPosted, dlg.IsTimerArmed(CDownloaderDlg::EXIT_WAIT_TIMER)) << "the exit began";
        dlg.DisarmTimer(CDownloaderDlg::EXIT_WAIT_TIMER);
        EXPECT_EQ(c.turnedOff, g_turnedOff);
        EXPECT_EQ(c.hungUp, g_hungUp);
        // Hang-up and turn-off stop everything first, and so does the exit.
        EXPECT_EQ(c.hangUp || c.turnOff || c.exitPosted ? 1 : 0, other->stopRequested);
        StopRuns();
    }
}

// The download given with /h hangs up every dial-up connection when it completes, once; other
// downloads' completions and its failure hang up nothing.
TEST_F(QueuesTest, TheHangUpDownloadHangsUpWhenItCompletes)
{
    SessionManager* other = Add("other");
    SessionManager* marked = Add("marked");
    other->set_ownerWnd(dlg.m_hWnd);
    marked->set_ownerWnd(dlg.m_hWnd);
    dlg.hangUpWhenDoneId = marked->id;
    other->SetStatus(kStatusComplete);
    marked->result = 30009;
    marked->SetStatus(kStatusStopped);
    EXPECT_TRUE(g_hungUp.empty());
    EXPECT_EQ(marked->id, dlg.hangUpWhenDoneId);
    marked->result = 0;
    marked->SetStatus(kStatusComplete);
    EXPECT_EQ((std::vector<HANDLE>{kLine1, kLine2}), g_hungUp);
    EXPECT_EQ(-1, dlg.hangUpWhenDoneId);
    marked->SetStatus(kStatusComplete);
    EXPECT_EQ(2u, g_hungUp.size()) << "the mark is forgotten once used";
}

TEST_F(QueuesTest, CommandsReachTheQueues)
{
    CDownloadQueue* main = QueueCollectionPtr->FindQueue(1);
    ASSERT_NE(nullptr, main);
    CDownloadQueue* third = NewQueue(3, 1, 1, 0);
    ASSERT_EQ(3, QueueCollectionPtr->GetCount()) << "queues 1, 2 and 3";
    const struct {
        WPARAM id;
        LPARAM lParam;
        long queue;
        long running;
    } steps[] = {
        {5016, 0, 1, 1},       // a second start with /s
        {5017, 0, 1, 0},
        {34030, 0, 1, 1},      // the toolbar's start button
        {34031, 0, 1, 0},      // its stop button while queue 1 runs
        {10247 + 2, 0, 3, 1},  // the start menu, queue at index 2
        {10450 + 2, 0, 3, 0},
        {5204, 3, 3, 1},       // the tree's queue menu and the Scheduler dialog
        {5205, 3, 3, 0},
        {5202, 3, 3, 1},       // its schedule
        {5203, 3, 3, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.id);
        Command(s.id, s.lParam);
        // A second start's command is answered at once and may start its queue by a posted one.
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        EXPECT_EQ(s.running, QueueCollectionPtr->FindQueue(s.queue)->running);
    }
    // Out of range: nothing.
    Command(10247 + 7);
    Command(10450 + 7);
    Command(5204, 999);
    EXPECT_EQ(0, main->running);
    EXPECT_EQ(0, third->running);
}

// The queue timer's tick runs the schedules' check at the schedules' clock; the schedule's start
// reaches the queue through the posted 5202.
TEST_F(QueuesTest, TheQueueTimerStartsAndStopsQueuesByTheirSchedules)
{
    SchedulerClock previous = SetSchedulerClock(orxtest::FixedNow);
    CDownloadQueue* q = NewQueue(60, 1, 1, 0);
    SessionManager* a = Add("a");
    q->AddDownload(a->id);
    q->schedule.isStartEnabled = 1;
    q->schedule.isStopEnabled = 1;
    q->schedule.startDaysOfWeek = 127;
    q->schedule.startTime = TimeTo32(MakeLocalTime(2005, 1, 1, 23, 0));
    q->schedule.stopTime = TimeTo32(MakeLocalTime(2005, 1, 1, 23, 5));
    orxtest::MessageRecorder pump;
    auto tick = [&](int minute, int second) {
        orxtest::g_now = MakeLocalTime(2026, 12, 21, 23, minute, second);
        SendMessageA(dlg.m_hWnd, WM_TIMER, CDownloaderDlg::QUEUE_TIMER, 0);
        pump.PumpPending();
    };
    tick(0, 0);
    EXPECT_EQ(1, q->running);
    EXPECT_EQ((std::vector<long>{a->id}), Running());
    EXPECT_TRUE(dlg.IsTimerArmed(CDownloaderDlg::QUEUE_TIMER));
    // The second tick of the minute starts nothing again.
    dlg.StopQueue(60, TRUE);
    StopRuns();
    tick(0, 30);
    EXPECT_EQ(0, q->running);
    // The next day's start, and the stop time.
    orxtest::g_now = MakeLocalTime(2026, 12, 22, 23, 0, 0);
    SendMessageA(dlg.m_hWnd, WM_TIMER, CDownloaderDlg::QUEUE_TIMER, 0);
    pump.PumpPending();
    EXPECT_EQ(1, q->running);
    orxtest::g_now = MakeLocalTime(2026, 12, 22, 23, 5, 0);
    SendMessageA(dlg.m_hWnd, WM_TIMER, CDownloaderDlg::QUEUE_TIMER, 0);
    pump.PumpPending();
    EXPECT_EQ(0, q->running);
    EXPECT_EQ(1, a->stopRequested);
    StopRuns();
    SetSchedulerClock(previous);
}

TEST_F(QueuesTest, AQueueDownloadThatCompletesChecksTheQueueASecondLater)
{
    CDownloadQueue* q = NewQueue(70, 1, 1, 0);
    SessionManager* a = Add("a");
    SessionManager* b = Add("b");
    q->AddDownload(a->id);
    q->AddDownload(b->id);
    dlg.StartQueue(70);
    ASSERT_EQ((std::vector<long>{a->id}), Running());
    StopRuns();
    // Its run completes.
    a->startedByQueue = 1;
    a->SetStatus(kStatusComplete);
    EXPECT_TRUE(dlg.IsTimerArmed(CDownloaderDlg::QUEUE_CHECK_TIMER));
    orxtest::MessageRecorder pump;
    ASSERT_TRUE(pump.PumpUntil([&] { return b->status == kStatusDownloading; }, 10000));
    EXPECT_FALSE(dlg.IsTimerArmed(CDownloaderDlg::QUEUE_CHECK_TIMER));
    EXPECT_EQ((std::vector<long>{b->id}), Order(q));
    StopRuns();
}

} // namespace
