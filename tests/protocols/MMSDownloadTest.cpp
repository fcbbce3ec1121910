// tests/protocols/MMSDownloadTest.cpp
// Whole MMS downloads from our scripted MMS server (no MMS server is packaged), which serves ASF
// files made by ffmpeg.  The server is first checked with a client built on Debian's libmms, so
// that it is not checked only by our own reading of the protocol.  Every file is compared with
// the packets the server holds, and read by ffprobe.
#include "protocols/AsfHeader.h"
#include "protocols/MMSConnection.h"
#include "protocols/MMSSession.h"
#include "engine/ChListRecord.h"
#include "engine/CompletionState.h"
#include "engine/EngineClock.h"
#include "engine/ProgressBound.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MmsTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

using namespace orxtest;

namespace {

// What a download of the server's file must hold: the header, the packets the server sent (those
// of the skipped numbers left out) and one index object per video stream.
std::string ExpectedBody(const AsfParts& parts, int skipFrom, int skipTo, int skipFrom2 = -1, int skipTo2 = -2)
{
    std::string body;
    for (int i = 0; i < (int)parts.packets.size(); ++i)
        if ((i < skipFrom || i > skipTo) && (i < skipFrom2 || i > skipTo2))
            body += parts.packets[i];
    BYTE index[kAsfIndexObjectSize];
    BuildAsfIndexObject(index);
    for (int v = 0; v < parts.videoStreams; ++v)
        body.append((const char*)index, sizeof(index));
    return body;
}

class MMSDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        std::string error;
        ASSERT_TRUE(MakeAsf(folder.File("av.asf"), kAsfVideoAudio, &error)) << error;
        ASSERT_TRUE(SplitAsf(folder.File("av.asf"), &av));
    }
    // The file is the server's header (unchanged) and body.
    void ExpectSame(const std::string& work, const AsfParts& parts, int skipFrom = -1, int skipTo = -2,
                    int skipFrom2 = -1, int skipTo2 = -2)
    {
        std::string data;
        ASSERT_TRUE(ReadWholeFile(work, &data));
        const std::string body = ExpectedBody(parts, skipFrom, skipTo, skipFrom2, skipTo2);
        ASSERT_EQ(parts.header.size() + body.size(), data.size());
        if (skipTo < skipFrom) {
            EXPECT_TRUE(data.compare(0, parts.header.size(), parts.header) == 0) << "the header changed";
        }
        EXPECT_TRUE(data.compare(parts.header.size(), std::string::npos, body) == 0) << "the packets differ";
    }
    // The repaired header tells the packets and the size the file has.
    void ExpectRepairedHeader(const std::string& work, const AsfParts& parts, int missing)
    {
        std::string data;
        ASSERT_TRUE(ReadWholeFile(work, &data));
        AsfHeaderInfo info = ParseAsfHeaderBytes((const BYTE*)data.data(), parts.header.size());
        EXPECT_EQ(parts.packets.size() - missing, info.packetCount);
        EXPECT_EQ((__int64)data.size(), info.fileSize);
    }
    // An unjoined first part: the server's header and its first packets, whole.  Their number.
    int WholePacketsKept(const std::string& work, const AsfParts& parts)
    {
        std::string data, kept = parts.header;
        ReadWholeFile(work, &data);
        const size_t whole = data.size() >= kept.size() ? (data.size() - kept.size()) / parts.packetSize : 0;
        for (size_t i = 0; i < whole && i < parts.packets.size(); ++i)
            kept += parts.packets[i];
        EXPECT_EQ(kept.size(), data.size());
        EXPECT_TRUE(data == kept) << "the part does not hold the packets that came";
        return (int)whole;
    }
    void ExpectPlayable(const std::string& work, const char* streams, double seconds)
    {
        ProbeResult p = Probe(work);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(streams, p.streams);
        EXPECT_NEAR(seconds, p.duration, 0.6);
    }
    ScratchFolder folder{"mmsdl"};
    AsfParts av;
    long id = 6900;
};

// The libmms client reads the server's file whole: the server speaks the protocol a real client
// expects, before our own client is checked against it.
TEST_F(MMSDownloadTest, TheServerServesAClientBuiltOnLibmms)
{
    MmsServerPeer server(folder.Path(), folder.File("av.asf"));
    std::string error, printed;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string out = folder.File("libmms.asf");
    ASSERT_TRUE(RunLibmmsClient(folder.Path(), "mms://127.0.0.1:" + std::to_string(server.Port()) + "/av.asf", out,
                                &printed, &error))
        << error;
    std::string data;
    ASSERT_TRUE(ReadWholeFile(out, &data));
    std::string expected = av.header;
    for (const std::string& p : av.packets)
        expected += p;
    EXPECT_EQ(expected.size(), data.size()) << printed;
    EXPECT_TRUE(data == expected);
    EXPECT_NE(std::string::npos, printed.find("header " + std::to_string(av.header.size()))) << printed;
    EXPECT_NE(std::string::npos, printed.find("packet " + std::to_string(av.packetSize))) << printed;
}

