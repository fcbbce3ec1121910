// tests/engine/TargetChangeTest.cpp
// The one rule that decides what a changed target gets of a download's login, cookie and post
// data, and the roads through it: redirects of the whole download and of one connection, over
// real runs against scripted peers and nginx on loopback.  No credential reaches a host it was not
// stored for.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/TargetChange.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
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
#include <vector>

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

// However many hops lie between, the login goes with the download's requests only where the rule
// lets the address it was given for reach (its host and port, or https on its host), and the URL
// keeps it for the way back.
TEST(TargetChangeRuleTest, TheLoginIsDecidedAgainstItsOwnAddressAtEveryHop)
{
    struct Hop {
        const char* host;
        int scheme;
        long port;
        bool login;
    };
    const struct {
        const char* name;
        std::vector<Hop> hops;
    } cases[] = {
        {"another port and back",
         {{"files.example.com", kUrlSchemeHttp, 8080, false}, {"files.example.com", kUrlSchemeHttp, 80, true}}},
        {"another host, a third, back",
         {{"cdn.other.test", kUrlSchemeHttp, 80, false},
          {"mirror.third.test", kUrlSchemeHttp, 80, false},
          {"FILES.example.com", kUrlSchemeHttp, 80, true}}},
        {"https on its host, another host, back over http",
         {{"files.example.com", kUrlSchemeHttps, 443, true},
          {"cdn.other.test", kUrlSchemeHttps, 443, false},
          {"files.example.com", kUrlSchemeHttp, 80, true}}},
        {"https on its host, then its host over http on another port",
         {{"files.example.com", kUrlSchemeHttps, 443, true}, {"files.example.com", kUrlSchemeHttp, 8080, false}}},
        {"its own port under another scheme", {{"files.example.com", kUrlSchemeFtp, 80, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        URL url;
        url.scheme = kUrlSchemeHttp;
        url.port = 80;
        url.set_serverName("files.example.com");
        url.set_userName(kUser);
        url.set_password(kPassword);
        int n = 0;
        for (const Hop& hop : c.hops) {
            SCOPED_TRACE(++n);
            const std::string fromHost = url.serverName;
            const RequestAddress from = {fromHost.c_str(), (int)url.scheme, (long)url.port};
            url.set_serverName(hop.host);
            url.scheme = hop.scheme;
            url.port = hop.port;
            FollowNewTarget(url, from, false);
            EXPECT_STREQ(hop.login ? kUser : "anonymous", url.userName);
            if (hop.login)
                EXPECT_STREQ(kPassword, url.password);
            else
                EXPECT_STRNE(kPassword, url.password);
        }
        EXPECT_STREQ("files.example.com", url.loginHost);
        EXPECT_EQ((DWORD)kUrlSchemeHttp, url.loginScheme);
        EXPECT_EQ(80u, url.loginPort);
        EXPECT_STREQ(kUser, url.loginUser);
        EXPECT_STREQ(kPassword, url.loginPassword);
    }
}

// The record of a download whose address went elsewhere keeps its login and the address it was
// given for: loaded again, the record's own address goes without it, the way back gets it, and a
// login the user gives later is the new address's own.
TEST(TargetChangeRecordTest, TheRecordKeepsTheLoginForItsOwnAddress)
{
    ResetFixedTextsToEnglish();
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "files.example.com", "/", "f.bin", 80));
    ASSERT_EQ(0, d.SetLogin(kUser, kPassword));
    const long id = d.CreateNewId(0, 0);
    ASSERT_GT(id, 0);
    const RequestAddress from = {"files.example.com", kUrlSchemeHttp, 80};
    d.url.port = 8080;
    FollowNewTarget(d.url, from, false);
    ASSERT_STREQ("anonymous", d.url.userName);
    d.url.SaveToReg(id, 0);

    SessionManager back;
    ASSERT_EQ(0, back.LoadUrlFromReg(id, nullptr));
    EXPECT_EQ(8080u, back.url.port);
    EXPECT_STREQ("anonymous", back.url.userName);
    EXPECT_STREQ(kUser, back.url.loginUser);
    const RequestAddress there = {"files.example.com", kUrlSchemeHttp, 8080};
    back.url.port = 80;
    FollowNewTarget(back.url, there, false);
    EXPECT_STREQ(kUser, back.url.userName);
    EXPECT_STREQ(kPassword, back.url.password);

    // A record written at the login's own address loads it as the address's login.
    back.url.SaveToReg(id, 0);
    SessionManager home;
    ASSERT_EQ(0, home.LoadUrlFromReg(id, nullptr));
    EXPECT_STREQ(kUser, home.url.userName);

    // A login given for the present address replaces the kept one, in the record too.
    back.url.port = 8080;
    FollowNewTarget(back.url, from, false);
    ASSERT_EQ(0, back.SetLogin("bob", "other"));
    EXPECT_STREQ("", back.url.loginHost);
    back.url.SaveToReg(id, 0);
    SessionManager given;
    ASSERT_EQ(0, given.LoadUrlFromReg(id, nullptr));
    EXPECT_STREQ("bob", given.url.userName);
    EXPECT_STREQ("other", given.url.password);
    EXPECT_STREQ("", given.url.loginHost);
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(id)).c_str());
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

