// tests/engine/MisbehavingServersTest.cpp
// Servers that misbehave, through whole runs of the HTTP session: each case ends in its result
// within a bound, and no run reports a file complete unless the file is byte-exact.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "engine/ProgressBound.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SessionRun.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace orxtest;

namespace {

const int kAnyError = -100;  // any result but success and a stop

// A run that does not end within this has waited on something without a bound.
const DWORD kErrorBoundMs = 45000;
// The smallest files and the clean cases end at once: no stall of 30 s or more.
const DWORD kAtOnceMs = 15000;

std::string Digits(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (char)('0' + i % 10);
    return s;
}

// The bytes as a script's send lines, every byte escaped (in lines of a few thousand).
std::string SendLines(const std::string& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string lines;
    for (size_t at = 0; at < bytes.size(); at += 4096) {
        lines += "send ";
        for (size_t i = at; i < bytes.size() && i < at + 4096; ++i) {
            const unsigned char c = (unsigned char)bytes[i];
            lines += "\\x";
            lines += hex[c >> 4];
            lines += hex[c & 15];
        }
        lines += "\n";
    }
    return lines;
}

struct Row {
    const char* name;
    std::string script;
    int result;        // 0: complete with body; kAnyError: some error
    std::string body;  // the file of a complete run
};

class MisbehavingServersTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }
    ScratchFolder folder{"badsrv"};
    long id = 5600;

    // One fresh run of the address /f.bin on port; its result and how long it took.
    int RunOnce(int port, int maxConnections, const std::string& name, DWORD* elapsed, std::string* file,
                __int64 stopAfter = -1)
    {
        const std::string work = folder.File((name + ".bin").c_str());
        WriteDownloadValues(++id, work, 0);
        SessionRun run(id, kUrlSchemeHttp, "127.0.0.1", port, "f.bin", work, folder.File((name + ".log").c_str()),
                       NULL, maxConnections);
        const DWORD begin = GetTickCount();
        int r = run.Go(stopAfter);
        *elapsed = GetTickCount() - begin;
        ReadWholeFile(work, file);
        return r;
    }

    void RunTable(const Row* rows, size_t count, int maxConnections)
    {
        int n = 0;
        for (size_t i = 0; i < count; ++i) {
            const Row& k = rows[i];
            SCOPED_TRACE(k.name);
            ReplayPeer peer(folder.Path(), k.script);
            std::string error;
            ASSERT_TRUE(peer.Start(&error)) << error;
            DWORD elapsed = 0;
            std::string file;
            int r = RunOnce(peer.Port(), maxConnections, "row" + std::to_string(++n), &elapsed, &file);
            if (k.result == kAnyError) {
                EXPECT_NE(0, r);
                EXPECT_NE(30016, r);
            } else {
                EXPECT_EQ(k.result, r);
            }
            if (r == 0)
                EXPECT_EQ(k.body, file);  // complete means byte-exact
            EXPECT_LT(elapsed, k.result == 0 ? kAtOnceMs : kErrorBoundMs);
        }
    }
};

std::string Reply(const std::string& headers, const std::string& rest)
{
    return "request\nline HTTP/1.1 200 OK\n" + headers + "line\n" + rest;
}