// One connection: the command sequence, the header, the packets, the index object.
TEST_F(MMSDownloadTest, AStreamComesWholeAndPlays)
{
    MmsServerPeer server(folder.Path(), folder.File("av.asf"));
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string work = folder.File("one.asf");
    WriteDownloadValues(id, work, 0);
    MmsRun run(id, server.Port(), "av.asf", work, folder.File("one.log"), 1);
    ASSERT_EQ(0, run.Go()) << run.LogText();
    ExpectSame(work, av);
    ExpectPlayable(work, "video,audio", 4.0);
    const std::string commands = server.CommandLog();
    EXPECT_NE(std::string::npos, commands.find("0x01 hello NSPlayer/9.0.0.2980; {")) << commands;
    EXPECT_NE(std::string::npos, commands.find("0x02 transport \\\\127.0.0.1\\TCP\\")) << commands;
    EXPECT_NE(std::string::npos, commands.find("0x05 open /av.asf")) << commands;
    EXPECT_NE(std::string::npos, commands.find("0x07 start 0")) << commands;
    EXPECT_EQ(1, CountOf(commands, "0x15 header"));
    // The title, author and description of the header, with the length, became the description.
    ASSERT_TRUE(run.url.description != nullptr);
    // (ffmpeg writes no description text: the content-description walk has its own cases.)
    EXPECT_EQ(std::string("Test pattern, Orvex tests, Length: 4 sec"), run.url.description);
}

struct ModeCase {
    const char* what;
    const char* modes;
    int connections;
    int result;
    int skipFrom, skipTo;    // the packets the file lacks (-1, -2: none; skipTo -1: to the end)
    const char* serverSaw;   // in the server's command log, or ""
    const char* logShows;    // in the download's log, or ""
};

// The server's behaviours, each ending in its result; a complete file holds exactly the packets
// the server sent, a file that lacks some has its header repaired, and each plays.
TEST_F(MMSDownloadTest, ServerBehavioursEndInTheirResults)
{
    const ModeCase cases[] = {
        {"packets 10-14 never sent: counted skipped, the header repaired", "gap=10-14", 1, 0, 10, 14, "", ""},
        {"a gap over several connections", "gap=3-4", 4, 0, 3, 4, "", ""},
        {"payloads without their padding are padded again", "strip-padding", 1, 0, -1, -2, "", ""},
        {"the stream ends once at packet 20: asked again from there", "eos-once=20", 1, 0, -1, -2,
         "0x07 start 20", ""},
        {"the stream ends at packet 20 every time: the rest counts as skipped", "eos=20", 1, 0, 20, -1,
         "0x07 start 20", "The header is repaired: 0"},
        {"pings and an interim reply before start-playing", "ping,interim", 1, 0, -1, -2, "0x1B pong", ""},
        {"every message and packet in pieces", "split", 1, 0, -1, -2, "", "WSAEWOULDBLOCK"},
        {"the header in packets of 300 bytes", "header-packet=300", 1, 0, -1, -2, "", ""},
        {"a login is needed", "login", 1, 30040, -1, -2, "", "errCode 0x80070005"},
        {"the file does not exist", "notfound", 1, 30053, -1, -2, "", "errCode 0x80070002"},
    };
    const int last = (int)av.packets.size() - 1;
    int n = 0;
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("mmsmode");
        MmsServerPeer server(place.Path(), folder.File("av.asf"), c.modes);
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        const std::string work = place.File("m.asf");
        const long runId = id + 10 + n++;
        WriteDownloadValues(runId, work, 0);
        MmsRun run(runId, server.Port(), "av.asf", work, place.File("m.log"), c.connections);
        run.conns[0].quiet = 0;
        ASSERT_EQ(c.result, run.Go()) << run.LogText();
        std::string text;
        ReadWholeFile(place.File("m.log"), &text);
        if (*c.logShows) {
            EXPECT_NE(std::string::npos, text.find(c.logShows)) << run.LogText();
        }
        if (*c.serverSaw) {
            EXPECT_NE(std::string::npos, server.CommandLog().find(c.serverSaw)) << server.CommandLog();
        }
        if (c.result)
            continue;
        const int skipTo = c.skipTo == -1 && c.skipFrom >= 0 ? last : c.skipTo;
        ExpectSame(work, av, c.skipFrom, skipTo);
        if (skipTo >= c.skipFrom) {
            // The header tells the packets and the size the file has, and that it can be sought.
            std::string data;
            ReadWholeFile(work, &data);
            AsfHeaderInfo info = ParseAsfHeaderBytes((const BYTE*)data.data(), av.header.size());
            EXPECT_EQ(av.packets.size() - (skipTo - c.skipFrom + 1), info.packetCount);
            EXPECT_EQ((__int64)data.size(), info.fileSize);
            EXPECT_EQ((__int64)data.size(), run.session->fileSize);
        }
        ProbeResult p = Probe(work);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ("video,audio", p.streams);
    }
}

