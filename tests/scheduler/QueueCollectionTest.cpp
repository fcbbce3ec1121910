// tests/scheduler/QueueCollectionTest.cpp
#include "scheduler/QueueCollection.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCommand.h"
#include "scheduler/ScheduleRule.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/SchedulerTestClock.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using orxtest::FixedNow;
using orxtest::g_now;

class QueueCollectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
        m_savedFolder = g_userDataFolder;
        g_userDataFolder = m_folder.Path().c_str();
        MainWindowHandle = m_main.Handle();
        m_previousClock = SetSchedulerClock(FixedNow);
    }
    void TearDown() override
    {
        SetSchedulerClock(m_previousClock);
        MainWindowHandle = NULL;
        g_userDataFolder = m_savedFolder;
    }
    std::string File(const std::string& name) { return m_folder.File(name.c_str()); }
    void Touch(const std::string& name, const std::string& content = "")
    {
        CreateDirectoryA(File("Scheduler").c_str(), NULL);
        ASSERT_TRUE(orxtest::WriteWholeFile(File("Scheduler\\" + name), content));
    }
    std::vector<long> QueueIds(const QueueCollection& queues)
    {
        std::vector<long> ids;
        for (INT_PTR i = 0; i < queues.GetCount(); ++i)
            ids.push_back(queues.GetAt(i)->id);
        return ids;
    }

    orxtest::ScratchFolder m_folder{"queues"};
    orxtest::MessageRecorder m_main;
    CString m_savedFolder;
    SchedulerClock m_previousClock = nullptr;
};

TEST_F(QueueCollectionTest, StartsWithTheMainAndTheSynchronizationQueue)
{
    QueueSchedule stored;
    stored.queueName = "Old name";
    CreateDirectoryA(File("Scheduler").c_str(), NULL);
    ASSERT_TRUE(stored.Write(File("Scheduler\\s_1.dt").c_str()));
    QueueCollection queues;
    EXPECT_TRUE(queues.folderOk);
    EXPECT_STREQ(File("Scheduler\\").c_str(), queues.folder);
    ASSERT_EQ((std::vector<long>{1, 2}), QueueIds(queues));
    EXPECT_STREQ("Main download queue", queues.GetAt(0)->schedule.queueName);
    EXPECT_STREQ("Synchronization queue", queues.GetAt(1)->schedule.queueName);
    EXPECT_EQ(3, queues.GetNewQueueId());
}

TEST_F(QueueCollectionTest, UserQueuesComeFromTheirFileNames)
{
    for (const char* name : {"q_1.dt", "q_2.dt", "q_abc.dt", "q_.dt", "q_5.dt", "q_05.dt", "q_7.dt.new", "q_9x.dt"})
        Touch(name, "");
    Touch("q_5.dt", "40 41");
    QueueCollection queues;
    std::vector<long> ids = QueueIds(queues);
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ(5, ids[2]);
    CDownloadQueue* five = queues.FindQueue(5);
    ASSERT_NE(nullptr, five);
    EXPECT_TRUE(five->Contains(40) && five->Contains(41));
    EXPECT_EQ(nullptr, queues.FindQueue(7));
    EXPECT_EQ(6, queues.GetNewQueueId());
}

TEST_F(QueueCollectionTest, NewQueueIdFollowsTheLargest)
{
    Touch("q_7.dt");
    QueueCollection queues;
    EXPECT_EQ(8, queues.GetNewQueueId());
    queues.queues.RemoveAll();  // the ids of an empty array
    EXPECT_EQ(3, queues.GetNewQueueId());
}