// A chain that leaves the login's host and comes back to it: the other host gets no login, the
// login's own address gets it again and gives the file.  And a hop to another port that fails: the
// way back to the first address carries the login again.  nginx answers 401 where the login is
// missing and 403 where it must not be.
TEST_F(TargetChangeTest, AChainBackToTheLoginsAddressSendsItAgain)
{
    const std::string basic = std::string(kBasicLine).substr(std::strlen("Authorization: "));
    const std::string needsLogin = "if ($http_authorization != \"" + basic + "\") { return 401; }";
    NginxPeer nginx(folder.Path());
    nginx.At("= /start").Directive(needsLogin).Redirect(302, "http://localhost:{{PORT1}}/hop");
    nginx.At("= /hop")
        .Directive("if ($http_authorization) { return 403; }")
        .Directive("if ($host = localhost) { return 302 http://127.0.0.1:{{PORT1}}/auth/f.bin; }")
        .Directive("return 404;");
    nginx.At("/auth/").Directive(needsLogin);
    nginx.At("= /p301").Directive(needsLogin).Redirect(301, NginxPeer::OtherPortUrl("/missing.bin"));
    ASSERT_TRUE(nginx.PutFile("auth/f.bin", "0123456789"));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;

    std::unique_ptr<SessionRun> chain = NewRun(kUrlSchemeHttp, "127.0.0.1", nginx.Port(), 1);
    chain->url.set_fileName("start");
    chain->url.SetPostData(NULL, 0);
    chain->url.hasPostData = 0;
    EXPECT_EQ(0, chain->Go()) << nginx.AccessLog();
    chain->session->chunks.CloseAllFiles();
    const std::string log = nginx.AccessLog();
    EXPECT_EQ(1, CountOf(log, "GET /start HTTP/1.1 302")) << log;
    EXPECT_EQ(1, CountOf(log, "GET /hop HTTP/1.1 302")) << log;
    EXPECT_EQ(1, CountOf(log, "GET /auth/f.bin HTTP/1.1 200")) << log;
    EXPECT_EQ(0, CountOf(log, " 401 ") + CountOf(log, " 403 ")) << log;
    EXPECT_STREQ(kUser, chain->url.userName);

    std::unique_ptr<SessionRun> back = NewRun(kUrlSchemeHttp, "127.0.0.1", nginx.Port(), 1);
    back->url.set_fileName("p301");
    back->url.SetPostData(NULL, 0);
    back->url.hasPostData = 0;
    // The referer the controller makes itself: a redirect that ends in an error goes back.
    back->url.set_Referer(("http://127.0.0.1:" + std::to_string(nginx.Port()) + "/").c_str());
    back->url.syntheticReferer = 1;
    back->url.suppressReferer1 = 1;
    back->Go();
    back->session->chunks.CloseAllFiles();
    const std::string all = nginx.AccessLog();
    EXPECT_GE(CountOf(all, "GET /p301 HTTP/1.1 301"), 2) << all;
    EXPECT_EQ(0, CountOf(all, "GET /p301 HTTP/1.1 401")) << all;
    EXPECT_STREQ(kUser, back->url.loginUser);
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

// A connection's own target after the whole download went elsewhere: the login goes where it was
// given for (and over https on its host), never to another port, host or the present address.
TEST(TargetChangeRuleTest, AConnectionSentOnAfterARedirectGetsTheKeptLoginOnlyAtItsAddress)
{
    const struct {
        const char* name;
        int loginScheme;  // the download's first address: files.example.com on the default port
        const char* target;
        bool login;
    } cases[] = {
        {"back to its address", kUrlSchemeHttp, "http://files.example.com/g.bin", true},
        {"back over https", kUrlSchemeHttp, "https://files.example.com/g.bin", true},
        {"its host on another port", kUrlSchemeHttp, "http://files.example.com:8080/g.bin", false},
        {"another host", kUrlSchemeHttp, "http://mirror.third.test/g.bin", false},
        {"the present address", kUrlSchemeHttp, "http://cdn.other.test/g.bin", false},
        {"an https login back over http", kUrlSchemeHttps, "http://files.example.com/g.bin", false},
        {"an https login back over https", kUrlSchemeHttps, "https://files.example.com/g.bin", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        URL url;
        QvErrorHandler log;
        const long port = k.loginScheme == kUrlSchemeHttps ? 443 : 80;
        url.scheme = k.loginScheme;
        url.port = port;
        url.set_serverName("cdn.other.test");
        url.set_serverPath("/");
        url.set_fileName("f.bin");
        url.set_userName(kUser);
        url.set_password(kPassword);
        const RequestAddress first = {"files.example.com", k.loginScheme, port};
        FollowNewTarget(url, first, false);
        ASSERT_STREQ("anonymous", url.userName);
        HTTPConnection c;
        c.url = &url;
        c.log = &log;
        c.quiet = 1;
        ASSERT_TRUE(c.SetConnectionTarget(k.target));
        std::string request;
        ASSERT_EQ(0, c.BuildRequest(0, request));
        EXPECT_EQ(k.login, request.find(kBasicLine) != std::string::npos) << request;
        // The challenge exchange takes the same login.
        const char* user = NULL;
        const char* password = NULL;
        const bool kept = c.TargetLogin(&user, &password) && user && std::strcmp(user, kUser) == 0;
        EXPECT_EQ(k.login, kept);
        if (kept)
            EXPECT_STREQ(kPassword, password);
    }
}

// A file of Root(), name with '/', filled with the offset-naming pattern.
void ServePattern(NginxPeer& nginx, const std::string& name, __int64 size)
{
    bool (*writePattern)(const std::string&, __int64) = WritePatternFile;  // the offset-naming form
    ASSERT_TRUE(nginx.PutFile(name, ""));  // makes the folder
    std::string path = nginx.Root() + name;
    for (char& ch : path)
        if (ch == '/')
            ch = '\\';
    ASSERT_TRUE(writePattern(path, size));
}

// How the far host answers a later range, and where that range is then served.
struct RangeCase {
    const char* name;
    const char* rangeReply;  // nginx text; '@' stands for the other peer's port
    bool atOtherPeer;        // served by the peer on another port
    const char* served;      // the request that gives the range
};

// /start-<name> wants the login and sends the download to another host, /far/<name>.bin, which
// answers later ranges as the case says; a range asked of /start-<name> again is the file, behind
// auth_basic.
void ServeRangeCase(NginxPeer& nginx, const RangeCase& k, const std::string& otherPort, __int64 size)
{
    std::string reply = k.rangeReply;
    const size_t at = reply.find('@');
    if (at != std::string::npos)
        reply.replace(at, 1, otherPort);
    const std::string basic = std::string(kBasicLine).substr(std::strlen("Authorization: "));
    nginx.At(std::string("= /start-") + k.name)
        .Directive("if ($http_authorization != \"" + basic + "\") { return 401; }")
        .Directive("if ($http_range ~ \"bytes=[1-9]\") { rewrite ^ /auth/f.bin last; }")
        .Directive(std::string("return 302 http://localhost:{{PORT1}}/far/") + k.name + ".bin;");
    // Paced, so that a second connection asks for a range while the first one still reads.
    nginx.At(std::string("= /far/") + k.name + ".bin")
        .Directive("if ($http_authorization) { return 403; }")
        .Directive("if ($http_range ~ \"bytes=[1-9]\") { " + reply + "; }")
        .Directive("limit_rate 512k;");
    ServePattern(nginx, std::string("far/") + k.name + ".bin", size);
}

// The whole download is sent away from the login's address; its range connections are sent on by
// the far host: back to the login's own address (which gets the login again), to another port of
// its host or to another host (which get none), or refused there, so that the range is asked of
// the first address, with its login.  nginx's auth_basic guards the login's address; everywhere
// else a request that carries a login is refused.
TEST_F(TargetChangeTest, RangesSentOnGetTheLoginOnlyAtItsOwnAddress)
{
    const __int64 size = 1024 * 1024 + 77;
    const RangeCase cases[] = {
        {"back", "return 302 http://127.0.0.1:{{PORT1}}/auth/f.bin", false, "GET /auth/f.bin HTTP/1.1 206"},
        {"port", "return 302 http://127.0.0.1:@/open/f.bin", true, "GET /open/f.bin HTTP/1.1 206"},
        {"host", "return 302 http://localhost:{{PORT1}}/open/f.bin", false, "GET /open/f.bin HTTP/1.1 206"},
        {"orig", "return 410", false, "GET /start-orig HTTP/1.1 206"},
    };
    CreateDirectoryA((folder.Path() + "two\\").c_str(), NULL);
    NginxPeer other(folder.Path() + "two\\");
    other.At("/open/").Directive("if ($http_authorization) { return 403; }");
    ServePattern(other, "open/f.bin", size);
    std::string error;
    ASSERT_TRUE(other.Start(&error)) << error;
    NginxPeer nginx(folder.Path());
    ASSERT_TRUE(WriteWholeFile(folder.File("users.passwd"), std::string(kUser) + ":{PLAIN}" + kPassword + "\n"));
    nginx.At("/auth/").Directive("auth_basic \"files\";").Directive(
        "auth_basic_user_file " + UnixPathOf(folder.File("users.passwd")) + ";");
    nginx.At("/open/").Directive("if ($http_authorization) { return 403; }");
    ServePattern(nginx, "auth/f.bin", size);
    ServePattern(nginx, "open/f.bin", size);
    for (const RangeCase& k : cases)
        ServeRangeCase(nginx, k, std::to_string(other.Port()), size);
    ASSERT_TRUE(nginx.Start(&error)) << error;

    for (const RangeCase& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string before = nginx.AccessLog(), otherBefore = other.AccessLog();
        std::unique_ptr<SessionRun> run = NewRun(kUrlSchemeHttp, "127.0.0.1", nginx.Port(), 2);
        const std::string work = folder.File(("t" + std::to_string(id) + ".bin").c_str());
        run->url.set_fileName((std::string("start-") + k.name).c_str());
        run->url.SetPostData(NULL, 0);
        run->url.hasPostData = 0;
        run->url.Url0 = ("http://127.0.0.1:" + std::to_string(nginx.Port()) + "/start-" + k.name).c_str();
        EXPECT_EQ(0, run->Go()) << run->Exit();
        run->session->chunks.CloseAllFiles();
        const std::string log = nginx.AccessLog().substr(before.size());
        const std::string otherLog = other.AccessLog().substr(otherBefore.size());
        EXPECT_EQ(1, CountOf(log, std::string("GET /start-") + k.name + " HTTP/1.1 302")) << log;
        EXPECT_EQ(0, CountOf(log + otherLog, " 401 ") + CountOf(log + otherLog, " 403 ")) << log << otherLog;
        EXPECT_GE(CountOf(k.atOtherPeer ? otherLog : log, k.served), 1) << log << otherLog;
        EXPECT_STREQ(kUser, run->url.loginUser);
        __int64 firstBad = -1;
        EXPECT_TRUE(CheckPatternFile(work, size, &firstBad)) << "first bad byte " << firstBad;
    }
}

} // namespace
