// tests/engine/HTTPReplyTest.cpp
// Reply lines, headers and their checks, read from scripted bytes without a socket.
#include "engine/CookieTable.h"
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/RedirectKeeper.h"
#include "foundation/FixedText.h"
#include "tests/engine/EngineTestSupport.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <wininet.h>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A connection whose socket is a list of blocks; between blocks nothing more is waiting.
class ScriptedHttp : public HTTPConnection {
public:
    std::vector<std::string> blocks;
    size_t next = 0;
    bool pause = false;  // once the blocks are read: nothing waiting yet, rather than closed

    void Feed(const std::string& bytes, size_t piece = 0)
    {
        if (!piece)
            blocks.push_back(bytes);
        for (size_t i = 0; piece && i < bytes.size(); i += piece)
            blocks.push_back(bytes.substr(i, piece));
    }

protected:
    int ReceiveRaw(SOCKET, char* buffer, int n) override
    {
        if (next >= blocks.size()) {
            if (pause) {
                WSASetLastError(WSAEWOULDBLOCK);
                return SOCKET_ERROR;
            }
            return 0;  // the server closed
        }
        std::string& b = blocks[next];
        int m = (int)b.size() < n ? (int)b.size() : n;
        std::memcpy(buffer, b.data(), m);
        b.erase(0, m);
        if (b.empty())
            ++next;
        return m;
    }
    bool MoreDataWaiting() override { return next < blocks.size(); }
    int WaitForReply(int) override { return next < blocks.size() ? 0 : 30002; }
};

class HTTPReplyTest : public ::testing::Test {
protected:
    URL url;
    QvErrorHandler log;
    HTTPConnection conns[16];  // the session's own array (of the real class: it is indexed as such)
    std::unique_ptr<HTTPSession> session;
    ScriptedHttp c;

    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        url.scheme = kUrlSchemeHttp;
        url.port = 80;
        url.set_serverName("dl.example.com");
        url.set_serverPath("/files/");
        url.set_fileName("a.zip");
        session.reset(new HTTPSession(conns, &url, &log));
        session->quiet = 1;
        c.~ScriptedHttp();
        new (&c) ScriptedHttp;
        c.url = &url;
        c.log = &log;
        c.quiet = 1;
        c.session = session.get();
        c.start = 0;
    }
    // A later connection of the session asking bytes 1000-4999 of a file of 5000.
    void AtRange(ScriptedHttp& one)
    {
        one.url = &url;
        one.log = &log;
        one.session = session.get();
        one.fileSize = 5000;
        one.start = 1000;
        one.end = 4999;
    }
    int Reply(const std::string& bytes, size_t piece = 0)
    {
        c.Feed(bytes, piece);
        int r = c.RecvState();
        if (r)
            return r;
        return c.RecvAllHeaders(1);
    }
};

TEST_F(HTTPReplyTest, StatusLines)
{
    const struct {
        const char* line;
        int result;
        int status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", 0, 200},
        {"HTTP/1.0 404 Not Found\r\n", 0, 404},
        {"HTTP/1.1 206 Partial Content\n", 0, 206},
        {"HTTP/2 200\r\n", 30049, 0},
        {"ICY 200 OK\r\n", 30049, 0},
        {"HTTP/1.1\r\n", 30049, 0},
        {"HTTP/1.x 200 OK\r\n", 30049, 0},
        {"HTTP/1.1 200\r\n", 0, 200},
        // A status is three digits: a longer number is none (and never overflows).
        {"HTTP/1.1 4294967496 OK\r\n", 30049, 0},
        {"HTTP/1.1 20 OK\r\n", 30049, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line);
        ScriptedHttp one;
        one.url = &url;
        one.log = &log;
        one.Feed(k.line);
        EXPECT_EQ(k.result, one.RecvState());
        if (k.result == 0) {
            EXPECT_EQ(k.status, one.statusCode);
        }
    }
}

TEST_F(HTTPReplyTest, HeaderActions)
{
    ASSERT_EQ(0, Reply("HTTP/1.1 206 Partial Content\r\n"
                       "CONTENT-LENGTH: 10\r\n"
                       "Content-Range: bytes 100-109/5000\r\n"
                       "Transfer-Encoding: gzip, chunked\r\n"
                       "Content-Type: application/zip; charset=x\r\n"
                       "ETag: \"abc\"\r\n"
                       "Location: /elsewhere\r\n"
                       "Content-Disposition: attachment; filename=\"a;b.zip\"; size=5000\r\n"
                       "\r\nBODY"));
    EXPECT_EQ(10, c.contentLength);
    EXPECT_EQ(100, c.rangeFirst);
    EXPECT_EQ(109, c.rangeLast);
    EXPECT_EQ(5000, c.rangeTotal);
    EXPECT_EQ(1, c.chunked);
    EXPECT_STREQ("application/zip", url.contentType);
    EXPECT_STREQ("\"abc\"", url.eTag);
    EXPECT_EQ("/elsewhere", c.location);
    EXPECT_STREQ("a;b.zip", url.dispositionName);
    EXPECT_EQ(5000, c.dispositionSize);
    EXPECT_EQ(5, c.state);
    EXPECT_EQ(0, c.requestPending);
    // The body stays for the receive step.
    EXPECT_EQ(4, c.prereadLen);
}

