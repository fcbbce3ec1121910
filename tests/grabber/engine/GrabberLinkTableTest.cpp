// tests/grabber/engine/GrabberLinkTableTest.cpp
// The grabber's table of fetched resources: which stored record answers a request (its cookie, a
// placeholder, a copy still on disk), and the pending helper fetches ended when the wizard closes.
#include "grabber/engine/GrabberLinkTable.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/grabber/engine/GrPrDBTestSupport.h"
#include "tests/support/MessagePump.h"
#include "urlmodel/UrlScheme.h"

using namespace grtest;

namespace {

class GrabberLinkTableTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0u, m_table.cache.Open(Wide(m_folder.File("grprdb")).c_str(), false)); }
    std::string Copy(const char* name)
    {
        const std::string path = m_folder.File(name);
        EXPECT_TRUE(orxtest::WriteWholeFile(path, name));
        return path;
    }
    orxtest::ScratchFolder m_folder{"linktable"};
    GrabberLinkTable m_table;
};

TEST_F(GrabberLinkTableTest, AStoredResourceAnswersOnlyItsOwnRequest)
{
    const std::string withCookie = Copy("c.js"), plain = Copy("p.css"), empty = Copy("empty.html");
    const std::string gone = m_folder.File("gone.png");
    m_table.Store("http://h/c.js", "sid=1", withCookie.c_str(), "application/javascript", 0);
    m_table.Store("http://h/p.css", NULL, plain.c_str(), "text/css", 0);
    m_table.Store("http://h/missing", "", empty.c_str(), "text/html", 1);
    m_table.Store("http://h/gone.png", "", gone.c_str(), "image/png", 0);
    const struct {
        const char* address;
        const char* cookie;
        bool skipPlaceholders;
        int found;
    } cases[] = {
        {"http://h/c.js", "sid=1", true, 1},
        {"http://h/c.js", "sid=2", true, 0},     // fetched with another cookie
        {"http://h/c.js", "", true, 0},
        {"http://h/c.js", NULL, true, 0},
        {"http://h/p.css", NULL, true, 1},
        {"http://h/p.css", "", true, 1},
        {"http://h/p.css", "sid=1", true, 0},
        {"http://h/missing", "", true, 0},       // a placeholder
        {"http://h/missing", "", false, 1},
        {"http://h/gone.png", "", false, 0},     // its copy is no longer there
        {"http://h/never", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + (c.cookie ? c.cookie : "(none)"));
        CString file, type;
        EXPECT_EQ(c.found, m_table.Lookup(c.address, c.cookie, file, type, c.skipPlaceholders));
        if (c.found && c.cookie && *c.cookie) {
            EXPECT_EQ(withCookie, file.GetString());
        }
    }
    CString file, type;
    ASSERT_EQ(1, m_table.Lookup("http://h/p.css", NULL, file, type, true));
    EXPECT_EQ(plain, file.GetString());
    EXPECT_STREQ("text/css", type);
    EXPECT_EQ(0, m_table.IsPending("http://h/p.css", NULL));
}

TEST_F(GrabberLinkTableTest, APlaceholderNeverReplacesARealRecordButARealOneReplacesIt)
{
    const std::string real = Copy("real.js"), empty = Copy("empty.html"), later = Copy("later.js");
    m_table.Store("http://h/a.js", "", real.c_str(), "application/javascript", 0);
    m_table.Store("http://h/a.js", "", empty.c_str(), "text/html", 1);
    GrCacheRecord record;
    ASSERT_EQ(1, m_table.Find("http://h/a.js", "", record, true));
    EXPECT_EQ(real, record.localCopy);
    // A resource the helper could not fetch at first, then fetched.
    m_table.Store("http://h/b.js", "", empty.c_str(), "text/html", 1);
    EXPECT_EQ(0, m_table.Find("http://h/b.js", "", record, true));
    m_table.Store("http://h/b.js", "", later.c_str(), "application/javascript", 0);
    ASSERT_EQ(1, m_table.Find("http://h/b.js", "", record, true));
    EXPECT_EQ(later, record.localCopy);
}

