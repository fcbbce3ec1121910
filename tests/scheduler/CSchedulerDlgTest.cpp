// tests/scheduler/CSchedulerDlgTest.cpp
// The Scheduler dialog over a real queue collection in a scratch data folder, driven by its
// messages: the tree and its images, the pages shown per item, applying (and refusing) the pages,
// new and deleted queues, Start now and Stop, and the notices the queues send it.
#include "scheduler/CSchedulerDlg.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "platform/mfc/CWinApp.h"
#include "platform/MessageBoxSeam.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/QueueCommand.h"
#include "scheduler/ScheduleRule.h"
#include "tests/support/FakeQueueDownloads.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MessagePump.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ProgramSettings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Box {
    std::string text;
    std::string caption;
};

class SchedulerDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenProgramSettings(m_folder.Path()));
        // The queues notice has been shown: only its own test lets it come up.
        WriteSettingDword("bShTtRIT", 1);
        m_savedFolder = g_userDataFolder;
        g_userDataFolder = m_folder.Path().c_str();
        m_queues.reset(new QueueCollection);
        QueueCollectionPtr = m_queues.get();
        MainWindowHandle = m_main.Handle();
        m_boxes.reset(new ScopedMessageBoxHandler([this](HWND, const char* text, const char* caption, UINT) {
            m_shownBoxes.push_back({text, caption});
            return m_boxAnswer;
        }));
    }
    void TearDown() override
    {
        if (m_dlg)
            m_dlg->DestroyWindow();
        m_dlg.reset();
        m_boxes.reset();
        QueueCollectionPtr = nullptr;
        m_queues.reset();
        MainWindowHandle = NULL;
        g_userDataFolder = m_savedFolder;
        CloseGlobalOrxRegKeyForTests();
    }
    void Open(long queueId = 1, int page = CSchedulerDlg::kPageSchedule)
    {
        m_dlg.reset(new CSchedulerDlg);
        m_dlg->firstQueueId = queueId;
        m_dlg->firstPage = page;
        m_dlg->limitSettings = &m_limits;
        m_dlg->askQueueName = [this](HWND, CString& name) {
            m_askedNames.push_back((const char*)name);
            if (!m_newName)
                return false;
            name = m_newName;
            return true;
        };
        m_dlg->showHelp = [this](HWND owner, const char* topic) {
            EXPECT_EQ(m_hwnd, owner);
            m_helpTopics.push_back(topic);
        };
        ASSERT_TRUE(m_dlg->Create(CSchedulerDlg::IDD));
        m_hwnd = m_dlg->GetSafeHwnd();
    }
    void Click(int id) { SendMessageA(m_hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(m_hwnd, id)); }
    void ClickOnPage(HWND page, int id)
    {
        SendDlgItemMessageA(page, id, BM_CLICK, 0, 0);
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(m_hwnd, id)) != FALSE; }
    std::vector<std::string> TreeTexts()
    {
        std::vector<std::string> texts;
        CTreeCtrl& tree = m_dlg->Tree();
        for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
            texts.push_back((const char*)tree.GetItemText(item));
        return texts;
    }
    HTREEITEM ItemOf(long queueId)
    {
        CTreeCtrl& tree = m_dlg->Tree();
        for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
            if (item != m_dlg->LimitsItem() && (long)tree.GetItemData(item) == queueId)
                return item;
        return NULL;
    }
    std::pair<int, int> Images(HTREEITEM item)
    {
        int image = -1, selected = -1;
        m_dlg->Tree().GetItemImage(item, image, selected);
        return {image, selected};
    }
    HWND SchedulePage() { return m_dlg->SchedulePage().GetSafeHwnd(); }
    // Ticks start at, Daily, and clears every weekday: a schedule the dialog must refuse.
    void MakeDailyWithoutDays()
    {
        HWND page = SchedulePage();
        ASSERT_TRUE(page != NULL);
        if (IsDlgButtonChecked(page, IDC_ST_START_AT) != BST_CHECKED)
            ClickOnPage(page, IDC_ST_START_AT);
        ClickOnPage(page, IDC_ST_DAILY);
        for (int id : {IDC_ST_MONDAY, IDC_ST_TUESDAY, IDC_ST_WEDNESDAY, IDC_ST_THURSDAY, IDC_ST_FRIDAY,
                       IDC_ST_SATURDAY, IDC_ST_SUNDAY})
            if (IsDlgButtonChecked(page, id) == BST_CHECKED)
                ClickOnPage(page, id);
    }
    std::string ScheduleFile(long id) { return m_folder.File(("Scheduler\\s_" + std::to_string(id) + ".dt").c_str()); }

    orxtest::ScratchFolder m_folder{"scheddlg"};
    CString m_savedFolder;
    std::unique_ptr<QueueCollection> m_queues;
    orxtest::MessageRecorder m_main;
    orxtest::FakeQueueDownloads m_downloads;
    DownloadLimitSettings m_limits;
    std::unique_ptr<CSchedulerDlg> m_dlg;
    HWND m_hwnd = NULL;
    std::unique_ptr<ScopedMessageBoxHandler> m_boxes;
    std::vector<Box> m_shownBoxes;
    int m_boxAnswer = IDOK;
    const char* m_newName = nullptr;
    std::vector<std::string> m_askedNames;
    std::vector<std::string> m_helpTopics;
};

