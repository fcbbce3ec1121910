// tests/engine/HTTPAuthExchangeTest.cpp
// A server that asks for NTLM, played by the replay peer (no Debian package answers NTLM without a
// domain): the first leg on a fresh socket with Keep-Alive, the second on the same socket after the
// challenge's body, Wine's NTLM provider (Samba's ntlm_auth) making the tokens.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace orxtest;

namespace {

struct AuthRun {
    URL url;
    QvErrorHandler log;
    HTTPConnection conns[16];
    std::unique_ptr<HTTPSession> session;

    AuthRun(long id, int port, const std::string& work, const std::string& logPath)
    {
        url.scheme = kUrlSchemeHttp;
        url.port = port;
        url.set_serverName("127.0.0.1");
        url.set_serverPath("/");
        url.set_fileName("f.bin");
        url.set_userName("TESTDOM\\alice");
        url.set_password("Secret-1");
        url.userAgent = "Orvex-test";
        url.set_localFileName(work.c_str());
        log.SetLogPath(logPath.c_str());
        url.log = &log;
        session.reset(new HTTPSession(conns, &url, &log));
        session->quiet = 1;
        session->SetMaxConnections(1);
        EXPECT_EQ(0, session->SetDownlID(id, 0, 0, 0, 0, NULL));
    }
    int Go()
    {
        int r = session->getFile();
        session->chunks.CloseAllFiles();
        return r;
    }
};

class HTTPAuthExchangeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }
    ScratchFolder folder{"auth"};
};

const char kFirstLeg[] = "request\n"
                         "line HTTP/1.1 401 Unauthorized\n"
                         "line WWW-Authenticate: NTLM\n"
                         "line Content-Length: 0\n"
                         "line \n"
                         "close\n";

TEST_F(HTTPAuthExchangeTest, NtlmLegsOnAFreshSocketThenTheSameOne)
{
    std::string script = std::string(kFirstLeg) + "connection\nrequest\n"
                         "line HTTP/1.1 401 Unauthorized\n"
                         "line WWW-Authenticate: NTLM " + NtlmChallengeToken() + "\n"
                         "line Content-Length: 5\n"
                         "line \n"
                         "send abcde\n"
                         "request\n"
                         "line HTTP/1.1 200 OK\n"
                         "line Content-Length: 10\n"
                         "line \n"
                         "send 0123456789\n"
                         "drain\n";
    ReplayPeer peer(folder.Path(), script);
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    std::string work = folder.File("f.bin");
    WriteDownloadValues(7100, work, 0);
    AuthRun run(7100, peer.Port(), work, folder.File("f.log"));
    ASSERT_EQ(0, run.Go()) << (run.log.GetExitMessage() ? run.log.GetExitMessage() : "");
    std::string data;
    ASSERT_TRUE(ReadWholeFile(work, &data));
    EXPECT_EQ("0123456789", data);
    std::string first, second, third;
    ASSERT_TRUE(peer.Request(1, &first));
    ASSERT_TRUE(peer.Request(2, &second));
    ASSERT_TRUE(peer.Request(3, &third));
    // A download's login goes as Basic from the first request on, until the server names another scheme.
    EXPECT_NE(std::string::npos, first.find("\r\nAuthorization: Basic ")) << first;
    EXPECT_EQ(std::string::npos, second.find("Basic"));
    EXPECT_NE(std::string::npos, second.find("\r\nAuthorization: NTLM TlRMTVNTUAAB")) << second;
    EXPECT_NE(std::string::npos, second.find("\r\nConnection: Keep-Alive\r\n")) << second;
    EXPECT_NE(std::string::npos, third.find("\r\nAuthorization: NTLM TlRMTVNTUAAD")) << third;
}

TEST_F(HTTPAuthExchangeTest, ARefusedLoginEndsWithTheLoginResult)
{
    std::string script = std::string(kFirstLeg) + "connection\nrequest\n"
                         "line HTTP/1.1 401 Unauthorized\n"
                         "line WWW-Authenticate: NTLM " + NtlmChallengeToken() + "\n"
                         "line Content-Length: 0\n"
                         "line \n"
                         "request\n"
                         "line HTTP/1.1 401 Access denied\n"
                         "line WWW-Authenticate: NTLM\n"
                         "line Content-Length: 0\n"
                         "line \n"
                         "drain\n";
    ReplayPeer peer(folder.Path(), script);
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    std::string work = folder.File("g.bin");
    WriteDownloadValues(7101, work, 0);
    AuthRun run(7101, peer.Port(), work, folder.File("g.log"));
    EXPECT_EQ(30040, run.Go());
    EXPECT_EQ(std::string("HTTP/1.1 401 Access denied"),
              std::string(run.log.GetExitMessage() ? run.log.GetExitMessage() : "").substr(0, 26));
    std::string fourth;
    EXPECT_FALSE(peer.Request(4, &fourth));  // no further try with the same login
}

// The second leg's challenge announces a body without end: it is not read to its end, and the run
// ends at once with the reply's error (it read hundreds of megabytes, and a Stop waited).
TEST_F(HTTPAuthExchangeTest, AChallengeBodyWithoutEndIsNotReadToItsEnd)
{
    std::string script = std::string(kFirstLeg) + "connection\nrequest\n"
                         "line HTTP/1.1 401 Unauthorized\n"
                         "line WWW-Authenticate: NTLM " + NtlmChallengeToken() + "\n"
                         "line Content-Length: 900000000000\n"
                         "line \n";
    for (int i = 0; i < 4000; ++i)
        script += "fill 65536 x\n";
    script += "drain\n";
    ReplayPeer peer(folder.Path(), script);
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    std::string work = folder.File("h.bin");
    WriteDownloadValues(7102, work, 0);
    AuthRun run(7102, peer.Port(), work, folder.File("h.log"));
    const DWORD begin = GetTickCount();
    EXPECT_EQ(30049, run.Go());
    EXPECT_LT(GetTickCount() - begin, 20000u);
    std::string third;
    EXPECT_FALSE(peer.Request(3, &third));  // no answer went out after the endless body
}

} // namespace