// The engine's clock ten times faster than the real one: a connection's idle bound of 30 seconds
// passes in three.
class FastClock : public EngineClock {
public:
    __int64 NowMs() override { return m_base + (GetTickCount64() - m_base) * 10; }

private:
    __int64 m_base = GetTickCount64();
};

struct HostileCase {
    const char* what;
    const char* modes;
    int connections;
    int result;
    int skipFrom, skipTo;   // result 0: the packets the file lacks (-1, -2: none; skipTo -1: to the end)
    int keptPackets;        // another result: the packets the part keeps after the header
    const char* serverSaw;  // in the server's command log, or ""
    const char* logShows;   // in the download's log, or ""
    bool fastClock;         // the connections' idle bound passes ten times faster
    __int64 stallMs;        // the run's bound without a new byte; 0: the default
};

// Servers that drop, cut, stall or re-order: each run ends by itself with the server's exact file
// (every packet it sent, in its place) or with a clear failure that keeps the whole packets it got,
// from which a run against a server that behaves ends with the exact file.
TEST_F(MMSDownloadTest, HostileServersEndWithTheExactFileOrAFailure)
{
    const HostileCase cases[] = {
        {"closed between packets 9 and 10: asked again from 10", "dieat=10", 1, 0, -1, -2, 0, "0x07 start 10",
         "it asks again from packet 10", false, 0},
        {"closed inside packet 10: its half is cut, asked again from 10", "cutat=10", 1, 0, -1, -2, 0,
         "0x07 start 10", "Truncate file, delete", false, 0},
        {"silent from packet 10 on an open connection: restarted after its idle time", "stale=10", 1, 0, -1, -2, 0,
         "0x07 start 10", "Connection restarted because of timeout", true, 0},
        {"closed at the first hello: connected again after its delay", "drop-hello", 1, 0, -1, -2, 0,
         "closed at the hello", "", false, 0},
        {"one of four connections closed inside a packet", "cutat=30", 4, 0, -1, -2, 0, "0x07 start 30", "", false, 0},
        {"packet 11 before packet 10: both in their order", "order=10", 1, 0, -1, -2, 0, "packet 10 sent 1 later",
         "Packet 10 came late", false, 0},
        {"packet 10 after packet 13", "late=10:3", 1, 0, -1, -2, 0, "packet 10 sent 3 later",
         "it goes before the 3 packets stored after it", false, 0},
        {"packets re-ordered on every connection of four", "order=25,repeat=0", 4, 0, -1, -2, 0, "", "", false, 0},
        {"re-ordered next to a gap the server left", "gap=10-11,order=12", 1, 0, 10, 11, 0, "", "Packet 12 came late",
         false, 0},
        {"a broadcast closed between packets ends with what came", "live,dieat=20", 1, 0, 20, -1, 0, "", "", false, 0},
        {"a broadcast closed inside a packet ends with its whole packets", "live,cutat=20", 1, 0, 20, -1, 0, "", "",
         false, 0},
        {"closed before packet 10 on every connection: the range fails", "dieat=10,repeat=0", 1, -4, 0, 0, 10, "",
         "brought no new byte: the range fails", false, 0},
        {"half of packet 10 on every connection: the range fails", "cutat=10,repeat=0", 1, -4, 0, 0, 10, "",
         "brought no new byte: the range fails", false, 0},
        {"silent from packet 10 for good: the run ends at its bound", "stale=10,repeat=0", 1, 30002, 0, 0, 10, "",
         "No new byte came for", false, 2000},
        {"silent after the header for good: the run ends at its bound", "stale=0,repeat=0", 1, 30002, 0, 0, 0, "",
         "No new byte came for", false, 2000},
    };
    const int last = (int)av.packets.size() - 1;
    int n = 0;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("mmsbad");
        MmsServerPeer server(place.Path(), folder.File("av.asf"), c.modes);
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        const std::string work = place.File("h.asf");
        const long runId = id + 200 + n++;
        WriteDownloadValues(runId, work, 0);
        FastClock fast;
        {
            MmsRun run(runId, server.Port(), "av.asf", work, place.File("h.log"), c.connections);
            run.conns[0].quiet = 0;
            for (int i = 1; i < c.connections; ++i)
                run.conns[i].quiet = 0;
            SetRunStallBoundForTests(c.stallMs);
            if (c.fastClock)
                SetEngineClockForTests(&fast);
            const int result = run.Go();
            SetEngineClockForTests(nullptr);
            SetRunStallBoundForTests(0);
            ASSERT_EQ(c.result, result) << run.LogText();
        }
        std::string text;
        ReadWholeFile(place.File("h.log"), &text);
        if (*c.logShows) {
            EXPECT_NE(std::string::npos, text.find(c.logShows)) << text.substr(text.size() > 6000 ? text.size() - 6000 : 0);
        }
        if (*c.serverSaw) {
            EXPECT_NE(std::string::npos, server.CommandLog().find(c.serverSaw)) << server.CommandLog();
        }
        if (c.result == 0) {
            const int skipTo = c.skipTo == -1 && c.skipFrom >= 0 ? last : c.skipTo;
            ExpectSame(work, av, c.skipFrom, skipTo);
            if (skipTo >= c.skipFrom)
                ExpectRepairedHeader(work, av, skipTo - c.skipFrom + 1);
            continue;
        }
        // Nothing joined: the first part holds the header and the whole packets that came (a run
        // ended by its bound may have ended before the last of them, on a slow machine).
        const int whole = WholePacketsKept(work, av);
        if (c.stallMs) {
            EXPECT_LE(whole, c.keptPackets);
        } else {
            EXPECT_EQ(c.keptPackets, whole);
        }
        MmsServerPeer good(place.Path(), folder.File("av.asf"));
        ASSERT_TRUE(good.Start(&error)) << error;
        MmsRun again(runId, good.Port(), "av.asf", work, place.File("h2.log"), c.connections);
        ASSERT_EQ(0, again.Go()) << again.LogText();
        ExpectSame(work, av);
    }
}