TEST_F(MisbehavingServersTest, BrokenRepliesEndInTheirResult)
{
    const std::string chunked = "line Transfer-Encoding: chunked\n";
    const Row rows[] = {
        {"a Content-Length of 20 digits", Reply("line Content-Length: 99999999999999999999\n", "fill 65536 x\nclose\n"),
         30049, ""},
        {"a Content-Length that is no number", Reply("line Content-Length: 12abc\n", "send 0123456789ab\nclose\n"),
         30049, ""},
        {"a negative Content-Length", Reply("line Content-Length: -5\n", "send hello\nclose\n"), 30049, ""},
        {"two Content-Lengths that differ",
         Reply("line Content-Length: 10\nline Content-Length: 12\n", "send 0123456789ab\ndrain\n"), 30049, ""},
        {"two equal Content-Lengths", Reply("line Content-Length: 10\nline content-length: 10\n", "send 0123456789\ndrain\n"),
         0, "0123456789"},
        {"a Content-Length beside a chunked body",
         Reply("line Content-Length: 5\n" + chunked, "send 5\\r\\nhello\\r\\n0\\r\\n\\r\\n\ndrain\n"), 30049, ""},
        {"a chunk size past the bound", Reply(chunked, "send 10000000001\\r\\nabc\nclose\n"), 30049, ""},
        {"a chunk size of 40 hex digits", Reply(chunked, "send ffffffffffffffffffffffffffffffffffffffff\\r\\nabc\nclose\n"),
         30049, ""},
        {"a chunk size at the bound, cut short", Reply(chunked, "send 10000000000\\r\\nabc\nclose\n"), 30009, ""},
        {"a chunk size that is no number", Reply(chunked, "send zz\\r\\nabc\\r\\n0\\r\\n\\r\\n\ndrain\n"), 30049, ""},
        {"a chunk size line without end", Reply(chunked, "fill 5000 1\ndrain\n"), 30049, ""},
        {"chunk data without its line end", Reply(chunked, "send 3\\r\\nabcXY3\\r\\ndef\\r\\n0\\r\\n\\r\\n\ndrain\n"), 30049,
         ""},
        {"chunks with an extension and a trailer",
         Reply(chunked, "send 5;x=1\\r\\nhello\\r\\n0\\r\\nT: 1\\r\\n\\r\\n\ndrain\n"), 0, "hello"},
        {"a flood of blank lines after a multipart type",
         Reply("line Content-Type: multipart/byteranges; boundary=XYZ\n", "repeat 20000 line\ndrain\n"), 30049, ""},
        {"a flood of header lines", "request\nline HTTP/1.1 200 OK\nrepeat 20000 line X-A: b\ndrain\n", 30049, ""},
        {"a folded header line", Reply("line Content-Length: 5\nline X-Folded: a\nline \t b\n", "send hello\ndrain\n"), 0,
         "hello"},
        // A folded line continues the header before it: a folded Content-Length is no length, and
        // the close ends the body.
        {"a folded Content-Length", Reply("line X-Pad: a\nline  Content-Length: 5\n", "send 0123456789\nclose\n"), 0,
         "0123456789"},
        {"a folded line before any header", Reply("line \tContent-Length: 5\n", "send 0123456789\nclose\n"), 0,
         "0123456789"},
        {"a length folded onto its next line", Reply("line Content-Length:\nline  5\n", "send 0123456789\nclose\n"), 0,
         "01234"},
        {"a length folded onto another", Reply("line Content-Length: 10\nline \tContent-Length: 5\n",
                                              "send 0123456789\nclose\n"),
         30049, ""},
        {"a folded Transfer-Encoding", Reply("line X-Pad: a\nline  Transfer-Encoding: chunked\n",
                                            "send 5\\r\\nhello\\r\\n0\\r\\n\\r\\n\nclose\n"),
         0, "5\r\nhello\r\n0\r\n\r\n"},
        {"a Content-Length of 19 digits", Reply("line Content-Length: 1234567890123456789\n", "fill 65536 x\nclose\n"),
         30049, ""},
        {"a Content-Length with a second number", Reply("line Content-Length: 5 5\n", "send hello\nclose\n"), 30049,
         ""},
        {"a gzip body cut short", Reply("line Content-Encoding: gzip\nline Content-Length: 100\n",
                                       "send " + Digits(60) + "\nclose\n"),
         30071, ""},
        {"a header line holding NUL", Reply("send Content-Length: 5\\0 99\\r\\n\n", "send hello\ndrain\n"), 30049, ""},
        {"a body longer than its length", Reply("line Content-Length: 10\n", "send 0123456789EXTRA\nclose\n"), 0,
         "0123456789"},
        {"a body cut short by a server without ranges",
         Reply("line Content-Length: 100\n", "send " + Digits(60) + "\nclose\n"), 30071, ""},
        {"a 206 from byte 500 to a request from byte 0",
         "request\nline HTTP/1.1 206 Partial Content\nline Content-Range: bytes 500-999/1000\nline Content-Length: 500\n"
         "line\nfill 500 x\ndrain\n",
         30018, ""},
        {"a 206 whose end disagrees with its length",
         "request\nline HTTP/1.1 206 Partial Content\nline Content-Range: bytes 0-99/100\nline Content-Length: 50\n"
         "line\nfill 50 x\ndrain\n",
         30018, ""},
        {"an endless chain of redirects", "request\nline HTTP/1.1 302 Found\nline Location: /loop\nline Content-Length: 0\nline\ndrain\n",
         kAnyError, ""},
    };
    RunTable(rows, sizeof(rows) / sizeof(rows[0]), 1);
}

