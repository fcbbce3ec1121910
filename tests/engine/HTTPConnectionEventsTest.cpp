// tests/engine/HTTPConnectionEventsTest.cpp
// Steps of a connection outside the select result: the periodic check of quiet waits, a range that
// repeats the file start a second time, and the web-mail portal's close at the end of the file.
#include "engine/EngineClock.h"
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <fstream>
#include <memory>
#include <sstream>

using namespace orxtest;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

__int64 FileSizeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return ((__int64)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// A session over a port nothing listens on: a reconnect is a connect under way (state 1).
class ConnectionStepsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        work = folder.File("w.bin");
        WriteDownloadValues(5601, work, 0);
        url.scheme = kUrlSchemeHttp;
        url.port = 9;  // discard: refused at once on loopback
        url.set_serverName("127.0.0.1");
        url.set_serverPath("/");
        url.set_fileName("f.bin");
        url.set_userName("anonymous");
        url.set_localFileName(work.c_str());
        session.reset(new HTTPSession(conns, &url, &log));
        session->quiet = 1;
        ASSERT_EQ(0, session->SetDownlID(5601, 0, 0, 0, 0, NULL));
        c0().fileSize = 100000;
        ASSERT_EQ(0, session->chunks.InitFirst(&c0(), work.c_str()));
    }
    HTTPConnection& c0() { return conns[0]; }
    void Idle(HTTPConnection& c, int seconds) { c.lastActivity = GetEngineClock().NowMs() - seconds * 1000LL; }

    ScratchFolder folder{"connsteps"};
    URL url;
    QvErrorHandler log;
    HTTPConnection conns[16];
    std::unique_ptr<HTTPSession> session;
    std::string work;
};