// Deleted with its controller: a progress window the controller owns.
class DeletionMark : public ProgressWindow {
public:
    explicit DeletionMark(volatile LONG* deleted) : m_deleted(deleted) {}
    ~DeletionMark() override { InterlockedExchange(m_deleted, 1); }
    HWND GetHwnd() const override { return NULL; }
    bool IsInTray() const override { return false; }
    void HideToTray() override {}
    void RemoveFromTray() override {}
    void TryClose() override {}
    void SetPauseText(const char*) override {}

private:
    volatile LONG* m_deleted;
};

SessionManager* PendingDownload(const orxtest::ScratchFolder& folder, const char* name, volatile LONG* deleted)
{
    SessionManager* d = new SessionManager;
    d->SetURL(kUrlSchemeHttp, "h.example", "/dir/", name, -1);
    d->url.set_localFileNameW(WideString((folder.File(name)).c_str()).GetText());
    d->url.set_localPath(folder.Path().c_str());
    const std::string log = folder.File((std::string(name) + ".log").c_str());
    orxtest::WriteWholeFile(log, "log");
    d->log.SetLogPath(log.c_str());
    d->progressDlg = new DeletionMark(deleted);
    return d;
}

TEST_F(GrabberLinkTableTest, StopAllEndsEveryPendingFetchAndItsTraces)
{
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    ResetFixedTextsToEnglish();
    WriteSettingString("TempPath", m_folder.Path().c_str());
    orxtest::ScriptedUi ui;
    orxtest::TestDriver driver;
    driver.holdUntilStopped = true;
    volatile LONG idleDeleted = 0, busyDeleted = 0;
    SessionManager* idle = PendingDownload(m_folder, "idle.js", &idleDeleted);
    SessionManager* busy = PendingDownload(m_folder, "busy.js", &busyDeleted);
    ASSERT_EQ(0, busy->DoDownload(1));
    ASSERT_TRUE(orxtest::PumpUntilDone([&] { return WaitForSingleObject(driver.started, 0) == WAIT_OBJECT_0; }, 20000));
    // The run keeps its own log in its data folder.
    const std::string runLog = busy->log.GetLogPath();
    ASSERT_FALSE(runLog.empty());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(runLog.c_str()));
    m_table.AddPending(1, "http://h/idle.js", "", idle, 11, 12);
    m_table.AddPending(2, "http://h/busy.js", "", busy, 21, 22);
    ASSERT_EQ(2, m_table.GetPendingCount());

    m_table.StopAll();
    EXPECT_EQ(0, m_table.GetPendingCount());
    EXPECT_EQ(1, idleDeleted);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_folder.File("idle.js.log").c_str()));
    EXPECT_EQ(1, driver.stops);
    // The running one is deleted, its traces with it, once its thread has left it.
    ASSERT_TRUE(orxtest::PumpUntilDone([&] {
        GetPendingDeleteList().DeleteFinished();
        return busyDeleted != 0;
    }, 20000));
    EXPECT_EQ(0, GetPendingDeleteList().GetCount());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(runLog.c_str()));
    RegDeleteValueA(g_orxRegKey, "TempPath");
}

TEST_F(GrabberLinkTableTest, AnEndedFetchIsTakenBackByItsDownload)
{
    SessionManager* a = new SessionManager;
    SessionManager* b = new SessionManager;
    m_table.AddPending(1, "http://h/a", "", a, 0, 0);
    m_table.AddPending(2, "http://h/b", "k=v", b, 0, 0);
    EXPECT_TRUE(m_table.RemovePending(a));
    EXPECT_FALSE(m_table.RemovePending(a));
    EXPECT_EQ(1, m_table.GetPendingCount());
    delete a;
    m_table.StopAll();  // b is not busy: deleted here
    EXPECT_EQ(0, m_table.GetPendingCount());
}

} // namespace