TEST_F(MisbehavingServersTest, RedirectsToSchemesNotFetchedEndTheRun)
{
    const char* const targets[] = {"file:///etc/passwd", "gopher://127.0.0.1/1", "ldap://127.0.0.1/o=x",
                                   "smb://127.0.0.1/share/f.bin", "javascript:alert(1)"};
    int n = 0;
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        ReplayPeer peer(folder.Path(), std::string("request\nline HTTP/1.1 302 Found\nline Location: ") + target +
                                           "\nline Content-Length: 0\nline\ndrain\n");
        std::string error, file, second;
        ASSERT_TRUE(peer.Start(&error)) << error;
        DWORD elapsed = 0;
        EXPECT_EQ(30009, RunOnce(peer.Port(), 1, "scheme" + std::to_string(++n), &elapsed, &file));
        EXPECT_LT(elapsed, kAtOnceMs);
        EXPECT_FALSE(peer.Request(3, &second));  // at most the one repeat the first request gets
    }
}

TEST_F(MisbehavingServersTest, TheSmallestFilesEndCompleteAtOnce)
{
    const std::string chunked = "line Transfer-Encoding: chunked\n";
    const Row rows[] = {
        {"0 bytes with a length", Reply("line Content-Length: 0\n", "drain\n"), 0, ""},
        {"1 byte with a length", Reply("line Content-Length: 1\n", "send a\ndrain\n"), 0, "a"},
        {"2 bytes with a length", Reply("line Content-Length: 2\n", "send ab\ndrain\n"), 0, "ab"},
        {"0 bytes chunked", Reply(chunked, "send 0\\r\\n\\r\\n\ndrain\n"), 0, ""},
        {"1 byte chunked", Reply(chunked, "send 1\\r\\na\\r\\n0\\r\\n\\r\\n\ndrain\n"), 0, "a"},
        {"2 bytes chunked", Reply(chunked, "send 2\\r\\nab\\r\\n0\\r\\n\\r\\n\ndrain\n"), 0, "ab"},
        {"0 bytes ended by the close", Reply("", "close\n"), 0, ""},
        {"1 byte ended by the close", Reply("", "send a\nclose\n"), 0, "a"},
        {"2 bytes ended by the close", Reply("", "send ab\nclose\n"), 0, "ab"},
    };
    RunTable(rows, sizeof(rows) / sizeof(rows[0]), 8);

    // nginx keeps the connection open after each reply, and answers ranges.
    NginxPeer nginx(folder.Path());
    const std::string files[] = {"", "a", "ab"};
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(nginx.PutFile("f" + std::to_string(i) + ".bin", files[i]));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("nginx, " + std::to_string(i) + " bytes");
        const std::string work = folder.File(("n" + std::to_string(i) + ".bin").c_str());
        WriteDownloadValues(++id, work, 0);
        SessionRun run(id, kUrlSchemeHttp, "127.0.0.1", nginx.Port(), ("f" + std::to_string(i) + ".bin").c_str(), work,
                       folder.File(("n" + std::to_string(i) + ".log").c_str()), NULL, 8);
        const DWORD begin = GetTickCount();
        EXPECT_EQ(0, run.Go());
        EXPECT_LT(GetTickCount() - begin, kAtOnceMs);
        std::string file;
        ReadWholeFile(work, &file);
        EXPECT_EQ(files[i], file);
    }
}