TEST_F(HTTPReplyTest, HeaderValuesTable)
{
    const struct {
        const char* header;
        const char* field;
        __int64 value;
    } cases[] = {
        {"Content-Length: -5", "length", 0},
        {"Content-Length: 99999999999999999999999", "length", 0},  // overflow is no number
        {"content-length:   7", "length", 7},
        {"Content-Range: bytes */5000", "total", 5000},
        {"Content-Range: bytes 0-0/1", "last", 0},
        {"Content-Range: bytes x-y/z", "first", -1},
        // Each number of a range stands alone, or it is none.
        {"Content-Range: bytes 0-99/ 100 ", "total", 100},
        {"Content-Range: bytes 0-99/100x", "total", 0},
        {"Content-Range: bytes 0-99/10 0", "total", 0},
        {"Content-Range: bytes 0-99/1234567890123456789", "total", 0},
        {"Content-Range: bytes 0-99x/100", "last", 0},
        {"Content-Range: bytes 0-9 9/100", "last", 0},
        {"Content-Range: bytes 5x-99/100", "first", -1},
        {"Content-Range: bytes (5-99/100", "first", 5},
        {"Content-Length: 123456789012345678", "length", 123456789012345678LL},
        {"Content-Length: 1234567890123456789", "length", 0},
        {"Content-Length: 5 5", "length", 0},
        {"Content-Length: +5", "length", 0},
        {"Content-Disposition: attachment; filename=a.zip; size=5000", "disposition", 5000},
        {"Content-Disposition: attachment; filename=a.zip; size=5000x", "disposition", 0},
        {"Content-Disposition: attachment; size=50 00; filename=a.zip", "disposition", 0},
        {"Transfer-Encoding: chunked", "chunked", 1},
        {"Transfer-Encoding: identity", "chunked", 0},
        {"Accept-Ranges: none", "resume", kResumeNotSupported},
        {"Accept-Ranges: bytes", "resume", kResumeUnknown},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.header);
        SetUp();
        c.chunked = 0;
        session->resumeCapability = kResumeUnknown;
        ASSERT_EQ(0, Reply(std::string("HTTP/1.1 200 OK\r\n") + k.header + "\r\n\r\n"));
        std::string f = k.field;
        __int64 got = f == "length" ? c.contentLength : f == "total" ? c.rangeTotal : f == "last" ? c.rangeLast
                      : f == "first" ? c.rangeFirst : f == "chunked" ? c.chunked
                      : f == "disposition" ? c.dispositionSize : session->resumeCapability;
        EXPECT_EQ(k.value, got);
    }
}

