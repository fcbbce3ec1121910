// tests/engine/HTTPRequestTest.cpp
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "tests/support/EngineTestSupport.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <functional>

namespace {

// One download's address and its sixteen connections, set up as a plain download.
struct RequestBench {
    URL url;
    QvErrorHandler log;
    HTTPConnection conns[16];
    HTTPConnection& c = conns[0];

    RequestBench()
    {
        url.scheme = kUrlSchemeHttp;
        url.port = 80;
        url.set_serverName("files.example");
        url.set_serverPath("/dir/");
        url.set_fileName("a.zip");
        url.set_userName("anonymous");
        url.set_Cookie("sid=1");  // a cookie of our own keeps the system store out of the request
        url.userAgent = "Orvex/1.0";
        url.needER = 1;
        c.url = &url;
        c.log = &log;
        c.quiet = 1;
        c.start = 0;
    }

    std::string Request(int head = 0)
    {
        std::string request;
        EXPECT_EQ(0, c.BuildRequest(head, request));
        return request;
    }
};

class HTTPRequestTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }
    RequestBench bench;
    URL& url = bench.url;
    HTTPConnection* conns = bench.conns;
    HTTPConnection& c = bench.c;
    QvErrorHandler& log = bench.log;
    std::string Request(int head = 0) { return bench.Request(head); }
};

const char kHead[] = "User-Agent: Orvex/1.0\r\nHost: files.example\r\nAccept: */*\r\n";

