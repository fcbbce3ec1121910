// tests/protocols/RTMPDownloadTest.cpp
// Whole rtmp downloads from Debian's nginx with its RTMP module, over several connections on
// their own time ranges: the joined file passes flvmeta's check, ffprobe finds the source's
// duration and packets, and its media tags are those rtmpdump fetches of the same stream.  Runs
// stopped at random points resume from their keyframe records.  rtmpdump's rtmpsrv reads the
// connect and play commands.  Servers that misbehave (tests/support/rtmp_peer.py) end each run in
// bounded time with their stream, tag by tag, or with a clear failure; a stream without a duration
// (a live one) stopped and resumed keeps every tag it saved and goes on after them.
#include "protocols/RTMPConnection.h"
#include "protocols/RTMPSession.h"
#include "engine/CompletionState.h"
#include "engine/ProgressBound.h"
#include "foundation/FixedText.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/RtmpTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <random>
#include <thread>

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

// The misbehaving servers, each through whole runs of the engine: a first run (stopped as the row
// says, or to its end) and, after a stop, a second run that resumes it.
class RTMPHostilePeerTest : public RtmpClipFixture {
protected:
    static void SetUpTestSuite() { SetUpClips({{"clip.flv", 10}, {"long.flv", 30}}); }
    static void TearDownTestSuite() { TearDownClips(); }
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        SetRunStallBoundForTests(kStallMs);
    }
    void TearDown() override { SetRunStallBoundForTests(0); }

    // A run that brings nothing new ends after this; runs that progress never wait that long.
    static const int kStallMs = 6000;
};

enum FirstStop {
    kToTheEnd,         // one run only
    kAtHalf,           // stopped at 4.5 s of media, then resumed
    kAtStreamEnd,      // stopped as soon as a range reached the stream's end, then resumed
};

