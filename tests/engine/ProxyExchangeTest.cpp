// tests/engine/ProxyExchangeTest.cpp
// What goes to an HTTP proxy, byte for byte: the CONNECT request, the absolute request, an ftp
// address through the proxy; and the exchanges no Debian proxy offers here, played by the replay
// peer: a proxy asking NTLM (407) for a request and for a tunnel, and challenges on a later request.
#include "engine/DownloadResult.h"
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/PROXY.h"
#include "engine/ProxyConnection.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SessionRun.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>

using namespace orxtest;

namespace {

// A later reply as the transfer loop reads it: pass after pass while more of it is to come
// (30003); its result once it is whole (WSAEWOULDBLOCK: the next leg went out), -1 when nothing came.
int NextReply(HTTPConnection& c)
{
    int r = 30003;
    for (int pass = 0; r == 30003 && pass < 1000; ++pass) {
        if (c.WaitForReply(10) != 0)
            return -1;
        r = c.GetRetrRangeReply();
    }
    return r;
}

const char kConnectAgent[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";

void SetProxyRecord(PROXY& proxy, const char* host, int port, const char* user, const char* password)
{
    proxy.Clear();
    proxy.host = _strdup(host);
    proxy.port = port;
    proxy.user = user ? _strdup(user) : NULL;
    proxy.password = password ? _strdup(password) : NULL;
}

struct RequestFixture {
    URL url;
    PROXY proxy;
    ProxyConnection c;
    RequestFixture(int scheme, const char* host, int port)
    {
        url.scheme = scheme;
        url.port = port;
        url.set_serverName(host);
        url.set_serverPath("/d/");
        url.set_fileName("a b.bin");
        url.set_userName("anonymous");
        url.userAgent = "UA";
        c.url = &url;
        c.proxy = &proxy;
        SetProxyRecord(proxy, "127.0.0.1", 3128, "alice", "s3cret");
    }
};

TEST(ProxyRequestBytesTest, ConnectNamesTheTargetAndTheProxysLoginOnlyOnceAsked)
{
    struct Case {
        const char* host;
        int kind;
        int result;
        const char* request;
    } cases[] = {
        {"h.test", 0, 0, "CONNECT h.test:443 HTTP/1.1\r\n%s\r\n"},
        {"h.test", 1, 0, "CONNECT h.test:443 HTTP/1.1\r\n%sProxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n\r\n"},
        // A long name is named whole, never cut before the line's end.
        {"a123456789b123456789c123456789d123456789e123456789f123456789g123456789h123456789i123456789j123456789"
         "a123456789b123456789c123456789d123456789e123456789f123456789g123456789h123456789i123456789j123456789"
         "a123456789b123456789c123456789d123456789e123456789f123456789g123456789h123456789i123456789j123456789"
         "a123456789b123456789c123456789d123456789e123456789f123456789g123456789h123456789i123456789j123456789.test",
         0, 0,
         "CONNECT a123456789b123456789c123456789d123456789e123456789f123456789g123456789h123456789i123456789j123456789"
         "a123456789b123456789c123456789d123456789e123456789f123456789g123456789h123456789i123456789j123456789"
         "a123456789b123456789c123456789d123456789e123456789f123456789g123456789h123456789i123456789j123456789"
         "a123456789b123456789c123456789d123456789e123456789f123456789g123456789h123456789i123456789j123456789.test:443"
         " HTTP/1.1\r\n%s\r\n"},
        // A name that could end the line or add one of its own is never sent.
        {"h.test\r\nX-Evil: 1", 1, kResultCannotDownload, ""},
        {"h.test\nX", 0, kResultCannotDownload, ""},
        {"h test", 0, kResultCannotDownload, ""},
        {"evil.test/@h.test", 0, kResultCannotDownload, ""},
        {"", 0, kResultCannotDownload, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.host);
        RequestFixture f(kUrlSchemeHttps, k.host, 443);
        f.proxy.authKind = k.kind;
        std::string request;
        EXPECT_EQ(k.result, f.c.BuildConnectRequest(request));
        char expected[1024];
        std::snprintf(expected, sizeof(expected), k.request, kConnectAgent);
        EXPECT_EQ(std::string(*k.request ? expected : ""), request);
    }
}

TEST(ProxyRequestBytesTest, AbsoluteRequestToTheProxyAndTheDirectOneInsideTheTunnel)
{
    RequestFixture plain(kUrlSchemeHttp, "h.test", 8080);
    std::string request;
    ASSERT_EQ(0, plain.c.BuildProxyRequest(0, request));
    EXPECT_EQ("GET http://h.test:8080/d/a%20b.bin HTTP/1.1\r\nAccept: */*\r\nUser-Agent: UA\r\n"
              "Host: h.test:8080\r\n\r\n",
              request);
    plain.proxy.authKind = 1;
    plain.c.start = 100;
    plain.url.needER = 0;  // an open range asks caches not to answer
    ASSERT_EQ(0, plain.c.BuildProxyRequest(1, request));
    EXPECT_EQ("HEAD http://h.test:8080/d/a%20b.bin HTTP/1.1\r\nAccept: */*\r\nUser-Agent: UA\r\nHost: h.test:8080\r\n"
              "Range: bytes=100-\r\nProxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n"
              "Cache-Control: no-cache\r\nPragma: no-cache\r\n\r\n",
              request);

    // Through the tunnel the server gets the direct request, without the proxy's login.
    RequestFixture tunnel(kUrlSchemeHttps, "h.test", 443);
    tunnel.proxy.authKind = 1;
    tunnel.c.proxyAuth = "Proxy-Authorization: NTLM xyz\r\n";
    ASSERT_EQ(0, tunnel.c.BuildRequest(0, request));
    EXPECT_EQ(0u, request.find("GET /d/a%20b.bin HTTP/1.1\r\n")) << request;
    EXPECT_EQ(std::string::npos, request.find("Proxy-Authorization")) << request;
    EXPECT_EQ(std::string::npos, request.find("YWxpY2U6czNjcmV0")) << request;
}

// A proxy that cannot be reached is named as the proxy in what the user is told.
TEST(ProxyConnectTest, AnUnreachableProxyIsNamedAsTheProxy)
{
    ResetFixedTextsToEnglish();
    WSADATA wsa;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &wsa));
    SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(0, bind(probe, (sockaddr*)&any, sizeof(any)));
    int length = sizeof(any);
    getsockname(probe, (sockaddr*)&any, &length);
    const int closedPort = ntohs(any.sin_port);
    closesocket(probe);  // nothing listens there now

