// tests/engine/ConnectionTest.cpp
#include "dialogs/MainWndPayloads.h"
#include "engine/Connection.h"
#include "engine/DiskSpace.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace orxtest;

namespace {

// Hands out scripted blocks as if they came from the socket; remembers the sizes asked for.
class ScriptedConnection : public Connection {
public:
    std::vector<std::string> blocks;
    std::vector<int> asked;
    void SetFds(fd_set*, fd_set*, fd_set*) override {}
    void RestartOnNLM() override {}

protected:
    int ReceiveRaw(SOCKET, char* buffer, int n) override
    {
        asked.push_back(n);
        if (blocks.empty())
            return 0;
        std::string b = blocks.front();
        blocks.erase(blocks.begin());
        int m = (int)b.size() < n ? (int)b.size() : n;
        memcpy(buffer, b.data(), m);
        return m;
    }
};

class ConnectionTest : public ::testing::Test {
protected:
    ScratchFolder folder{"conn"};
    URL url;
    QvErrorHandler log;
    ScriptedConnection c;
    __int64 downloaded = 0, cycle = 0;
    std::string part = folder.File("part");
    std::string logPath = folder.File("conn.log");

    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        url.scheme = kUrlSchemeHttp;
        url.set_localFileName(part.c_str());
        log.SetLogPath(logPath.c_str());
        c.url = &url;
        c.log = &log;
        c.number = 3;
        c.downloadedCounter = &downloaded;
        c.cycleCounter = &cycle;
        ASSERT_EQ(0u, c.partFile.Create(part.c_str()));
    }

    std::string Part()
    {
        c.partFile.Close();
        std::string data;
        ReadWholeFile(part, &data);
        return data;
    }
};

TEST_F(ConnectionTest, AsksOnlyForWhatTheRangeStillNeeds)
{
    c.fileSize = 1000;
    c.start = 0;
    c.end = 999;
    c.received = 990;
    c.blocks = {std::string(10, 'z')};
    EXPECT_EQ(10, c.ProcessRecv(0, 1, 0));
    EXPECT_EQ(10, c.asked[0]);
    // Even a larger wanted count never reads past the range's end.
    c.received = 995;
    c.blocks = {std::string(50, 'z')};
    EXPECT_EQ(5, c.ProcessRecv(0, 1, 500));
    EXPECT_EQ(5, c.asked[1]);
    EXPECT_EQ(15, downloaded);
    EXPECT_EQ(15, cycle);
}

TEST_F(ConnectionTest, PeerCloseWhileBytesAreWanted)
{
    c.fileSize = 0;
    EXPECT_EQ(-4, c.ProcessRecv(0, 1, 0));
}

