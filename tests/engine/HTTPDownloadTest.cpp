// tests/engine/HTTPDownloadTest.cpp
// Whole downloads from nginx on loopback through the HTTP session and its sixteen connections.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "foundation/FixedText.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SessionRun.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <atomic>
#include <random>
#include <thread>

using namespace orxtest;

namespace {

// One run of a download as the HTTP driver builds it, with a browser cookie.
struct DownloadRun : SessionRun {
    DownloadRun(long id, int port, const std::string& file, const std::string& work, const std::string& logPath)
        : SessionRun(id, kUrlSchemeHttp, "127.0.0.1", port, file.c_str(), work, logPath, NULL, 8)
    {
        url.set_Cookie("t=1");
    }
};

class HTTPDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        // Paced, so that the first connection is still at work when the others hear the refusal.
        nginx.At("/plain/").IgnoreRanges().Directive("limit_rate 8m;");
    }
    ScratchFolder folder{"httpdl"};
    NginxPeer nginx{folder.Path()};
    long id = 5100;

    void Serve(const std::string& name, __int64 size)
    {
        if (name.find('/') != std::string::npos) {
            ASSERT_TRUE(nginx.PutFile(name, ""));  // makes the folder
        }
        bool (*writePattern)(const std::string&, __int64) = WritePatternFile;  // the offset-naming form
        ASSERT_TRUE(writePattern(nginx.Root() + name, size));
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
    }
    void ExpectWhole(const std::string& work, __int64 size)
    {
        __int64 firstBad = -1;
        EXPECT_TRUE(CheckPatternFile(work, size, &firstBad)) << "first bad byte " << firstBad;
    }
    int RangeRequests() const
    {
        std::string log = nginx.AccessLog();
        int n = 0;
        for (size_t p = log.find(" 206 "); p != std::string::npos; p = log.find(" 206 ", p + 1))
            ++n;
        return n;
    }
};

TEST_F(HTTPDownloadTest, AFileComesWholeOverSeveralConnections)
{
    const __int64 size = 320 * 1024 * 1024 + 12345;  // several hundred MiB, as a real download
    Serve("big.bin", size);
    std::string work = folder.File("big.bin");
    WriteDownloadValues(id, work, 0);
    DownloadRun run(id, nginx.Port(), "big.bin", work, folder.File("big.log"));
    ASSERT_EQ(0, run.Go());
    ExpectWhole(work, size);
    EXPECT_GE(RangeRequests(), 2) << nginx.AccessLog();
    EXPECT_EQ(kResumeSupported, run.session->resumeCapability);
    // Finished ranges hand their open socket to the next range: fewer connects than requests.
    std::string text;
    ASSERT_TRUE(ReadWholeFile(folder.File("big.log"), &text));
    auto count = [&text](const char* what) {
        int n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            ++n;
        return n;
    };
    EXPECT_LT(count(":Connecting..."), count(":Send GET..."));
}

TEST_F(HTTPDownloadTest, StopsAtRandomPointsResumeByteExact)
{
    const __int64 size = 24 * 1024 * 1024 + 777;
    Serve("r.bin", size);
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const long runId = id + round;
        std::string work = folder.File(("r" + std::to_string(round) + ".bin").c_str());
        WriteDownloadValues(runId, work, 0);
        int result = -1;
        for (int stopN = 0; stopN < 4 && result != 0; ++stopN) {
            DownloadRun run(runId, nginx.Port(), "r.bin", work, folder.File("r.log"));
            __int64 at = stopN < 3 ? (__int64)(random() % (size / 3)) + run.session->chunks.resumedBytes : -1;
            result = run.Go(at);
            if (stopN < 3 && result != 0) {
                ASSERT_EQ(30016, result);
            }
        }
        ASSERT_EQ(0, result);
        ExpectWhole(work, size);
    }
}

