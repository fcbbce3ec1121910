// tests/engine/HTTPTransferChecksTest.cpp
// The transfer loop's stall check: when it asks the owner page for a new address, and what it does
// with the answer.
#include "engine/EngineClock.h"
#include "engine/ExpiredLinkRefresh.h"
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/ChunksList.h"
#include "foundation/FixedText.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <memory>

using namespace orxtest;

namespace {

struct ManualClock : EngineClock {
    __int64 NowMs() override { return ms; }
    __int64 ms = 1000000;
};

int g_refreshes = 0;
int g_refreshAnswer = 0;
bool g_refreshStops = false;

int CountingRefresh(Session& session)
{
    ++g_refreshes;
    if (g_refreshStops)
        session.stop = 1;
    return g_refreshAnswer;
}

class HTTPTransferChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        SetEngineClockForTests(&clock);
        SetExpiredLinkFunctions({CountingRefresh, nullptr});
        g_refreshes = g_refreshAnswer = 0;
        g_refreshStops = false;
        url.scheme = kUrlSchemeHttp;
        url.set_serverName("127.0.0.1");
        url.set_serverPath("/");
        url.set_fileName("s.bin");
        url.set_userName("anonymous");
        session.reset(new HTTPSession(conns, &url, &log));
        session->quiet = 1;
        session->downloaded = 5000;
    }
    void TearDown() override
    {
        session.reset();
        SetExpiredLinkFunctions({nullptr, nullptr});
        SetEngineClockForTests(nullptr);
    }
    // One pass without new bytes, after the clock moved on by ms.
    int Pass(__int64 ms)
    {
        clock.ms += ms;
        return session->RefreshWhenStalled(stallStart, loopStartBytes, session->downloaded);
    }

    ManualClock clock;
    URL url;
    QvErrorHandler log;
    HTTPConnection conns[16];
    std::unique_ptr<HTTPSession> session;
    __int64 stallStart = 0;
    __int64 loopStartBytes = 1000;
};

// Ten seconds of silence plus five times the site's usual delay, then one refresh.
TEST_F(HTTPTransferChecksTest, ARefreshIsAskedOnceTheStallOutlastsTheSitesUsualDelays)
{
    struct Case {
        double gapMean, gapMax, replyMean, replyMax;
        __int64 limitMs;
    } cases[] = {
        {0, 0, 0, 0, 10000},
        {2, 5, 0, 0, 20000},   // mean 2 s with no spread: 10 s + 5 x 2 s
        {2, 1, 0, 0, 15000},   // the maximum seen caps the usual delay
        {0, 0, 3, 9, 25000},   // the request-to-reply delay counts as well
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limitMs);
        url.dataGapMean = c.gapMean;
        url.dataGapMax = c.gapMax;
        url.replyDelayMean = c.replyMean;
        url.replyDelayMax = c.replyMax;
        g_refreshes = 0;
        stallStart = 0;
        EXPECT_EQ(0, Pass(0));  // the stall begins
        EXPECT_EQ(0, Pass(c.limitMs));
        EXPECT_EQ(0, g_refreshes);
        EXPECT_EQ(0, Pass(1));
        EXPECT_EQ(1, g_refreshes);
        EXPECT_EQ(0, stallStart);  // nothing found: the loop goes on and a new stall starts again
    }
}

TEST_F(HTTPTransferChecksTest, NoStallWhileDataMoveOrBeforeTheFirstBytes)
{
    // Bytes in the long window.
    session->longSpeed = 100;
    EXPECT_EQ(0, Pass(0));
    EXPECT_EQ(0, Pass(60000));
    EXPECT_EQ(0, stallStart);
    session->longSpeed = 0;
    // Nothing received since the loop started.
    loopStartBytes = session->downloaded;
    EXPECT_EQ(0, Pass(0));
    EXPECT_EQ(0, Pass(60000));
    EXPECT_EQ(0, stallStart);
    loopStartBytes = 1000;
    // Bytes in this pass end a stall that had begun.
    EXPECT_EQ(0, Pass(0));
    EXPECT_NE(0, stallStart);
    clock.ms += 60000;
    EXPECT_EQ(0, session->RefreshWhenStalled(stallStart, loopStartBytes, session->downloaded - 10));
    EXPECT_EQ(0, stallStart);
    EXPECT_EQ(0, g_refreshes);
}

TEST_F(HTTPTransferChecksTest, AStopDuringTheRefreshEndsTheLoop)
{
    g_refreshAnswer = 30016;
    g_refreshStops = true;
    EXPECT_EQ(0, Pass(0));
    EXPECT_EQ(30016, Pass(10001));
}

// A new address from the owner page: connection 0 asks it at once and the loop counts from here.
TEST_F(HTTPTransferChecksTest, ANewAddressIsAskedAtOnce)
{
    ScratchFolder folder("stall");
    NginxPeer nginx(folder.Path());
    ASSERT_TRUE(nginx.PutFile("s.bin", std::string(20000, 's')));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    url.port = nginx.Port();
    g_refreshAnswer = 1;
    EXPECT_EQ(0, Pass(0));
    EXPECT_EQ(0, Pass(10001));
    EXPECT_EQ(1, g_refreshes);
    EXPECT_EQ(session->downloaded, loopStartBytes);
    EXPECT_EQ(20000, conns[0].fileSize);
    EXPECT_NE(std::string::npos, nginx.AccessLog().find("GET /s.bin HTTP/1.1 200")) << nginx.AccessLog();
    conns[0].Disconnect();
}

// The last byte of a closed range request: bounded by the next range that is being received,
// never by a connection that has moved on to a range before this one.
TEST(RangeRequestEndTest, OnlyARangeStillBeingReceivedBoundsTheRequest)
{
    struct Case {
        bool nextStillOwned;
        __int64 nextStart;
        __int64 nextReceived;
        __int64 expected;
    } cases[] = {
        {true, 3000, 100, 2999},   // the next range is being received: up to its start
        {true, 3000, 50, 9999},    // barely started: it may yet be taken over
        {false, 3000, 100, 9999},  // its connection works another range now
        {false, 100, 100, 9999},   // ... one before this range: never an end before the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        HTTPConnection self, other;
        ChunksListItem mine, next, elsewhere;
        self.fileSize = other.fileSize = 10000;
        self.start = 500;
        self.end = 2999;
        self.lpListItem = &mine;
        mine.conn = &self;
        mine.next = &next;
        next.conn = &other;
        other.lpListItem = c.nextStillOwned ? &next : &elsewhere;
        other.start = c.nextStart;
        other.received = c.nextReceived;
        EXPECT_EQ(c.expected, self.GetRangeRequestEnd());
        mine.next = NULL;
        self.lpListItem = other.lpListItem = NULL;
    }
}

} // namespace