TEST_F(HTTPReplyTest, DispositionNames)
{
    const struct {
        const char* value;
        const char* name;
        BYTE utf8;
    } cases[] = {
        {"attachment; filename=plain.zip; size=3", "plain.zip", 0},
        {"attachment; filename=\"quoted; name.zip\"", "quoted; name.zip", 0},
        {"attachment; filename*=utf-8''na%C3%AFve.zip", "na%C3%AFve.zip", 1},
        {"inline; FileName=upper.bin", "upper.bin", 0},
        {"attachment; filename=ISO-8859''latin.txt", "latin.txt", 0},
        // Encoded words (base64 form) are read as UTF-8 names; other forms stay as they came.
        {"attachment; filename=\"=?UTF-8?B?0YTQsNC50LsudHh0?=\"", "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt", 1},
        {"attachment; filename==?utf-8?b?YS50eHQ=?=", "a.txt", 1},
        {"attachment; filename=\"=?UTF-8?Q?a.txt?=\"", "=?UTF-8?Q?a.txt?=", 0},
        {"attachment; filename=\"=?UTF-8?B?broken\"", "=?UTF-8?B?broken", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        SetUp();
        url.dispositionName = "";
        ASSERT_EQ(0, Reply(std::string("HTTP/1.1 200 OK\r\nContent-Disposition: ") + k.value + "\r\n\r\n"));
        EXPECT_STREQ(k.name, url.dispositionName);
        EXPECT_EQ(k.utf8, url.dispositionNameUtf8);
    }
}

TEST_F(HTTPReplyTest, TheServersNameBecomesTheLocalNameByTheRulesOfTheRun)
{
    orxtest::ScriptedUi ui;
    const struct {
        const char* current;
        const char* header;
        int quiet;
        int answer;  // 0: no question expected
        const wchar_t* result;
    } cases[] = {
        {"C:\\dl\\a.zip", "attachment; filename=report.pdf", 1, 0, L"C:\\dl\\report.pdf"},
        {"C:\\dl\\a.zip", "attachment; filename=other.zip", 1, 0, L"C:\\dl\\a.zip"},  // same type: kept
        {"C:\\dl\\a.zip", "attachment; filename=..%5C..%5Cevil.exe", 1, 0, L"C:\\dl\\..-..-evil.exe"},
        {"C:\\dl\\a.zip", "attachment; filename=\"..\\..\\evil.exe\"", 1, 0, L"C:\\dl\\..-..-evil.exe"},
        {"C:\\dl\\a.zip", "attachment; filename=\"=?UTF-8?B?Li5cLi5cZXZpbC5leGU=?=\"", 1, 0, L"C:\\dl\\..-..-evil.exe"},
        {"C:\\dl\\a.zip", "attachment; filename=\"=?UTF-8?B?0YTQsNC50LsudHh0?=\"", 1, 0,
         L"C:\\dl\\\u0444\u0430\u0439\u043b.txt"},
        {"C:\\dl\\a_2.zip", "attachment; filename=a.zip", 0, 0, L"C:\\dl\\a_2.zip"},  // numbered by us
        {"C:\\dl\\a.zip", "attachment; filename=b.zip", 0, IDYES, L"C:\\dl\\b.zip"},
        {"C:\\dl\\a.zip", "attachment; filename=b.zip", 0, IDNO, L"C:\\dl\\a.zip"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.header);
        SetUp();
        url.set_localFileNameW(WideString(k.current).GetText());
        session->quiet = k.quiet;
        ui.asks.clear();
        if (k.answer)
            ui.answers.push_back(k.answer);
        ASSERT_EQ(0, Reply(std::string("HTTP/1.1 200 OK\r\nContent-Disposition: ") + k.header + "\r\n\r\n"));
        EXPECT_STREQ(k.result, url.localFileNameW.GetText());
        EXPECT_EQ(k.answer ? 1u : 0u, ui.asks.size());
    }
    // A long name from the server is cut to fit the path limit with its folder, keeping its end.
    SetUp();
    url.set_localFileNameW(L"C:\\dl\\a.zip");
    session->quiet = 1;
    ASSERT_EQ(0, Reply("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"" + std::string(300, 'n') +
                       ".pdf\"\r\n\r\n"));
    const std::wstring got = url.localFileNameW.GetText();
    EXPECT_EQ(259u, got.size());
    EXPECT_EQ(0u, got.find(L"C:\\dl\\nnn"));
    EXPECT_EQ(L".pdf", got.substr(got.size() - 4));
}

TEST_F(HTTPReplyTest, AChangedLastModifiedOfAResumedFileAsksToStartAgain)
{
    orxtest::ScriptedUi ui;
    for (int answer : {IDYES, IDNO}) {
        SetUp();
        url.set_LastModified("Mon, 01 Jan 2024 00:00:00 GMT", 0);
        session->chunks.resumedBytes = 1000;
        session->quiet = 0;
        ui.answers.push_back(answer);
        ASSERT_EQ(0, Reply("HTTP/1.1 206 Partial Content\r\nLast-Modified: Tue, 02 Jan 2024 00:00:00 GMT\r\n\r\n"));
        ASSERT_EQ("Tue, 02 Jan 2024 00:00:00 GMT", c.pendingLastModified);
        c.OnNewLastModified(c.pendingLastModified.c_str());
        EXPECT_EQ(answer == IDYES ? 1 : 0, c.restartFromZero);
        EXPECT_STREQ("Tue, 02 Jan 2024 00:00:00 GMT", url.lastModified);
        EXPECT_EQ(1, session->lastModifiedChanged);
        session->chunks.resumedBytes = 0;
    }
    // The same stamp again is no change.
    SetUp();
    url.set_LastModified("Tue, 02 Jan 2024 00:00:00 GMT", 0);
    ASSERT_EQ(0, Reply("HTTP/1.1 200 OK\r\nLast-Modified: Tue, 02 Jan 2024 00:00:00 GMT\r\n\r\n"));
    EXPECT_EQ("", c.pendingLastModified);
}

TEST_F(HTTPReplyTest, LinesComeWholeAcrossReadsAndPauses)
{
    // One byte at a time, and a pause inside a line: the part read so far waits for the rest.
    c.Feed("HTTP/1.1 200 OK\r\nContent-Le");
    c.pause = true;
    EXPECT_EQ(0, c.RecvState());
    EXPECT_EQ(30003, c.RecvAllHeaders(1));
    c.pause = false;
    c.Feed("ngth: 42\r\n\r\n", 1);
    EXPECT_EQ(0, c.RecvAllHeaders(1));
    EXPECT_EQ(42, c.contentLength);
}

// A line that starts with a blank or a tab continues the header before it (obsolete folding): it
// never starts a header of its own, in the headers that are acted on and in those only scanned.
TEST_F(HTTPReplyTest, FoldedLinesContinueTheHeaderBeforeThem)
{
    const struct {
        const char* name;
        const char* headers;
        size_t piece;   // bytes a read brings (0: all at once)
        __int64 length; // -1: no length seen
        int badLength;
        int chunked;
        const char* boundary;
    } cases[] = {
        {"a folded Content-Length", "X-Pad: a\r\n Content-Length: 5\r\n", 0, -1, 0, 0, ""},
        {"a folded line before any header", "\tContent-Length: 5\r\n", 0, -1, 0, 0, ""},
        {"a length folded onto its next line", "Content-Length:\r\n 5\r\n", 0, 5, 0, 0, ""},
        {"a length folded onto another", "Content-Length: 10\r\n\tContent-Length: 5\r\n", 0, 0, 1, 0, ""},
        {"a folded Transfer-Encoding", "X-Pad: a\r\n Transfer-Encoding: chunked\r\n", 0, -1, 0, 0, ""},
        {"a folded multipart boundary",
         "Content-Type: multipart/byteranges;\r\n boundary=XYZ\r\nContent-Length: 7\r\n", 0, 7, 0, 0, "XYZ"},
        {"a fold that comes a byte at a time", "Content-Length:\r\n \t 5\r\nX-B: c\r\n", 1, 5, 0, 0, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        for (int skip = 0; skip < 2; ++skip) {
            SCOPED_TRACE(skip ? "scanned" : "acted on");
            ScriptedHttp one;
            one.url = &url;
            one.log = &log;
            one.session = session.get();
            // A multipart body's first part header block ends the headers read here.
            const std::string part = *k.boundary ? std::string("--") + k.boundary + "\r\n\r\n" : "";
            one.Feed(std::string("HTTP/1.1 200 OK\r\n") + k.headers + "\r\n" + part + "BODY", k.piece);
            ASSERT_EQ(0, one.RecvState());
            ASSERT_EQ(0, skip ? one.SkipAllHeaders(0) : one.RecvAllHeaders(1));
            EXPECT_EQ(k.length >= 0 ? 1 : 0, one.lengthSeen);
            if (k.length >= 0) {
                EXPECT_EQ(k.length, one.contentLength);
            }
            EXPECT_EQ(k.badLength, one.badLength);
            EXPECT_EQ(k.chunked, one.chunked);
            EXPECT_EQ(k.boundary, one.boundary);
        }
    }
    // A fold that grows past the longest line is refused.
    ScriptedHttp one;
    one.url = &url;
    one.log = &log;
    std::string folds = "HTTP/1.1 200 OK\r\nX-A: a\r\n";
    for (int i = 0; i < 20; ++i)
        folds += " " + std::string(1000, 'b') + "\r\n";
    one.Feed(folds + "\r\n");
    ASSERT_EQ(0, one.RecvState());
    EXPECT_EQ(30049, one.RecvAllHeaders(1));
}

// The browser cache's copy of a reply's headers folds as a reply does.
TEST_F(HTTPReplyTest, TheCachedCopysHeadersFoldAsAReplysDo)
{
    std::string headers = "HTTP/1.1 200 OK\r\nX-Pad: a\r\n Content-Length: 5\r\nContent-Type:\r\n application/zip\r\n\r\n";
    INTERNET_CACHE_ENTRY_INFOA entry = {};
    entry.dwStructSize = sizeof(entry);
    entry.lpHeaderInfo = &headers[0];
    entry.dwHeaderInfoSize = (DWORD)headers.size();
    session->cacheEntry = &entry;
    c.TakeCachedHeaders();
    session->cacheEntry = NULL;
    EXPECT_EQ(0, c.lengthSeen);
    EXPECT_EQ(0, c.fileSize);
    EXPECT_STREQ("application/zip", url.contentType);
}

TEST_F(HTTPReplyTest, BoundedLinesAndHeaderCounts)
{
    {
        // A header line that never ends is refused before it grows without bound.
        ScriptedHttp one;
        one.url = &url;
        one.log = &log;
        one.Feed("HTTP/1.1 200 OK\r\nX-Long: " + std::string(100000, 'a'), 4096);
        ASSERT_EQ(0, one.RecvState());
        EXPECT_EQ(30049, one.RecvAllHeaders(1));
        EXPECT_LE(one.lineStore.size(), (size_t)kMaxReplyLine);
    }
    {
        std::string reply = "HTTP/1.1 200 OK\r\n";
        for (int i = 0; i < kMaxReplyHeaders + 1; ++i)
            reply += "X-H: " + std::to_string(i) + "\r\n";
        ScriptedHttp one;
        one.url = &url;
        one.log = &log;
        one.Feed(reply + "\r\n");
        ASSERT_EQ(0, one.RecvState());
        EXPECT_EQ(30049, one.RecvAllHeaders(1));
    }
    {
        // Header lines ending in LF alone, and a server that closes inside the headers.
        ScriptedHttp one;
        one.url = &url;
        one.log = &log;
        one.Feed("HTTP/1.1 200 OK\nContent-Length: 3\n\nabc");
        EXPECT_EQ(0, one.RecvState());
        EXPECT_EQ(0, one.RecvAllHeaders(1));
        EXPECT_EQ(3, one.contentLength);
        ScriptedHttp cut;
        cut.url = &url;
        cut.log = &log;
        cut.Feed("HTTP/1.1 200 OK\r\nContent-Len");
        EXPECT_EQ(0, cut.RecvState());
        EXPECT_EQ(30009, cut.RecvAllHeaders(1));
    }
}

TEST_F(HTTPReplyTest, ContinueRepliesAreBounded)
{
    std::string few;
    for (int i = 0; i < 3; ++i)
        few += "HTTP/1.1 100 Continue\r\n\r\n";
    c.Feed(few + "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
    ASSERT_EQ(0, c.RecvState());
    EXPECT_EQ(0, c.ProcessState(0));
    EXPECT_EQ(200, c.statusCode);

    ScriptedHttp storm;
    storm.url = &url;
    storm.log = &log;
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += "HTTP/1.1 100 Continue\r\n\r\n";
    storm.Feed(many);
    ASSERT_EQ(0, storm.RecvState());
    EXPECT_EQ(30049, storm.ProcessState(0));
}

TEST_F(HTTPReplyTest, StatusTableOfTheFirstReply)
{
    const struct {
        int status;
        int result;
    } cases[] = {{200, 0}, {206, 0}, {304, 30067}, {401, 30040}, {402, 30062}, {403, 30054},
                 {404, 30053}, {407, 30041}, {508, 30046}, {500, 30018}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.status);
        ScriptedHttp one;
        one.url = &url;
        one.log = &log;
        one.statusCode = k.status;
        EXPECT_EQ(k.result, one.ProcessState(0));
    }
    // 300 is downloaded as the page it is, unless the run only probes the type.
    ScriptedHttp choice;
    choice.url = &url;
    choice.log = &log;
    choice.statusCode = 300;
    EXPECT_EQ(0, choice.ProcessState(0));
    EXPECT_STREQ("text/html", url.contentType);
    url.typeProbe = 1;
    choice.statusCode = 300;
    EXPECT_EQ(30073, choice.ProcessState(0));
}

// The site rules of range replies: the video site's ranges must end where they were asked, its 403
// means it does not resume; a refused range is asked once of the download's first address.
TEST_F(HTTPReplyTest, SiteRulesOfRangeReplies)
{
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    WriteSettingString("VideoSiteHost", "example.com");  // ".example.com" is in dl.example.com
    const struct {
        const char* reply;
        int result;
        int resume;  // the session's resume capability afterwards
    } cases[] = {
        {"206 Partial Content\r\nContent-Range: bytes 1000-4999/5000", 0, kResumeUnknown},
        {"206 Partial Content\r\nContent-Range: bytes 1000-3999/5000", 30018, kResumeNotSupported},
        {"206 Partial Content\r\nContent-Range: bytes 1000-4999/5001", 30018, kResumeNotSupported},
        {"403 Forbidden", 30018, kResumeNotSupported},
        {"404 Not Found", 30018, kResumeUnknown},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reply);
        session->resumeCapability = kResumeUnknown;
        ScriptedHttp one;
        AtRange(one);
        std::string request;
        ASSERT_EQ(0, one.BuildRequest(0, request));
        one.Feed(std::string("HTTP/1.1 ") + k.reply + "\r\n\r\n");
        EXPECT_EQ(k.result, one.GetRetrRangeReply());
        EXPECT_EQ(k.resume, session->resumeCapability);
    }
    RegDeleteValueA(g_orxRegKey, "VideoSiteHost");

    // "Try original": once, then the connection's own target goes.
    url.Url0 = "http://mirror.example.org/files/a.zip";
    ScriptedHttp one;
    AtRange(one);
    std::string request;
    ASSERT_EQ(0, one.BuildRequest(0, request));
    one.Feed("HTTP/1.1 404 Not Found\r\n\r\n");
    EXPECT_EQ(30065, one.GetRetrRangeReply());
    ASSERT_TRUE(one.newLocation != NULL);
    EXPECT_EQ("mirror.example.org", one.newLocation->server);
    one.Feed("HTTP/1.1 404 Not Found\r\n\r\n");
    ASSERT_EQ(0, one.BuildRequest(0, request));
    EXPECT_EQ(30018, one.GetRetrRangeReply());
    EXPECT_TRUE(one.newLocation == NULL);
    url.Url0 = "";
}

// Range replies: data only ever go where they were asked for.
TEST_F(HTTPReplyTest, RangeRepliesThatDisagreeWithTheRequestAreRefused)
{
    const struct {
        const char* range;
        int result;
    } cases[] = {
        {"bytes 1000-1999/5000", 0},
        {"bytes 1000-1999/5001", 0},      // a total one byte over the size is taken
        {"bytes 1000-1999/5002", 30018},  // two bytes over: another file
        {"bytes 1000-1999/4999", 0},      // one byte under is taken too
        {"bytes 1000-1999/4998", 30018},  // a smaller file, whatever its ETag
        {"bytes 1000-1999/3000", 30018},
        {"bytes 1000x-1999/5000", 30065}, // a start that is no number: asked again with an open range
        {"bytes 999-1999/5000", 30018},   // starts before the byte asked for
        {"bytes 1001-1999/5000", 30018},  // or after it
        {"bytes 0-4999/5000", 30018},     // the whole file as a range
        {"bytes 1000-999/5000", 30018},   // ends before it starts
        {"bytes 1000-5000/5000", 30018},  // ends past the file
        {"bytes 1000-1999/5000\r\nContent-Length: 1000", 0},
        {"bytes 1000-1999/5000\r\nContent-Length: 500", 30018},  // its length disagrees with its range
        {"bytes 1000-1999/5000\r\nContent-Length: 1O00", 30049},  // a length that is no number
        {"bytes 1000-1999/5000\r\nContent-Length: 1000\r\nContent-Length: 900", 30049},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.range);
        ScriptedHttp one;
        AtRange(one);
        std::string request;
        ASSERT_EQ(0, one.BuildRequest(0, request));
        one.Feed(std::string("HTTP/1.1 206 Partial Content\r\nContent-Range: ") + k.range + "\r\n\r\n");
        EXPECT_EQ(k.result, one.GetRetrRangeReply());
        // Taken, refused (disconnected), or read and left for the open range asked next.
        EXPECT_EQ(k.result == 0 ? 6 : k.result == 30065 ? 5 : 0, one.state);
    }
    // A second look asks 48 bytes later, and the reply must start there.
    ScriptedHttp look;
    AtRange(look);
    look.probe48 = 1;
    std::string request;
    ASSERT_EQ(0, look.BuildRequest(0, request));
    look.Feed("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1048-4999/5000\r\n\r\n");
    EXPECT_EQ(0, look.GetRetrRangeReply());
}