TEST_F(HTTPRequestTest, RequestsAreTheBytesOfTheirFields)
{
    struct Case {
        const char* name;
        std::function<void(RequestBench&)> set;
        std::string expected;
    };
    const std::string base = std::string("GET /dir/a.zip HTTP/1.1\r\n") + kHead;
    const Case cases[] = {
        {"plain", [](RequestBench&) {}, base + "Cookie: sid=1\r\n\r\n"},
        {"no cookie, empty store", [](RequestBench& t) { t.url.set_Cookie(NULL); }, base + "\r\n"},
        {"open range at 1, no closed form without a chunk list",
         [](RequestBench& t) { t.c.start = 1; },
         base + "Range: bytes=1-\r\nCookie: sid=1\r\n\r\n"},
        {"open range without needER asks caches to stand aside",
         [](RequestBench& t) { t.c.start = 1; t.url.needER = 0; },
         base + "Range: bytes=1-\r\nCookie: sid=1\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n\r\n"},
        {"second look 48 bytes later",
         [](RequestBench& t) { t.c.start = 1000; t.c.probe48 = 1; },
         base + "Range: bytes=1048-\r\nCookie: sid=1\r\n\r\n"},
        {"referer", [](RequestBench& t) { t.url.set_Referer("http://page.example/x"); },
         base + "Referer: http://page.example/x\r\nCookie: sid=1\r\n\r\n"},
        {"referer suppressed by both marks",
         [](RequestBench& t) {
             t.url.set_Referer("http://page.example/x");
             t.url.suppressReferer1 = t.url.suppressReferer2 = 1;
         },
         base + "Cookie: sid=1\r\n\r\n"},
        {"If-Modified-Since loses its line end",
         [](RequestBench& t) { t.url.checkCachedCopy = 1; t.url.set_LastModified("Mon, 01 Jan 2024 00:00:00 GMT\r\n", 0); },
         base + "If-Modified-Since: Mon, 01 Jan 2024 00:00:00 GMT\r\nCookie: sid=1\r\n\r\n"},
        {"a periodic queue's check for a change asks the same way",
         [](RequestBench& t) { t.url.checkForChange = 1; t.url.set_LastModified("Mon, 01 Jan 2024 00:00:00 GMT", 0); },
         base + "If-Modified-Since: Mon, 01 Jan 2024 00:00:00 GMT\r\nCookie: sid=1\r\n\r\n"},
        {"a one-character stamp is not sent",
         [](RequestBench& t) { t.url.checkCachedCopy = 1; t.url.set_LastModified("x", 0); },
         base + "Cookie: sid=1\r\n\r\n"},
        {"language and Cookie2",
         [](RequestBench& t) { t.url.acceptLanguage = "de"; t.url.cookie2 = "$Version=1"; },
         std::string("GET /dir/a.zip HTTP/1.1\r\n") + kHead + "Accept-Language: de\r\nCookie: sid=1\r\nCookie2: $Version=1\r\n\r\n"},
        {"form post",
         [](RequestBench& t) { t.url.isPost = 1; t.url.postDataText = "a=1&b=2"; },
         std::string("POST /dir/a.zip HTTP/1.1\r\n") + kHead +
             "Cookie: sid=1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\na=1&b=2"},
        {"head", [](RequestBench& t) { t.url.set_Cookie(NULL); },
         std::string("HEAD /dir/a.zip HTTP/1.1\r\n") + kHead + "\r\n"},
        {"spaces in the target", [](RequestBench& t) { t.url.set_fileName("a b.zip"); },
         std::string("GET /dir/a%20b.zip HTTP/1.1\r\n") + kHead + "Cookie: sid=1\r\n\r\n"},
        {"path without leading slash", [](RequestBench& t) { t.url.set_serverPath("dir/"); },
         base + "Cookie: sid=1\r\n\r\n"},
        {"Basic login", [](RequestBench& t) {
             t.url.set_userName("user");
             t.url.set_password("pass");
             t.url.useBasicAuth = 1;
             t.c.SetBasicAuthStr();
         },
         base + "Authorization: Basic dXNlcjpwYXNz\r\nCookie: sid=1\r\n\r\n"},
        {"the anonymous login sends none", [](RequestBench& t) {
             t.url.set_userName("Anonymous");
             t.url.set_password("x@y");
             t.url.useBasicAuth = 1;
             t.c.SetBasicAuthStr();
         },
         base + "Cookie: sid=1\r\n\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RequestBench t;
        k.set(t);
        EXPECT_EQ(k.expected, t.Request(std::string(k.name) == "head" ? 1 : 0));
    }
}

TEST_F(HTTPRequestTest, PortIsWrittenUnlessItIsTheSchemesOwn)
{
    const struct {
        int scheme;
        int port;
        const char* host;
    } cases[] = {
        {kUrlSchemeHttp, 80, "Host: files.example\r\n"},
        {kUrlSchemeHttp, 8080, "Host: files.example:8080\r\n"},
        {kUrlSchemeHttps, 443, "Host: files.example\r\n"},
        {kUrlSchemeHttps, 80, "Host: files.example:80\r\n"},
        {kUrlSchemeHttp, 443, "Host: files.example:443\r\n"},
    };
    for (const auto& k : cases) {
        url.scheme = k.scheme;
        url.port = k.port;
        std::string request = Request();
        EXPECT_NE(std::string::npos, request.find(k.host)) << request;
    }
}

// Texts from outside (browser hand-over, link lists, redirects) never add a header or a request.
TEST_F(HTTPRequestTest, ControlCharactersFromOutsideNeverReachTheRequest)
{
    url.set_Referer("http://page.example/\r\nX-Evil: 1");
    url.userAgent = "Agent\r\nX-Evil: 2";
    url.set_Cookie("sid=1\r\nX-Evil: 3");
    url.cookie2 = "c2\nX-Evil: 4";
    url.acceptLanguage = "de\rX-Evil: 5";
    url.postDataType = "text/plain\r\nX-Evil: 6";
    url.isPost = 1;
    url.postDataText = "body";
    url.set_fileName("a.zip HTTP/1.1\r\nX-Evil: 7\r\n\r\nGET /");
    std::string request = Request();
    EXPECT_EQ(std::string::npos, request.find("X-Evil: ")) << request;
    // Exactly one request line and one blank line, then the body.
    EXPECT_EQ(request.find("\r\n\r\n") + 4 + 4, request.size()) << request;
    EXPECT_EQ(0u, request.find("POST /dir/a.zip%20HTTP/1.1%0D%0AX-Evil:%207%0D%0A%0D%0AGET%20/ HTTP/1.1\r\n"));
    EXPECT_NE(std::string::npos, request.find("Referer: http://page.example/\r\n"));
    EXPECT_NE(std::string::npos, request.find("User-Agent: Agent\r\n"));
    EXPECT_NE(std::string::npos, request.find("Cookie: sid=1\r\n"));
}

TEST_F(HTTPRequestTest, TheHostingLoginIsInTheSentTargetOnly)
{
    url.scheme = kUrlSchemeHttps;
    url.port = 443;
    url.set_serverName("api.boxfile.example");
    url.set_serverPath("/");
    url.set_fileName("link?method=getDownloadLink&ids=123&redirect=true");
    url.set_userName("me&you");
    url.set_password("p@ss");
    std::string request = Request();
    EXPECT_EQ(0u, request.find("GET /link?method=getDownloadLink&ids=123&u=me%26you&p=p%40ss&redirect=true HTTP/1.1\r\n"))
        << request;
    EXPECT_EQ("/link?method=getDownloadLink&ids=123&redirect=true", c.requestTarget);
}

class ClosedRangeTest : public HTTPRequestTest {
protected:
    std::unique_ptr<HTTPSession> session;
    ChunksListItem item;

    void SetUp() override
    {
        HTTPRequestTest::SetUp();
        session.reset(new HTTPSession(conns, &url, &log));
        session->quiet = 1;
        session->chunks.head = &item;  // a chunk list with one item
        c.fileSize = 1000;
        c.start = 500;
        c.end = 799;
    }
    void TearDown() override { session->chunks.head = NULL; }
};

TEST_F(ClosedRangeTest, ClosedRangesEndWhereTheNextRangeBegins)
{
    session->chunks.fromRegistry = 1;  // stored ranges: the connection's end
    EXPECT_NE(std::string::npos, Request().find("Range: bytes=500-800\r\n"));
    EXPECT_EQ(1, c.closedRangeSent);
    c.end = 999;
    EXPECT_NE(std::string::npos, Request().find("Range: bytes=500-999\r\n"));
    session->extraRangeByte = 1;  // the server ends ranges one byte early
    EXPECT_NE(std::string::npos, Request().find("Range: bytes=500-1000\r\n"));
    url.needER = 0;
    std::string open = Request();
    EXPECT_NE(std::string::npos, open.find("Range: bytes=500-\r\n"));
    EXPECT_EQ(0, c.closedRangeSent);
}

TEST(HttpTextTest, LoggedHeadersHideCookieAndLoginValues)
{
    const struct {
        const char* line;
        const char* logged;
    } cases[] = {
        {"Set-Cookie: sid=secret; path=/\r\n", "Set-Cookie: sid= xxx\r\n"},
        {"set-cookie:sid=secret\r\n", "set-cookie:sid= xxx\r\n"},
        {"Authorization: Basic dXNlcjpwYXNz\r\n", "Authorization: Basic xxx\r\n"},
        {"WWW-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n", "WWW-Authenticate: NTLM xxx\r\n"},
        {"Content-Length: 10\r\n", "Content-Length: 10\r\n"},
        {"HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK\r\n"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.logged, MaskedHeaderLine(k.line)) << k.line;
}

TEST(HttpTextTest, Base64OfTheUnsignedBytes)
{
    const struct {
        std::string in;
        const char* out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"user:p\xe4ss", "dXNlcjpw5HNz"}};
    for (const auto& k : cases)
        EXPECT_EQ(k.out, Base64Encode((const unsigned char*)k.in.data(), k.in.size()));
}

} // namespace