    QvErrorHandler log;
    RequestFixture f(kUrlSchemeHttp, "h.test", 80);
    f.c.log = &log;
    SetProxyRecord(f.proxy, "no proxy here", 3128, NULL, NULL);
    EXPECT_NE(0, f.c.Connect(&f.c.socket));
    EXPECT_EQ(std::string("Cannot find proxy server no proxy here"),
              std::string(log.GetExitMessage() ? log.GetExitMessage() : ""));

    SetProxyRecord(f.proxy, "127.0.0.1", closedPort, NULL, NULL);
    ASSERT_EQ(0, f.c.Connect(&f.c.socket));
    int result = 30002;
    for (int round = 0; round < 20 && result == 30002; ++round)
        result = f.c.CheckConnect(f.c.socket, 1);
    EXPECT_NE(0, result);
    EXPECT_EQ("Cannot connect to proxy server 127.0.0.1:" + std::to_string(closedPort),
              std::string(log.GetExitMessage() ? log.GetExitMessage() : "").substr(0, 60));
    f.c.Disconnect();
    WSACleanup();
}

// The proxy record of a run, set before its connections are made.
struct ProxyRecord {
    PROXY proxy;
    explicit ProxyRecord(int port) { SetProxyRecord(proxy, "127.0.0.1", port, "TESTDOM\\alice", "Secret-1"); }
};

