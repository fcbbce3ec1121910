// tests/scheduler/CDownloadQueueTest.cpp
#include "scheduler/CDownloadQueue.h"
#include "foundation/AppGlobals.h"
#include "scheduler/QueueCommand.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <map>
#include <string>
#include <vector>

namespace {

struct Sent {
    char window;  // 'S' the Scheduler dialog, 'M' the main window
    WPARAM id;
    LPARAM lParam;
    bool operator==(const Sent& o) const { return window == o.window && id == o.id && lParam == o.lParam; }
};

// Stands in for the downloads array: ids 100 and 101 have controllers.
class FakeDownloads : public QueueDownloadLookup {
public:
    SessionManager* FindDownload(long downloadId) override
    {
        return downloadId == 100 || downloadId == 101 ? reinterpret_cast<SessionManager*>(downloadId * 16) : nullptr;
    }
    void SetDownloadQueueId(SessionManager* download, long queueId) override
    {
        queueIds[reinterpret_cast<INT_PTR>(download) / 16] = queueId;
    }
    std::map<long, long> queueIds;
};

std::vector<long> Ids(const CDownloadQueue& queue)
{
    std::vector<long> ids;
    for (POSITION pos = queue.GetHeadPosition(); pos;)
        ids.push_back(queue.GetNext(pos).downloadId);
    return ids;
}

class CDownloadQueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
        m_savedFolder = g_userDataFolder;
        g_userDataFolder = m_folder.Path().c_str();
        CreateDirectoryA(m_folder.File("Scheduler").c_str(), NULL);
        MainWindowHandle = m_main.Handle();
        SchedulerWindowHandle = m_scheduler.Handle();
        m_main.OnMessage = [this](UINT, WPARAM w, LPARAM l) { return Record('M', w, l); };
        m_scheduler.OnMessage = [this](UINT, WPARAM w, LPARAM l) { return Record('S', w, l); };
        m_previousLookup = SetQueueDownloadLookup(&m_downloads);
    }
    void TearDown() override
    {
        SetQueueDownloadLookup(m_previousLookup);
        MainWindowHandle = NULL;
        SchedulerWindowHandle = NULL;
        g_userDataFolder = m_savedFolder;
    }
    LRESULT Record(char window, WPARAM w, LPARAM l)
    {
        m_sent.push_back({window, w, l});
        if (OnSent)
            OnSent(window, w, l);
        return 0;
    }
    std::string QueueFile(long id) { return File("Scheduler\\q_" + std::to_string(id) + ".dt"); }
    std::string File(const std::string& name) { return m_folder.File(name.c_str()); }
    std::string Read(const std::string& path)
    {
        std::string data = "<missing>";
        orxtest::ReadWholeFile(path, &data);
        return data;
    }
    DWORD QueueIdValue(long downloadId)
    {
        DWORD type = 0;
        std::string data;
        if (!orxtest::RawReadValue(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(downloadId)).c_str(),
                                   "queueID", &type, &data) ||
            type != REG_DWORD || data.size() != 4)
            return 0xFFFFFFFF;
        return *reinterpret_cast<const DWORD*>(data.data());
    }
    void SetRegistryQueue(const char* text, DWORD files)
    {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\Queue", 0, NULL, 0,
                                                 KEY_WRITE, NULL, &key, NULL));
        RegSetValueExA(key, "Queue", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), lstrlenA(text) + 1);
        RegSetValueExA(key, "FilesAtTheSameTime", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&files), 4);
        RegCloseKey(key);
    }

    orxtest::ScratchFolder m_folder{"queue"};
    orxtest::MessageRecorder m_main;
    orxtest::MessageRecorder m_scheduler;
    FakeDownloads m_downloads;
    std::vector<Sent> m_sent;
    std::function<void(char, WPARAM, LPARAM)> OnSent;
    CString m_savedFolder;
    QueueDownloadLookup* m_previousLookup = nullptr;
};

TEST_F(CDownloadQueueTest, QueueTextIsIdsSeparatedByOneSpace)
{
    CDownloadQueue queue;
    queue.id = 5;
    ASSERT_TRUE(queue.SaveQueueFile());
    EXPECT_EQ("", Read(QueueFile(5)));  // an empty queue is a file of length 0
    queue.AddDownload(12);
    queue.AddDownload(345);
    queue.AddDownload(-7);
    EXPECT_EQ("12 345 -7", Read(QueueFile(5)));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((QueueFile(5) + ".new").c_str()));
}

