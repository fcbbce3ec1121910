// tests/protocols/RTMPDownloadTest.cpp
// Whole rtmp downloads from Debian's nginx with its RTMP module, over several connections on
// their own time ranges: the joined file passes flvmeta's check, ffprobe finds the source's
// duration and packets, and its media tags are those rtmpdump fetches of the same stream.  Runs
// stopped at random points resume from their keyframe records.  rtmpdump's rtmpsrv reads the
// connect and play commands.
#include "protocols/RTMPConnection.h"
#include "protocols/RTMPSession.h"
#include "engine/CompletionState.h"
#include "foundation/FixedText.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/RtmpTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <random>

using namespace orxtest;

namespace {

const int kClipSeconds = 36;

class RTMPDownloadTest : public RtmpStreamFixture {
protected:
    static void SetUpTestSuite() { SetUpStream(kClipSeconds); }
    static void TearDownTestSuite() { TearDownStream(); }
    void SetUp() override { ResetFixedTextsToEnglish(); }

    ScratchFolder folder{"rtmpdl"};
};

TEST_F(RTMPDownloadTest, AStreamComesWholeOverSeveralTimeRanges)
{
    const std::string work = folder.File("clip.flv");
    WriteDownloadValues(7200, work, 0);
    RtmpRun run(7200, Port(), "vod", "clip.flv", work, folder.File("clip.log"), 16);
    ASSERT_EQ(0, run.Go()) << run.LogText();
    ExpectWholeStream(work);
    EXPECT_EQ(kClipSeconds, run.url.duration);
    // A second connection took a range, and the two met at a keyframe.
    std::string text;
    ASSERT_TRUE(ReadWholeFile(folder.File("clip.log"), &text));
    EXPECT_NE(std::string::npos, text.find("C1:Sending play")) << run.LogText();
    EXPECT_EQ(1, run.url.keyframeAligned);
    EXPECT_EQ(kResumeSupported, run.session->resumeCapability);
    // What is left is the engine's completion record: every byte is in the working file.
    EXPECT_EQ(1, ChListKey(7200).ValueCount());
    CompletionRecord record;
    ASSERT_TRUE(ReadCompletionRecord(ChListKey(7200).Key(), &record));
    EXPECT_EQ((DWORD)kStepJoined, record.step);
    EXPECT_EQ(run.session->chunks.realSize, record.size);
}

// Stopped three times at random media times, each run resuming the ranges of the one before from
// their keyframe records; every record points at a keyframe tag of its part.
TEST_F(RTMPDownloadTest, StopsAtRandomPointsResumeToTheWholeStream)
{
    std::mt19937 random(11);
    const long id = 7210;
    const std::string work = folder.File("s.flv");
    WriteDownloadValues(id, work, 0);
    int result = -1;
    for (int n = 0; n < 4 && result != 0; ++n) {
        SCOPED_TRACE(n);
        RtmpRun run(id, Port(), "vod", "clip.flv", work, folder.File("s.log"), 16);
        if (n < 3) {
            const double at = run.session->downloadedDuration + 1.5 + (double)(random() % 6000) / 1000.0;
            result = run.Go([at](RTMPSession& s) { return s.downloadedDuration >= at; });
            ASSERT_TRUE(result == 30016 || result == 0) << result << "\n" << run.LogText();
            if (result == 30016)
                ExpectKeyframeRecordsAtKeyframes(id, work);
        } else {
            result = run.Go();
            ASSERT_EQ(0, result) << run.LogText();
        }
    }
    ExpectWholeStream(work);
}

// rtmpsrv prints the rtmpdump command line that fetches what a client asked for: the connect
// object's application, tcUrl, flashVer, swfUrl and pageUrl, and the play path.  The log keeps
// the play path without its query.
TEST_F(RTMPDownloadTest, RtmpsrvReadsTheConnectAndPlayCommands)
{
    RtmpsrvPeer srv(folder.Path());
    std::string error;
    ASSERT_TRUE(srv.Start(&error)) << error;
    const std::string work = folder.File("srv.flv");
    WriteDownloadValues(7220, work, 0);
    RtmpRun run(7220, srv.Port(), "live/app", "stream?token=s3cr3t", work, folder.File("srv.log"), 1);
    run.url.set_Referer("http://site.example/player.swf");
    run.url.owWPage = "http://site.example/page.html";
    run.url.userAgent = "WIN 11,2,202,235";
    run.Go([&srv](RTMPSession&) { return srv.Output().find(" -y ") != std::string::npos; });
    const std::string out = srv.Output();
    const std::string expected = "-r \"rtmp://127.0.0.1:" + std::to_string(srv.Port()) +
                                 "/live/app\" -a \"live/app\" -f \"WIN 11,2,202,235\" -W "
                                 "\"http://site.example/player.swf\" -p \"http://site.example/page.html\" -y "
                                 "\"stream?token=s3cr3t\"";
    EXPECT_NE(std::string::npos, out.find(expected)) << out;
    std::string logText;
    ASSERT_TRUE(ReadWholeFile(folder.File("srv.log"), &logText));
    EXPECT_NE(std::string::npos, logText.find("file=stream\n")) << run.LogText();
    EXPECT_EQ(std::string::npos, logText.find("s3cr3t"));
}

} // namespace