// A closed range's reply ends where it was asked, or at the file's last byte when the request
// asked past it; a shorter or a longer one is another range and is not written.
TEST_F(HTTPReplyTest, AClosedRangesReplyEndsWhereItWasAsked)
{
    ChunksListItem listed;  // a list of stored ranges: the request names its range's end
    session->chunks.head = &listed;
    session->chunks.fromRegistry = 1;
    const struct {
        __int64 end;
        const char* asked;
        const char* range;
        int result;
    } cases[] = {
        {1999, "bytes=1000-2000", "bytes 1000-2000/5000", 0},
        {1999, "bytes=1000-2000", "bytes 1000-1999/5000", 30018},
        {1999, "bytes=1000-2000", "bytes 1000-2500/5000", 30018},
        {1999, "bytes=1000-2000", "bytes 1000-4999/5000", 30018},
        {4999, "bytes=1000-5000", "bytes 1000-4999/5000", 0},  // asked past the last byte
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.asked) + " answered " + k.range);
        session->extraRangeByte = k.end == 4999;
        ScriptedHttp one;
        AtRange(one);
        one.end = k.end;
        std::string request;
        ASSERT_EQ(0, one.BuildRequest(0, request));
        EXPECT_NE(std::string::npos, request.find(std::string("\r\nRange: ") + k.asked + "\r\n")) << request;
        one.Feed(std::string("HTTP/1.1 206 Partial Content\r\nContent-Range: ") + k.range + "\r\n\r\n");
        EXPECT_EQ(k.result, one.GetRetrRangeReply());
    }
    session->extraRangeByte = 0;
    session->chunks.fromRegistry = 0;
    session->chunks.head = NULL;
}