TEST_F(ConnectionTest, ChunkedBodies)
{
    struct Case { const char* name; std::vector<std::string> blocks; std::string body; bool last; } cases[] = {
        {"one block", {std::string("5\r\nhello\r\n0\r\n\r\n")}, "hello", true},
        {"size line split", {std::string("1"), std::string("0\r\n0123456789ABCDEF\r\n0\r\n\r\n")},
         "0123456789ABCDEF", true},
        {"two chunks and an extension", {std::string("3;x=1\r\nabc\r\n"), std::string("2\r\nde\r\n0\r\n\r\n")},
         "abcde", true},
        {"line break split", {std::string("3\r\nabc\r"), std::string("\n1\r\nz\r\n")}, "abcz", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(0u, c.partFile.Create(part.c_str()));
        c.chunked = 1;
        c.sizeParsed = c.expectCRLF = c.lastChunkSeen = 0;
        c.chunkLine.clear();
        c.received = 0;
        c.blocks = k.blocks;
        for (size_t i = 0; i < k.blocks.size(); ++i)
            EXPECT_GE(c.ProcessRecv(0, 1, 0), 0);
        EXPECT_EQ(k.body, Part());
        EXPECT_EQ((int)k.body.size(), (int)c.received);
        EXPECT_EQ(k.last ? 1 : 0, c.lastChunkSeen);
    }
}

TEST_F(ConnectionTest, HostileChunkSizeIsRefusedWithoutWriting)
{
    c.chunked = 1;
    int length = 20, written = 0, framing = 0;
    std::string data = "ffffffffffff\r\nabcdef";
    EXPECT_EQ(0, c.WriteChunkedData(data.data(), &length, &written, &framing));
    EXPECT_EQ(0, written);
    EXPECT_EQ("", Part());
}

TEST_F(ConnectionTest, RangeThatRepeatsTheFileStart)
{
    std::string start = PatternBytes(0, 2048);
    memcpy(url.fileStartSample, start.data(), 2048);
    url.fileStartSampleLength = 2048;
    struct Case { const char* name; int hits; std::string block; int code; int offsetAfter; } cases[] = {
        {"512 equal bytes", 0, start.substr(0, 512), -7, 0},
        {"400 equal bytes go on comparing", 0, start.substr(0, 400), 0, 400},
        {"64 bytes after an earlier match", 1, start.substr(0, 64), -7, 0},
        {"different bytes", 0, PatternBytes(5000, 600), 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        url.fileStartHitCount = k.hits;
        c.start = 1000000;
        c.end = 2000000;
        c.fileSize = 3000000;
        c.received = 0;
        c.probe48 = 0;
        int code = 0;
        c.CmpWSF((int)k.block.size(), (const BYTE*)k.block.data(), &code);
        EXPECT_EQ(k.code, code);
        EXPECT_EQ(k.offsetAfter, c.cmpOffset);
    }
}

TEST_F(ConnectionTest, ShiftedRequestTellsARealRepeatFromAnIgnoredRange)
{
    std::string start = PatternBytes(0, 2048);
    memcpy(url.fileStartSample, start.data(), 2048);
    url.fileStartSampleLength = 2048;
    c.start = 1000000;
    c.end = 2000000;
    c.fileSize = 3000000;
    int code = 0;
    ASSERT_EQ(1, c.CmpWSF(512, (const BYTE*)start.data(), &code));
    ASSERT_EQ(-7, code);
    c.cmpMatched = 2048;
    c.probe48 = 1;
    std::string shifted = start.substr(48, 1000);
    EXPECT_EQ(1, c.CmpWSF((int)shifted.size(), (const BYTE*)shifted.data(), &code));
    EXPECT_EQ(-10, code);
    c.probe48 = 1;
    EXPECT_EQ(1, c.CmpWSF(600, (const BYTE*)start.data(), &code));
    EXPECT_EQ(-8, code);
    c.probe48 = 1;
    std::string other = PatternBytes(9000, 600);
    EXPECT_EQ(1, c.CmpWSF(600, (const BYTE*)other.data(), &code));
    EXPECT_EQ(-9, code);
}

TEST_F(ConnectionTest, FatalErrors)
{
    EXPECT_EQ(1, Connection::IsFatalError(10054));
    EXPECT_EQ(0, Connection::IsFatalError(10060));
    EXPECT_EQ(0, Connection::IsFatalError(30002));
}

TEST_F(ConnectionTest, LogLinesCarryTheConnectionNumberUpTo1038Characters)
{
    c.Log(std::string(1038, 'a').c_str());
    c.Log(std::string(1039, 'b').c_str());
    std::string data;
    ReadWholeFile(logPath, &data);
    EXPECT_EQ("C3:" + std::string(1038, 'a') + std::string(1039, 'b'), data);
}

__int64 g_free = 0;
bool Free(const char*, __int64* f)
{
    *f = g_free;
    return true;
}

// The check wants the rest of the range and a tenth.  Its notice goes through the download's
// questions (never a box of its own on the worker), none in an unattended run, and either way the
// result's message says why the download stopped.
TEST_F(ConnectionTest, DiskSpaceCheckAsksForTheRestAndATenth)
{
    SetDiskFreeHookForTests(Free);
    int systemBoxes = 0;
    ScopedMessageBoxHandler handler([&](HWND, const char*, const char*, UINT) { return ++systemBoxes, IDOK; });
    for (int quiet = 0; quiet <= 1; ++quiet) {
        SCOPED_TRACE(quiet ? "unattended" : "interactive");
        ScriptedUi ui;
        log.FreeExitMessage();
        c.quiet = quiet;
        c.end = 0;
        g_free = 12849;
        EXPECT_EQ(0, c.CheckDiskSpace());
        EXPECT_EQ(nullptr, log.GetExitMessage());
        g_free = 12848;
        EXPECT_EQ(1, c.CheckDiskSpace());
        EXPECT_EQ(quiet ? 0u : 1u, ui.asks.size());
        ASSERT_NE(nullptr, log.GetExitMessage());
        EXPECT_EQ(0, std::strncmp(log.GetExitMessage(), "There is no disk space left on drive '", 38))
            << log.GetExitMessage();
    }
    EXPECT_EQ(0, systemBoxes);
    SetDiskFreeHookForTests(NULL);
}

// The rows a session's loop posts are heap copies of their own (the connection lives on the
// worker's stack), named by a key of the process's table that the window takes.
TEST_F(ConnectionTest, ProgressRowsArePostedAsCopiesByTheirKey)
{
    MessageRecorder window;
    HWND handle = window.Handle();
    HWND* p = &handle;
    c.progressWnd = &p;
    c.start = 10;
    c.end = 99;
    c.received = 5;
    ConnInfo seen = {};
    LPARAM key = 0;
    window.OnMessage = [&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_COMMAND && w == ID_PRG_CONN_INFO) {
            key = l;
            std::unique_ptr<ConnInfo> row(static_cast<ConnInfo*>(PayloadTable::Take(kPayloadPostedConnInfo, l)));
            if (row)
                seen = *row;
        }
        return 0;
    };
    c.PostConnInfo();
    c.received = 50;  // the worker goes on; the posted row keeps what it had
    ASSERT_TRUE(window.PumpUntil([&] { return seen.number == 3; }, 5000));
    EXPECT_EQ(5, seen.received);
    EXPECT_EQ(10, seen.start);
    EXPECT_EQ(99, seen.end);
    EXPECT_NE(reinterpret_cast<LPARAM>(&c.rowInfo), key);
}

// A window that takes nothing (its thread is held, or it is gone with the rows in its queue) holds
// no more than one row of each connection in the table, and the connection's end frees it.
TEST_F(ConnectionTest, ARowNotTakenIsReplacedAndFreedWithTheConnection)
{
    MessageRecorder window;
    HWND handle = window.Handle();
    HWND* p = &handle;
    const int before = PayloadTable::GetCount();
    std::vector<LPARAM> keys;
    {
        ScriptedConnection other;
        other.number = 5;
        other.progressWnd = &p;
        for (int i = 1; i <= 5; ++i) {
            other.received = i;
            other.PostConnInfo();
            EXPECT_EQ(before + 1, PayloadTable::GetCount()) << i;
        }
        window.OnMessage = [&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_COMMAND && w == ID_PRG_CONN_INFO)
                keys.push_back(l);
            return 0;
        };
        window.PumpPending();
        ASSERT_EQ(5u, keys.size());
        // Only the last key names a row, the last one.
        for (size_t i = 0; i + 1 < keys.size(); ++i)
            EXPECT_EQ(nullptr, PayloadTable::Peek(kPayloadPostedConnInfo, keys[i])) << i;
        const ConnInfo* last = static_cast<const ConnInfo*>(PayloadTable::Peek(kPayloadPostedConnInfo, keys.back()));
        ASSERT_NE(nullptr, last);
        EXPECT_EQ(5, last->received);
    }
    EXPECT_EQ(before, PayloadTable::GetCount());
    EXPECT_EQ(nullptr, PayloadTable::Peek(kPayloadPostedConnInfo, keys.back()));
}