TEST_F(RTMPHostilePeerTest, MisbehavingServersGiveTheirStreamOrAClearFailure)
{
    const struct {
        const char* what;
        const char* clip;     // 10 s: one range; 30 s: a second range from about 6 s
        const char* modes;
        int connections;
        FirstStop stop;
        int result;           // of the last run
        const char* logged;   // a line of the log, or nullptr
        int stallMs;          // the runs' bound without a new byte, when not kStallMs
    } cases[] = {
        // The resume skips the stream's start up to the stored keyframe, meets it there, and
        // writes on after it; it never appends the stream again after the resume point.
        {"play answered from the stream's start, resumed", "clip.flv", "noseek,pace=4", 1, kAtHalf, 0,
         "The stored keyframe matches"},
        // The skip up to the stored keyframe lasts longer than the bound without a new byte: its
        // media times moving on keep the run going.
        {"play answered from the stream's start, a long skip", "clip.flv", "noseek,pace=1", 1, kAtHalf, 0,
         "The stored keyframe matches", 2000},
        // The stored keyframe never comes: the range steps back one keyframe after another, then
        // starts over from the stream's start.
        {"play answered from past the stored keyframe, resumed", "clip.flv", "seekpast,pace=4", 1, kAtHalf, 0,
         "OneKeyFrameBack failed, Erase outfile"},
        // The resume starts a keyframe early: what comes before the stored one is in the part.
        {"seek to the keyframe before, the connection cut", "clip.flv", "seekbefore,dropmid,pace=4", 1, kToTheEnd, 0,
         "The stored keyframe matches"},
        // Rows of two ranges play the first at half their speed: the second range is opened only while
        // the first has some 24 s of media left, which a loaded machine's first range could pass.
        // The second range starts at the keyframe before its time, in the stream's own times.
        {"seek to the keyframe before, two ranges", "long.flv", "seekbefore,pacefirst=2,pace=4", 16, kToTheEnd, 0,
         "C1:!ReadMediaPacket s1b2, change RTS, ts="},
        // No keyframe to meet at: the first range reaches the stream's end and takes the second over.
        {"no keyframe at all, two ranges", "long.flv", "nokeyframe,pacefirst=2,pace=4", 16, kToTheEnd, 0, "C1:Sending play"},
        // The attempts' bound decides, not the run's: its bound is made long enough that a loaded
        // machine's slow reconnects cannot reach it first.
        {"connect never answered, media pushed", "clip.flv", "noconnect", 1, kToTheEnd, 30009,
         "Media before the play was started on our stream are left out.", 45000},
        // Nothing new comes while the connection stays open: the run's bound without a new byte.
        {"connect never answered, media pushed, the connection held", "clip.flv", "noconnect,hold", 1, kToTheEnd,
         30002, "No new byte came for"},
        // Every reconnect after the cut is closed before a byte: the range is given up.
        {"the connection cut, every later play closed at once", "clip.flv", "dropmid=0.3,closelater,pace=4", 1,
         kToTheEnd, 30009, "The range is given up: 11 attempts in a row brought no new byte.", 45000},
        {"unfinished messages of 16 MiB", "clip.flv", "bigmsg", 1, kToTheEnd, 0, nullptr},
        {"a chunk stream without a header", "clip.flv", "headerless", 1, kToTheEnd, 0, "never had a full header"},
        {"metadata's duration past the media", "long.flv", "metadur=40,pacefirst=2,pace=4", 16, kToTheEnd, 0, "C1:Sending play"},
        // The second range gets its media at once, the first at their own speed: the second reaches
        // the stream's end while the first is still short of it.
        {"a range at the stream's end, resumed", "long.flv", "pacefirst=1,pace=0", 16, kAtStreamEnd, 0,
         "The last chunk is full."},
        {"times that step back", "long.flv", "tsback=5000,pacefirst=2,pace=4", 16, kToTheEnd, 0, "C1:Sending play"},
        // A live server whose publisher stopped: "stream EOF" on our stream, then silence with the
        // connection open.  It ends the stream, as after all media of a stream with a duration;
        // before them it ends nothing.
        {"a live stream's EOF, then silence", "clip.flv", "live,eofsilent,pace=16", 1, kToTheEnd, 0,
         "The stream ended (stream EOF)."},
        {"stream EOF after all media, then silence", "clip.flv", "eofsilent,pace=16", 1, kToTheEnd, 0,
         "The stream ended (stream EOF)."},
        {"stream EOF after the first second of media, then silence", "clip.flv", "hold,eofsilent", 1, kToTheEnd,
         30002, "No new byte came for"},
    };
    long id = 7400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetRunStallBoundForTests(c.stallMs ? c.stallMs : kStallMs);
        ScratchFolder place("rtmphostile");
        RtmpScriptPeer peer(place.Path(), Clip(c.clip), c.modes);
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        const std::string work = place.File("h.flv");
        WriteDownloadValues(++id, work, 0);
        __int64 clipSize = 0;
        ASSERT_TRUE(GetFileSizeByName(Clip(c.clip).c_str(), &clipSize));
        int result = -100;
        std::string logText;
        // Bounded: a run that does not end by itself is stopped once it holds twice the stream.
        const auto grown = [clipSize, &work](RTMPSession&) { return PartBytesOnDisk(work) > 2 * clipSize; };
        if (c.stop != kToTheEnd) {
            RtmpRun first(id, peer.Port(), "vod", c.clip, work, place.File("h.log"), c.connections);
            const int stopped = first.Go([&](RTMPSession& s) {
                if (c.stop == kAtHalf)
                    return s.downloadedDuration >= 4.5;
                for (int i = 0; i < kRtmpConnections; ++i)
                    if (s.Conn(i)->streamEnded)
                        return true;
                return false;
            }, 60000);
            ASSERT_EQ(30016, stopped) << first.LogText();
        }
        {
            // The paced rows play their stream at four times its speed, which a loaded machine's
            // Wine process may not keep up with: the deadline catches a run that never ends.
            RtmpRun run(id, peer.Port(), "vod", c.clip, work, place.File("h.log"), c.connections);
            result = run.Go(grown, 150000);
            logText = run.LogText();
        }
        // A run stopped at its deadline ends with 30016, which no row expects.
        EXPECT_EQ(c.result, result) << logText;
        std::string text;
        ASSERT_TRUE(ReadWholeFile(place.File("h.log"), &text));
        EXPECT_LT(text.size(), 2000000u) << "the log grew without bound";
        if (c.logged) {
            EXPECT_NE(std::string::npos, text.find(c.logged)) << logText;
        }
        if (c.result == 0) {
            ExpectSameStream(peer.File("expected.flv"), work);
        } else {
            // Nothing reported complete, and no more kept than the stream holds.
            CompletionRecord record;
            EXPECT_FALSE(ReadCompletionRecord(ChListKey(id).Key(), &record));
            EXPECT_LE(PartBytesOnDisk(work), clipSize);
        }
        peer.Stop();
    }
}

} // namespace