TEST_F(HTTPReplyTest, ChunkSizesPastThirtyTwoBitsAreRefusedWithoutAWrite)
{
    // A hostile chunk size line: never a negative or huge write from the receive buffer.
    __int64 downloaded = 0, cycle = 0;
    c.downloadedCounter = &downloaded;
    c.cycleCounter = &cycle;
    c.chunked = 1;
    c.fileSize = 0;
    c.Feed("ffffffff\r\nabc");
    int n = c.ProcessRecv(INVALID_SOCKET, 1, 0);
    EXPECT_LT(n, 0);
    EXPECT_EQ(0, downloaded);
}

TEST_F(HTTPReplyTest, SetCookieOfARedirectGoesWithTheNextRequestOfThatConnectionOnly)
{
    url.set_Cookie("sid=1");
    ASSERT_EQ(0, Reply("HTTP/1.1 302 Found\r\n"
                       "Set-Cookie: hop=2; path=/files\r\n"
                       "Set-Cookie: evil=1; domain=bank.example\r\n"
                       "Set-Cookie: tld=1; domain=com\r\n"
                       "Set-Cookie: parent=3; domain=.example.com\r\n"
                       "Set-Cookie: sec=4; Secure\r\n"
                       "Set-Cookie: bad=a\x01z\r\n"
                       "\r\n"));
    ASSERT_EQ(2, c.cookies.Count());
    EXPECT_STREQ("hop=2", c.cookies.At(0).cookieText);
    EXPECT_STREQ("parent=3", c.cookies.At(1).cookieText);
    EXPECT_STREQ("example.com", c.cookies.At(1).domain);
    std::string request;
    ASSERT_EQ(0, c.BuildRequest(0, request));
    EXPECT_NE(std::string::npos, request.find("Cookie: sid=1; hop=2; parent=3\r\n")) << request;
    EXPECT_EQ(0, c.cookies.Count());
}

