// tests/engine/HTTPFixtureServerTest.cpp
// Replies no real server sends on demand, from the scripted loopback peer, through a whole run.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <thread>

using namespace orxtest;

namespace {

std::string Digits(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (char)('0' + i % 10);
    return s;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HTTPFixtureServerTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }

    ScratchFolder folder{"httpfix"};
    std::unique_ptr<ReplayPeer> peer;
    URL url;
    QvErrorHandler log;
    HTTPConnection conns[16];
    std::unique_ptr<HTTPSession> session;
    std::string work;

    void Serve(const std::string& caseText, long id)
    {
        peer.reset(new ReplayPeer(folder.Path(), caseText));
        std::string error;
        ASSERT_TRUE(peer->Start(&error)) << error;
        work = folder.File("w.bin");
        WriteDownloadValues(id, work, 0);
        url.scheme = kUrlSchemeHttp;
        url.port = peer->Port();
        url.set_serverName("127.0.0.1");
        url.set_serverPath("/");
        url.set_fileName("f.bin");
        url.set_userName("anonymous");
        url.set_Cookie("t=1");
        url.userAgent = "Orvex-test";
        url.set_localFileName(work.c_str());
        log.SetLogPath(folder.File("f.log").c_str());
        session.reset(new HTTPSession(conns, &url, &log));
        session->quiet = 1;
        ASSERT_EQ(0, session->SetDownlID(id, 0, 0, 0, 0, NULL));
    }
    int Go()
    {
        int r = session->getFile();
        session->chunks.CloseAllFiles();
        return r;
    }
};

TEST_F(HTTPFixtureServerTest, AReplyThatStopsMidBodyGoesOnFromTheNextByte)
{
    const std::string body = Digits(100);
    Serve("request\n"
          "line HTTP/1.1 200 OK\n"
          "line Content-Length: 100\n"
          "line\n"
          "send " + body.substr(0, 15) + "\n"
          "close\n"
          "connection\n"
          "request\n"
          "line HTTP/1.1 206 Partial Content\n"
          "line Content-Range: bytes 15-99/100\n"
          "line Content-Length: 85\n"
          "line\n"
          "send " + body.substr(15) + "\n"
          "drain\n",
          5201);
    ASSERT_EQ(0, Go());
    EXPECT_EQ(body, ReadAll(work));
    // The optional connection that found no range worth splitting may have been accepted too.
    std::string requests, one;
    for (int n = 2; peer->Request(n, &one); ++n)
        requests += one;
    EXPECT_NE(std::string::npos, requests.find("\r\nRange: bytes=15-")) << requests;
}

TEST_F(HTTPFixtureServerTest, ARangeTotalOneOverTheSizeIsTakenTwoOverIsNot)
{
    const std::string body = Digits(100);
    for (int over = 1; over <= 2; ++over) {
        SCOPED_TRACE(over);
        Serve("request\n"
              "line HTTP/1.1 200 OK\n"
              "line Content-Length: 100\n"
              "line\n"
              "send " + body.substr(0, 40) + "\n"
              "close\n"
              "connection\n"
              "request\n"
              "line HTTP/1.1 206 Partial Content\n"
              "line Content-Range: bytes 40-99/" + std::to_string(100 + over) + "\n"
              "line Content-Length: 60\n"
              "line\n"
              "send " + body.substr(40) + "\n"
              "drain\n",
              5210 + over);
        int r = Go();
        if (over == 1) {
            EXPECT_EQ(0, r);
            EXPECT_EQ(body, ReadAll(work));
        } else {
            EXPECT_EQ(30018, r);
            EXPECT_NE(body, ReadAll(work));
        }
    }
}