TEST_F(ConnectionStepsTest, ThePeriodicCheckRestartsQuietWaitsByTheirState)
{
    const struct {
        const char* name;
        int state;
        int idle;
        int resume;
        __int64 received;
        int stateAfter;
        __int64 startAfter;
    } cases[] = {
        {"asking, 29 s quiet: waits", 4, 29, kResumeUnknown, 0, 4, 0},
        {"asking, 30 s quiet: asks again", 4, 30, kResumeUnknown, 0, 1, 0},
        {"connecting, 31 s: connects again", 1, 31, kResumeUnknown, 0, 1, 0},
        {"receiving, 30 s: goes on after its bytes", 6, 30, kResumeSupported, 700, 1, 700},
        {"receiving, no resume, 30 s: waits longer", 6, 30, kResumeNotSupported, 700, 6, 0},
        {"receiving, no resume, 300 s: starts the file anew", 6, 300, kResumeNotSupported, 700, 1, 0},
        {"range done: nothing", 7, 500, kResumeUnknown, 0, 7, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        HTTPConnection& c = c0();
        c.Disconnect();
        c.state = k.state;
        c.start = 0;
        c.received = k.received;
        c.inUse = 1;
        session->downloaded = k.received;
        session->resumeCapability = k.resume;
        if (k.received) {
            DWORD written = 0;
            std::string bytes((size_t)k.received, 'x');
            ASSERT_TRUE(c.partFile.Write(bytes.data(), (DWORD)bytes.size(), &written));
            c.partFile.Flush();
        }
        Idle(c, k.idle);
        c.AFR();
        EXPECT_EQ(k.stateAfter, c.state);
        EXPECT_EQ(k.startAfter, c.start);
        if (k.stateAfter == 1)
            EXPECT_EQ(0, c.received);
        if (k.resume == kResumeNotSupported && k.stateAfter == 1) {
            // The server cannot resume: the bytes so far are dropped, part file and count alike.
            EXPECT_EQ(0, session->downloaded);
            EXPECT_EQ(0, FileSizeOf(session->chunks.head->fileName));
        }
        c.partFile.Close();
        c.partFile.Create(session->chunks.head->fileName);
    }
}

TEST_F(ConnectionStepsTest, ThePeriodicCheckReconnectsADisconnectedConnectionWithinItsBound)
{
    HTTPConnection& c = c0();
    session->reconnectWaitCap = 30;
    c.Disconnect();  // failCount 2: the wait before the next attempt
    c.inUse = 1;
    c.totalReceived = 0;
    Idle(c, 1);
    c.AFR();
    EXPECT_EQ(0, c.state);  // not yet
    Idle(c, 2);
    c.AFR();
    EXPECT_EQ(1, c.state);
    // One that never got a good reply in more than 20 attempts leaves the run.
    c.Disconnect();
    c.disconnectCount = 21;
    Idle(c, 60);
    c.AFR();
    EXPECT_EQ(0, c.inUse);
    EXPECT_EQ(14, c.state);
    EXPECT_EQ(30012, session->savedError);
}

TEST_F(ConnectionStepsTest, ASecondFileStartMatchAsksToStartFromTheBeginning)
{
    const struct {
        const char* name;
        int compares, hits;
        __int64 start;
        int answer;  // 0: no question
        int resumeAfter;
        bool stopped;
        bool restarted;
    } cases[] = {
        {"every comparison matched, user says no", 9, 9, 30000, IDNO, kResumeNotSupported, true, false},
        {"most matched, user says yes", 9, 8, 30000, IDYES, kResumeUnknown, false, true},
        {"the range starts the file: no question", 9, 9, 0, 0, kResumeNotSupported, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        ScriptedUi ui;
        session->quiet = 0;
        session->stop = 0;
        HTTPConnection& c = c0();
        c.quiet = 0;
        DeleteFileA(folder.File("s.log").c_str());
        log.SetLogPath(folder.File("s.log").c_str());
        c.inUse = 1;
        c.start = k.start;
        url.fileStartCompareCount = k.compares;
        url.fileStartHitCount = k.hits;
        if (k.answer)
            ui.answers.push_back(k.answer);
        conns[1].inUse = 0;  // an earlier connection that left the run, still naming its range
        conns[1].lpListItem = session->chunks.head;
        c.OnFileStartRepeated();
        EXPECT_EQ(30015, session->savedError);
        EXPECT_EQ(k.resumeAfter, session->resumeCapability);
        ASSERT_EQ(k.answer ? 1u : 0u, ui.asks.size());
        if (k.answer)
            EXPECT_EQ(0u, ui.asks[0].text.find("Cannot download this file, maybe this server doesn't support download "
                                               "resume."))
                << ui.asks[0].text;
        EXPECT_EQ(k.stopped ? 1 : 0, session->stop);
        if (k.restarted) {
            std::string text;
            ReadWholeFile(folder.File("s.log"), &text);
            EXPECT_NE(std::string::npos, text.find("C0:Connection is restarted...")) << text;
            EXPECT_EQ(1, c.inUse);
            EXPECT_EQ(0, c.start);  // connection 0 starts the file again
            EXPECT_EQ(1, c.state);
            EXPECT_EQ(nullptr, conns[1].lpListItem);  // the old list is gone
        } else {
            EXPECT_EQ(0, c.inUse);
            EXPECT_EQ(14, c.state);
        }
        c.Disconnect();
        session->chunks.CloseAllFiles();
    }
}

// The web-mail portal closes its connection at the end of the file, short of the length it gave.
class PortalCloseTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }
    int Run(const std::string& script, const char* path, const char* prefix, const char* portalPath, long id)
    {
        peer.reset(new ReplayPeer(folder.Path(), script));
        std::string error;
        EXPECT_TRUE(peer->Start(&error)) << error;
        work = folder.File(("p" + std::to_string(id) + ".bin").c_str());
        WriteDownloadValues(id, work, 0);
        url.reset(new URL);
        url->scheme = kUrlSchemeHttp;
        url->port = peer->Port();
        url->set_serverName("127.0.0.1");
        url->set_serverPath(path);
        url->set_fileName("mail.bin");
        url->set_userName("anonymous");
        url->userAgent = "Orvex-test";
        url->set_localFileName(work.c_str());
        log.SetLogPath(folder.File("p.log").c_str());
        HTTPConnection conns[16];
        for (HTTPConnection& c : conns) {
            c.portalPrefix = prefix;
            c.portalPath = portalPath;
        }
        HTTPSession session(conns, url.get(), &log);
        session.quiet = 1;
        session.reconnectWaitCap = 0;
        EXPECT_EQ(0, session.SetDownlID(id, 0, 0, 0, 0, NULL));
        int r = session.getFile();
        session.chunks.CloseAllFiles();
        return r;
    }

    ScratchFolder folder{"portal"};
    std::unique_ptr<ReplayPeer> peer;
    std::unique_ptr<URL> url;
    QvErrorHandler log;
    std::string work;
};

TEST_F(PortalCloseTest, TheFileEndsWhereThePortalClosed)
{
    const std::string body(600, 'm');
    const std::string reply = "request\n"
                              "line HTTP/1.1 200 OK\n"
                              "line Content-Length: 1000\n"
                              "line P3P: CP=\"WEBMAIL-POLICY\"\n"
                              "line\n"
                              "send " + body + "\n"
                              "close\n";
    const struct {
        const char* name;
        const char* path;
        const char* prefix;
        const char* portalPath;
    } cases[] = {
        {"marked by its policy header", "/box/", "CP=\"WEBMAIL", ""},
        {"known by its path", "/webmail/attach/", "", "/webmail/"},
    };
    long id = 5610;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(0, Run(reply, k.path, k.prefix, k.portalPath, ++id));
        EXPECT_EQ(body, ReadAll(work));
    }
}

} // namespace