std::string SystemCookie(const char* address)
{
    char buffer[4096] = "";
    DWORD size = sizeof(buffer);
    return InternetGetCookieA(address, NULL, buffer, &size) ? buffer : "";
}

// The system store gets a reply's cookies only for the replying host and its own parent domains.
TEST_F(HTTPReplyTest, NoCookieForAnotherSiteOrAPublicSuffixReachesTheSystemStore)
{
    ASSERT_EQ(0, Reply("HTTP/1.1 302 Found\r\n"
                       "Set-Cookie: planted=1; domain=victim.example; path=/\r\n"
                       "Set-Cookie: wide=1; domain=.com; path=/\r\n"
                       "Set-Cookie: own=1; domain=example.com; path=/\r\n"
                       "\r\n"));
    EXPECT_EQ("", SystemCookie("http://victim.example/"));
    EXPECT_EQ(std::string::npos, SystemCookie("http://other.com/").find("wide"));
    EXPECT_NE(std::string::npos, SystemCookie("http://www.example.com/").find("own=1"));
}

// Attribute names in any spelling, and paths that would move the store's address to another host.
TEST_F(HTTPReplyTest, OddSetCookieAttributesPlantNothingElsewhere)
{
    ASSERT_EQ(0, Reply("HTTP/1.1 302 Found\r\n"
                       "Set-Cookie: pA=1; dOmain=victima.example; Path=/\r\n"
                       "Set-Cookie: pB=1; DOMAIN = victimb.example\r\n"
                       "Set-Cookie: pC=1; path=@victimc.example/; Path=/\r\n"
                       "Set-Cookie: pD=1; pATh=\\\\victimd.example\\x\r\n"
                       "Set-Cookie: pE=1; path=//victime.example/x\r\n"
                       "Set-Cookie: pF=1; path=/?@victimf.example/\r\n"
                       "Set-Cookie: pG=1; path=/ok/; domAIN=.example.com; EXPIRES=Fri, 01 Jan 2038 00:00:00 GMT\r\n"
                       "\r\n"));
    for (const char* victim : {"victima", "victimb", "victimc", "victimd", "victime", "victimf"})
        EXPECT_EQ("", SystemCookie((std::string("http://") + victim + ".example/").c_str())) << victim;
    EXPECT_NE(std::string::npos, SystemCookie("http://www.example.com/ok/").find("pG=1"));
    EXPECT_EQ(std::string::npos, SystemCookie("http://www.example.com/").find("pG=1"));
}