// Streams without video get no index object, streams with two get two.
TEST_F(MMSDownloadTest, OneIndexObjectPerVideoStream)
{
    const struct {
        AsfKind kind;
        const char* name;
        const char* streams;
        int videos;
    } cases[] = {{kAsfAudioOnly, "audio.asf", "audio", 0}, {kAsfTwoVideos, "two.asf", "video,video,audio", 2}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ASSERT_TRUE(MakeAsf(folder.File(c.name), c.kind, &error)) << error;
        AsfParts parts;
        ASSERT_TRUE(SplitAsf(folder.File(c.name), &parts));
        ASSERT_EQ(c.videos, parts.videoStreams);
        MmsServerPeer server(folder.Path(), folder.File(c.name));
        ASSERT_TRUE(server.Start(&error)) << error;
        const std::string work = folder.File((std::string("got-") + c.name).c_str());
        WriteDownloadValues(id + 30 + n, work, 0);
        MmsRun run(id + 30 + n++, server.Port(), c.name, work, folder.File("v.log"), 1);
        ASSERT_EQ(0, run.Go()) << run.LogText();
        ExpectSame(work, parts);
        ProbeResult p = Probe(work);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(c.streams, p.streams);
    }
}

// A live broadcast has no size: the file's size comes from the packets received, and the repaired
// header says it can be sought and is no broadcast.
TEST_F(MMSDownloadTest, ALiveStreamGetsItsSizeAndASeekableHeader)
{
    MmsServerPeer server(folder.Path(), folder.File("av.asf"), "live");
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string work = folder.File("live.asf");
    WriteDownloadValues(id + 40, work, 0);
    MmsRun run(id + 40, server.Port(), "av.asf", work, folder.File("live.log"), 4);
    ASSERT_EQ(0, run.Go()) << run.LogText();
    std::string data;
    ASSERT_TRUE(ReadWholeFile(work, &data));
    const std::string body = ExpectedBody(av, 0, -1);
    ASSERT_EQ(av.header.size() + body.size(), data.size());
    EXPECT_TRUE(data.compare(av.header.size(), std::string::npos, body) == 0);
    AsfHeaderInfo info = ParseAsfHeaderBytes((const BYTE*)data.data(), av.header.size());
    EXPECT_FALSE(info.broadcast);
    EXPECT_EQ(av.packets.size(), info.packetCount);
    EXPECT_EQ((__int64)data.size(), info.fileSize);
    ExpectPlayable(work, "video,audio", 4.0);
    // Seekable: ffmpeg starts two seconds in.
    EXPECT_TRUE(RunFfmpeg({"-ss", "2", "-i", UnixPathOf(work), "-frames:v", "1", "-f", "null", "-"}, &error)) << error;
}

} // namespace