namespace {

// The tags a resumed part appended after what the part kept: from the first keyframe (an audio
// tag for audio alone) the server sent on that connection, without its onMetaData and tags before
// that keyframe's time, each with its bytes and with its time moved by one shift.  A run that was
// stopped holds the first of them.
void ExpectAppendedFrom(const std::vector<FlvTag>& sent, const std::vector<FlvTag>& appended, DWORD keptEnd,
                        bool audioOnly, bool stopped)
{
    size_t first = 0;
    while (first < sent.size() && !(audioOnly ? sent[first].type == 8
                                              : sent[first].type == 9 && !sent[first].data.empty() &&
                                                    ((BYTE)sent[first].data[0] >> 4) == 1))
        ++first;
    ASSERT_LT(first, sent.size()) << "no keyframe was sent";
    std::vector<FlvTag> want;
    for (size_t i = first; i < sent.size(); ++i)
        if (sent[i].data.compare(0, 13, std::string("\x02\x00\x0aonMetaData", 13)) != 0 &&
            sent[i].timestamp >= sent[first].timestamp)
            want.push_back(sent[i]);
    ASSERT_FALSE(appended.empty()) << "nothing was appended";
    // Times go on after the part's last tag, with a small gap.
    EXPECT_GT(appended[0].timestamp, keptEnd);
    EXPECT_LE(appended[0].timestamp, keptEnd + 1000);
    if (stopped) {
        ASSERT_LE(appended.size(), want.size());
        want.resize(appended.size());
    }
    ASSERT_EQ(want.size(), appended.size());
    const __int64 shift = (__int64)appended[0].timestamp - want[0].timestamp;
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i].type, appended[i].type);
        EXPECT_EQ(want[i].timestamp + shift, (__int64)appended[i].timestamp);
        EXPECT_TRUE(want[i].data == appended[i].data);
    }
}

// The part after a run: the part before it unchanged, then the server's tags from a keyframe on.
void ExpectPartGoesOn(const std::string& before, const std::string& after, const std::string& sentPath,
                      bool audioOnly, bool stopped, const std::string& place)
{
    ASSERT_GT(after.size(), before.size());
    EXPECT_TRUE(after.compare(0, before.size(), before) == 0) << "the part's bytes changed";
    std::vector<FlvTag> beforeTags, afterTags, sent;
    bool header = false;
    std::string problem;
    ASSERT_TRUE(WriteWholeFile(place + "before.flv", before));
    ASSERT_TRUE(WriteWholeFile(place + "after.flv", after));
    ASSERT_TRUE(ReadFlvTags(place + "before.flv", &beforeTags, &header, &problem)) << problem;
    ASSERT_TRUE(ReadFlvTags(place + "after.flv", &afterTags, &header, &problem)) << problem;
    EXPECT_TRUE(header);
    ASSERT_TRUE(ReadFlvTags(sentPath, &sent, &header, &problem)) << problem;
    ASSERT_FALSE(beforeTags.empty());
    ASSERT_LT(beforeTags.size(), afterTags.size());
    ExpectAppendedFrom(sent, std::vector<FlvTag>(afterTags.begin() + beforeTags.size(), afterTags.end()),
                       beforeTags.back().timestamp, audioOnly, stopped);
}