TEST_F(HTTPFixtureServerTest, BrokenRepliesEndTheRunWithAnError)
{
    const struct {
        const char* name;
        std::string script;
        int result;  // 0: any error
    } cases[] = {
        {"a header line without its line end", "request\nsend HTTP/1.1 200 OK\\r\\nX-Long: \nfill 200000 a\ndrain\n",
         30049},
        {"a storm of 100 Continue", "request\nrepeat 2000 send HTTP/1.1 100 Continue\\r\\n\\r\\n\ndrain\n", 30049},
        {"closed before the status line", "request\nclose\n", 30009},
        {"a chunk size of 0xffffffff",
         "request\nline HTTP/1.1 200 OK\nline Transfer-Encoding: chunked\nline\nsend ffffffff\\r\\nabc\nclose\n", 0},
    };
    long id = 5220;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Serve(k.script, ++id);
        const DWORD begin = GetTickCount();
        int r = Go();
        if (k.result)
            EXPECT_EQ(k.result, r);
        else
            EXPECT_NE(0, r);
        EXPECT_LT(GetTickCount() - begin, 20000u);
    }
}

// A server that keeps failing every reconnect: the attempts are bounded and the run ends.
TEST_F(HTTPFixtureServerTest, ReconnectsAreBounded)
{
    Serve("request\n"
          "line HTTP/1.1 200 OK\n"
          "line Content-Length: 100\n"
          "line\n"
          "send 0123456789\n"
          "close\n"
          "connection\n"
          "request\n"
          "close\n",
          5250);
    session->reconnectWaitCap = 0;  // no waits between the attempts, so the bound shows at once
    const DWORD begin = GetTickCount();
    int r = Go();
    EXPECT_NE(0, r);
    EXPECT_NE(30016, r);
    EXPECT_LT(GetTickCount() - begin, 30000u);
    std::string one;
    int requests = 0;
    while (peer->Request(requests + 1, &one))
        ++requests;
    EXPECT_LE(requests, 30);
    EXPECT_GE(requests, 5);
}

// Redirects that end in a page: the download goes back once to its own address, without the
// referer it made itself, and keeps that address.
TEST_F(HTTPFixtureServerTest, RedirectsEndingInAPageGoBackToTheFirstAddress)
{
    Serve("request\n"
          "line HTTP/1.1 302 Found\n"
          "line Location: /page.html\n"
          "line Content-Length: 0\n"
          "line\n"
          "drain\n"
          "connection\n"
          "request\n"
          "line HTTP/1.1 200 OK\n"
          "line Content-Type: text/html\n"
          "line Content-Length: 6\n"
          "line\n"
          "send <html\n"
          "drain\n"
          "connection\n"
          "request\n"
          "line HTTP/1.1 200 OK\n"
          "line Content-Type: application/zip\n"
          "line Content-Length: 10\n"
          "line\n"
          "send 0123456789\n"
          "drain\n",
          5260);
    url.syntheticReferer = 1;
    url.set_Referer(("http://127.0.0.1:" + std::to_string(peer->Port()) + "/").c_str());
    ASSERT_EQ(0, Go());
    EXPECT_EQ("0123456789", ReadAll(work));
    EXPECT_STREQ("f.bin", url.fileName);
    EXPECT_EQ(1, url.firstAddressRestored);
    std::string first, third;
    ASSERT_TRUE(peer->Request(1, &first));
    ASSERT_TRUE(peer->Request(3, &third));
    EXPECT_EQ(0u, third.find("GET /f.bin HTTP/1.1\r\n")) << third;
    EXPECT_NE(std::string::npos, first.find("\r\nReferer: "));
    EXPECT_EQ(std::string::npos, third.find("\r\nReferer: ")) << third;
    DWORD type = 0, value = 0, size = sizeof(value);
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_CURRENT_USER, "Software\\OrvexData\\5260", "noSyntRef",
                                          RRF_RT_REG_DWORD, &type, &value, &size));
    EXPECT_EQ(1u, value);
}