// A download of origin.test's f.bin over one connection through the proxy on proxyPort.
struct PeerRun : ProxyRecord, SessionRun {
    PeerRun(long id, int scheme, int proxyPort, const std::string& work, const std::string& logPath)
        : ProxyRecord(proxyPort),
          SessionRun(id, scheme, "origin.test", scheme == kUrlSchemeHttps ? 443 : 80, "f.bin", work, logPath, &proxy,
                     1)
    {
        proxy.log = &log;
    }
};

// The first leg asks for the package on a fresh socket; the second answers the token on it.
std::string NtlmProxyScript(const std::string& finalReply)
{
    return "request\n"
           "line HTTP/1.1 407 Proxy Authentication Required\n"
           "line Proxy-Authenticate: NTLM\n"
           "line Content-Length: 0\n"
           "line \n"
           "close\n"
           "connection\n"
           "request\n"
           "line HTTP/1.1 407 Proxy Authentication Required\n"
           "line Proxy-Authenticate: NTLM " +
           NtlmChallengeToken() +
           "\n"
           "line Content-Length: 5\n"
           "line \n"
           "send abcde\n"
           "request\n" +
           finalReply;
}

class ProxyExchangeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }
    ScratchFolder folder{"proxyx"};
};

TEST_F(ProxyExchangeTest, AProxyAskingNtlmGetsBothLegs)
{
    struct Case {
        int scheme;
        const char* line;  // what each request begins with
    } cases[] = {
        {kUrlSchemeHttp, "GET http://origin.test/f.bin HTTP/1.1\r\nAccept: */*\r\n"},
        {kUrlSchemeHttps, "CONNECT origin.test:443 HTTP/1.1\r\n"},
    };
    long id = 8130;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        // Through the tunnel the run stops at the handshake the peer does not give.
        const char* last = k.scheme == kUrlSchemeHttp
                               ? "line HTTP/1.1 200 OK\nline Content-Length: 10\nline \nsend 0123456789\ndrain\n"
                               : "line HTTP/1.1 200 Connection established\nline \nclose\n";
        ReplayPeer peer(folder.Path(), NtlmProxyScript(last));
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        std::string work = folder.File(("n" + std::to_string(id) + ".bin").c_str());
        WriteDownloadValues(id, work, 0);
        PeerRun run(id, k.scheme, peer.Port(), work, folder.File("n.log"));
        const int result = run.Go();
        std::string first, second, third;
        ASSERT_TRUE(peer.Request(1, &first));
        ASSERT_TRUE(peer.Request(2, &second));
        ASSERT_TRUE(peer.Request(3, &third));
        for (const std::string* r : {&first, &second, &third})
            EXPECT_EQ(0u, r->find(k.line)) << *r;
        EXPECT_EQ(std::string::npos, first.find("Proxy-Authorization")) << first;
        EXPECT_NE(std::string::npos, second.find("\r\nConnection: Keep-Alive\r\n")) << second;
        EXPECT_NE(std::string::npos, second.find("\r\nProxy-Authorization: NTLM TlRMTVNTUAAB")) << second;
        EXPECT_NE(std::string::npos, third.find("\r\nProxy-Authorization: NTLM TlRMTVNTUAAD")) << third;
        if (k.scheme == kUrlSchemeHttp) {
            EXPECT_EQ(0, result);
            std::string data;
            ASSERT_TRUE(ReadWholeFile(work, &data));
            EXPECT_EQ("0123456789", data);
        } else {
            EXPECT_NE(0, result);
        }
        ++id;
    }
}