// flvmeta finds no error, ffprobe reads every tag as a packet.
void ExpectReadable(const std::string& path)
{
    std::string report, error;
    EXPECT_TRUE(FlvmetaCheck(path, &report)) << report;
    FlvProbe probe;
    ASSERT_TRUE(Ffprobe(path, &probe, &error)) << error;
    std::vector<FlvTag> tags;
    bool header = false;
    ASSERT_TRUE(ReadFlvTags(path, &tags, &header, &error)) << error;
    int audio = 0, video = 0;
    for (const FlvTag& t : tags) {
        audio += t.type == 8;
        video += t.type == 9;
    }
    EXPECT_EQ(audio, probe.audioPackets);
    EXPECT_EQ(video, probe.videoPackets);
}

enum LiveExpect {
    kKeptAndAppended,  // each run's part goes on after the one before
    kTheKeptPart,      // the stream ended meanwhile: the file is the part kept
    kTheWholeStream,   // the file is the server's stream, tag by tag
};

enum PartDamage {
    kWhole,
    kTornTag,          // the part ends in half a tag, as a kill in a write leaves it
    kRecordPastPart,   // its keyframe record names an offset past the part's end
};

struct LiveCase {
    const char* what;
    const char* clip;
    const char* modes;
    double stopAt;        // seconds of media of the first run
    int stops;            // runs stopped before the last (each later one 1.5 s of media on)
    PartDamage damage;
    bool durationStored;  // an earlier run stored the stream's duration
    LiveExpect expect;
    const char* logged;
};

void StoreDuration(long id, double seconds)
{
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(id)).c_str(), 0,
                                           KEY_SET_VALUE, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Duration", 0, REG_NONE, (const BYTE*)&seconds, sizeof(seconds)));
    RegCloseKey(key);
}

// One row: runs stopped, then a last run to the stream's end; one connection each, so that run n
// is the server's connection n.  The server holds each stopped run's stream half a second past its
// stop (however slowly the client reads, the stream is not beyond that when it resumes).
void RunLiveCase(const LiveCase& c, long id, const std::string& clip)
{
    ScratchFolder place("rtmplive");
    const int holdMs = (int)((c.stopAt > 1.5 ? c.stopAt : 1.5) * 1000) + 500;
    RtmpScriptPeer peer(place.Path(), clip,
                        std::string(c.modes) + ",livehold=" + std::to_string(holdMs) + "/" + std::to_string(c.stops));
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    const std::string work = place.File("l.flv");
    WriteDownloadValues(id, work, 0);
    const bool audioOnly = std::string(c.modes).find("audioonly") != std::string::npos;
    std::vector<std::string> parts;  // the part after each stopped run
    for (int n = 0; n < c.stops; ++n) {
        SCOPED_TRACE(n);
        RtmpRun run(id, peer.Port(), "vod", "clip.flv", work, place.File("l.log"), 1);
        const double at = n == 0 ? c.stopAt : run.session->downloadedDuration + 1.5;
        ASSERT_EQ(30016, run.Go([at](RTMPSession& s) { return s.downloadedDuration >= at; }, 60000)) << run.LogText();
        EXPECT_GE(0, run.url.duration);
        parts.emplace_back();
        ASSERT_TRUE(ReadWholeFile(work, &parts.back()));
        if (!audioOnly)
            ExpectKeyframeRecordsAtKeyframes(id, work);
        if (n > 0)
            ExpectPartGoesOn(parts[n - 1], parts[n], peer.File("sent" + std::to_string(n + 1) + ".flv"), audioOnly,
                             true, place.Path());
    }
    const std::string& kept = parts.back();
    if (c.damage == kTornTag) {
        ASSERT_TRUE(WriteWholeFile(work, kept + kept.substr(kept.size() - 40, 20)));
    } else if (c.damage == kRecordPastPart) {
        const KeyframeRecord past = {(__int64)kept.size() + 1000, 4000, 3000};
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(ChListKey(id).Key(), "0kf", 0, REG_NONE, (const BYTE*)&past, 16));
    }
    if (c.durationStored)
        StoreDuration(id, 10);
    RtmpRun run(id, peer.Port(), "vod", "clip.flv", work, place.File("l.log"), 1);
    ASSERT_EQ(0, run.Go(nullptr, 60000)) << run.LogText();
    std::string text, got;
    ASSERT_TRUE(ReadWholeFile(place.File("l.log"), &text));
    ASSERT_TRUE(ReadWholeFile(work, &got));
    if (c.logged) {
        EXPECT_NE(std::string::npos, text.find(c.logged)) << run.LogText();
    }
    if (c.expect == kTheWholeStream) {
        ExpectSameStream(peer.File("expected.flv"), work);
        return;
    }
    EXPECT_EQ(std::string::npos, text.find("Erase outfile")) << run.LogText();
    if (c.expect == kTheKeptPart)
        EXPECT_TRUE(got == kept) << got.size() << " bytes against " << kept.size() << " kept";
    else
        ExpectPartGoesOn(kept, got, peer.File("sent" + std::to_string(c.stops + 1) + ".flv"), audioOnly, false,
                         place.Path());
    ExpectReadable(work);
}