// What a connection sends its window goes as a key that names its record during the call and
// nothing after it: never the address of the worker's stack.
TEST_F(ConnectionTest, SentRowsAndTextsTravelAsKeysForTheCallOnly)
{
    MessageRecorder window;
    HWND handle = window.Handle();
    HWND* p = &handle;
    c.progressWnd = &p;
    c.inUse = 1;
    c.state = 7;
    c.start = 100;
    c.position = 100;
    c.end = 199;
    c.received = 40;
    c.totalReceived = 40;
    struct Seen {
        WPARAM id;
        LPARAM key;
        bool named;
        std::string text;
        __int64 received;
    };
    std::vector<Seen> seen;
    window.OnMessage = [&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_COMMAND)
            return 0;
        Seen s = {w, l, false, "", -1};
        if (w == ID_PRG_CONN_MESSAGE) {
            const ConnMessage* message = static_cast<const ConnMessage*>(PayloadTable::Peek(kPayloadConnMessage, l));
            s.named = message && message->number == 3;
            s.text = message && message->text ? message->text : "";
        } else {
            const ConnInfo* info = static_cast<const ConnInfo*>(PayloadTable::Peek(kPayloadConnInfo, l));
            s.named = info && info->number == 3;
            s.received = info ? info->received : -1;
        }
        seen.push_back(s);
        return 0;
    };
    c.OnChangeBounds();
    c.OnComplete(1);
    c.SendConnInfoToDemoWnd();
    const struct {
        WPARAM id;
        const char* text;
    } expected[] = {
        {ID_PRG_CONN_BOUNDS, ""},        {ID_PRG_CONN_DONE, ""},  {ID_PRG_CONN_MESSAGE, "Completed."},
        {ID_PRG_CONN_INFO, ""},          {ID_PRG_CONN_MESSAGE, "Completed."},
    };
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].id, seen[i].id);
        EXPECT_TRUE(seen[i].named);
        EXPECT_EQ(expected[i].text, seen[i].text);
        if (seen[i].id != ID_PRG_CONN_MESSAGE)
            EXPECT_EQ(40, seen[i].received);
        EXPECT_EQ(nullptr, PayloadTable::Peek(kPayloadConnInfo, seen[i].key));
        EXPECT_EQ(nullptr, PayloadTable::Peek(kPayloadConnMessage, seen[i].key));
    }
}

} // namespace
