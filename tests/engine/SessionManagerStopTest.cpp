// tests/engine/SessionManagerStopTest.cpp
// A stop reaches the run whenever it comes: before the thread or the session exists, while the
// first reply is awaited, while a challenge's body is skipped, inside the join.  The run then ends
// stopped, keeps what it has, and the next start finishes the file; a start right after a stop
// (Pause, then Start) ends complete.
#include <gtest/gtest.h>
#include <string>
#include "dialogs/MainWndPayloads.h"
#include "engine/CompletionState.h"
#include "engine/DownloadMessages.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/UrlScheme.h"

namespace orxtest {
std::string NtlmChallengeToken();  // tests/support/EngineTestSupport.h, whose pattern files differ
}

namespace {

SessionManager* g_stopping = nullptr;

void StopAtJoin(const char* point)
{
    if (g_stopping && std::string(point) == "join: begin")
        g_stopping->StopDownload();
}

class StopTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("TempPath", m_temp.Path().c_str());
        WriteSettingString("LocalPath", m_target.Path().c_str());
        WriteSettingDword("ComplDlgShowing", 0);
    }
    void TearDown() override
    {
        SetCompletionPointHookForTests(nullptr);
        g_stopping = nullptr;
        for (const char* name : {"TempPath", "LocalPath", "ComplDlgShowing"})
            RegDeleteValueA(g_orxRegKey, name);
    }
    void Prepare(SessionManager& d, int port, const char* folder, const char* file)
    {
        ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", folder, file, port));
        d.url.set_localFileNameW(WideString(m_target.File(file).c_str()).GetText());
        d.unattended = 1;
        d.ownerWnd = m_owner.Handle();
    }
    static bool Idle(SessionManager& d, DWORD ms = 30000)
    {
        return orxtest::PumpUntilDone([&d] { return !d.IsBusy(); }, ms);
    }
    static void ExpectStopped(SessionManager& d)
    {
        EXPECT_EQ(kStatusStoppedByUser, d.status);
        EXPECT_EQ(30016, d.result);
        EXPECT_STREQ("Download has been canceled by user", d.url.lastResult);
    }
    // The result the record keeps ("dwnlrs"), or -1 when it keeps none.
    static long StoredResult(long id)
    {
        HKEY key = NULL;
        DWORD value = 0, size = sizeof(value), type = 0;
        long stored = -1;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(id)).c_str(), 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return stored;
        if (RegQueryValueExA(key, "dwnlrs", NULL, &type, (BYTE*)&value, &size) == ERROR_SUCCESS && type == REG_DWORD)
            stored = (long)value;
        RegCloseKey(key);
        return stored;
    }

    orxtest::ScratchFolder m_temp{"tmp"};
    orxtest::ScratchFolder m_target{"dst"};
    orxtest::ScratchFolder m_server{"srv"};
    orxtest::CommandRecorder m_owner;
    orxtest::ScriptedUi m_ui;
};

// The status notices of a start come before any session: a stop in answer to the first (on the
// user-interface thread, before the worker exists) or the second (on the worker, before its
// session) ends the run before a single request.
TEST_F(StopTest, AStopBeforeTheSessionExistsEndsTheRunWithoutARequest)
{
    orxtest::NginxPeer nginx(m_server.Path());
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "s.bin", 300000));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    for (int notice : {1, 2}) {
        SCOPED_TRACE(notice);
        SessionManager d;
        Prepare(d, nginx.Port(), "/", "s.bin");
        int seen = 0;
        m_owner.OnMessage = [&](UINT msg, WPARAM wp, LPARAM) -> LRESULT {
            if (msg == WM_COMMAND && LOWORD(wp) == ID_STATUS_CHANGED && ++seen == notice)
                d.StopDownload();
            return 0;
        };
        ASSERT_EQ(0, d.DoDownload(1));
        ASSERT_TRUE(Idle(d));
        m_owner.OnMessage = nullptr;
        ExpectStopped(d);
        EXPECT_EQ(0, orxtest::CountOf(nginx.AccessLog(), "GET /s.bin")) << nginx.AccessLog();
    }
}