// Paced connections bring a few kilobytes per wake-up: the loop then gathers before it reads, and
// stops inside those waits must still keep every byte in its place for the resume.
TEST_F(HTTPDownloadTest, PacedConnectionsStopAndResumeByteExact)
{
    const __int64 size = 3 * 1024 * 1024 + 333;
    bool (*writePattern)(const std::string&, __int64) = WritePatternFile;
    const std::string file = folder.File("paced.bin");
    ASSERT_TRUE(writePattern(file, size));
    ThrottlePeer peer(file, {512 * 1024, 1024 * 1024, 256 * 1024, 768 * 1024});
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    std::string work = folder.File("paced_got.bin");
    const long runId = id + 60;
    WriteDownloadValues(runId, work, 0);
    std::mt19937 random(11);
    int result = -1;
    for (int stopN = 0; stopN < 3 && result != 0; ++stopN) {
        SCOPED_TRACE(stopN);
        DownloadRun run(runId, peer.Port(), "paced.bin", work, folder.File("paced.log"));
        const __int64 at = stopN < 2 ? (__int64)(random() % (size / 3)) + run.session->chunks.resumedBytes : -1;
        result = run.Go(at);
        if (stopN < 2 && result != 0) {
            ASSERT_EQ(30016, result);
        }
    }
    ASSERT_EQ(0, result);
    ExpectWhole(work, size);
}

TEST_F(HTTPDownloadTest, AServerThatRefusesRangesRestartsFromZero)
{
    const __int64 size = 6 * 1024 * 1024 + 5;
    Serve("plain/p.bin", size);
    std::string work = folder.File("p.bin");
    WriteDownloadValues(id, work, 0);
    {
        DownloadRun run(id, nginx.Port(), "p.bin", work, folder.File("p.log"));
        run.url.set_serverPath("/plain/");
        ASSERT_EQ(0, run.Go());
        ExpectWhole(work, size);
        EXPECT_EQ(kResumeNotSupported, run.session->resumeCapability);
    }
    // Stopped half-way, the next run asks for the rest, gets the whole file and starts again.
    DeleteFileA(work.c_str());
    WriteDownloadValues(id + 1, work, 0);
    {
        DownloadRun run(id + 1, nginx.Port(), "p.bin", work, folder.File("p.log"));
        run.url.set_serverPath("/plain/");
        ASSERT_EQ(30016, run.Go(size / 2));
    }
    // Asked first when someone is there to answer: No keeps the parts, Yes starts again.
    orxtest::ScriptedUi ui;
    ui.answers = {IDNO};
    {
        DownloadRun run(id + 1, nginx.Port(), "p.bin", work, folder.File("p.log"));
        run.url.set_serverPath("/plain/");
        run.session->quiet = 0;
        EXPECT_EQ(30016, run.Go());
        EXPECT_EQ(1u, ui.asks.size());
    }
    ui.answers = {IDYES};
    DownloadRun run(id + 1, nginx.Port(), "p.bin", work, folder.File("p.log"));
    run.url.set_serverPath("/plain/");
    run.session->quiet = 0;
    ASSERT_EQ(0, run.Go());
    EXPECT_EQ(2u, ui.asks.size());
    ExpectWhole(work, size);
}

std::string ReadLog(const std::string& path)
{
    std::string text;
    ReadWholeFile(path, &text);
    return text;
}

// Slow connections lose their ranges to fast ones: a steady slow one by splits, a silent one by a
// race that the first to bring data wins.
TEST_F(HTTPDownloadTest, SlowAndSilentConnectionsHandTheirRangesOn)
{
    const __int64 size = 8 * 1024 * 1024;
    bool (*writePattern)(const std::string&, __int64) = WritePatternFile;
    const std::string file = folder.File("t.bin");
    ASSERT_TRUE(writePattern(file, size));
    const struct {
        const char* name;
        std::vector<long> rates;  // by accepted connection
    } cases[] = {
        {"steady slow", {0, 20000, 0, 0, 0, 0, 0, 0}},
        {"silent after its first block", {0, 1, 0, 0, 0, 0, 0, 0}},
    };
    long runId = id + 40;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ThrottlePeer peer(file, k.rates);
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        std::string work = folder.File(("t" + std::to_string(runId) + ".bin").c_str());
        std::string logPath = folder.File(("t" + std::to_string(runId) + ".log").c_str());
        WriteDownloadValues(runId, work, 0);
        DownloadRun run(runId, peer.Port(), "t.bin", work, logPath);
        const DWORD begin = GetTickCount();
        ASSERT_EQ(0, run.Go());
        // Alone, the slow connection would take minutes, and the silent one would wait for its 30 s
        // timeout.
        EXPECT_LT(GetTickCount() - begin, 25000u);
        if (k.rates[1] == 1) {
            // Raced, or taken over by the range before it when that one reached its start first
            // (the silent connection had brought no more than 64 bytes by then).
            const std::string log = ReadLog(logPath);
            EXPECT_TRUE(log.find("Add alternative connection") != std::string::npos ||
                        log.find("is reassigned to connection") != std::string::npos)
                << log;
        }
        ExpectWhole(work, size);
        ++runId;
    }
}