namespace {

class MMSLongDownloadTest : public MMSDownloadTest {
protected:
    void SetUp() override
    {
        MMSDownloadTest::SetUp();
        std::string error;
        ASSERT_TRUE(MakeAsf(folder.File("long.asf"), kAsfLongVideoAudio, &error)) << error;
        ASSERT_TRUE(SplitAsf(folder.File("long.asf"), &longParts));
        ASSERT_GT(longParts.packets.size(), 1000u);
    }
    AsfParts longParts;
};

// Sixteen connections allowed: more of them start once the first receives, each on its packets,
// and the parts join into the server's file.
TEST_F(MMSLongDownloadTest, SeveralConnectionsEachTakeTheirPackets)
{
    MmsServerPeer server(folder.Path(), folder.File("long.asf"), "rate=1500000");
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string work = folder.File("many.asf");
    WriteDownloadValues(id + 50, work, 0);
    MmsRun run(id + 50, server.Port(), "long.asf", work, folder.File("many.log"), 16);
    ASSERT_EQ(0, run.Go()) << run.LogText();
    ExpectSame(work, longParts);
    ExpectPlayable(work, "video,audio", 20.0);
    const std::string commands = server.CommandLog();
    EXPECT_GE(CountOf(commands, "0x07 start "), 4) << commands;
    EXPECT_EQ(1, CountOf(commands, "0x15 header")) << commands;
    EXPECT_EQ(kResumeSupported, run.session->resumeCapability);
}

// Packets the server leaves out, in the first range or in the last, with the ranges split among
// six connections: the last part is measured against the file's end less its own skipped packets,
// and the parts join into the packets the server sent.
TEST_F(MMSLongDownloadTest, SkippedPacketsInOneOfManyRangesJoin)
{
    const int last = (int)longParts.packets.size() - 1;
    const struct {
        const char* what;
        int skipFrom, skipTo;
    } cases[] = {{"in the first range", 400, 409}, {"in the last range", last - 20, last - 11}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("mmsgap");
        const std::string modes = "rate=3000000,gap=" + std::to_string(c.skipFrom) + "-" + std::to_string(c.skipTo);
        MmsServerPeer server(place.Path(), folder.File("long.asf"), modes.c_str());
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        const long runId = id + 100 + n++;
        const std::string work = place.File("g.asf");
        WriteDownloadValues(runId, work, 0);
        MmsRun run(runId, server.Port(), "long.asf", work, place.File("g.log"), 6);
        ASSERT_EQ(0, run.Go()) << run.LogText();
        EXPECT_GE(CountOf(server.CommandLog(), "0x07 start "), 3) << "the ranges were not split";
        ExpectSame(work, longParts, c.skipFrom, c.skipTo);
        ExpectPlayable(work, "video,audio", 20.0);
    }
}

// A packet that comes after more later packets than can be moved behind it stays counted as
// skipped: the run goes on past it and the file's header tells the packets it has.
TEST_F(MMSLongDownloadTest, APacketTooLateToBePutInItsPlaceStaysSkipped)
{
    MmsServerPeer server(folder.Path(), folder.File("long.asf"), "late=10:400");
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string work = folder.File("late.asf");
    WriteDownloadValues(id + 110, work, 0);
    MmsRun run(id + 110, server.Port(), "long.asf", work, folder.File("late.log"), 1);
    run.conns[0].quiet = 0;
    ASSERT_EQ(0, run.Go()) << run.LogText();
    ExpectSame(work, longParts, 10, 10);
    std::string data;
    ReadWholeFile(work, &data);
    AsfHeaderInfo info = ParseAsfHeaderBytes((const BYTE*)data.data(), longParts.header.size());
    EXPECT_EQ(longParts.packets.size() - 1, info.packetCount);
    EXPECT_EQ((__int64)data.size(), info.fileSize);
    std::string text;
    ReadWholeFile(folder.File("late.log"), &text);
    EXPECT_NE(std::string::npos, text.find("Packet 10 comes after packet 410.")) << run.LogText();
}

// Stopped at random points, each run resuming from the stored ranges (each part cut back to a
// packet boundary), the file ends as the server's; the same when packets are missing.
TEST_F(MMSLongDownloadTest, StopsAtRandomPointsResumeToTheSameFile)
{
    const struct {
        const char* what;
        const char* modes;
        int skipFrom, skipTo;
    } cases[] = {{"whole", "rate=3000000", -1, -2}, {"packets 400-409 missing", getenv("NOGAP") ? "rate=3000000" : "rate=3000000,gap=400-409", 400, 409}};
    std::mt19937 random(29);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("mmsstop");
        MmsServerPeer server(place.Path(), folder.File("long.asf"), c.modes);
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        const long runId = id + 60 + n++;
        const std::string work = place.File("s.asf");
        WriteDownloadValues(runId, work, 0);
        const __int64 size = (__int64)longParts.header.size() + (__int64)longParts.packets.size() * longParts.packetSize;
        int result = -1;
        for (int stopN = 0; stopN < 4 && result != 0; ++stopN) {
            MmsRun run(runId, server.Port(), "long.asf", work, place.File("s.log"), 6);
            const __int64 at = stopN < 3 ? run.session->chunks.resumedBytes + 100000 + (__int64)(random() % (size / 5)) : -1;
            result = run.Go(at);
            if (stopN < 3 && result != 0) {
                ASSERT_EQ(30016, result) << run.LogText();
            }
            if (stopN == 3) {
                ASSERT_EQ(0, result) << run.LogText();
            }
        }
        ExpectSame(work, longParts, c.skipFrom, c.skipTo);
        ExpectPlayable(work, "video,audio", 20.0);
        // Only the first run asked for the header into the file; later ones compared it.
        EXPECT_GE(CountOf(server.CommandLog(), "0x15 header"), 2);
    }
}

// The run of a child copy of this program, on the registry of the test that started it: the
// argument is "scratch key|port|id|work file|log file".
ORX_TEST_CHILD(MmsKilledRun)
{
    std::stringstream in(ChildArgument());
    std::string key, port, runId, work, logPath;
    std::getline(in, key, '|');
    std::getline(in, port, '|');
    std::getline(in, runId, '|');
    std::getline(in, work, '|');
    std::getline(in, logPath, '|');
    RegOverridePredefKey(HKEY_CURRENT_USER, NULL);
    HKEY shared = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &shared) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, shared) != ERROR_SUCCESS)
        return 90;
    ResetFixedTextsToEnglish();
    MmsRun run(std::stol(runId), std::stoi(port), "long.asf", work, logPath, 6);
    return run.Go();
}