// A stream without a known duration (a live one above all) resumed where the server no longer has
// the stored keyframe: the part keeps every tag it had, and the stream is appended from its next
// keyframe in times that go on after them.  With a duration, or where the server has the keyframe,
// the resume stays as it was: a step back and a fetch from the start, or a resume at the keyframe.
TEST_F(RTMPHostilePeerTest, AResumedStreamWithoutADurationKeepsItsPart)
{
    const LiveCase cases[] = {
        {"a live stream", "clip.flv", "live,pace=16", 4.5, 1, kWhole, false, kKeptAndAppended, nullptr},
        {"a live stream of audio alone", "clip.flv", "live,audioonly,pace=16", 4.5, 1, kWhole, false, kKeptAndAppended,
         nullptr},
        {"a live stream whose part ends in a torn tag", "clip.flv", "live,pace=16", 4.5, 1, kTornTag, false,
         kKeptAndAppended, "The part ends in a torn tag: its last 20 bytes go."},
        // No keyframe to step back to.  The first run goes at the stream's own speed: its stop comes
        // well before the second keyframe.
        {"a live stream stopped before its second keyframe", "clip.flv", "live,pacefirst=1,pace=16", 0.3, 1, kWhole,
         false, kKeptAndAppended, nullptr},
        {"a live stream in aggregate messages", "clip.flv", "live,aggregate=6,pace=16", 4.5, 1, kWhole, false,
         kKeptAndAppended, nullptr},
        {"a live stream whose keyframe record lies past its part", "clip.flv", "live,pace=16", 4.5, 1, kRecordPastPart,
         false, kKeptAndAppended, nullptr},
        {"a live stream stopped twice", "clip.flv", "live=500,pace=16", 2.5, 2, kWhole, false, kKeptAndAppended,
         nullptr},
        {"a live stream that ended while the download was stopped", "clip.flv", "live=60000,pace=16", 4.5, 1, kWhole,
         false, kTheKeptPart, "The stream ended before the stored keyframe came."},
        {"no duration, the server seeks past the stored keyframe", "clip.flv", "noduration,seekpast,pace=16", 4.5, 1,
         kWhole, false, kKeptAndAppended, nullptr},
        {"the same with the duration an earlier run stored", "clip.flv", "noduration,seekpast,pace=16", 4.5, 1, kWhole,
         true, kTheWholeStream, "OneKeyFrameBack failed, Erase outfile"},
        {"no duration, the play answered from the stream's start", "clip.flv", "noduration,noseek,pace=16", 4.5, 1,
         kWhole, false, kTheWholeStream, "The stored keyframe matches"},
    };
    long id = 7460;
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunLiveCase(c, ++id, Clip(c.clip));
    }
}