TEST(RedirectRulesTest, TheBrowsersCookieStaysWithinItsSite)
{
    const struct {
        const char* from;
        int fromScheme;
        const char* to;
        int toScheme;
        bool kept;
    } cases[] = {
        {"w.b.com", kUrlSchemeHttp, "d.b.com", kUrlSchemeHttp, true},
        {"b.com", kUrlSchemeHttp, "dl.b.com", kUrlSchemeHttp, true},
        {"Files.Example.com", kUrlSchemeHttp, "files.example.COM", kUrlSchemeHttp, true},
        {"w.b.com", kUrlSchemeHttp, "b.n", kUrlSchemeHttp, false},
        {"bank.com", kUrlSchemeHttp, "bank.com.evil.net", kUrlSchemeHttp, false},
        {"www.shop.co.uk", kUrlSchemeHttp, "other.co.uk", kUrlSchemeHttp, false},
        {"a.com", kUrlSchemeHttps, "a.com", kUrlSchemeHttp, false},
        {"a.com", kUrlSchemeHttp, "a.com", kUrlSchemeHttps, true},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.kept, RedirectKeepsCookie(k.from, k.fromScheme, k.to, k.toScheme)) << k.from << " -> " << k.to;
}

TEST(ExpiredAddressTest, AFirstReplyStillGivesTheSameFile)
{
    const struct {
        __int64 S, F;
        const char* T;
        const char* FT;
        bool zero;
        bool same;
    } cases[] = {
        {1000, 1000, "application/zip", "application/zip", false, true},
        {999, 1000, "application/zip", "application/zip", false, true},      // one byte less: the same
        {600000, 50000, "application/zip", "text/html", false, true},        // the old reply was a page
        {5000, 1000, "text/html", "application/zip", false, false},          // a page of another size
        {5000, 1000, "application/zip; x", "application/zip", false, true},
        {5000, 1000, "", "", false, true},
        {5000, 1000, "text/html", "", false, false},
        {0, 1000, "", "", true, false},                                      // declared empty now
        {0, 0, "application/zip", "text/plain", false, false},
        {0, 0, "", "", false, true},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.same, IsSameFile(k.S, k.F, k.T, k.FT, k.zero)) << k.S << " " << k.F << " " << k.T << " " << k.FT;
    // The resume form also weighs the size the record keeps.
    EXPECT_TRUE(IsSameFileOnResume(1000, 1000, 1000, "a/b", "a/b", false));
    EXPECT_FALSE(IsSameFileOnResume(2000, 1000, 1500, "a/b", "a/b", false));
    EXPECT_FALSE(IsSameFileOnResume(0, 0, 2000000, "text/html", "", false));
    EXPECT_TRUE(IsSameFileOnResume(0, 0, 2000000, "application/zip", "", false));
}

