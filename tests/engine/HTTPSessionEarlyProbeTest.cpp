// tests/engine/HTTPSessionEarlyProbeTest.cpp
// The early second connection of a download whose first reply has no size: what its reply gives
// the run when it agrees, and that a reply that disagrees changes nothing of the file.
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SessionRun.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace orxtest;

namespace {

const char kAgrees[] = "The second reply gives the file's size: ";
const char kDisagrees[] = "The second reply does not agree with the first: the connection is closed.";

std::string Digits(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (char)('0' + i % 10);
    return s;
}

// A 206 reply's status and header lines as the scripted peer's commands.
std::string Partial(const char* range, const char* type)
{
    return std::string("line HTTP/1.1 206 Partial Content\nline Content-Range: bytes ") + range +
           "\nline Content-Type: " + type + "\n";
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The scripted peer: connection 0 gets a 300-byte zip without a size and closes only once the
// second connection has ended, so the second reply is always read before the file ends.  A size
// that agrees is what the body must reach.
TEST(HTTPSessionEarlyProbeTest, TheSecondReplyGivesTheSizeOnlyWhenItAgrees)
{
    ResetFixedTextsToEnglish();
    ScratchFolder folder("earlyprobe");
    const std::string body = Digits(300);
    struct Case {
        const char* name;
        std::string reply;  // the second connection's status and header lines
        __int64 remembered;
        __int64 size;  // the size the body must reach, 0 none
        int result;
    } cases[] = {
        {"agrees", Partial("0-299/300", "application/zip"), 0, 300, 0},
        {"agrees with the remembered size", Partial("0-299/300", "application/zip"), 300, 300, 0},
        {"cut short: the body ends before the size", Partial("0-499/500", "application/zip"), 0, 500, -1},
        {"other type", Partial("0-299/300", "text/html"), 0, 0, 0},
        {"other size than remembered", Partial("0-299/300", "application/zip"), 301, 0, 0},
        {"smaller than what came", Partial("0-199/200", "application/zip"), 0, 0, 0},
        {"range not taken", "line HTTP/1.1 200 OK\nline Content-Length: 300\nline Content-Type: application/zip\n", 0, 0,
         0},
        {"encoded", Partial("0-299/300", "application/zip") + "line Content-Encoding: gzip\n", 0, 0, 0},
        {"not HTTP", "line SSH-2.0-OpenSSH_9.2\n", 0, 0, 0},
    };
    long id = 9600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayPeer peer(folder.Path(), "request\n"
                                       "line HTTP/1.1 200 OK\n"
                                       "line Content-Type: application/zip\n"
                                       "line Connection: close\n"
                                       "line\n"
                                       "send " + body + "\n"
                                       "await 1\n"
                                       "close\n"
                                       "connection\n"
                                       "request\n" + c.reply + "line\n"
                                       "send " + body.substr(0, 10) + "\n"
                                       "drain\n");
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        const std::string work = folder.File("p.zip");
        DeleteFileA(work.c_str());
        WriteDownloadValues(++id, work, 0);
        SessionRun run(id, kUrlSchemeHttp, "127.0.0.1", peer.Port(), "p.zip", work,
                       folder.File(("p" + std::to_string(id) + ".log").c_str()), NULL, 4);
        run.url.FRFileSize = c.remembered;
        EXPECT_EQ(c.result, run.Go());
        std::string file, probe;
        ASSERT_TRUE(ReadWholeFile(work, &file));
        EXPECT_EQ(body, file);  // nothing of the second reply is written
        EXPECT_EQ(300, run.session->downloaded);
        EXPECT_EQ(c.size, run.session->probedSize);
        ASSERT_TRUE(peer.Request(2, &probe));
        EXPECT_TRUE(Has(probe, "\r\nRange: bytes=0-\r\n")) << probe;
        const std::string log = run.LogText();
        EXPECT_EQ(c.size != 0, Has(log, kAgrees + std::to_string(c.size) + ".")) << log;
        EXPECT_EQ(c.size == 0, Has(log, kDisagrees)) << log;
    }
}

class HTTPSessionEarlyProbeNginxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        // Without a range nginx answers through its include filter: no size, closed at the end.
        nginx.At("/nolen/").Directive("ssi on; ssi_types *; chunked_transfer_encoding off;");
        nginx.At("/html/").Directive("types { } default_type text/html;");
        for (const char* dir : {"nolen", "same", "html", "other"})
            CreateDirectoryA((nginx.Root() + dir).c_str(), NULL);
    }
    // Requests for /<name> go to /nolen/<name> without a range and to /<ranged>/<name> with one.
    void Route(const std::string& name, const std::string& ranged)
    {
        nginx.At("= /" + name)
            .Directive("if ($http_range = \"\") { rewrite ^ /nolen/" + name + " last; } rewrite ^ /" + ranged + "/" +
                       name + " last;");
    }

    ScratchFolder folder{"earlyprobenginx"};
    NginxPeer nginx{folder.Path()};
};

// However the second reply compares, the file is connection 0's body, byte-exact, its bytes
// counted once: range replies of another size never bound or split it.
TEST_F(HTTPSessionEarlyProbeNginxTest, AFileWithoutASizeComesWholeWhateverTheSecondReplySays)
{
    const __int64 size = 8 * 1024 * 1024 + 3;
    struct Case {
        const char* file;
        const char* ranged;  // where range requests go
        __int64 rangedSize;
    } cases[] = {
        {"a.bin", "same", size},
        {"b.bin", "html", size},       // another type
        {"c.bin", "other", size - 1},  // another size: ranged replies of a smaller file
    };
    for (const Case& c : cases) {
        Route(c.file, c.ranged);
        ASSERT_TRUE(WritePatternFile(nginx.Root() + "nolen\\" + c.file, size, 5));
        ASSERT_TRUE(WritePatternFile(nginx.Root() + c.ranged + "\\" + c.file, c.rangedSize, 5));
    }
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    long id = 9650;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string work = folder.File(c.file);
        WriteDownloadValues(++id, work, 0);
        SessionRun run(id, kUrlSchemeHttp, "127.0.0.1", nginx.Port(), c.file, work, folder.File("n.log"), NULL, 4);
        const int r = run.Go();
        // A size that disagrees is caught at the end when the second reply came before it.
        if (c.rangedSize == size)
            EXPECT_EQ(0, r);
        else
            EXPECT_TRUE(r == 0 || r == 30064) << r;
        EXPECT_EQ(Crc32OfFile(nginx.Root() + "nolen\\" + c.file), Crc32OfFile(work));
        EXPECT_EQ(size, run.session->downloaded);
    }
    const std::string log = nginx.AccessLog();
    for (const Case& c : cases)
        EXPECT_TRUE(Has(log, std::string("GET /") + c.file + " HTTP/1.1 206 \"bytes=0-\"")) << log;
}

} // namespace