// A proxy that refuses the answer to its challenge ends the run with the proxy's login result; the
// same login is not tried again.
TEST_F(ProxyExchangeTest, ARefusedProxyLoginEndsWithItsResult)
{
    ReplayPeer peer(folder.Path(), NtlmProxyScript("line HTTP/1.1 407 Proxy Authentication Required\n"
                                                   "line Proxy-Authenticate: NTLM " +
                                                   NtlmChallengeToken() +
                                                   "\nline Content-Length: 0\nline \ndrain\n"));
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    std::string work = folder.File("k.bin");
    WriteDownloadValues(8135, work, 0);
    PeerRun run(8135, kUrlSchemeHttp, peer.Port(), work, folder.File("k.log"));
    EXPECT_EQ(30041, run.Go());
    EXPECT_EQ(std::string("HTTP/1.1 407 Proxy Authentication Required"),
              run.Exit());
    std::string fourth;
    EXPECT_FALSE(peer.Request(4, &fourth)) << fourth;
}

// Connection 1 of a session asks for bytes 100-109 of a 1000-byte file on the server or proxy set in
// url and c.proxy.
void AskForARange(HTTPConnection& c, URL& url, QvErrorHandler& log, const std::string& logPath)
{
    log.SetLogPath(logPath.c_str());
    url.log = &log;
    url.scheme = kUrlSchemeHttp;
    url.set_serverPath("/");
    url.set_fileName("f.bin");
    url.userAgent = "Orvex-test";
    url.useBasicAuth = 0;
    c.url = &url;
    c.log = &log;
    c.number = 1;
    c.start = 100;
    c.end = 109;
    c.fileSize = 1000;
    ASSERT_EQ(0, c.Connect(&c.socket));
    ASSERT_EQ(0, c.CheckConnect(c.socket, 10));
    c.connected = 1;
    ASSERT_EQ(0, c.SendGet(0));
}

// A later request of a session (a range at 100) meets a challenge: the exchange runs on the same
// socket, the server's or the proxy's, until the range comes.
TEST_F(ProxyExchangeTest, ChallengesOnALaterRequestAreAnsweredOnTheSameSocket)
{
    struct Case {
        int status;
        const char* ask;     // the challenge header
        const char* answer;  // the header that answers it
    } cases[] = {
        {401, "WWW-Authenticate", "\r\nAuthorization: NTLM "},
        {407, "Proxy-Authenticate", "\r\nProxy-Authorization: NTLM "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status);
        const std::string status = "line HTTP/1.1 " + std::to_string(k.status) + " Login\n";
        const std::string script = "request\n" + status + "line " + k.ask + ": NTLM\nline Content-Length: 0\nline \n"
                                   "request\n" + status + "line " + k.ask + ": NTLM " + NtlmChallengeToken() +
                                   "\nline Content-Length: 3\nline \nsend xyz\n"
                                   "request\nline HTTP/1.1 206 Partial Content\n"
                                   "line Content-Range: bytes 100-109/1000\n"
                                   "line Content-Length: 10\nline \nsend 0123456789\ndrain\n";
        ReplayPeer peer(folder.Path(), script);
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        URL url;
        QvErrorHandler log;
        PROXY proxy;
        ProxyConnection proxied;
        HTTPConnection direct;
        HTTPConnection& c = k.status == 407 ? static_cast<HTTPConnection&>(proxied) : direct;
        if (k.status == 407) {
            url.set_serverName("origin.test");
            url.port = 80;
            url.set_userName("anonymous");
            SetProxyRecord(proxy, "127.0.0.1", peer.Port(), "TESTDOM\\alice", "Secret-1");
            c.proxy = &proxy;
        } else {
            url.set_serverName("127.0.0.1");
            url.port = peer.Port();
            url.set_userName("TESTDOM\\alice");
            url.set_password("Secret-1");
        }
        ASSERT_NO_FATAL_FAILURE(AskForARange(c, url, log, folder.File("later.log")));
        for (int leg = 0; leg < 2; ++leg) {
            ASSERT_EQ(WSAEWOULDBLOCK, NextReply(c)) << leg;
            EXPECT_EQ(4, c.state);
        }
        EXPECT_EQ(0, NextReply(c));
        EXPECT_EQ(6, c.state);
        std::string second, third;
        ASSERT_TRUE(peer.Request(2, &second));
        ASSERT_TRUE(peer.Request(3, &third));
        EXPECT_NE(std::string::npos, second.find(std::string(k.answer) + "TlRMTVNTUAAB")) << second;
        EXPECT_NE(std::string::npos, third.find(std::string(k.answer) + "TlRMTVNTUAAD")) << third;
        EXPECT_NE(std::string::npos, third.find("\r\nRange: bytes=100-")) << third;
        c.Disconnect();
    }
}