// An address that now gives a page where its first request gave a file has expired.
TEST_F(HTTPFixtureServerTest, AnAddressThatNowGivesAPageHasExpired)
{
    Serve("request\nline HTTP/1.1 200 OK\nline Content-Type: text/html\nline Content-Length: 6\nline\nsend <html\ndrain\n",
          5270);
    url.FRFileSize = 5000;
    url.FRCType = "application/zip";
    EXPECT_EQ(30074, Go());
}

// Bodies of unknown size: the server's close ends one, the last chunk the other.
TEST_F(HTTPFixtureServerTest, BodiesWithoutASizeEndWhereTheServerSays)
{
    Serve("request\nline HTTP/1.1 200 OK\nline\nsend no size here\nclose\n", 5280);
    ASSERT_EQ(0, Go());
    EXPECT_EQ("no size here", ReadAll(work));

    session.reset();
    Serve("request\nline HTTP/1.1 200 OK\nline Transfer-Encoding: chunked\nline\n"
          "send 5\\r\\nhello\\r\\n7\\r\\n, world\\r\\n0\\r\\n\\r\\n\ndrain\n",
          5281);
    ASSERT_EQ(0, Go());
    EXPECT_EQ("hello, world", ReadAll(work));
}

// A request body far larger than a socket buffer goes out whole.
TEST_F(HTTPFixtureServerTest, ALargeRequestBodyIsSentWhole)
{
    Serve("request\nline HTTP/1.1 200 OK\nline Content-Length: 4\nline\nsend done\ndrain\n", 5240);
    std::string body(3 * 1024 * 1024, 'p');
    body[body.size() - 1] = 'E';
    url.hasPostData = 1;
    url.postData = (BYTE*)malloc(body.size() + 1);
    memcpy(url.postData, body.data(), body.size());
    url.postData[body.size()] = 0;
    url.postDataLength = (DWORD)body.size();
    ASSERT_EQ(0, Go());
    std::string request;
    ASSERT_TRUE(peer->Request(1, &request));
    ASSERT_GE(request.size(), body.size());
    EXPECT_EQ(body, request.substr(request.size() - body.size()));
    EXPECT_NE(std::string::npos, request.find("Content-Length: 3145728\r\n"));
}

// The multipart site answers ranges in parts: its first reply is asked for once more, as from a
// site without resume, and the file is the part's data.
TEST_F(HTTPFixtureServerTest, TheMultipartSitesFirstReplyIsAskedAgainWithoutResume)
{
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    WriteSettingString("MultipartSiteHost", "127.0.0.1");
    Serve("request\n"
          "line HTTP/1.1 206 Partial Content\n"
          "line Content-Type: multipart/byteranges; boundary=XYZ\n"
          "line\n"
          "line --XYZ\n"
          "line Content-Range: bytes 0-9/10\n"
          "line\n"
          "send 0123456789\\r\\n--XYZ--\\r\\n\n"
          "drain\n",
          5290);
    EXPECT_EQ(0, Go());
    RegDeleteValueA(g_orxRegKey, "MultipartSiteHost");
    EXPECT_EQ("0123456789", ReadAll(work));
    EXPECT_EQ(kResumeNotSupported, session->resumeCapability);
    std::string second;
    EXPECT_TRUE(peer->Request(2, &second));
}

// The stop signal ends a run that waits for a silent server at once, whichever wait it is in.
TEST_F(HTTPFixtureServerTest, StopEndsAWaitingRunAtOnce)
{
    Serve("request\ndrain\n", 5230);
    std::thread stopper([this] {
        std::string first;
        const DWORD deadline = GetTickCount() + 10000;
        while (!peer->Request(1, &first) && (LONG)(deadline - GetTickCount()) > 0)
            Sleep(5);  // polled with a deadline: the peer keeps requests in files
        session->Stop();
    });
    const DWORD begin = GetTickCount();
    EXPECT_EQ(30016, Go());
    stopper.join();
    EXPECT_LT(GetTickCount() - begin, 15000u);
    EXPECT_NE(INVALID_SOCKET, session->wakeSocket);  // the handle stays ours until the session goes
}

} // namespace