// An id from a file name never makes the next id overflow.
TEST_F(QueueCollectionTest, IdsAtTheTopOfTheRange)
{
    const struct {
        const char* name;
        long id;
    } cases[] = {
        {"q_2147483646.dt", 2147483646},
        {"q_2147483647.dt", 0},
        {"q_99999999999.dt", 0},
        {"q_3.dt", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.id, QueueIdOfFileName(c.name)) << c.name;
    Touch("q_2147483646.dt");
    Touch("q_2147483647.dt");
    QueueCollection queues;
    EXPECT_EQ((std::vector<long>{1, 2, 2147483646}), QueueIds(queues));
    EXPECT_EQ(2147483647, queues.GetNewQueueId());
    queues.AddQueue(2147483647, "Last");
    EXPECT_EQ(3, queues.GetNewQueueId()) << "the first free id once the last is taken";
}

TEST_F(QueueCollectionTest, AddAndDeleteQueues)
{
    QueueCollection queues;
    m_main.Clear();
    CDownloadQueue* night = queues.AddQueue(3, "Night");
    ASSERT_NE(nullptr, night);
    EXPECT_EQ((std::vector<WPARAM>{5207}), m_main.CommandIds());
    std::string data = "<missing>";
    EXPECT_TRUE(orxtest::ReadWholeFile(File("Scheduler\\q_3.dt"), &data));
    EXPECT_EQ("", data);
    QueueSchedule stored;
    ASSERT_TRUE(stored.Read(File("Scheduler\\s_3.dt").c_str()));
    EXPECT_STREQ("Night", stored.queueName);

    // An empty queue goes without a question.
    int asked = 0;
    ScopedMessageBoxHandler boxes([&](HWND, const char*, const char*, UINT) { return ++asked, IDNO; });
    m_main.Clear();
    EXPECT_TRUE(queues.DeleteQueue(3));
    EXPECT_EQ(0, asked);
    EXPECT_EQ((std::vector<WPARAM>{5211}), m_main.CommandIds());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(File("Scheduler\\q_3.dt").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(File("Scheduler\\s_3.dt").c_str()));
    EXPECT_FALSE(queues.DeleteQueue(3));
}

TEST_F(QueueCollectionTest, DeletingAQueueWithEntriesAsksFirst)
{
    QueueCollection queues;
    queues.AddQueue(4, "Night");
    queues.AddDownloadToQueue(4, 60);
    queues.AddDownloadToQueue(99, 61);  // no such queue
    std::string text, caption;
    UINT flags = 0;
    int answer = IDNO;
    ScopedMessageBoxHandler boxes([&](HWND owner, const char* t, const char* c, UINT f) {
        EXPECT_EQ(NULL, owner);
        text = t;
        caption = c;
        flags = f;
        return answer;
    });
    EXPECT_FALSE(queues.DeleteQueue(4));
    EXPECT_EQ("Do you really want to delete Night?", text);
    EXPECT_EQ("Orvex", caption);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), flags);
    EXPECT_NE(nullptr, queues.FindQueue(4));

    answer = IDYES;
    m_main.Clear();
    EXPECT_TRUE(queues.DeleteQueue(4));
    EXPECT_EQ((std::vector<WPARAM>{5019, 5211}), m_main.CommandIds());
    EXPECT_EQ((std::vector<long>{1, 2}), QueueIds(queues));
}

// While the question is open the program goes on: the same queue cannot be deleted a second
// time, and what changed meanwhile (another queue gone before it) does not make the answer delete
// the wrong one.
TEST_F(QueueCollectionTest, TheQueueIsFoundAgainByItsIdAfterTheAnswer)
{
    QueueCollection queues;
    queues.AddQueue(3, "Empty");
    queues.AddQueue(4, "Night");
    queues.AddQueue(5, "Spare");
    queues.AddDownloadToQueue(4, 60);
    std::vector<HWND> owners;
    std::vector<bool> nestedResults;
    ScopedMessageBoxHandler boxes([&](HWND owner, const char*, const char*, UINT) {
        owners.push_back(owner);
        const bool first = owners.size() == 1;
        if (first) {
            nestedResults.push_back(queues.DeleteQueue(4));  // the same queue again: refused
            nestedResults.push_back(queues.DeleteQueue(3));  // an empty one: goes at once
        }
        return first ? IDYES : IDNO;
    });
    m_main.Clear();
    const HWND owner = m_main.Handle();
    EXPECT_TRUE(queues.DeleteQueue(4, owner));
    EXPECT_EQ(std::vector<HWND>{owner}, owners) << "one question, owned by the window that asked";
    EXPECT_EQ((std::vector<bool>{false, true}), nestedResults);
    EXPECT_EQ((std::vector<long>{1, 2, 5}), QueueIds(queues));
    std::vector<LPARAM> deleted;
    for (const auto& m : m_main.Messages())
        if (m.wParam == 5211)
            deleted.push_back(m.lParam);
    EXPECT_EQ((std::vector<LPARAM>{3, 4}), deleted);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(File("Scheduler\\q_4.dt").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(File("Scheduler\\q_5.dt").c_str()));
    // Once answered, the queue's delete is over: a later one of another queue asks as ever.
    queues.AddDownloadToQueue(5, 61);
    EXPECT_FALSE(queues.DeleteQueue(5));
    EXPECT_EQ(2u, owners.size());
}

// The main window, and the collection with it, may go while the question is open (Exit from the
// tray): the answer then deletes nothing.
TEST_F(QueueCollectionTest, AnAnswerAfterTheCollectionWentDeletesNothing)
{
    std::unique_ptr<QueueCollection> queues(new QueueCollection);
    queues->AddQueue(4, "Night");
    queues->AddDownloadToQueue(4, 60);
    QueueCollection* collection = queues.get();
    ScopedMessageBoxHandler boxes([&](HWND, const char*, const char*, UINT) {
        queues.reset();
        // Another takes the place in memory the first one had, as the next start would.
        queues.reset(new QueueCollection);
        return IDYES;
    });
    m_main.Clear();
    EXPECT_FALSE(collection->DeleteQueue(4));
    for (const auto& m : m_main.Messages())
        EXPECT_NE((WPARAM)5211, m.wParam);
}