// A child that dies while it puts a late packet in its place: the write hook sees the late
// packet (the bytes in the file given), writes half of it ("late") or half of the write after it
// ("after": the packets stored behind it, written again), and ends the process.
std::string g_latePacket;
bool g_killAfterLate = false;
bool g_lateSeen = false;

BOOL DyingWrite(HANDLE file, const void* data, DWORD length, DWORD* written)
{
    const bool late = length == g_latePacket.size() && std::memcmp(data, g_latePacket.data(), length) == 0;
    if ((late && !g_killAfterLate) || (g_lateSeen && !late)) {
        DWORD half = 0;
        WriteFile(file, data, length / 2, &half, NULL);
        TerminateProcess(GetCurrentProcess(), 77);
    }
    g_lateSeen = g_lateSeen || late;
    return WriteFile(file, data, length, written, NULL);
}

// argument: "scratch key|port|id|work file|log file|late packet file|late or after"
ORX_TEST_CHILD(MmsKilledAtLatePacket)
{
    std::stringstream in(ChildArgument());
    std::string key, port, runId, work, logPath, packetFile, mode;
    for (std::string* field : {&key, &port, &runId, &work, &logPath, &packetFile, &mode})
        std::getline(in, *field, '|');
    RegOverridePredefKey(HKEY_CURRENT_USER, NULL);
    HKEY shared = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &shared) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, shared) != ERROR_SUCCESS || !ReadWholeFile(packetFile, &g_latePacket))
        return 90;
    g_killAfterLate = mode == "after";
    ResetFixedTextsToEnglish();
    SetChunkFileWriteHookForTests(DyingWrite);
    MmsRun run(std::stol(runId), std::stoi(port), "av.asf", work, logPath, 1);
    return run.Go();
}

// Killed while a late packet goes in its place (in the middle of its write, or of the packets after
// it written again), the download resumes from what is on disk and ends as the server's file.
TEST_F(MMSDownloadTest, AKillWhileALatePacketGoesInItsPlaceResumesToTheSameFile)
{
    const char* modes[] = {"late", "after"};
    int n = 0;
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        ScratchFolder place("mmslate");
        MmsServerPeer server(place.Path(), folder.File("av.asf"), "late=10:2");
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        const long runId = id + 300 + n++;
        const std::string work = place.File("l.asf");
        WriteDownloadValues(runId, work, 0);
        ASSERT_TRUE(WriteWholeFile(place.File("late.bin"), av.packets[10]));
        const std::string argument = CurrentUserRealPath() + "|" + std::to_string(server.Port()) + "|" +
                                     std::to_string(runId) + "|" + work + "|" + place.File("l.log") + "|" +
                                     place.File("late.bin") + "|" + mode;
        HANDLE child = StartChild("MmsKilledAtLatePacket", argument);
        ASSERT_TRUE(child != NULL);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child, 60000));
        DWORD code = 0;
        GetExitCodeProcess(child, &code);
        CloseHandle(child);
        ASSERT_EQ(77u, code) << "the child was not killed at the late packet";
        MmsRun run(runId, server.Port(), "av.asf", work, place.File("l.log"), 1);
        ASSERT_EQ(0, run.Go()) << run.LogText();
        ExpectSame(work, av);
        EXPECT_EQ(0, run.session->skippedPackets);
    }
}