// What the proxy answers to CONNECT is checked like any reply before TLS starts in the tunnel.
TEST_F(ProxyExchangeTest, TheProxysAnswerToConnectIsChecked)
{
    struct Case {
        const char* name;
        const char* reply;
        int result;
        const char* exitMessage;
    } cases[] = {
        {"refused", "line HTTP/1.1 403 Forbidden\nline Content-Length: 0\nline \ndrain\n", 30061,
         "HTTP/1.1 403 Forbidden"},
        // Bytes of no proxy's before our first TLS message: never taken as the server's.
        {"extra bytes", "send HTTP/1.1 200 OK\\r\\n\\r\\nHTTP/1.1 200 OK\\r\\n\ndrain\n", 30049, ""},
        {"status line too long", "send HTTP/1.1 200 \nfill 20000 x\nline \ndrain\n", 30049, ""},
        {"Basic asked, no login", "line HTTP/1.1 407 Login\nline Proxy-Authenticate: Basic realm=p\n"
                                  "line Content-Length: 0\nline \ndrain\n", 30041, "HTTP/1.1 407 Login"},
    };
    long id = 8140;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ReplayPeer peer(folder.Path(), std::string("request\n") + k.reply);
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        std::string work = folder.File(("c" + std::to_string(id) + ".bin").c_str());
        WriteDownloadValues(id, work, 0);
        PeerRun run(id, kUrlSchemeHttps, peer.Port(), work, folder.File("c.log"));
        std::free(run.proxy.user);
        run.proxy.user = NULL;  // without a login to give
        EXPECT_EQ(k.result, run.Go());
        if (*k.exitMessage)
            EXPECT_EQ(std::string(k.exitMessage),
                      run.Exit());
        ++id;
    }
}

// A server that fails every leg of its exchange on a later request (an empty token: start again)
// is answered a few times, then refused; the run is not held by it.
TEST_F(ProxyExchangeTest, ALaterExchangeThatNeverEndsIsRefused)
{
    std::string script;
    for (int i = 0; i < 8; ++i)
        script += "request\nline HTTP/1.1 401 Login\nline WWW-Authenticate: NTLM\nline Content-Length: 0\nline \n";
    script += "drain\n";
    ReplayPeer peer(folder.Path(), script);
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    URL url;
    QvErrorHandler log;
    url.set_serverName("127.0.0.1");
    url.port = peer.Port();
    url.set_userName("TESTDOM\\alice");
    url.set_password("Secret-1");
    HTTPConnection c;
    ASSERT_NO_FATAL_FAILURE(AskForARange(c, url, log, folder.File("loop.log")));
    int r = WSAEWOULDBLOCK;
    int legs = 0;
    for (; r == WSAEWOULDBLOCK && legs < 8; ++legs)
        r = NextReply(c);
    EXPECT_EQ(30040, r);
    EXPECT_EQ(5, legs);  // four answered, the fifth refused
    EXPECT_EQ(0, c.state);  // disconnected
}