// A server that takes the request and answers nothing, and one that sends half of a challenge's
// body (small enough to be skipped) and then nothing: the stop from the user-interface thread ends
// either at once.
TEST_F(StopTest, AStopReachesAWaitForTheFirstReplyAndASkippedBody)
{
    struct Case {
        const char* name;
        std::string script;
        int requestsBeforeStop;
    } cases[] = {
        {"first reply", "request\ndelay 120000\n", 1},
        {"challenge body",
         "request\nline HTTP/1.1 401 Unauthorized\nline WWW-Authenticate: NTLM\nline Content-Length: 0\nline \n"
         "close\nconnection\nrequest\nline HTTP/1.1 401 Unauthorized\nline WWW-Authenticate: NTLM " +
             orxtest::NtlmChallengeToken() +
             "\nline Content-Length: 200000\nline \nfill 100000 x\ndelay 120000\n",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orxtest::ReplayPeer peer(m_server.Path(), c.script);
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        SessionManager d;
        Prepare(d, peer.Port(), "/", "f.bin");
        ASSERT_EQ(0, d.SetLogin("TESTDOM\\alice", "Secret-1"));
        ASSERT_EQ(0, d.DoDownload(1));
        std::string request;
        ASSERT_TRUE(orxtest::PumpUntilDone([&] { return peer.Request(c.requestsBeforeStop, &request); }, 30000));
        d.StopDownload();
        // A stop is seen within a second; the bound leaves ten times that.
        ASSERT_TRUE(Idle(d, 10000));
        ExpectStopped(d);
    }
}

// A stop as the join begins leaves the parts and their chain; the next start joins them without
// a request, and a start right after a stop (while the stopped run still ends) runs again and
// ends complete, never "canceled".
TEST_F(StopTest, AStoppedJoinAndAStartRightAfterAStopEndComplete)
{
    orxtest::NginxPeer nginx(m_server.Path());
    nginx.At("/p/").Directive("types { } default_type application/x-orx-pattern; limit_rate 1m;");
    const __int64 size = 3 * 1024 * 1024 + 5;
    ASSERT_TRUE(nginx.PutFile("p/placeholder", ""));
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "p\\j.bin", size));
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "p\\r.bin", size));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;

    SessionManager d;
    Prepare(d, nginx.Port(), "/p/", "j.bin");
    g_stopping = &d;
    SetCompletionPointHookForTests(StopAtJoin);
    EXPECT_EQ(30016, d.DoDownload(0));
    SetCompletionPointHookForTests(nullptr);
    ExpectStopped(d);
    EXPECT_EQ(30016, StoredResult(d.id));
    const int requests = orxtest::CountOf(nginx.AccessLog(), "GET /p/j.bin");
    EXPECT_EQ(0, d.DoDownload(0));
    EXPECT_EQ(kStatusComplete, d.status);
    // Complete: the record keeps no result of the stopped run.
    EXPECT_EQ(-1, StoredResult(d.id));
    EXPECT_EQ(requests, orxtest::CountOf(nginx.AccessLog(), "GET /p/j.bin")) << "fetched again";
    __int64 firstBad = -1;
    EXPECT_TRUE(orxtest::CheckPatternFile(m_target.File("j.bin"), size, &firstBad)) << firstBad;

    for (bool whileEnding : {true, false}) {
        SCOPED_TRACE(whileEnding);
        DeleteFileA(m_target.File("r.bin").c_str());
        SessionManager r;
        Prepare(r, nginx.Port(), "/p/", "r.bin");
        orxtest::CommandRecorder progress;
        volatile LONG received = 0;
        progress.OnMessage = [&](UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            const SessionInfo* info = msg == WM_COMMAND && LOWORD(wp) == ID_PRG_SESSION_INFO
                                          ? static_cast<const SessionInfo*>(PayloadTable::Peek(kPayloadSessionInfo, lp))
                                          : nullptr;
            if (info && info->downloaded > 0)
                InterlockedExchange(&received, 1);
            return 0;
        };
        r.progressWnd = progress.Handle();
        ASSERT_EQ(0, r.DoDownload(1));
        ASSERT_TRUE(orxtest::PumpUntilDone([&] { return received != 0; }, 30000));
        r.StopDownload();
        if (!whileEnding)
            ASSERT_TRUE(Idle(r));
        EXPECT_EQ(0, r.DoDownload(1));
        ASSERT_TRUE(orxtest::PumpUntilDone([&] { return !r.IsBusy() && r.status != kStatusDownloading; }, 60000));
        EXPECT_EQ(kStatusComplete, r.status);
        EXPECT_EQ(0, r.result);
        EXPECT_EQ(-1, StoredResult(r.id));
        EXPECT_TRUE(!r.url.lastResult || std::string(r.url.lastResult).find("canceled") == std::string::npos);
        EXPECT_TRUE(orxtest::CheckPatternFile(m_target.File("r.bin"), size, &firstBad)) << firstBad;
    }
}

} // namespace