__int64 BytesOnDisk(const std::string& work)
{
    __int64 total = 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((work + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    do
        total += ((__int64)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return total;
}

// Killed at random points while its connections write (the first time inside the header), the
// download resumes from what is on disk and ends as the server's file.
TEST_F(MMSLongDownloadTest, KilledRunsResumeToTheSameFile)
{
    MmsServerPeer server(folder.Path(), folder.File("long.asf"), "rate=1000000");
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const long runId = id + 70;
    const std::string work = folder.File("k.asf");
    WriteDownloadValues(runId, work, 0);
    const std::string argument = CurrentUserRealPath() + "|" + std::to_string(server.Port()) + "|" +
                                 std::to_string(runId) + "|" + work + "|" + folder.File("k.log");
    std::mt19937 random(31);
    for (int kill = 0; kill < 3; ++kill) {
        SCOPED_TRACE(kill);
        const __int64 before = BytesOnDisk(work);
        const __int64 at = kill == 0 ? 300 : before + 200000 + (__int64)(random() % 1500000);
        HANDLE child = StartChild("MmsKilledRun", argument);
        ASSERT_TRUE(child != NULL);
        const DWORD deadline = GetTickCount() + 60000;
        while (BytesOnDisk(work) < at && WaitForSingleObject(child, 2) == WAIT_TIMEOUT &&
               (LONG)(deadline - GetTickCount()) > 0) {
        }
        TerminateProcess(child, 99);
        WaitForSingleObject(child, 10000);
        CloseHandle(child);
    }
    MmsRun run(runId, server.Port(), "long.asf", work, folder.File("k.log"), 6);
    ASSERT_EQ(0, run.Go()) << run.LogText();
    ExpectSame(work, longParts);
}

} // namespace

namespace {

// NTLM asked by the server: the user's login answers it; without a login the logged-on user's
// credentials never go to a server the user did not name, and no package but NTLM and Negotiate
// gets a token.
TEST_F(MMSDownloadTest, ASecurityChallengeIsAnsweredOnlyWithTheUsersLogin)
{
    const struct {
        const char* what;
        const char* modes;
        const char* user;
        const char* password;
        int result;
        bool tokens;
    } cases[] = {
        {"NTLM with the user's login", "ntlm=alice", "alice", "s3cret", 0, true},
        {"NTLM without a login: no token", "ntlm=alice", "anonymous", "DaZodi@", 30040, false},
        {"NTLM, the login refused", "ntlm=bob", "alice", "s3cret", 30040, true},
        {"a package named by the server that is not used", "package=Kerberos", "alice", "s3cret", 30040, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("mmsauth");
        MmsServerPeer server(place.Path(), folder.File("av.asf"), c.modes);
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        const long runId = id + 80 + n++;
        const std::string work = place.File("a.asf");
        WriteDownloadValues(runId, work, 0);
        MmsRun run(runId, server.Port(), "av.asf", work, place.File("a.log"), 1, c.user, c.password);
        EXPECT_EQ(c.result, run.Go()) << run.LogText();
        const std::string tokens = server.TokenLog();
        EXPECT_EQ(c.tokens, !tokens.empty()) << tokens;
        if (c.tokens) {
            EXPECT_NE(std::string::npos, tokens.find("TlRMTVNTUAAB")) << tokens;
            EXPECT_NE(std::string::npos, tokens.find("TlRMTVNTUAAD")) << tokens;
        }
        if (c.result == 0)
            ExpectSame(work, av);
        std::string text;
        ReadWholeFile(place.File("a.log"), &text);
        EXPECT_EQ(std::string::npos, text.find(c.password));
    }
}

// A resume finds another header on the server: the quiet run starts again from the first byte;
// asked, the user's Cancel ends the run and keeps the parts.
TEST_F(MMSDownloadTest, AChangedHeaderOnResumeStartsAgain)
{
    std::string error;
    ASSERT_TRUE(MakeAsf(folder.File("two.asf"), kAsfTwoVideos, &error)) << error;
    AsfParts two;
    ASSERT_TRUE(SplitAsf(folder.File("two.asf"), &two));
    for (int quiet = 0; quiet < 2; ++quiet) {
        SCOPED_TRACE(quiet ? "quiet: starts again" : "asked: the user cancels");
        ScratchFolder place("mmschg");
        const std::string work = place.File("c.asf");
        const long runId = id + 90 + quiet;
        WriteDownloadValues(runId, work, 0);
        {
            MmsServerPeer first(place.Path(), folder.File("av.asf"), "rate=20000");
            ASSERT_TRUE(first.Start(&error)) << error;
            MmsRun run(runId, first.Port(), "av.asf", work, place.File("c.log"), 1);
            ASSERT_EQ(30016, run.Go(av.header.size() + 5 * av.packetSize)) << run.LogText();
        }
        const __int64 kept = BytesOnDisk(work);
        ASSERT_GT(kept, (__int64)av.header.size());
        MmsServerPeer changed(place.Path(), folder.File("two.asf"));
        ASSERT_TRUE(changed.Start(&error)) << error;
        ScriptedUi ui;
        ui.answers.push_back(IDCANCEL);
        MmsRun again(runId, changed.Port(), "av.asf", work, place.File("c.log"), 1);
        again.session->quiet = quiet;
        const int result = again.Go();
        if (quiet) {
            EXPECT_EQ(0, result) << again.LogText();
            ExpectSame(work, two);
            EXPECT_TRUE(ui.asks.empty());
        } else {
            EXPECT_EQ(30016, result) << again.LogText();
            ASSERT_EQ(1u, ui.asks.size());
            EXPECT_NE(std::string::npos, ui.asks[0].text.find("The file has been changed on the server."));
            EXPECT_EQ(kept, BytesOnDisk(work));
        }
    }
}

// A download without a record (a probe of its size) ends after the header with the size known
// and nothing counted as downloaded.
TEST_F(MMSDownloadTest, AProbeEndsAfterTheHeader)
{
    MmsServerPeer server(folder.Path(), folder.File("av.asf"));
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    MmsRun run(0, server.Port(), "av.asf", folder.File("probe.asf"), folder.File("probe.log"), 4);
    EXPECT_EQ(0, run.Go()) << run.LogText();
    EXPECT_EQ((__int64)(av.header.size() + av.packets.size() * av.packetSize + kAsfIndexObjectSize), run.session->fileSize);
    EXPECT_EQ(0, run.session->downloaded);
    EXPECT_EQ(std::string::npos, server.CommandLog().find("0x07 start")) << server.CommandLog();
}

} // namespace

namespace {

std::string g_diePoint;
int g_dieCount = 0;

void DyingPoint(const char* point)
{
    if (g_diePoint == point && --g_dieCount == 0)
        TerminateProcess(GetCurrentProcess(), 78);
}

// argument: "scratch key|port|id|work file|log file|connections|point|n": the child dies the n-th
// time the join passes the point.
ORX_TEST_CHILD(MmsKilledInJoin)
{
    std::stringstream in(ChildArgument());
    std::string key, port, runId, work, logPath, connections, point, count;
    for (std::string* field : {&key, &port, &runId, &work, &logPath, &connections, &point, &count})
        std::getline(in, *field, '|');
    if (!MapCurrentUserTo(key))
        return 90;
    g_diePoint = point;
    g_dieCount = std::stoi(count);
    ResetFixedTextsToEnglish();
    SetCompletionPointHookForTests(DyingPoint);
    MmsRun run(std::stol(runId), std::stoi(port), "long.asf", work, logPath, std::stoi(connections));
    return run.Go();
}

DWORD ChListDword(long downloadId, const char* name)
{
    char path[160];
    std::snprintf(path, sizeof(path), "Software\\OrvexData\\%ld\\ChList", downloadId);
    HKEY key = NULL;
    DWORD value = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        ReadChListDword(key, name, &value);
        RegCloseKey(key);
    }
    return value;
}

void SetChListDword(long downloadId, const char* name, DWORD value)
{
    char path[160];
    std::snprintf(path, sizeof(path), "Software\\OrvexData\\%ld\\ChList", downloadId);
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        WriteChListDword(key, name, value);
        RegCloseKey(key);
    }
}

int FirstPartAfterTheWorkingFile(long downloadId)
{
    char path[160];
    std::snprintf(path, sizeof(path), "Software\\OrvexData\\%ld\\ChList", downloadId);
    HKEY key = NULL;
    ChListRecord first = {0, -1, 0};
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        ReadChListRecord(key, 0, &first);
        RegCloseKey(key);
    }
    return first.nextID;
}

// Killed while the join puts together parts of which some skipped packets, the download resumes
// from the working file and its parts and ends as the server's file.  The last row stops the join
// where the next part's skipped count was added to the working file's and not yet taken off the
// part (the count moved once, the part still in the chain).
TEST_F(MMSLongDownloadTest, AKillInTheJoinOfPartsThatSkippedPacketsResumesToTheSameFile)
{
    const struct {
        const char* what;
        int connections;
        int skipFrom, skipTo;    // in the first range
        int skipFrom2, skipTo2;  // in the second (-1, -2: none)
        const char* point;
        int n;
        bool countMoved;
    } cases[] = {
        {"the first part appended", 6, 400, 409, -1, -2, "join: part appended", 1, false},
        {"three parts appended", 6, 400, 409, -1, -2, "join: part appended", 3, false},
        {"the first part dropped", 6, 400, 409, -1, -2, "join: part dropped", 1, false},
        {"two parts dropped", 6, 400, 409, -1, -2, "join: part dropped", 2, false},
        {"a part's count moved, the part not dropped", 2, 400, 409, 1300, 1309, "join: part appended", 1, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("mmsjoin");
        std::string modes = "rate=3000000,gap=" + std::to_string(c.skipFrom) + "-" + std::to_string(c.skipTo);
        if (c.skipFrom2 >= 0)
            modes += ",gap=" + std::to_string(c.skipFrom2) + "-" + std::to_string(c.skipTo2);
        MmsServerPeer server(place.Path(), folder.File("long.asf"), modes);
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        const long runId = id + 400 + n++;
        const std::string work = place.File("j.asf");
        WriteDownloadValues(runId, work, 0);
        const std::string argument = CurrentUserRealPath() + "|" + std::to_string(server.Port()) + "|" +
                                     std::to_string(runId) + "|" + work + "|" + place.File("j.log") + "|" +
                                     std::to_string(c.connections) + "|" + c.point + "|" + std::to_string(c.n);
        HANDLE child = StartChild("MmsKilledInJoin", argument);
        ASSERT_TRUE(child != NULL);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child, 60000));
        DWORD code = 0;
        GetExitCodeProcess(child, &code);
        CloseHandle(child);
        ASSERT_EQ(78u, code) << "the child did not die in the join";
        if (c.countMoved) {
            char name[24];
            ChListSkipName(name, FirstPartAfterTheWorkingFile(runId));
            const DWORD moved = ChListDword(runId, name);
            ASSERT_EQ((DWORD)(c.skipTo2 - c.skipFrom2 + 1), moved) << "the second gap is not in the second part";
            SetChListDword(runId, "sk0", ChListDword(runId, "sk0") + moved);
        }
        MmsRun run(runId, server.Port(), "long.asf", work, place.File("j.log"), c.connections);
        ASSERT_EQ(0, run.Go()) << run.LogText();
        ExpectSame(work, longParts, c.skipFrom, c.skipTo, c.skipFrom2, c.skipTo2);
        ExpectRepairedHeader(work, longParts, c.skipTo - c.skipFrom + 1 + (c.skipTo2 - c.skipFrom2 + 1));
    }
}

} // namespace