// A stored recording whose keyframe record is at time 0 (a stream that began with a keyframe and
// was stopped before the next one): without a duration it is kept too, not fetched from 0 again.
// nginx's live application, once its publisher stopped, says "stream EOF" on the play's stream and
// falls silent without closing: the download ends there, complete, with what was published.  The
// publisher (ffmpeg sending three seconds of the clip at its own speed) starts once the play was
// asked for, so that the download gets the stream from its start.
TEST_F(RTMPHostilePeerTest, ALiveStreamFromNginxEndsWhenItsPublisherStops)
{
    ScratchFolder place("rtmpnginxlive");
    RtmpNginxLivePeer nginx(place.Path());
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const long runId = 7490;
    const std::string work = place.File("live.flv");
    WriteDownloadValues(runId, work, 0);
    const std::string address = "rtmp://127.0.0.1:" + std::to_string(nginx.Port()) + "/live/s";
    std::thread publisher;
    bool published = false;
    std::string publishError;
    int result = -100;
    {
        RtmpRun run(runId, nginx.Port(), "live", "s", work, place.File("live.log"), 1);
        result = run.Go([&](RTMPSession& s) {
            if (!publisher.joinable() && s.Conn(0)->streamId > 0)
                publisher = std::thread([&] {
                    published = RunFfmpeg({"-re", "-i", UnixPathOf(Clip("clip.flv")), "-t", "3", "-c", "copy", "-f",
                                           "flv", address},
                                          &publishError);
                });
            return false;
        }, 60000);
        if (publisher.joinable())
            publisher.join();
        EXPECT_EQ(0, result) << run.LogText();
    }
    EXPECT_TRUE(published) << publishError;
    std::string text;
    ASSERT_TRUE(ReadWholeFile(place.File("live.log"), &text));
    EXPECT_NE(std::string::npos, text.find("The stream ended (stream EOF).")) << text;
    CompletionRecord record;
    EXPECT_TRUE(ReadCompletionRecord(ChListKey(runId).Key(), &record));
    // ffprobe reads every tag as a packet (flvmeta is not asked: nginx passes on ffmpeg's
    // metadata as an object, where flvmeta wants an array).
    std::vector<FlvTag> tags;
    bool header = false;
    ASSERT_TRUE(ReadFlvTags(work, &tags, &header, &error)) << error;
    EXPECT_TRUE(header);
    FlvProbe probe;
    ASSERT_TRUE(Ffprobe(work, &probe, &error)) << error;
    int audio = 0, video = 0;
    DWORD first = 0, last = 0;
    for (const FlvTag& t : tags) {
        audio += t.type == 8;
        if (t.type == 9) {
            first = video ? first : t.timestamp;
            last = t.timestamp;
            ++video;
        }
    }
    EXPECT_EQ(audio, probe.audioPackets);
    EXPECT_EQ(video, probe.videoPackets);
    EXPECT_GT(video, 0);
    EXPECT_GE(last - first, 2000u) << "the published seconds are in the file";
}

TEST_F(RTMPHostilePeerTest, AStoredRecordingWithoutADurationAtTimeZeroIsKept)
{
    ScratchFolder place("rtmplive0");
    RtmpScriptPeer peer(place.Path(), Clip("clip.flv"), "live,pace=16");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    std::string source;
    std::vector<FlvTag> tags;
    bool header = false;
    ASSERT_TRUE(ReadWholeFile(Clip("clip.flv"), &source));
    ASSERT_TRUE(ReadFlvTags(Clip("clip.flv"), &tags, &header, &error)) << error;
    // The clip's first half second, its times moved so that its first keyframe is at 0.
    size_t key = 0;
    while (key < tags.size() && !(tags[key].type == 9 && ((BYTE)tags[key].data[0] >> 4) == 1))
        ++key;
    ASSERT_LT(key, tags.size());
    const DWORD shift = tags[key].timestamp;
    std::string kept = source.substr(0, 13);
    __int64 keyOffset = -1;
    for (size_t i = key; i < tags.size() && tags[i].timestamp <= shift + 500; ++i) {
        if (tags[i].timestamp < shift)
            continue;
        if (i == key)
            keyOffset = (__int64)kept.size();
        std::string tag = source.substr((size_t)tags[i].offset, 15 + tags[i].data.size());
        const DWORD t = tags[i].timestamp - shift;
        tag[4] = (char)(t >> 16);
        tag[5] = (char)(t >> 8);
        tag[6] = (char)t;
        tag[7] = (char)(t >> 24);
        kept += tag;
    }
    const long id = 7480;
    const std::string work = place.File("z.flv");
    ASSERT_TRUE(WriteWholeFile(work, kept));
    WriteDownloadValues(id, work, 0);
    ChListKey list(id);
    list.Put(0, -1, 0);
    const KeyframeRecord record = {keyOffset, 0, (DWORD)tags[key].data.size()};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(list.Key(), "0kf", 0, REG_NONE, (const BYTE*)&record, 16));
    RtmpRun run(id, peer.Port(), "vod", "clip.flv", work, place.File("z.log"), 1);
    ASSERT_EQ(0, run.Go(nullptr, 60000)) << run.LogText();
    EXPECT_TRUE(run.Logged("while the keyframe at 0 ms is awaited")) << run.LogText();
    std::string got;
    ASSERT_TRUE(ReadWholeFile(work, &got));
    ExpectPartGoesOn(kept, got, peer.File("sent1.flv"), false, false, place.Path());
    ExpectReadable(work);
}