// A resumed run whose first reply is a 206 for another offset writes nothing and fails; the bytes
// stored by the first run stay as they were.
TEST_F(MisbehavingServersTest, AResumedRunRefusesAFirstReplyFromAnotherOffset)
{
    // Bytes that never repeat the file's start: the shifted range shows only by its header.
    const std::string body = PatternBytes(0, 100000);
    ReplayPeer first(folder.Path(), Reply("line Content-Length: 100000\n", SendLines(body.substr(0, 30000)) + "drain\n"));
    std::string error;
    ASSERT_TRUE(first.Start(&error)) << error;
    const std::string work = folder.File("resumed.bin");
    WriteDownloadValues(++id, work, 0);
    {
        SessionRun run(id, kUrlSchemeHttp, "127.0.0.1", first.Port(), "f.bin", work, folder.File("resumed1.log"), NULL,
                       1);
        ASSERT_EQ(30016, run.Go(30000));
    }
    std::string stored;
    ReadWholeFile(work, &stored);
    ASSERT_TRUE(stored == body.substr(0, 30000)) << "the first run did not store its 30000 bytes";

    ReplayPeer shifted(folder.Path(), "request\nline HTTP/1.1 206 Partial Content\nline Content-Range: bytes 20000-99999/100000\n"
                                      "line Content-Length: 80000\nline\n" +
                                          SendLines(body.substr(20000)) + "drain\n");
    ASSERT_TRUE(shifted.Start(&error)) << error;
    SessionRun run(id, kUrlSchemeHttp, "127.0.0.1", shifted.Port(), "f.bin", work, folder.File("resumed2.log"), NULL, 1);
    const DWORD begin = GetTickCount();
    int r = run.Go();
    EXPECT_NE(0, r);
    EXPECT_NE(30016, r);
    EXPECT_LT(GetTickCount() - begin, kErrorBoundMs);
    std::string request;
    ASSERT_TRUE(shifted.Request(1, &request));
    EXPECT_NE(std::string::npos, request.find("\r\nRange: bytes=30000-")) << request;
    std::string after;
    ReadWholeFile(work, &after);
    EXPECT_TRUE(after == body.substr(0, 30000)) << "the stored bytes changed (" << after.size() << " bytes now)";
}

// A resumed download holds bytes 0-2999 and 7000-7999 of a file of 10000 (as a stopped run leaves
// them): its first request asks for bytes 3000-7000, and a reply of another file, or of another
// range, is never written into its parts, whatever the answer to a question about the file's date.
class ResumedRunTest : public MisbehavingServersTest {
protected:
    const std::string work = folder.File("resumed-parts.bin");

    long StoreParts()
    {
        const long rid = ++id;
        ChListKey key(rid);
        key.Put(0, 1, 0);
        key.Put(1, -1, 7000);
        WriteWholeFile(work, PatternBytes(0, 3000));
        WriteWholeFile(work + "1", PatternBytes(7000, 1000));
        WriteDownloadValues(rid, work, 10000);
        return rid;
    }
    void ExpectPartsUnchanged()
    {
        std::string first, second;
        ReadWholeFile(work, &first);
        ReadWholeFile(work + "1", &second);
        EXPECT_TRUE(first == PatternBytes(0, 3000)) << "the first part changed (" << first.size() << " bytes)";
        EXPECT_TRUE(second == PatternBytes(7000, 1000)) << "the second part changed (" << second.size() << " bytes)";
    }
};

std::string RangeReply(const char* range, const std::string& body)
{
    return "request\nline HTTP/1.1 206 Partial Content\nline Content-Range: " + std::string(range) +
           "\nline Content-Length: " + std::to_string(body.size()) + "\nline Last-Modified: Tue, 02 Jan 2024 10:00:00 GMT\n"
           "line\n" + SendLines(body) + "drain\n";
}