// Without a configured line speed no more than eight connections run at once, however many the
// server's pace would welcome (the growth step once made nine).
TEST_F(HTTPDownloadTest, NoMoreThanEightConnectionsRunWithoutALineSpeed)
{
    const __int64 size = 12 * 1024 * 1024;
    bool (*writePattern)(const std::string&, __int64) = WritePatternFile;
    const std::string file = folder.File("many.bin");
    ASSERT_TRUE(writePattern(file, size));
    ThrottlePeer peer(file, {256 * 1024});
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    const std::string work = folder.File("many-w.bin");
    WriteDownloadValues(id + 60, work, 0);
    SessionRun run(id + 60, kUrlSchemeHttp, "127.0.0.1", peer.Port(), "many.bin", work, folder.File("many.log"), NULL,
                   16);
    ASSERT_EQ(0, run.session->lineSpeed);
    std::atomic<bool> done(false);
    std::atomic<int> peak(0);
    std::thread watcher([&] {
        while (!done) {
            int active = 0;
            for (int i = 0; i < 16; ++i) {
                const HTTPConnection* c = run.session->Conn(i);
                if (c->inUse && c->state != 14 && c->state != 0)
                    ++active;
            }
            if (active > peak)
                peak = active;
            Sleep(1);  // a sample of the connections' states, read while the run goes on
        }
    });
    const int result = run.Go();
    done = true;
    watcher.join();
    ASSERT_EQ(0, result);
    ExpectWhole(work, size);
    EXPECT_GE(peak, 4);  // the run did open more connections as the speed grew
    EXPECT_LE(peak, kMaxActiveWithoutLineSpeed);
}

// The limiter paces the reads: a run takes at least its size over the limit, and a stop inside a
// pause ends the run at once.
TEST_F(HTTPDownloadTest, TheSpeedLimiterPacesAndAStopEndsItsPause)
{
    const __int64 size = 3 * 1024 * 1024;
    Serve("slow.bin", size);
    SpeedLimiterSettings limiter;
    SpeedLimiterSettings* saved = SpeedLimiterSettingsPtr;
    SpeedLimiterSettingsPtr = &limiter;
    limiter.limiterOn = 1;
    limiter.maxSpeed = 1024 * 1024;
    {
        std::string work = folder.File("slow.bin");
        WriteDownloadValues(id, work, 0);
        DownloadRun run(id, nginx.Port(), "slow.bin", work, folder.File("slow.log"));
        const DWORD begin = GetTickCount();
        EXPECT_EQ(0, run.Go());
        EXPECT_GE(GetTickCount() - begin, 1200u);  // unpaced it takes a tenth of that; the first burst is free
        ExpectWhole(work, size);
    }
    limiter.maxSpeed = 32 * 1024;
    {
        std::string work = folder.File("slow2.bin");
        WriteDownloadValues(id + 1, work, 0);
        DownloadRun run(id + 1, nginx.Port(), "slow.bin", work, folder.File("slow.log"));
        const DWORD begin = GetTickCount();
        EXPECT_EQ(30016, run.Go(200000));
        EXPECT_LT(GetTickCount() - begin, 12000u);  // well inside one full pause
    }
    SpeedLimiterSettingsPtr = saved;
}

} // namespace