// Stored parts whose records both say they reach the stream's end while the second begins inside
// the first and met it at no keyframe (records damaged or forged): the parts are not joined, and
// neither loses a byte.
TEST_F(RTMPHostilePeerTest, StoredPartsThatOverlapWithoutAKeyframeAreNotJoined)
{
    ScratchFolder place("rtmpoverlap");
    RtmpScriptPeer peer(place.Path(), Clip("clip.flv"), "");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    std::string source;
    ASSERT_TRUE(ReadWholeFile(Clip("clip.flv"), &source));
    std::vector<FlvTag> tags;
    bool header = false;
    std::string problem;
    ASSERT_TRUE(ReadFlvTags(Clip("clip.flv"), &tags, &header, &problem)) << problem;
    // The first part to 6 s with the file's header, the second from 3 s.
    std::string first = source.substr(0, 13), second;
    DWORD secondStart = 0, firstEnd = 0;
    for (const FlvTag& t : tags) {
        const std::string bytes = source.substr((size_t)t.offset, 15 + t.data.size());
        if (t.timestamp <= 6000) {
            first += bytes;
            firstEnd = t.timestamp;
        }
        if (t.timestamp >= 3000 && t.type != 18) {
            if (second.empty())
                secondStart = t.timestamp;
            second += bytes;
        }
    }
    const long id = 7450;
    const std::string work = place.File("o.flv");
    ASSERT_TRUE(WriteWholeFile(work, first));
    ASSERT_TRUE(WriteWholeFile(work + "1", second));
    WriteDownloadValues(id, work, 0);
    ChListKey key(id);
    key.Put(0, 1, 0);
    key.Put(1, -1, 3000);
    const KeyframeRecord ends[2] = {{(__int64)first.size() - 15, kRtmpEndOfStream, 0},
                                    {(__int64)second.size() - 15, kRtmpEndOfStream, 0}};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.Key(), "0kf", 0, REG_NONE, (const BYTE*)&ends[0], 16));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.Key(), "1kf", 0, REG_NONE, (const BYTE*)&ends[1], 16));
    RtmpRun run(id, peer.Port(), "vod", "clip.flv", work, place.File("o.log"), 16);
    EXPECT_EQ(30064, run.Go(nullptr, 60000)) << run.LogText();
    const std::string logged = "Part 1 begins at " + std::to_string(secondStart) + " ms, inside the part before it (to " +
                               std::to_string(firstEnd) + " ms)";
    EXPECT_TRUE(run.Logged(logged.c_str())) << run.LogText();
    std::string a, b;
    ASSERT_TRUE(ReadWholeFile(work, &a));
    ASSERT_TRUE(ReadWholeFile(work + "1", &b));
    EXPECT_TRUE(a == first);
    EXPECT_TRUE(b == second);
}

} // namespace