TEST_F(ResumedRunTest, AReplyOfAnotherFileOrRangeIsNeverWritten)
{
    const std::string other = std::string(4001, 'Z');
    const struct {
        const char* name;
        std::string script;
        int result;
    } rows[] = {
        // Another file at the same address: its own total, and its own end.
        {"another total and a shorter end", RangeReply("bytes 3000-4999/5000", other.substr(0, 2000)), 30074},
        {"a smaller total, the end asked", RangeReply("bytes 3000-7000/8000", other), 30074},
        {"a larger total, the end asked", RangeReply("bytes 3000-7000/20000", other), 30074},
        {"the whole of another file",
         "request\nline HTTP/1.1 200 OK\nline Content-Length: 5000\nline\n" + SendLines(other.substr(0, 4000)) + "drain\n",
         30074},
        // The same total, but not the range asked for.
        {"the known total, a shorter end", RangeReply("bytes 3000-4999/10000", other.substr(0, 2000)), 30018},
        {"the known total, a longer end", RangeReply("bytes 3000-9999/10000", std::string(7000, 'Z')), 30018},
        {"a start that is no number", RangeReply("bytes 3000x-7000/10000", other), 30018},
    };
    ScriptedUi ui;  // every question answered No: the date question too
    for (const auto& k : rows) {
        for (int quiet = 1; quiet >= 0; --quiet) {
            SCOPED_TRACE(std::string(k.name) + (quiet ? ", quiet" : ", with questions"));
            const long rid = StoreParts();
            ReplayPeer peer(folder.Path(), k.script);
            std::string error;
            ASSERT_TRUE(peer.Start(&error)) << error;
            SessionRun run(rid, kUrlSchemeHttp, "127.0.0.1", peer.Port(), "f.bin", work, folder.File("resumed.log"),
                           NULL, 1);
            run.session->quiet = quiet;
            run.url.set_LastModified("Mon, 01 Jan 2024 10:00:00 GMT", 0);
            const DWORD begin = GetTickCount();
            EXPECT_EQ(k.result, run.Go());
            EXPECT_LT(GetTickCount() - begin, kAtOnceMs);
            std::string request;
            ASSERT_TRUE(peer.Request(1, &request));
            EXPECT_NE(std::string::npos, request.find("\r\nRange: bytes=3000-7000\r\n")) << request;
            ExpectPartsUnchanged();
        }
    }
}

// Through nginx: the address now gives a smaller file (an address changed to another file, or the
// file replaced); the stored parts stay as they were.  The file's own address then completes them.
TEST_F(ResumedRunTest, NginxServingAnotherFileAtTheAddress)
{
    NginxPeer nginx(folder.Path());
    const std::string whole = PatternBytes(0, 10000);
    ASSERT_TRUE(nginx.PutFile("f.bin", whole));
    ASSERT_TRUE(nginx.PutFile("other.bin", std::string(5000, 'Z')));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const long rid = StoreParts();
    {
        SessionRun run(rid, kUrlSchemeHttp, "127.0.0.1", nginx.Port(), "other.bin", work, folder.File("other.log"),
                       NULL, 8);
        EXPECT_EQ(30074, run.Go());
    }
    ExpectPartsUnchanged();
    EXPECT_NE(std::string::npos, nginx.AccessLog().find("GET /other.bin HTTP/1.1 206 \"bytes=3000-7000\"")) << nginx.AccessLog();
    SessionRun run(rid, kUrlSchemeHttp, "127.0.0.1", nginx.Port(), "f.bin", work, folder.File("f.log"), NULL, 8);
    ASSERT_EQ(0, run.Go());
    std::string file;
    ReadWholeFile(work, &file);
    EXPECT_TRUE(file == whole) << "the joined file differs (" << file.size() << " bytes)";
}

// The same parts with a server that gives the file: the reply is taken and the file comes whole.
TEST_F(ResumedRunTest, TheReplyOfTheFileCompletesIt)
{
    const long rid = StoreParts();
    const std::string whole = PatternBytes(0, 10000);
    // The first range's socket stays for the stored range after it; a new connection would get
    // the second script.
    const std::string second = "request\nline HTTP/1.1 206 Partial Content\nline Content-Range: bytes 8000-9999/10000\n"
                               "line Content-Length: 2000\nline\n" + SendLines(whole.substr(8000)) + "drain\n";
    ReplayPeer peer(folder.Path(), "request\nline HTTP/1.1 206 Partial Content\nline Content-Range: bytes 3000-7000/10000\n"
                                   "line Content-Length: 4001\nline\n" + SendLines(whole.substr(3000, 4001)) +
                                       second + "connection\n" + second);
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    SessionRun run(rid, kUrlSchemeHttp, "127.0.0.1", peer.Port(), "f.bin", work, folder.File("resumed-ok.log"), NULL, 1);
    ASSERT_EQ(0, run.Go());
    std::string file;
    ReadWholeFile(work, &file);
    EXPECT_TRUE(file == whole) << "the joined file differs (" << file.size() << " bytes)";
}

