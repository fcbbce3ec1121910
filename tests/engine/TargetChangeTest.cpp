// tests/engine/TargetChangeTest.cpp
// The one rule that decides what a changed target gets of a download's login, cookie and post
// data, and the roads through it: redirects of the whole download and of one connection, over
// real runs against scripted peers and nginx on loopback.  No credential reaches a host it was not
// stored for.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/TargetChange.h"
#include "foundation/FixedText.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SessionRun.h"
#include "tests/support/TestCertificates.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <thread>

using namespace orxtest;

namespace {

const char kUser[] = "alice";
const char kPassword[] = "Secret-1";
const char kCookie[] = "sid=BROWSER-SECRET";
const char kBody[] = "password=hunter2";
const char kBasicLine[] = "Authorization: Basic YWxpY2U6U2VjcmV0LTE=";  // alice:Secret-1

TEST(TargetChangeRuleTest, WhatATargetGetsOfTheDownloadsSecrets)
{
    const struct {
        RequestAddress from, to;
        bool login, cookie, body;
    } cases[] = {
        {{"files.example.com", kUrlSchemeHttp, 80}, {"FILES.example.com", kUrlSchemeHttp, 80}, true, true, true},
        {{"files.example.com", kUrlSchemeHttp, 80}, {"files.example.com", kUrlSchemeHttp, 8080}, false, true, false},
        {{"files.example.com", kUrlSchemeHttp, 80}, {"files.example.com", kUrlSchemeHttps, 443}, true, true, false},
        {{"files.example.com", kUrlSchemeHttps, 443}, {"files.example.com", kUrlSchemeHttp, 80}, false, false, false},
        {{"files.example.com", kUrlSchemeHttp, 80}, {"cdn.example.com", kUrlSchemeHttp, 80}, false, true, false},
        {{"files.example.com", kUrlSchemeHttp, 80}, {"evil.test", kUrlSchemeHttp, 80}, false, false, false},
        {{"dl1.rapidshare.example", kUrlSchemeHttp, 80}, {"dl2.rapidshare.example", kUrlSchemeHttp, 80}, true, true,
         false},
        {{"dl1.rapidshare.example", kUrlSchemeHttp, 80}, {"dl2.rapidshare.example", kUrlSchemeHttps, 443}, false, true,
         false},
        {{"dl1.rapidshare.example", kUrlSchemeHttp, 80}, {"dl2.rapidshare.example", kUrlSchemeHttp, 81}, false, true,
         false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.from.host) + " -> " + k.to.host + ":" + std::to_string(k.to.port));
        TargetAllowance a = AllowanceForTarget(k.from, k.to);
        EXPECT_EQ(k.login, a.login);
        EXPECT_EQ(k.cookie, a.cookie);
        EXPECT_EQ(k.body, a.body);
    }
    EXPECT_FALSE(RefererMayGo("https://files.example.com/page?token=1", kUrlSchemeHttp));
    EXPECT_FALSE(RefererMayGo(" HTTPS://files.example.com/", kUrlSchemeHttp));
    EXPECT_TRUE(RefererMayGo("https://files.example.com/page", kUrlSchemeHttps));
    EXPECT_TRUE(RefererMayGo("http://files.example.com/page", kUrlSchemeHttp));
}

// A request one connection sends to a target of its own, as the request builder makes it.
TEST(TargetChangeRuleTest, AConnectionsOwnTargetGetsOnlyWhatTheRuleAllows)
{
    const struct {
        const char* target;
        bool login, cookie, body;
    } cases[] = {
        {"http://files.example.com/g.bin", true, true, true},
        {"http://files.example.com:8080/g.bin", false, true, false},
        {"http://mirror.other.test/g.bin", false, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.target);
        URL url;
        QvErrorHandler log;
        url.scheme = kUrlSchemeHttp;
        url.port = 80;
        url.set_serverName("files.example.com");
        url.set_serverPath("/");
        url.set_fileName("f.bin");
        url.set_userName(kUser);
        url.set_password(kPassword);
        url.set_Cookie(kCookie);
        url.cookie2 = "$Version=1";
        url.postDataText = kBody;
        url.isPost = 1;
        url.set_Referer("https://files.example.com/page?token=1");
        HTTPConnection c;
        c.url = &url;
        c.log = &log;
        c.quiet = 1;
        ASSERT_TRUE(c.SetConnectionTarget(k.target));
        std::string request;
        ASSERT_EQ(0, c.BuildRequest(0, request));
        EXPECT_EQ(k.login, request.find(kBasicLine) != std::string::npos) << request;
        EXPECT_EQ(k.cookie, request.find("BROWSER-SECRET") != std::string::npos) << request;
        EXPECT_EQ(k.cookie, request.find("Cookie2:") != std::string::npos) << request;
        EXPECT_EQ(k.body, request.find(kBody) != std::string::npos) << request;
        EXPECT_EQ(k.body, request.compare(0, 5, "POST ") == 0) << request;
        EXPECT_EQ(std::string::npos, request.find("Referer:")) << request;  // an https page over http
    }
}

class TargetChangeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }
    ScratchFolder folder{"target"};
    long id = 5700;

    // A run of /f.bin with a login, the browser's cookie and binary post data (a form text is
    // never sent again after a redirect).
    std::unique_ptr<SessionRun> NewRun(int scheme, const char* host, int port, int connections)
    {
        const std::string work = folder.File(("t" + std::to_string(++id) + ".bin").c_str());
        WriteDownloadValues(id, work, 0);
        std::unique_ptr<SessionRun> run(new SessionRun(id, scheme, host, port, "f.bin", work,
                                                       folder.File(("t" + std::to_string(id) + ".log").c_str()), NULL,
                                                       connections));
        run->url.set_userName(kUser);
        run->url.set_password(kPassword);
        run->url.set_Cookie(kCookie);
        run->url.SetPostData(kBody, (DWORD)std::strlen(kBody));
        return run;
    }
};

std::string Ok10()
{
    return "request\nline HTTP/1.1 200 OK\nline Content-Length: 10\nline\nsend 0123456789\ndrain\n";
}

// A redirect of the whole download: the target's request carries the login only on the same host
// and port, the cookie only within its site, the post data only with a 307 to the same address.
TEST_F(TargetChangeTest, TheWholeDownloadsRedirectDecidesTheRequestAgain)
{
    const struct {
        const char* name;
        int status;
        const char* host;  // of the target: "" the first peer itself
        bool otherPeer;
        bool login, cookie, body;
    } cases[] = {
        {"302 to another host", 302, "localhost", true, false, false, false},
        {"302 to another port", 302, "127.0.0.1", true, false, true, false},
        {"307 to another host", 307, "localhost", true, false, false, false},
        {"302 to the same address", 302, "", false, true, true, false},
        {"307 to the same address", 307, "", false, true, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ReplayPeer target(folder.Path(), Ok10());
        std::string error;
        ASSERT_TRUE(target.Start(&error)) << error;
        const std::string location =
            k.otherPeer ? std::string("http://") + k.host + ":" + std::to_string(target.Port()) + "/g.bin" : "/g.bin";
        ReplayPeer first(folder.Path(), "request\nline HTTP/1.1 " + std::to_string(k.status) +
                                            " Moved\nline Location: " + location +
                                            "\nline Content-Length: 0\nline\ndrain\nconnection\n" + Ok10());
        ASSERT_TRUE(first.Start(&error)) << error;
        std::unique_ptr<SessionRun> run = NewRun(kUrlSchemeHttp, "127.0.0.1", first.Port(), 1);
        ASSERT_EQ(0, run->Go());
        std::string asked;
        ASSERT_TRUE(k.otherPeer ? target.Request(1, &asked) : first.Request(2, &asked));
        EXPECT_EQ(0u, asked.find(k.body ? "POST /g.bin " : "GET /g.bin ")) << asked;
        EXPECT_EQ(k.login, asked.find(kBasicLine) != std::string::npos) << asked;
        EXPECT_EQ(k.cookie, asked.find("BROWSER-SECRET") != std::string::npos) << asked;
        EXPECT_EQ(k.body, asked.find(kBody) != std::string::npos) << asked;
        if (!k.login)
            EXPECT_STREQ("anonymous", run->url.userName);
    }
}

// A later range redirected to another host: that host gets no login, no cookie and no post data,
// and its NTLM challenge gets no answer with the download's login.
TEST_F(TargetChangeTest, OneConnectionsRedirectToAnotherHostCarriesNoCredential)
{
    ReplayPeer other(folder.Path(), "request\nline HTTP/1.1 401 Unauthorized\nline WWW-Authenticate: NTLM\n"
                                    "line Content-Length: 0\nline\nrequest\nclose\n");
    std::string error;
    ASSERT_TRUE(other.Start(&error)) << error;
    std::string stall;
    for (int i = 0; i < 10; ++i)
        stall += "fill 1000 x\n";
    ReplayPeer first(folder.Path(), "request\nline HTTP/1.1 200 OK\nline Content-Length: 400000\nline\n" + stall +
                                        "drain\nconnection\nrequest\nline HTTP/1.1 302 Found\nline Location: "
                                        "http://localhost:" +
                                        std::to_string(other.Port()) +
                                        "/f.bin\nline Content-Length: 0\nline\ndrain\n");
    ASSERT_TRUE(first.Start(&error)) << error;
    std::unique_ptr<SessionRun> run = NewRun(kUrlSchemeHttp, "127.0.0.1", first.Port(), 2);
    std::atomic<bool> done(false);
    std::thread stopper([&] {
        std::string second;
        const DWORD deadline = GetTickCount() + 30000;
        // The second request reaches the other host after its challenge: the next leg on the
        // same socket, or a new connection once the challenge was refused.
        while (!done && !other.Request(2, &second) && (LONG)(deadline - GetTickCount()) > 0)
            Sleep(5);  // polled with a deadline: the peer keeps its requests in files
        run->session->Stop();
    });
    run->session->getFile();
    done = true;
    stopper.join();
    run->session->chunks.CloseAllFiles();
    std::string asked, ranged;
    ASSERT_TRUE(other.Request(1, &asked));
    EXPECT_EQ(0u, asked.find("GET /f.bin ")) << asked;
    EXPECT_NE(std::string::npos, asked.find("\r\nRange: bytes=")) << asked;
    for (int n = 1; other.Request(n, &ranged); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(std::string::npos, ranged.find("Authorization:")) << ranged;
        EXPECT_EQ(std::string::npos, ranged.find("BROWSER-SECRET")) << ranged;
        EXPECT_EQ(std::string::npos, ranged.find(kBody)) << ranged;
    }
    // The download's own host still got them.
    ASSERT_TRUE(first.Request(2, &ranged));
    EXPECT_NE(std::string::npos, ranged.find(kBasicLine)) << ranged;
}

// An https download whose later range is redirected to plain http, and one redirected as a whole:
// nothing of its login, cookie or Referer travels in clear.
TEST_F(TargetChangeTest, NothingGoesFromHttpsToHttp)
{
    ASSERT_TRUE(TestCertificates::Get().Ready()) << TestCertificates::Get().Error();
    ReplayPeer clear(folder.Path(), Ok10());
    std::string error;
    ASSERT_TRUE(clear.Start(&error)) << error;
    const std::string to = "http://127.0.0.1:" + std::to_string(clear.Port()) + "/f.bin";
    NginxPeer nginx(folder.Path());
    const std::string& certs = TestCertificates::Get().Folder();
    nginx.UseTls(certs + "server.pem", certs + "server.key");
    nginx.At("= /f.bin").Directive("if ($http_range ~ \"bytes=[1-9]\") { return 302 " + to + "; }").Directive(
        "limit_rate 100k;");
    nginx.At("= /all.bin").Redirect(302, to);
    ASSERT_TRUE(WritePatternFile(nginx.Root() + "f.bin", (__int64)2 * 1024 * 1024, 1u));
    ASSERT_TRUE(nginx.Start(&error)) << error;
    for (const char* file : {"f.bin", "all.bin"}) {
        SCOPED_TRACE(file);
        std::unique_ptr<SessionRun> run = NewRun(kUrlSchemeHttps, "localhost", nginx.Port(), 2);
        run->url.set_fileName(file);
        run->url.SetPostData(NULL, 0);
        run->url.hasPostData = 0;
        run->url.set_Referer("https://localhost/page?token=SECRET-REFERER");
        std::atomic<bool> done(false);
        const int before = [&] {
            std::string one;
            int n = 0;
            while (clear.Request(n + 1, &one))
                ++n;
            return n;
        }();
        std::thread stopper([&] {
            std::string one;
            const DWORD deadline = GetTickCount() + 30000;
            while (!done && !clear.Request(before + 1, &one) && (LONG)(deadline - GetTickCount()) > 0)
                Sleep(5);  // polled with a deadline: the peer keeps its requests in files
            run->session->Stop();
        });
        run->session->getFile();
        done = true;
        stopper.join();
        run->session->chunks.CloseAllFiles();
        std::string asked;
        ASSERT_TRUE(clear.Request(before + 1, &asked));
        EXPECT_EQ(std::string::npos, asked.find("Authorization:")) << asked;
        EXPECT_EQ(std::string::npos, asked.find("BROWSER-SECRET")) << asked;
        EXPECT_EQ(std::string::npos, asked.find("Referer:")) << asked;
    }
}

} // namespace
