// tests/protocols/MMSDownloadTest.cpp
// Whole MMS downloads from our scripted MMS server (no MMS server is packaged), which serves ASF
// files made by ffmpeg.  The server is first checked with a client built on Debian's libmms, so
// that it is not checked only by our own reading of the protocol.  Every file is compared with
// the packets the server holds, and read by ffprobe.
#include "protocols/AsfHeader.h"
#include "protocols/MMSConnection.h"
#include "protocols/MMSSession.h"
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
#include <random>
#include <sstream>

using namespace orxtest;

namespace {

// What a download of the server's file must hold: the header, the packets the server sent (those
// of the skipped numbers left out) and one index object per video stream.
std::string ExpectedBody(const AsfParts& parts, int skipFrom, int skipTo)
{
    std::string body;
    for (int i = 0; i < (int)parts.packets.size(); ++i)
        if (i < skipFrom || i > skipTo)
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
    void ExpectSame(const std::string& work, const AsfParts& parts, int skipFrom = -1, int skipTo = -2)
    {
        std::string data;
        ASSERT_TRUE(ReadWholeFile(work, &data));
        const std::string body = ExpectedBody(parts, skipFrom, skipTo);
        ASSERT_EQ(parts.header.size() + body.size(), data.size());
        if (skipTo < skipFrom) {
            EXPECT_TRUE(data.compare(0, parts.header.size(), parts.header) == 0) << "the header changed";
        }
        EXPECT_TRUE(data.compare(parts.header.size(), std::string::npos, body) == 0) << "the packets differ";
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