// A run whose bytes stop coming ends by itself, keeping what it has: the shared bound on a run
// without a new byte (set short here), also for a range whose last bytes never come on a
// connection the server keeps open; and the bound on attempts that bring nothing, for a server
// that answers every range and closes before its first byte.
TEST_F(MisbehavingServersTest, ARunThatStopsGrowingEndsKeepingItsBytes)
{
    struct BoundGuard {
        ~BoundGuard() { SetRunStallBoundForTests(0); }
    } bound;
    const std::string body = PatternBytes(0, 100000);
    const std::string first = "request\nline HTTP/1.1 200 OK\nline Content-Length: 100000\nline\n";
    const std::string rest = "request\nline HTTP/1.1 206 Partial Content\nline Content-Range: bytes 99000-99999/100000\n"
                             "line Content-Length: 1000\nline\n";
    const struct {
        const char* name;
        std::string script;
        int result;
        size_t kept;          // bytes on disk afterwards
        int maxRequests;      // the server saw no more requests than this
        int stallMs;          // the run's bound without a new byte
    } rows[] = {
        {"no byte of the body", "request\nline HTTP/1.1 200 OK\nline Content-Length: 100000\nline\ndrain\n", 30002, 0,
         2, 3000},
        {"the last bytes never come", first + SendLines(body.substr(0, 99000)) + "drain\n", 30002, 99000, 2, 3000},
        // The attempts' bound decides: the run's is long enough that slow reconnects of a loaded
        // machine cannot reach it first.
        {"every range closed before its first byte",
         first + SendLines(body.substr(0, 99000)) + "close\nconnection\n" + rest + "close\n", 30009, 99000,
         2 + AttemptCounter::kMaxEmptyAttempts, 12000},
    };
    int n = 0;
    for (const auto& k : rows) {
        SCOPED_TRACE(k.name);
        SetRunStallBoundForTests(k.stallMs);
        ReplayPeer peer(folder.Path(), k.script);
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        const std::string work = folder.File(("grow" + std::to_string(++n) + ".bin").c_str());
        WriteDownloadValues(++id, work, 0);
        SessionRun run(id, kUrlSchemeHttp, "127.0.0.1", peer.Port(), "f.bin", work,
                       folder.File(("grow" + std::to_string(n) + ".log").c_str()), NULL, 1);
        // A run that keeps going is stopped: its result then shows it never ended by itself.
        HANDLE ended = CreateEventA(NULL, TRUE, FALSE, NULL);
        std::thread watchdog([&] {
            if (WaitForSingleObject(ended, 20000) == WAIT_TIMEOUT)
                run.session->Stop();
        });
        const DWORD begin = GetTickCount();
        const int r = run.session->getFile();
        const DWORD elapsed = GetTickCount() - begin;
        SetEvent(ended);
        watchdog.join();
        CloseHandle(ended);
        run.session->chunks.CloseAllFiles();
        EXPECT_EQ(k.result, r);
        EXPECT_LT(elapsed, 15000u);
        std::string file;
        ReadWholeFile(work, &file);
        EXPECT_TRUE(file == body.substr(0, k.kept)) << "the part holds " << file.size() << " bytes";
        std::string request;
        EXPECT_FALSE(peer.Request(k.maxRequests + 1, &request)) << "more requests than the bound";
    }
}