TEST_F(CDownloadQueueTest, ParsesQueueTexts)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<long> ids;
    } cases[] = {
        {"empty", "", {}},
        {"one", "7", {7}},
        {"a word between", "12 x 34", {12, 34}},
        {"signed", "-3 +8", {-3, 8}},
        {"two spaces", "1  2", {1, 2}},
        {"trailing space", "5 ", {5}},
        {"number too large", "99999999999 4", {4}},
        {"zero byte inside", std::string("1\0 2", 4), {1, 2}},
        {"line end", "9\r\n", {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDownloadQueue queue;
        queue.ParseQueueText(c.text.data(), c.text.size(), false);
        EXPECT_EQ(c.ids, Ids(queue));
    }
}

TEST_F(CDownloadQueueTest, EmptyFileIsFoundAndTheRegistryIsNotRead)
{
    SetRegistryQueue("5 6", 9);
    ASSERT_TRUE(orxtest::WriteWholeFile(QueueFile(1), ""));
    CDownloadQueue queue;
    queue.Load();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(4, queue.GetFilesAtTheSameTime());
}

TEST_F(CDownloadQueueTest, MainQueueWithoutFileTakesTheLegacyRegistryValue)
{
    SetRegistryQueue("3 4 y 5", 6);
    CDownloadQueue queue;
    queue.Load();
    EXPECT_EQ((std::vector<long>{3, 4, 5}), Ids(queue));
    EXPECT_EQ(6, queue.GetFilesAtTheSameTime());
    EXPECT_EQ("3 4 5", Read(QueueFile(1)));
    // The schedule came from the registry and now has its file.
    EXPECT_NE("<missing>", Read(File("Scheduler\\s_1.dt")));
    std::string log = Read(File("GlobalErrors.log"));
    EXPECT_NE(std::string::npos, log.find("Cannot convert next queue item number into long.\n"));
}

TEST_F(CDownloadQueueTest, StoredScheduleWinsOverTheFixedDefaultsOfQueues1And2)
{
    CDownloadQueue sync;
    sync.id = 2;
    sync.Load();
    EXPECT_EQ(4, sync.GetFilesAtTheSameTime());
    EXPECT_EQ(0, sync.schedule.oneTime);

    QueueSchedule stored;
    stored.FilesAtTheSameTime = 2;
    stored.oneTime = 1;
    ASSERT_TRUE(stored.Write(File("Scheduler\\s_2.dt").c_str()));
    CDownloadQueue again;
    again.id = 2;
    again.Load();
    EXPECT_EQ(2, again.GetFilesAtTheSameTime());
    EXPECT_EQ(1, again.schedule.oneTime);
}

TEST_F(CDownloadQueueTest, MainQueueMirrorsItsTextInTheRegistry)
{
    CDownloadQueue queue;
    queue.AddDownload(8);
    queue.AddDownload(9);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\Queue", "Queue", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(std::string("8 9\0", 4), data);
}

TEST_F(CDownloadQueueTest, AddAndRemoveTellTheWindowsAndTheDownload)
{
    CDownloadQueue queue;
    queue.id = 4;
    queue.AddDownload(100);
    EXPECT_EQ((std::vector<Sent>{{'S', 5014, 100}, {'M', 5018, 100}}), m_sent);
    EXPECT_EQ(4, m_downloads.queueIds[100]);
    EXPECT_EQ(4u, QueueIdValue(100));

    m_sent.clear();
    bool stillQueuedAtNotice = false;
    OnSent = [&](char window, WPARAM id, LPARAM) {
        if (window == 'S' && id == 5015)
            stillQueuedAtNotice = queue.Contains(100);
    };
    queue.RemoveDownload(100, 0);
    EXPECT_TRUE(stillQueuedAtNotice);
    EXPECT_EQ((std::vector<Sent>{{'S', 5015, 100}, {'M', 5019, 100}}), m_sent);
    EXPECT_EQ(0, m_downloads.queueIds[100]);
    EXPECT_EQ(0u, QueueIdValue(100));
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ("", Read(QueueFile(4)));
}

TEST_F(CDownloadQueueTest, RemovingAnAbsentDownload)
{
    CDownloadQueue queue;
    queue.id = 4;
    queue.RemoveDownload(55, 0);
    EXPECT_TRUE(m_sent.empty());
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\OrvexData\\55"));

    queue.RemoveDownload(55, 1);
    EXPECT_EQ((std::vector<Sent>{{'M', 5019, 55}}), m_sent);
    EXPECT_EQ(0u, QueueIdValue(55));

    // Present, but its record gone: the key is not made again without the flag.
    queue.AddDownload(56);
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\56");
    queue.RemoveDownload(56, 0);
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\OrvexData\\56"));
}

TEST_F(CDownloadQueueTest, Reordering)
{
    struct Case {
        const char* name;
        char op;  // 'u' MoveUp, 'd' MoveDown, 'i' MoveItem before, 'a' MoveItem after
        long id, target;
        bool result;
        long other;
        std::vector<long> order;
    } cases[] = {
        {"up", 'u', 2, 0, true, 1, {2, 1, 3}},
        {"up at the head", 'u', 1, 0, false, -1, {1, 2, 3}},
        {"up absent", 'u', 9, 0, false, -1, {1, 2, 3}},
        {"down", 'd', 2, 0, true, 3, {1, 3, 2}},
        {"down at the tail", 'd', 3, 0, false, -1, {1, 2, 3}},
        {"before", 'i', 3, 1, true, -1, {3, 1, 2}},
        {"after", 'a', 1, 3, true, -1, {2, 3, 1}},
        {"target absent", 'i', 1, 9, true, -1, {2, 3, 1}},
        {"item absent", 'a', 9, 1, false, -1, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDownloadQueue queue;
        queue.id = 6;
        for (long id : {1, 2, 3})
            queue.AddTail(QueueItem{id, id * 10, 0});
        ASSERT_TRUE(orxtest::WriteWholeFile(QueueFile(6), "untouched"));
        long other = -1;
        bool result = c.op == 'u'   ? queue.MoveUp(c.id, &other)
                      : c.op == 'd' ? queue.MoveDown(c.id, &other)
                                    : queue.MoveItem(c.id, c.target, c.op == 'a');
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.other, other);
        EXPECT_EQ(c.order, Ids(queue));
        // Attempts travel with their entry.
        for (POSITION pos = queue.GetHeadPosition(); pos;) {
            const QueueItem& item = queue.GetNext(pos);
            EXPECT_EQ(item.downloadId * 10, item.attempts);
        }
        std::string expectedFile = "untouched";
        if (c.result) {
            expectedFile.clear();
            for (long id : c.order)
                expectedFile += (expectedFile.empty() ? "" : " ") + std::to_string(id);
        }
        EXPECT_EQ(expectedFile, Read(QueueFile(6)));
        if (c.result) {
            CDownloadQueue reread;
            reread.id = 6;
            reread.Load();
            EXPECT_EQ(c.order, Ids(reread));
        }
    }
}

TEST_F(CDownloadQueueTest, RequeueAfterFailureCountsOnlyWithARetryLimit)
{
    for (long retries : {0L, 3L}) {
        SCOPED_TRACE(retries);
        CDownloadQueue queue;
        queue.id = 7;
        queue.schedule.retries = retries;
        queue.AddTail(QueueItem{1, 0, 1});
        queue.AddTail(QueueItem{2, 0, 0});
        queue.RequeueAfterFailure(1);
        EXPECT_EQ((std::vector<long>{2, 1}), Ids(queue));
        EXPECT_EQ(retries ? 1 : 0, queue.GetTail().attempts);
        EXPECT_EQ(1, queue.GetTail().done);
        EXPECT_EQ("2 1", Read(QueueFile(7)));
        queue.RequeueAfterFailure(9);
        EXPECT_EQ((std::vector<long>{2, 1}), Ids(queue));
    }
}

TEST_F(CDownloadQueueTest, CompletedDownloadsLeaveOneTimeQueuesAndStayInPeriodicOnes)
{
    CDownloadQueue oneTime;
    oneTime.id = 8;
    oneTime.AddDownload(100);
    m_sent.clear();
    oneTime.OnDownloadCompleted(100);
    EXPECT_TRUE(oneTime.IsEmpty());
    EXPECT_EQ("", Read(QueueFile(8)));
    EXPECT_EQ((std::vector<Sent>{{'S', 5015, 100}, {'M', 5019, 100}}), m_sent);

    CDownloadQueue periodic;
    periodic.id = 9;
    periodic.schedule.oneTime = 0;
    periodic.AddDownload(101);
    ASSERT_TRUE(orxtest::WriteWholeFile(QueueFile(9), "untouched"));
    periodic.OnDownloadCompleted(101);
    EXPECT_EQ(1, periodic.GetHead().done);
    EXPECT_EQ("untouched", Read(QueueFile(9)));
}

TEST_F(CDownloadQueueTest, WhenAQueueIsProcessed)
{
    struct Entry {
        long attempts;
        BYTE done;
    };
    struct Case {
        const char* name;
        BYTE oneTime;
        long retries;
        std::vector<Entry> entries;
        bool processed;
    } cases[] = {
        {"empty", 1, 0, {}, true},
        {"one-time without limit", 1, 0, {{9, 1}}, false},
        {"one-time, attempts left", 1, 3, {{3, 0}, {2, 0}}, false},
        {"one-time, all tried", 1, 3, {{3, 0}, {4, 0}}, true},
        {"periodic limit 3, 3 attempts", 0, 3, {{3, 0}}, true},
        {"periodic limit 3, 2 attempts", 0, 3, {{2, 0}}, false},
        {"periodic, done skipped", 0, 3, {{0, 1}, {3, 0}}, true},
        {"periodic without limit, all done", 0, 0, {{0, 1}, {0, 1}}, true},
        {"periodic without limit, one not done", 0, 0, {{0, 1}, {5, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDownloadQueue queue;
        queue.schedule.oneTime = c.oneTime;
        queue.schedule.retries = c.retries;
        long id = 1;
        for (const Entry& e : c.entries)
            queue.AddTail(QueueItem{id++, e.attempts, e.done});
        EXPECT_EQ(c.processed, queue.IsProcessed());
    }
}

TEST_F(CDownloadQueueTest, DeleteQueueDataClearsEveryEntryAndBothFiles)
{
    CDownloadQueue queue;
    queue.id = 10;
    queue.AddDownload(100);
    queue.AddDownload(31);
    queue.SaveSchedule();
    m_sent.clear();
    queue.DeleteQueueData();
    EXPECT_EQ((std::vector<Sent>{{'M', 5019, 100}, {'M', 5019, 31}}), m_sent);
    EXPECT_EQ(0, m_downloads.queueIds[100]);
    EXPECT_EQ(0u, QueueIdValue(31));
    EXPECT_EQ("<missing>", Read(QueueFile(10)));
    EXPECT_EQ("<missing>", Read(File("Scheduler\\s_10.dt")));
}

// A write that cannot complete keeps the previous queue on disk.
TEST_F(CDownloadQueueTest, FailedWriteKeepsThePreviousQueueFile)
{
    CDownloadQueue queue;
    queue.id = 11;
    queue.AddDownload(1);
    queue.AddDownload(2);
    ASSERT_TRUE(CreateDirectoryA((QueueFile(11) + ".new").c_str(), NULL));
    queue.AddDownload(3);
    EXPECT_FALSE(queue.SaveQueueFile());
    EXPECT_EQ("1 2", Read(QueueFile(11)));
    EXPECT_EQ((std::vector<long>{1, 2, 3}), Ids(queue));
    RemoveDirectoryA((QueueFile(11) + ".new").c_str());
}

TEST_F(CDownloadQueueTest, DamagedQueueFilesGiveAnEmptyQueue)
{
    std::string huge(17 * 1024 * 1024, '1');
    ASSERT_TRUE(orxtest::WriteWholeFile(QueueFile(12), huge));
    CDownloadQueue queue;
    queue.id = 12;
    queue.Load();
    EXPECT_TRUE(queue.IsEmpty());

    ASSERT_TRUE(orxtest::WriteWholeFile(QueueFile(13), std::string("\xff\xfe\x00garbage", 10)));
    CDownloadQueue damaged;
    damaged.id = 13;
    damaged.Load();
    EXPECT_TRUE(damaged.IsEmpty());
}

TEST_F(CDownloadQueueTest, NoWindowsNoLookup)
{
    MainWindowHandle = NULL;
    SchedulerWindowHandle = reinterpret_cast<HWND>(0x12345);  // a window that no longer exists
    SetQueueDownloadLookup(nullptr);
    CDownloadQueue queue;
    queue.id = 14;
    queue.AddDownload(100);
    queue.RemoveDownload(100, 1);
    EXPECT_TRUE(m_sent.empty());
    EXPECT_EQ(nullptr, queue.FindDownloadRecord(100));
    EXPECT_EQ(0u, QueueIdValue(100));
}

} // namespace