TEST_F(SchedulerDlgTest, TheTreeListsTheQueuesThenTheLimitsWithTheirKindsImages)
{
    m_queues->AddQueue(3, "Nightly");
    m_queues->AddQueue(4, "Mirror");
    m_queues->FindQueue(4)->schedule.oneTime = 0;
    m_queues->FindQueue(2)->schedule.isStartEnabled = 1;
    m_queues->FindQueue(3)->schedule.isStartEnabled = 1;
    ASSERT_NO_FATAL_FAILURE(Open(3));
    EXPECT_EQ((std::vector<std::string>{"Main download queue", "Synchronization queue", "Nightly", "Mirror",
                                        "Download limits"}),
              TreeTexts());
    const struct {
        long queue;
        int image, selected;
    } kinds[] = {{1, 0, 1}, {2, 6, 7}, {3, 10, 11}, {4, 12, 13}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.queue);
        EXPECT_EQ(std::make_pair(k.image, k.selected), Images(ItemOf(k.queue)));
    }
    EXPECT_EQ(std::make_pair(16, 17), Images(m_dlg->LimitsItem()));
    EXPECT_EQ(0u, m_dlg->Tree().GetItemData(m_dlg->LimitsItem()));

    // Queue 3 shown first, on the Schedule page.
    EXPECT_EQ(ItemOf(3), m_dlg->Tree().GetSelectedItem());
    EXPECT_EQ(m_queues->FindQueue(3), m_dlg->ShownQueue());
    EXPECT_EQ("Nightly", orxtest::ControlText(m_hwnd, IDC_SCH_QUEUE_NAME));
    EXPECT_EQ(0, m_dlg->Sheet().GetActiveIndex());
    EXPECT_EQ(m_hwnd, SchedulerWindowHandle);
    HWND sheet = m_dlg->Sheet().GetSafeHwnd();
    EXPECT_EQ(m_hwnd, GetParent(sheet));
    EXPECT_TRUE(GetWindowLongA(sheet, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(GetWindowLongA(sheet, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(Enabled(IDC_SCH_DELETE));
    EXPECT_TRUE(Enabled(IDC_SCH_START_NOW));
    EXPECT_FALSE(Enabled(IDC_SCH_STOP));
    EXPECT_FALSE(Enabled(IDC_SCH_APPLY)) << "filling the pages is no change";
    m_dlg->DestroyWindow();
    EXPECT_EQ(NULL, SchedulerWindowHandle);
}

TEST_F(SchedulerDlgTest, EachItemShowsItsPagesAndButtons)
{
    m_queues->FindQueue(2)->running = 1;
    ASSERT_NO_FATAL_FAILURE(Open(1, CSchedulerDlg::kPageFiles));
    EXPECT_EQ(1, m_dlg->Sheet().GetActiveIndex()) << "the page asked for first";
    const struct {
        long queue;  // 0: Download limits
        bool deletable, startable, stoppable, sheet;
    } items[] = {
        {2, false, false, true, true},
        {0, false, false, false, false},
        {1, false, true, false, true},
    };
    for (const auto& it : items) {
        SCOPED_TRACE(it.queue);
        HTREEITEM item = it.queue ? ItemOf(it.queue) : m_dlg->LimitsItem();
        m_dlg->Tree().SelectItem(item);
        EXPECT_EQ(item, m_dlg->Tree().GetSelectedItem());
        EXPECT_EQ(it.queue ? m_queues->FindQueue(it.queue) : nullptr, m_dlg->ShownQueue());
        EXPECT_EQ(it.deletable, Enabled(IDC_SCH_DELETE));
        EXPECT_EQ(it.startable, Enabled(IDC_SCH_START_NOW));
        EXPECT_EQ(it.stoppable, Enabled(IDC_SCH_STOP));
        EXPECT_EQ(it.sheet, (GetWindowLongA(m_dlg->Sheet().GetSafeHwnd(), GWL_STYLE) & WS_VISIBLE) != 0);
        EXPECT_EQ(!it.sheet, (GetWindowLongA(m_dlg->LimitsPage()->GetSafeHwnd(), GWL_STYLE) & WS_VISIBLE) != 0);
        EXPECT_EQ(it.sheet, (GetWindowLongA(GetDlgItem(m_hwnd, IDC_SCH_QUEUE_NAME), GWL_STYLE) & WS_VISIBLE) != 0);
        if (it.queue) {
            EXPECT_EQ((const char*)m_queues->FindQueue(it.queue)->schedule.queueName,
                      orxtest::ControlText(m_hwnd, IDC_SCH_QUEUE_NAME));
        }
    }
}

TEST_F(SchedulerDlgTest, ADailyStartWithoutWeekdaysIsRefusedAndKeepsItsPage)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    ShowWindow(m_hwnd, SW_SHOWNA);
    const QueueSchedule before = m_queues->FindQueue(1)->schedule;
    std::string fileBefore;
    orxtest::ReadWholeFile(ScheduleFile(1), &fileBefore);
    ASSERT_NO_FATAL_FAILURE(MakeDailyWithoutDays());
    EXPECT_TRUE(Enabled(IDC_SCH_APPLY));

    Click(IDC_SCH_APPLY);
    ASSERT_EQ(1u, m_shownBoxes.size());
    EXPECT_EQ("You have NOT checked any days of week when the scheduler should start!", m_shownBoxes[0].text);
    EXPECT_EQ("Start daily", m_shownBoxes[0].caption);
    EXPECT_TRUE(Enabled(IDC_SCH_APPLY));
    EXPECT_TRUE(m_dlg->IsModified());
    const QueueSchedule& now = m_queues->FindQueue(1)->schedule;
    EXPECT_EQ(before.isStartEnabled, now.isStartEnabled) << "a refused page changes nothing of the queue";
    EXPECT_EQ(before.startDaysOfWeek, now.startDaysOfWeek);
    std::string fileAfter;
    orxtest::ReadWholeFile(ScheduleFile(1), &fileAfter);
    EXPECT_EQ(fileBefore, fileAfter);

    // Another item: the change is refused again, and the tree goes back to the refused queue.
    m_dlg->Tree().SelectItem(ItemOf(2));
    EXPECT_EQ(2u, m_shownBoxes.size());
    EXPECT_EQ(ItemOf(1), m_dlg->Tree().GetSelectedItem());
    EXPECT_EQ(m_queues->FindQueue(1), m_dlg->ShownQueue());
    EXPECT_TRUE(IsWindowVisible(SchedulePage()));
    // The limits item, too.
    m_dlg->Tree().SelectItem(m_dlg->LimitsItem());
    EXPECT_EQ(ItemOf(1), m_dlg->Tree().GetSelectedItem());
    EXPECT_EQ(m_queues->FindQueue(1), m_dlg->ShownQueue());

    // Closing refuses too; Escape is a close.
    SendMessageA(m_hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(m_hwnd));
    SendMessageA(m_hwnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindowVisible(m_hwnd));
    EXPECT_EQ(5u, m_shownBoxes.size());

    // One weekday makes it acceptable.
    ClickOnPage(SchedulePage(), IDC_ST_FRIDAY);
    Click(IDC_SCH_CLOSE);
    EXPECT_EQ(5u, m_shownBoxes.size());
    EXPECT_FALSE(IsWindowVisible(m_hwnd));
    EXPECT_EQ(16, m_queues->FindQueue(1)->schedule.startDaysOfWeek);
    EXPECT_EQ(1, m_queues->FindQueue(1)->schedule.isStartEnabled);
    QueueSchedule stored;
    ASSERT_TRUE(stored.Read(ScheduleFile(1).c_str()));
    EXPECT_EQ(16, stored.startDaysOfWeek);
    EXPECT_EQ(0, stored.onceAt);
}

TEST_F(SchedulerDlgTest, OnlyADailyOrPeriodicStartNeedsAWeekday)
{
    const struct {
        const char* why;
        long queue;
        bool startAt, onceAt;
        bool refused;
    } cases[] = {
        {"daily", 1, true, false, true},
        {"periodic", 2, true, false, true},
        {"once at a date", 1, true, true, false},
        {"no start time", 1, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        m_shownBoxes.clear();
        ASSERT_NO_FATAL_FAILURE(Open(c.queue));
        HWND page = SchedulePage();
        for (int id : {IDC_ST_MONDAY, IDC_ST_TUESDAY, IDC_ST_WEDNESDAY, IDC_ST_THURSDAY, IDC_ST_FRIDAY,
                       IDC_ST_SATURDAY, IDC_ST_SUNDAY})
            CheckDlgButton(page, id, BST_UNCHECKED);
        CheckDlgButton(page, IDC_ST_START_AT, c.startAt ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(page, IDC_ST_ONCE_AT, c.onceAt ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(page, IDC_ST_DAILY, c.onceAt ? BST_UNCHECKED : BST_CHECKED);
        SendMessageA(m_hwnd, WM_COMMAND, ID_SCHED_PAGE_CHANGED, 0);
        EXPECT_EQ(!c.refused, m_dlg->ApplyChanges(false));
        EXPECT_EQ(c.refused ? 1u : 0u, m_shownBoxes.size());
        m_dlg->DestroyWindow();
    }
}

TEST_F(SchedulerDlgTest, TheFirstAppliedStartTimeShowsTheQueuesNoticeOnce)
{
    RegDeleteValueA(g_orxRegKey, "bShTtRIT");
    ASSERT_NO_FATAL_FAILURE(Open(1));
    HWND page = SchedulePage();
    std::vector<std::string> notices;
    auto applyWatchingNotice = [&] {
        orxtest::RunModalDialog(
            [&] {
                Click(IDC_SCH_APPLY);
                return (INT_PTR)0;
            },
            [&](HWND notice) {
                char caption[64] = "";
                GetWindowTextA(notice, caption, sizeof(caption));
                notices.push_back(caption);
                PostMessageA(notice, WM_COMMAND, IDOK, 0);
            },
            1500);
    };
    // Applying without a start time shows nothing.
    ClickOnPage(page, IDC_ST_HANG_UP);
    applyWatchingNotice();
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(g_orxRegKey, "bShTtRIT", NULL, NULL, NULL, NULL));
    ClickOnPage(page, IDC_ST_START_AT);
    applyWatchingNotice();
    EXPECT_EQ(std::vector<std::string>{"Orx Queues"}, notices);
    DWORD shown = 0, size = sizeof(shown), type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(g_orxRegKey, "bShTtRIT", NULL, &type, (BYTE*)&shown, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(1u, shown);
    ClickOnPage(page, IDC_ST_STOP_AT);
    applyWatchingNotice();
    EXPECT_EQ(1u, notices.size()) << "once the value exists the notice never shows again";
}

TEST_F(SchedulerDlgTest, ChangesOfEveryPageEnableApplyOnceTheDialogIsUp)
{
    ASSERT_NO_FATAL_FAILURE(Open(1, CSchedulerDlg::kPageFiles));
    EXPECT_FALSE(Enabled(IDC_SCH_APPLY));
    HWND files = m_dlg->QueuePage().GetSafeHwnd();
    ASSERT_TRUE(files != NULL);
    SetDlgItemTextA(files, IDC_QT_FILES, "3");
    EXPECT_TRUE(Enabled(IDC_SCH_APPLY));
    Click(IDC_SCH_APPLY);
    EXPECT_FALSE(Enabled(IDC_SCH_APPLY));
    EXPECT_EQ(3, m_queues->FindQueue(1)->schedule.FilesAtTheSameTime);
    // Queue 1 keeps its files-at-once in the registry too.
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\Queue", "FilesAtTheSameTime", &type, &data));
    EXPECT_EQ(3, *reinterpret_cast<const int*>(data.data()));

    m_dlg->Sheet().SetActivePage(0);
    ClickOnPage(SchedulePage(), IDC_ST_EXIT);
    EXPECT_TRUE(Enabled(IDC_SCH_APPLY));
    Click(IDC_SCH_APPLY);
    EXPECT_EQ(1, m_queues->FindQueue(1)->schedule.exitWhenDone);

    m_dlg->Tree().SelectItem(m_dlg->LimitsItem());
    EXPECT_FALSE(Enabled(IDC_SCH_APPLY));
    HWND limits = m_dlg->LimitsPage()->GetSafeHwnd();
    SendDlgItemMessageA(limits, IDC_DL_LIMITS_BOX, BM_CLICK, 0, 0);
    SetDlgItemTextA(limits, IDC_DL_HOURS, "30");
    EXPECT_TRUE(Enabled(IDC_SCH_APPLY));
    // Hours outside the day are refused, and the tree stays on the limits.
    m_dlg->Tree().SelectItem(ItemOf(1));
    ASSERT_EQ(1u, m_shownBoxes.size());
    EXPECT_EQ("Invalid data", m_shownBoxes[0].caption);
    EXPECT_EQ(m_dlg->LimitsItem(), m_dlg->Tree().GetSelectedItem());
    EXPECT_EQ(nullptr, m_dlg->ShownQueue());
    SetDlgItemTextA(limits, IDC_DL_HOURS, "6");
    m_dlg->Tree().SelectItem(ItemOf(1));
    EXPECT_EQ(ItemOf(1), m_dlg->Tree().GetSelectedItem());
    EXPECT_EQ(6, m_limits.hours);
    EXPECT_EQ(1, m_limits.limitEnabled);
}

TEST_F(SchedulerDlgTest, ANewQueueIsOfferedTheNextNumberAndStaysBeforeTheLimits)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    Click(IDC_SCH_NEW_QUEUE);  // cancelled
    EXPECT_EQ(std::vector<std::string>{"Queue # 3"}, m_askedNames);
    EXPECT_EQ(2, m_queues->GetCount());
    EXPECT_EQ(3u, TreeTexts().size());

    m_newName = "Evening";
    Click(IDC_SCH_NEW_QUEUE);
    ASSERT_EQ(3, m_queues->GetCount());
    EXPECT_EQ(3, m_queues->GetAt(2)->id);
    EXPECT_EQ((std::vector<std::string>{"Main download queue", "Synchronization queue", "Evening", "Download limits"}),
              TreeTexts());
    EXPECT_EQ(ItemOf(3), m_dlg->Tree().GetSelectedItem());
    EXPECT_EQ(m_queues->FindQueue(3), m_dlg->ShownQueue());
    EXPECT_EQ(std::make_pair(8, 9), Images(ItemOf(3)));
    EXPECT_EQ("Evening", orxtest::ControlText(m_hwnd, IDC_SCH_QUEUE_NAME));
    QueueSchedule stored;
    ASSERT_TRUE(stored.Read(ScheduleFile(3).c_str()));
    EXPECT_STREQ("Evening", stored.queueName);
    m_newName = "Later";
    Click(IDC_SCH_NEW_QUEUE);
    EXPECT_EQ("Queue # 4", m_askedNames.back());
    EXPECT_EQ("Download limits", TreeTexts().back());
}

TEST_F(SchedulerDlgTest, DeletingTakesOnlyUserQueuesAndAsksWhenTheyHoldDownloads)
{
    m_queues->AddQueue(3, "Empty");
    m_queues->AddQueue(4, "Holding");
    m_downloads.Add(41, L"a.bin");
    m_queues->FindQueue(4)->AddDownload(41);
    ASSERT_NO_FATAL_FAILURE(Open(1));
    Click(IDC_SCH_DELETE);  // disabled for queue 1, and refused even when pressed
    EXPECT_EQ(2u + 2u, (size_t)m_queues->GetCount());

    m_dlg->Tree().SelectItem(ItemOf(3));
    Click(IDC_SCH_DELETE);
    EXPECT_TRUE(m_shownBoxes.empty()) << "an empty queue is deleted without a question";
    EXPECT_EQ(nullptr, m_queues->FindQueue(3));
    EXPECT_EQ(NULL, ItemOf(3));
    EXPECT_EQ(m_queues->FindQueue(4), m_dlg->ShownQueue()) << "the next item is shown";
    EXPECT_FALSE(PathFileExistsA(ScheduleFile(3).c_str()));

    m_dlg->Tree().SelectItem(ItemOf(4));
    m_boxAnswer = IDNO;
    Click(IDC_SCH_DELETE);
    ASSERT_EQ(1u, m_shownBoxes.size());
    EXPECT_EQ("Do you really want to delete Holding?", m_shownBoxes[0].text);
    EXPECT_NE(nullptr, m_queues->FindQueue(4));
    EXPECT_EQ(m_queues->FindQueue(4), m_dlg->ShownQueue());
    m_boxAnswer = IDYES;
    Click(IDC_SCH_DELETE);
    EXPECT_EQ(nullptr, m_queues->FindQueue(4));
    EXPECT_EQ(NULL, ItemOf(4));
    // The item the tree goes to is the one shown.
    HTREEITEM now = m_dlg->Tree().GetSelectedItem();
    ASSERT_TRUE(now != NULL);
    CDownloadQueue* expected = now == m_dlg->LimitsItem()
                                   ? nullptr
                                   : m_queues->FindQueue((long)m_dlg->Tree().GetItemData(now));
    EXPECT_EQ(expected, m_dlg->ShownQueue());
    EXPECT_EQ(0, m_downloads.queueIds[41]);
}

// Real clicks (xdotool) on a scheduler on screen, from a thread of their own while this thread
// runs the dialog and its question; every step waits for what it needs, within a bound.
class ClickScript {
public:
    explicit ClickScript(std::function<void(ClickScript&)> steps) : m_steps(std::move(steps))
    {
        m_thread = CreateThread(NULL, 0, Run, this, 0, NULL);
    }
    ~ClickScript()
    {
        WaitForSingleObject(m_thread, 60000);
        CloseHandle(m_thread);
    }
    bool Done() const { return WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0; }
    const std::string& Failure() const { return m_failure; }
    bool WaitFor(const std::function<bool()>& condition, const char* what, DWORD ms = 10000)
    {
        for (DWORD start = GetTickCount(); !condition();) {
            if (GetTickCount() - start > ms) {
                Fail(std::string("timed out waiting for ") + what);
                return false;
            }
            WaitForSingleObject(GetCurrentThread(), 20);
        }
        return true;
    }
    bool Click(HWND window)
    {
        RECT r = {};
        GetWindowRect(window, &r);
        std::string error;
        if (orxtest::RunXdotool({"mousemove", std::to_string((r.left + r.right) / 2),
                                 std::to_string((r.top + r.bottom) / 2), "click", "1"},
                                &error))
            return true;
        Fail("xdotool: " + error);
        return false;
    }
    void Fail(const std::string& why)
    {
        if (m_failure.empty())
            m_failure = why;
    }

private:
    static DWORD WINAPI Run(LPVOID self)
    {
        ClickScript* script = static_cast<ClickScript*>(self);
        script->m_steps(*script);
        return 0;
    }
    std::function<void(ClickScript&)> m_steps;
    std::string m_failure;
    HANDLE m_thread;
};

struct QuestionSearch {
    HWND except;
    HWND found;
};

BOOL CALLBACK FindQuestion(HWND window, LPARAM data)
{
    QuestionSearch* search = reinterpret_cast<QuestionSearch*>(data);
    char className[16] = "", caption[16] = "";
    GetClassNameA(window, className, sizeof(className));
    GetWindowTextA(window, caption, sizeof(caption));
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (window == search->except || process != GetCurrentProcessId() || !IsWindowVisible(window) ||
        strcmp(className, "#32770") != 0 || strcmp(caption, "Orvex") != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

// A visible "Orvex" question of this process other than except, or null.
HWND ShownQuestion(HWND except = NULL)
{
    QuestionSearch search = {except, NULL};
    EnumWindows(FindQuestion, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The user clicks Delete, and while "Do you really want to delete ...?" is open clicks Delete again,
// then Yes: the second click starts nothing, and Yes deletes that queue once.
TEST_F(SchedulerDlgTest, DeleteClickedAgainWhileItsQuestionIsOpenStartsNoSecondDelete)
{
    m_queues->AddQueue(3, "Night");
    m_queues->AddQueue(4, "Holding");
    m_queues->AddQueue(5, "Spare");
    m_downloads.Add(41, L"a.bin");
    m_queues->FindQueue(4)->AddDownload(41);
    ASSERT_NO_FATAL_FAILURE(Open(4));
    // The system's box, so that its owner is disabled as a user would meet it.
    std::vector<HWND> owners;
    ScopedMessageBoxHandler real([&](HWND owner, const char* text, const char* caption, UINT flags) {
        owners.push_back(owner);
        return MessageBoxA(owner, text, caption, flags);
    });
    // Above the windows of tests beside this one, where the real pointer meets it.
    SetWindowPos(m_hwnd, HWND_TOPMOST, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    const HWND deleteButton = GetDlgItem(m_hwnd, IDC_SCH_DELETE);
    ASSERT_TRUE(IsWindowEnabled(deleteButton));
    RECT dialogRect = {};
    GetWindowRect(m_hwnd, &dialogRect);
    m_main.Clear();
    ClickScript script([&](ClickScript& s) {
        if (!s.Click(deleteButton))
            return;
        HWND question = NULL;
        if (!s.WaitFor([&] { return (question = ShownQuestion()) != NULL; }, "the question"))
            return;
        // Clear of the dialog, so that the next click meets its Delete button.
        RECT box = {};
        GetWindowRect(question, &box);
        const int x = dialogRect.right + 10, y = dialogRect.top;
        SetWindowPos(question, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
        if (!s.WaitFor([&] {
                RECT now = {};
                GetWindowRect(question, &now);
                return now.left == x && now.top == y;
            }, "the question to move"))
            return;
        if (!s.Click(deleteButton) || !s.Click(GetDlgItem(question, IDYES)))
            return;
        // The clicks reach the dialog's thread in order: once Yes has closed the question, the
        // second click on Delete has had its effect, and a question it opened is on screen.
        if (!s.WaitFor([&] { return !IsWindow(question) || !IsWindowVisible(question); }, "the question to close"))
            return;
        if (HWND second = ShownQuestion(question)) {
            s.Fail("a second question opened");
            PostMessageA(second, WM_COMMAND, IDNO, 0);
            s.WaitFor([&] { return ShownQuestion() == NULL; }, "the second question to close");
        }
    });
    const bool ended = orxtest::PumpUntil([&] { return script.Done(); }, 60000);
    ASSERT_TRUE(ended) << "the script did not end";
    EXPECT_EQ("", script.Failure());
    EXPECT_EQ(std::vector<HWND>{m_hwnd}, owners) << "one question, owned by the Scheduler";
    EXPECT_EQ(nullptr, m_queues->FindQueue(4));
    std::vector<long> ids;
    for (INT_PTR i = 0; i < m_queues->GetCount(); ++i)
        ids.push_back(m_queues->GetAt(i)->id);
    EXPECT_EQ((std::vector<long>{1, 2, 3, 5}), ids);
    EXPECT_EQ((std::vector<std::string>{"Main download queue", "Synchronization queue", "Night", "Spare",
                                        "Download limits"}),
              TreeTexts());
    std::vector<LPARAM> deleted;
    for (const auto& m : m_main.Messages())
        if (m.wParam == ID_QUEUE_DELETED)
            deleted.push_back(m.lParam);
    EXPECT_EQ(std::vector<LPARAM>{4}, deleted);
    EXPECT_EQ(0, m_downloads.queueIds[41]);
    EXPECT_TRUE(Enabled(IDC_SCH_DELETE)) << "the queue shown next is a user queue";
}

TEST_F(SchedulerDlgTest, StartAndStopGoToTheMainWindowAndItsAnswersSetTheButtons)
{
    m_queues->AddQueue(3, "Third");
    ASSERT_NO_FATAL_FAILURE(Open(3));
    m_main.Clear();
    Click(IDC_SCH_START_NOW);
    Click(IDC_SCH_STOP);
    ASSERT_EQ(2u, m_main.Messages().size());
    EXPECT_EQ(static_cast<WPARAM>(ID_START_QUEUE), m_main.Messages()[0].wParam);
    EXPECT_EQ(3, m_main.Messages()[0].lParam);
    EXPECT_EQ(static_cast<WPARAM>(ID_STOP_QUEUE), m_main.Messages()[1].wParam);
    EXPECT_EQ(3, m_main.Messages()[1].lParam);
    // The buttons follow only the shown queue's start and stop.
    const struct {
        WPARAM id;
        LPARAM queue;
        bool start, stop;
    } answers[] = {
        {ID_START_MAIN_QUEUE, 1, true, false},
        {ID_START_MAIN_QUEUE, 3, false, true},
        {ID_STOP_MAIN_QUEUE, 2, false, true},
        {ID_STOP_MAIN_QUEUE, 3, true, false},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.queue);
        SendMessageA(m_hwnd, WM_COMMAND, a.id, a.queue);
        EXPECT_EQ(a.start, Enabled(IDC_SCH_START_NOW));
        EXPECT_EQ(a.stop, Enabled(IDC_SCH_STOP));
    }
}

TEST_F(SchedulerDlgTest, HelpOpensTheSchedulerTopicAndPageCaptionsComeFromTheLanguage)
{
    g_languageManager.controlTable.Add(LangTableEntry{"Zeitplan", CScheduleTab::IDD});
    g_languageManager.controlTable.Add(LangTableEntry{"Dateien", CQueueTab::IDD});
    g_languageManager.languageFileInUse = TRUE;
    Open(1);
    g_languageManager.languageFileInUse = FALSE;
    g_languageManager.controlTable.RemoveAll();
    ASSERT_TRUE(m_dlg->GetSafeHwnd() != NULL);
    HWND tab = m_dlg->Sheet().GetTabControl();
    for (int i = 0; i < 2; ++i) {
        char text[64] = "";
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(tab, TCM_GETITEMA, i, (LPARAM)&item);
        EXPECT_STREQ(i == 0 ? "Zeitplan" : "Dateien", text);
    }
    Click(IDC_SCH_HELP);
    SendMessageA(m_hwnd, WM_COMMAND, ID_HELP, 0);
    EXPECT_EQ((std::vector<std::string>{"scheduler.htm", "scheduler.htm"}), m_helpTopics);
}

TEST_F(SchedulerDlgTest, QueuesChangedIsReportedToTheCaller)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    EXPECT_FALSE(m_dlg->queuesChanged);
    SendMessageA(m_hwnd, WM_COMMAND, ID_SCHED_QUEUES_CHANGED, 0);
    EXPECT_TRUE(m_dlg->queuesChanged);
}

} // namespace