// Range replies that start a byte late are never written: the run ends with an error, or the
// first connection fetches their bytes itself and the file comes whole.  Ones that stop halfway
// are asked again from the missing byte and the file comes whole.
TEST_F(MisbehavingServersTest, SpoiledRangeRepliesEndTheRunOrHeal)
{
    const __int64 size = 3 * 1024 * 1024 + 17;
    const std::string source = folder.File("source.bin");
    ASSERT_TRUE(WritePatternFile(source, size));
    std::string whole;
    ASSERT_TRUE(ReadWholeFile(source, &whole));
    const struct {
        const char* fault;
        bool completes;
    } cases[] = {{"shift", false}, {"short", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.fault);
        ThrottlePeer peer(source, {0}, k.fault);
        std::string error, file;
        ASSERT_TRUE(peer.Start(&error)) << error;
        DWORD elapsed = 0;
        int r = RunOnce(peer.Port(), 4, std::string("spoiled-") + k.fault, &elapsed, &file);
        if (k.completes)
            EXPECT_EQ(0, r);
        EXPECT_NE(30016, r);
        if (r == 0)
            EXPECT_TRUE(file == whole) << "a file reported complete differs from the source";
        EXPECT_LT(elapsed, kErrorBoundMs);
    }
}

// A later range whose reply stops after its status line holds no other connection: the first one
// goes on receiving in the same loop, takes the silent one's range and the file comes whole (a
// blocking header read would have held the loop a minute).
TEST_F(MisbehavingServersTest, ASilentRangeReplyHoldsNoOtherConnection)
{
    const std::string body = Digits(200000);
    std::string paced = "request\nline HTTP/1.1 200 OK\nline Content-Length: 200000\nline\n";
    for (size_t at = 0; at < body.size(); at += 10000)
        paced += "send " + body.substr(at, 10000) + "\ndelay 100\n";
    ReplayPeer peer(folder.Path(), paced + "drain\nconnection\nrequest\nline HTTP/1.1 206 Partial Content\ndrain\n");
    std::string error, file;
    ASSERT_TRUE(peer.Start(&error)) << error;
    DWORD elapsed = 0;
    EXPECT_EQ(0, RunOnce(peer.Port(), 2, "silent", &elapsed, &file));
    EXPECT_TRUE(file == body) << "the file differs";
    EXPECT_LT(elapsed, 30000u);
    std::string second;
    EXPECT_TRUE(peer.Request(2, &second));  // the second connection did ask for its range
}

// A Stop is seen within a second whatever the run is reading: an endless body, a challenge's body
// without end, a trickle of header bytes.
TEST_F(MisbehavingServersTest, AStopEndsTheRunWithinASecond)
{
    std::string bigBody, trickle = "request\nline HTTP/1.1 200 OK\nsend X-Slow: \n";
    for (int i = 0; i < 2000; ++i)
        bigBody += "fill 65536 x\n";
    for (int i = 0; i < 300; ++i)
        trickle += "send a\ndelay 200\n";
    const struct {
        const char* name;
        std::string script;
    } cases[] = {
        {"an endless body without a length", Reply("", bigBody + "drain\n")},
        {"an endless chunk", Reply("line Transfer-Encoding: chunked\n", "send fffffffff\\r\\n\n" + bigBody + "drain\n")},
        {"header bytes that trickle", trickle},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ReplayPeer peer(folder.Path(), k.script);
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        const std::string work = folder.File(("stop" + std::to_string(++n) + ".bin").c_str());
        WriteDownloadValues(++id, work, 0);
        SessionRun run(id, kUrlSchemeHttp, "127.0.0.1", peer.Port(), "f.bin", work,
                       folder.File(("stop" + std::to_string(n) + ".log").c_str()), NULL, 1);
        std::atomic<DWORD> stoppedAt(0);
        std::atomic<bool> done(false);
        std::thread stopper([&] {
            std::string request;
            const DWORD deadline = GetTickCount() + 10000;
            while (!done && !peer.Request(1, &request) && (LONG)(deadline - GetTickCount()) > 0)
                Sleep(5);  // polled with a deadline: the peer keeps its requests in files
            Sleep(300);    // the run is inside its reading now
            stoppedAt = GetTickCount();
            run.session->Stop();
        });
        int r = run.session->getFile();
        const DWORD ended = GetTickCount();
        done = true;
        stopper.join();
        run.session->chunks.CloseAllFiles();
        if (r == 30016)
            EXPECT_LT(ended - stoppedAt, 1500u);
        else
            EXPECT_NE(0, r);  // the run's own bounds ended it before the stop
    }
}

} // namespace