// A redirect through the proxy: the referer made from the old address is the server's address, not
// the absolute form the proxy was sent.
TEST_F(ProxyExchangeTest, ARedirectThroughTheProxyRefersToTheServersAddress)
{
    ReplayPeer peer(folder.Path(), "request\nline HTTP/1.1 302 Found\nline Location: http://origin.test/g.bin\n"
                                   "line Content-Length: 0\nline \nclose\nconnection\n"
                                   "request\nline HTTP/1.1 200 OK\nline Content-Length: 3\nline \nsend abc\ndrain\n");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    std::string work = folder.File("r.bin");
    WriteDownloadValues(8150, work, 0);
    PeerRun run(8150, kUrlSchemeHttp, peer.Port(), work, folder.File("r.log"));
    run.url.syntheticReferer = 1;
    ASSERT_EQ(0, run.Go());
    std::string second;
    ASSERT_TRUE(peer.Request(2, &second));
    EXPECT_EQ(0u, second.find("GET http://origin.test/g.bin HTTP/1.1\r\n")) << second;
    EXPECT_NE(std::string::npos, second.find("\r\nReferer: http://origin.test/f.bin\r\n")) << second;
}

// A later https connection makes its tunnel from the session's loop (state 16): the proxy's NTLM
// legs on the same socket, then TLS inside the tunnel (state 15), whose first record the proxy
// relays.
TEST_F(ProxyExchangeTest, ALaterTunnelAnswersTheProxyThenShakesHands)
{
    ReplayPeer peer(folder.Path(), "request\nline HTTP/1.1 407 Login\nline Proxy-Authenticate: NTLM\n"
                                   "line Content-Length: 0\nline \n"
                                   "request\nline HTTP/1.1 407 Login\nline Proxy-Authenticate: NTLM " +
                                       NtlmChallengeToken() +
                                       "\nline Content-Length: 5\nline \nsend abcde\n"
                                       "request\nline HTTP/1.1 200 Connection established\nline \n"
                                       "record\ndrain\n");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    RequestFixture f(kUrlSchemeHttps, "origin.test", 443);
    QvErrorHandler log;
    log.SetLogPath(folder.File("t16.log").c_str());
    f.url.log = &log;
    f.c.log = &log;
    f.c.number = 1;
    SetProxyRecord(f.proxy, "127.0.0.1", peer.Port(), "TESTDOM\\alice", "Secret-1");
    f.proxy.authKind = 2;  // learnt by the session's first connection
    std::strcpy(f.proxy.schemeText, "NTLM");
    ASSERT_EQ(0, f.c.Connect(&f.c.socket));
    ASSERT_EQ(0, f.c.CheckConnect(f.c.socket, 10));
    f.c.connected = 1;
    ASSERT_EQ(0, f.c.HttpsProxyConnect(0));
    for (int step = 0; step < 6 && f.c.state == 16; ++step) {
        ASSERT_EQ(0, f.c.WaitForReply(10));
        const int r = f.c.StepTunnel();
        ASSERT_TRUE(r == 0 || r == 30003 || r == WSAEWOULDBLOCK) << r;
    }
    EXPECT_EQ(15, f.c.state);
    std::string second, third, hello;
    ASSERT_TRUE(peer.Request(2, &second));
    ASSERT_TRUE(peer.Request(3, &third));
    EXPECT_EQ(0u, second.find("CONNECT origin.test:443 HTTP/1.1\r\n")) << second;
    EXPECT_NE(std::string::npos, second.find("\r\nProxy-Authorization: NTLM TlRMTVNTUAAB")) << second;
    EXPECT_NE(std::string::npos, third.find("\r\nProxy-Authorization: NTLM TlRMTVNTUAAD")) << third;
    // The client's first TLS message reached the peer through the tunnel.
    ASSERT_TRUE(PumpUntilDone([&] { return peer.Request(4, &hello); }, 10000));
    ASSERT_GE(hello.size(), 5u);
    EXPECT_EQ(0x16, (unsigned char)hello[0]);  // a handshake record
    f.c.Disconnect();
}

} // namespace