TEST(RedirectRulesTest, KeeperLimits)
{
    RedirectKeeper keeper("http://a/x", "a", "/", "x", 80, kUrlSchemeHttp, NULL, NULL, NULL);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(1, keeper.AddTarget(("http://t" + std::to_string(i) + "/").c_str()));
    EXPECT_EQ(0, keeper.AddTarget("http://t99/"));
    RedirectKeeper loop("http://a/x", "a", "/", "x", 80, kUrlSchemeHttp, NULL, NULL, NULL);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(1, loop.AddTarget("http://p/"));
        EXPECT_EQ(1, loop.AddTarget("http://Q/"));
    }
    EXPECT_EQ(0, loop.AddTarget("HTTP://P/"));
    std::string s, p, f, r, k;
    std::wstring name;
    int port = 0, scheme = 0;
    ASSERT_TRUE(loop.GetOriginal(s, p, f, port, scheme, r, k, name));
    EXPECT_EQ("a", s);
    EXPECT_EQ(80, port);
}

// An attachment without a name, for an address with a query that came by a redirect: the local name
// is derived again by the download dialog while it has none, else by the main window.
TEST_F(HTTPReplyTest, ANamelessAttachmentAfterARedirectAsksForTheLocalNameAgain)
{
    orxtest::CommandRecorder owner, dialog;
    const struct {
        const char* name;
        bool redirected;
        const char* file;
        const wchar_t* localName;
        bool withDialog;
        const char* header;
        int toDialog, toOwner;  // 5200 received
    } cases[] = {
        {"dialog, no local name yet", true, "get?id=7", L"", true, "attachment", 1, 0},
        {"a local name chosen", true, "get?id=7", L"C:\\dl\\a.bin", true, "attachment", 0, 1},
        {"no dialog", true, "get?id=7", L"", false, "attachment; size=10", 0, 1},
        {"no redirect", false, "get?id=7", L"", true, "attachment", 0, 0},
        {"no query", true, "a.zip", L"", true, "attachment", 0, 0},
        {"not an attachment", true, "get?id=7", L"", true, "inline", 0, 0},
        {"a name given", true, "get?id=7", L"C:\\dl\\a.bin", true, "attachment; filename=a.bin", 0, 0},
    };
    HWND ownerWnd = owner.Handle(), dialogWnd = dialog.Handle(), none = NULL;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        session->downloadId = 77;
        session->ownerWnd = &ownerWnd;
        session->infoWnd = k.withDialog ? &dialogWnd : &none;
        url.set_fileName(k.file);
        url.set_localFileNameW(k.localName);
        if (k.redirected) {
            c.redirectKeeper = new RedirectKeeper("http://dl.example.com/x", "dl.example.com", "/", "x", 80,
                                                  kUrlSchemeHttp, NULL, NULL, NULL);
            c.redirectKeeper->AddTarget("http://dl.example.com/files/get?id=7");
        }
        owner.Clear();
        dialog.Clear();
        ASSERT_EQ(0, Reply(std::string("HTTP/1.1 200 OK\r\nContent-Disposition: ") + k.header + "\r\n\r\n"));
        const auto& toDialog = dialog.Messages();
        const auto& toOwner = owner.Messages();
        ASSERT_EQ((size_t)k.toDialog, toDialog.size());
        ASSERT_EQ((size_t)k.toOwner, toOwner.size());
        if (k.toDialog) {
            EXPECT_EQ(5200u, LOWORD(toDialog[0].wParam));
            EXPECT_EQ(0, toDialog[0].lParam);
        }
        if (k.toOwner) {
            EXPECT_EQ(5200u, LOWORD(toOwner[0].wParam));
            EXPECT_EQ(77, toOwner[0].lParam);
        }
    }
}

// The music shop answers a later range with 302 and the range as its body: taken as data only when
// it is exactly the range asked for; anything else is the redirect it says it is.
TEST_F(HTTPReplyTest, AThreeOhTwoCarryingTheRangeIsTakenFromTheMusicShopOnly)
{
    const struct {
        const char* name;
        const char* host;
        const char* headers;
        int result;
        int state;
        bool ownTarget;
    } cases[] = {
        {"the range itself", "cdn.tunestore.example", "Content-Length: 999\r\nContent-Range: bytes 1000-1999/5000\r\n",
         0, 6, false},
        {"another file's total", "cdn.tunestore.example",
         "Content-Length: 999\r\nContent-Range: bytes 1000-1999/6000\r\n"
         "Location: http://cdn2.tunestore.example/a.zip\r\n",
         30065, 0, true},
        {"another start", "cdn.tunestore.example",
         "Content-Length: 999\r\nContent-Range: bytes 900-1899/5000\r\n"
         "Location: http://cdn2.tunestore.example/a.zip\r\n",
         30065, 0, true},
        {"another site", "dl.example.com",
         "Content-Length: 999\r\nContent-Range: bytes 1000-1999/5000\r\nLocation: http://cdn2.example.com/a.zip\r\n",
         30065, 0, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        url.set_serverName(k.host);
        ScriptedHttp one;
        AtRange(one);
        one.quiet = 1;
        std::string request;
        ASSERT_EQ(0, one.BuildRequest(0, request));
        one.requestPending = 1;
        one.Feed(std::string("HTTP/1.1 302 Found\r\n") + k.headers + "\r\n");
        EXPECT_EQ(k.result, one.GetRetrRangeReply());
        EXPECT_EQ(k.state, one.state);
        EXPECT_EQ(k.ownTarget, one.newLocation != NULL);
    }
}

} // namespace