TEST_F(QueueCollectionTest, RemovingFromAllQueuesWithTheFlagTellsEachQueue)
{
    QueueCollection queues;
    queues.AddQueue(3, "A");
    queues.AddDownloadToQueue(3, 70);
    m_main.Clear();
    queues.RemoveDownloadFromQueues(70, 1);
    EXPECT_EQ((std::vector<WPARAM>{5019, 5019, 5019}), m_main.CommandIds());
    EXPECT_FALSE(queues.FindQueue(3)->Contains(70));

    queues.AddDownloadToQueue(3, 71);
    queues.OnDownloadCompleted(3, 71);
    EXPECT_FALSE(queues.FindQueue(3)->Contains(71));
}

TEST_F(QueueCollectionTest, ScheduleTickPostsStartsAndStops)
{
    QueueCollection queues;
    CDownloadQueue* main = queues.FindQueue(1);
    main->schedule.isStartEnabled = 1;
    main->schedule.startTime = TimeTo32(MakeLocalTime(2005, 1, 1, 22, 0));
    CDownloadQueue* user = queues.AddQueue(3, "Stops");
    user->schedule.isStopEnabled = 1;
    user->schedule.stopTime = TimeTo32(MakeLocalTime(2005, 1, 1, 22, 0));
    g_now = MakeLocalTime(2026, 12, 21, 22, 0, 5);

    m_main.Clear();
    queues.CheckSchedules(m_main.Handle());
    ASSERT_TRUE(m_main.PumpUntil([&] { return m_main.Messages().size() >= 1; }, 2000));
    m_main.PumpPending();
    // The user queue is not running, so it gets no stop.
    ASSERT_EQ(1u, m_main.Messages().size());
    EXPECT_EQ(5202u, m_main.Messages()[0].wParam);
    EXPECT_EQ(1, m_main.Messages()[0].lParam);

    user->running = 1;
    g_now += 30;
    m_main.Clear();
    queues.CheckSchedules(m_main.Handle());
    ASSERT_TRUE(m_main.PumpUntil([&] { return m_main.Messages().size() >= 1; }, 2000));
    m_main.PumpPending();
    ASSERT_EQ(1u, m_main.Messages().size());  // the main queue started less than 59 s ago
    EXPECT_EQ(5203u, m_main.Messages()[0].wParam);
    EXPECT_EQ(3, m_main.Messages()[0].lParam);
}

TEST_F(QueueCollectionTest, FolderThatCannotBeMadeLeavesQueues1And2)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(File("blocker"), "a file where a folder should be"));
    g_userDataFolder = File("blocker\\data\\").c_str();
    std::string caption;
    int boxes = 0;
    ScopedMessageBoxHandler handler([&](HWND, const char*, const char* c, UINT) {
        caption = c;
        return ++boxes, IDOK;
    });
    QueueCollection queues;
    EXPECT_FALSE(queues.folderOk);
    EXPECT_EQ(0, boxes);  // not at start-up
    EXPECT_EQ((std::vector<long>{1, 2}), QueueIds(queues));
    EXPECT_EQ(30022, queues.EnsureFolder(true));
    EXPECT_EQ(1, boxes);
    EXPECT_EQ(File("blocker\\data\\Scheduler\\"), caption);
}

TEST_F(QueueCollectionTest, MakesEveryMissingLevelAlsoBehindTheLongPathPrefix)
{
    g_userDataFolder = ("\\\\?\\" + File("deep\\er\\")).c_str();
    QueueCollection queues;
    EXPECT_TRUE(queues.folderOk);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(File("deep\\er\\Scheduler").c_str()));
    EXPECT_EQ(0, QueueIdOfFileName("q_1.dt"));
    EXPECT_EQ(12, QueueIdOfFileName("q_12.dt"));
    EXPECT_EQ(0, QueueIdOfFileName("q_12.dt.new"));
}

TEST(QueueCollectionPathTest, LevelsThatMayNeedCreating)
{
    struct Case {
        const char* path;
        size_t first;
    } cases[] = {
        {"C:\\Users\\a\\Scheduler\\", 3},
        {"\\\\?\\C:\\Users\\Scheduler\\", 7},
        {"\\\\server\\share\\data\\Scheduler\\", 15},
        {"\\\\?\\UNC\\server\\share\\Scheduler\\", 21},
        {"\\\\server", 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.first, FirstCreatableFolderLevel(c.path)) << c.path;
}

} // namespace
