// tests/protocols/RTMPConnectionTest.cpp
// The RTMP connection against our scripted server (tests/support/rtmp_peer.py), for what no real
// server does on demand: the handshake and commands as the server saw them byte for byte, the
// headers sent, status errors, a stop while the server holds the stream, a short write, a keyframe
// that differs on resume, a silent server, oversized metadata, a cut part, a stream without a
// duration, a range taken over and the run behind its information dialog.
#include "protocols/RTMPConnection.h"
#include "protocols/RTMPSession.h"
#include "protocols/AmfValue.h"
#include "dialogs/StartImmediatelySetting.h"
#include "engine/ChunkFile.h"
#include "engine/EngineClock.h"
#include "foundation/FixedText.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/RtmpTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <memory>
#include <algorithm>
#include <cstring>
#include <sstream>

using namespace orxtest;

namespace {

const BYTE kFlvHeader[13] = {0x46, 0x4C, 0x56, 0x01, 0x05, 0, 0, 0, 0x09, 0, 0, 0, 0};

// One message the server read: "type csid fmt length hex".
struct ServerMessage {
    int type = 0;
    int csid = 0;
    int fmt = 0;
    std::vector<BYTE> body;
    unsigned streamId = 0;
};

std::vector<ServerMessage> ServerMessages(const std::string& path)
{
    std::vector<ServerMessage> out;
    std::string text;
    ReadWholeFile(path, &text);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        ServerMessage m;
        int length = 0;
        std::string hex;
        f >> m.type >> m.csid >> m.fmt >> length >> hex;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            m.body.push_back((BYTE)std::stoi(hex.substr(i, 2), nullptr, 16));
        f >> m.streamId;
        out.push_back(m);
    }
    return out;
}

// The command's values (AMF0) and its name.
std::string CommandName(const ServerMessage& m, AmfValueList* values)
{
    if (m.type != kRtmpInvoke || values->DecodeAmf0Properties(m.body.data(), (unsigned)m.body.size(), false) < 0)
        return "";
    return values->GetAt(0).GetString().GetString();
}

class RTMPConnectionTest : public RtmpClipFixture {
protected:
    static void SetUpTestSuite() { SetUpClips({{"clip.flv", 10}, {"short.flv", 1}, {"long.flv", 30}}); }
    static void TearDownTestSuite() { TearDownClips(); }
    void SetUp() override { ResetFixedTextsToEnglish(); }

    ScratchFolder folder{"rtmpconn"};
};

// The server's record of the whole exchange: the 1537 handshake bytes, C2 echoing S1, the connect
// command in 128-byte chunks with 0xC3 between them, the connect object, the answers to the
// server's ping request, the window size and the buffer lengths, createStream and play.
TEST_F(RTMPConnectionTest, TheServerSeesTheHandshakeAndCommandsByteForByte)
{
    RtmpScriptPeer peer(folder.Path(), Clip("clip.flv"), "split,bads2,pingreq,shortchunk");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    const std::string work = folder.File("clip.flv");
    WriteDownloadValues(7100, work, 0);
    RtmpRun run(7100, peer.Port(), "vod", "clip.flv", work, folder.File("run.log"), 1);
    const std::string page = "http://pages.example/a/page/that/is/long/enough/to/need/a/third/chunk/" + std::string(90, 'p');
    run.url.owWPage = page.c_str();
    ASSERT_EQ(0, run.Go()) << run.LogText();
    ExpectSameFile(peer.File("expected.flv"), work);
    std::string file;
    ASSERT_TRUE(ReadWholeFile(work, &file));
    ASSERT_GE(file.size(), 13u);
    EXPECT_EQ(0, std::memcmp(file.data(), kFlvHeader, 13));
    EXPECT_TRUE(run.Logged("Part2 of server handshake does not match!")) << run.LogText();

    // Handshake: C0 = 3, C1 = time, four zero bytes, 1528 more; C2 = S1.
    std::string hs;
    ASSERT_TRUE(ReadWholeFile(peer.File("hs1.txt"), &hs));
    EXPECT_EQ(0u, hs.find("c0c1 1537 03")) << hs;
    EXPECT_EQ(std::string("00000000"), hs.substr(20, 8)) << hs;
    EXPECT_NE(std::string::npos, hs.find("c2match 1")) << hs;

    // The connect command, as it came off the wire: a 12-byte header, then 128-byte pieces, each
    // after the first behind the one-byte header 0xC3.
    std::string in;
    ASSERT_TRUE(ReadWholeFile(peer.File("in1.bin"), &in));
    ASSERT_GT(in.size(), 12u);
    const BYTE* p = (const BYTE*)in.data();
    EXPECT_EQ(0x03, p[0]);
    const unsigned length = ReadBigEndian24(p + 4);
    EXPECT_EQ(kRtmpInvoke, p[7]);
    EXPECT_EQ(0u, ReadBigEndian32(p + 8));
    ASSERT_GT(length, 256u);
    ASSERT_GE(in.size(), 12 + length + (length - 1) / 128);
    for (unsigned piece = 1; piece * 128 < length; ++piece)
        EXPECT_EQ(0xC3, p[12 + piece * 128 + (piece - 1)]) << "piece " << piece;

    const std::vector<ServerMessage> messages = ServerMessages(peer.File("msgs1.txt"));
    std::vector<std::string> names;
    bool pingAnswer = false, windowSize = false, streamBuffer = false, playBuffer = false;
    for (const ServerMessage& m : messages) {
        AmfValueList values;
        const std::string name = CommandName(m, &values);
        if (!name.empty())
            names.push_back(name);
        if (name == "connect") {
            const AmfValueList& o = values.GetAt(2).GetChildren();
            EXPECT_STREQ("vod", o.FindByName("app").GetString().GetString());
            EXPECT_STREQ("LNX 9,0,124,2", o.FindByName("flashVer").GetString().GetString());
            EXPECT_EQ(("rtmp://127.0.0.1:" + std::to_string(peer.Port()) + "/vod"),
                      std::string(o.FindByName("tcUrl").GetString().GetString()));
            EXPECT_EQ(kAmfBoolean, o.FindByName("fpad").GetType());
            EXPECT_EQ(0, o.FindByName("fpad").GetNumber());
            EXPECT_EQ(15, o.FindByName("capabilities").GetNumber());
            EXPECT_EQ(1639, o.FindByName("audioCodecs").GetNumber());
            EXPECT_EQ(252, o.FindByName("videoCodecs").GetNumber());
            EXPECT_EQ(1, o.FindByName("videoFunction").GetNumber());
            EXPECT_EQ(page, std::string(o.FindByName("pageUrl").GetString().GetString()));
            EXPECT_EQ(kAmfNone, o.FindByName("swfUrl").GetType());  // no referer
        } else if (name == "createStream") {
            EXPECT_EQ(2.0, values.GetAt(1).GetNumber());
            EXPECT_EQ(0x05, m.body.back());  // null: a value too short for the sequence decoder
        } else if (name == "play") {
            EXPECT_EQ(8, m.csid);
            EXPECT_STREQ("clip.flv", values.GetAt(3).GetString().GetString());
            EXPECT_EQ(0.0, values.GetAt(4).GetNumber());
        }
        const std::vector<BYTE> echo = {0x00, 0x07, 0x01, 0x02, 0x03, 0x04};
        pingAnswer = pingAnswer || (m.type == kRtmpUserControl && m.body == echo);
        windowSize = windowSize || (m.type == kRtmpWindowAckSize && m.body == std::vector<BYTE>{0x00, 0x13, 0x12, 0xD0});
        const std::vector<BYTE> buffer0 = {0x00, 0x03, 0, 0, 0, 0, 0, 0, 0x01, 0x2C};
        const std::vector<BYTE> buffer1 = {0x00, 0x03, 0, 0, 0, 1, 0, 0, 0x01, 0x2C};
        streamBuffer = streamBuffer || (m.type == kRtmpUserControl && m.body == buffer0);
        playBuffer = playBuffer || (m.type == kRtmpUserControl && m.body == buffer1);
    }
    EXPECT_EQ((std::vector<std::string>{"connect", "createStream", "play"}), names);
    EXPECT_TRUE(pingAnswer);
    EXPECT_TRUE(windowSize);
    EXPECT_TRUE(streamBuffer);
    EXPECT_TRUE(playBuffer);
}

// A connected socket pair on loopback: the connection's end and the test's end.
struct SocketPair {
    SocketPair()
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(1, 1), &wsa);
        SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int n = sizeof(a);
        bind(listener, (sockaddr*)&a, sizeof(a));
        listen(listener, 1);
        getsockname(listener, (sockaddr*)&a, &n);
        mine = socket(AF_INET, SOCK_STREAM, 0);
        connect(mine, (sockaddr*)&a, sizeof(a));
        theirs = accept(listener, NULL, NULL);
        closesocket(listener);
    }
    ~SocketPair()
    {
        closesocket(mine);
        closesocket(theirs);
        WSACleanup();
    }
    std::vector<BYTE> Read(size_t n)
    {
        std::vector<BYTE> out(n);
        size_t got = 0;
        while (got < n) {
            const int r = recv(theirs, (char*)out.data() + got, (int)(n - got), 0);
            if (r <= 0)
                break;
            got += (size_t)r;
        }
        out.resize(got);
        return out;
    }
    SOCKET mine, theirs;
};

// What the connection sends: a header leaves out only the fields the server has for the chunk
// stream (length and type for type 2, and the time delta too for type 3), the first message of
// a chunk stream has them all, a command goes in 128-byte pieces behind 0xC3, and a time of
// FFFFFF or more goes in the extended field of every chunk.
TEST_F(RTMPConnectionTest, SentHeadersLeaveOutOnlyWhatTheServerHas)
{
    const struct Send {
        int channel, headerType, messageType;
        unsigned timestamp, length, streamId;
    } first = {2, 0, kRtmpWindowAckSize, 0, 4, 0};
    const struct {
        const char* what;
        std::vector<Send> before;  // sent first, read and dropped
        Send send;
        std::vector<BYTE> header;  // the chunk header the server reads for `send`
        size_t chunks;             // chunks of its body
    } cases[] = {
        {"the first message of a chunk stream, asked for type 1", {}, {2, 1, kRtmpUserControl, 5, 6, 0},
         {0x02, 0, 0, 5, 0, 0, 6, kRtmpUserControl, 0, 0, 0, 0}, 1},
        {"another type of the same length keeps its type", {first}, {2, 1, kRtmpAck, 0, 4, 0},
         {0x42, 0, 0, 0, 0, 0, 4, kRtmpAck}, 1},
        {"same length and type: type 2", {{2, 1, kRtmpUserControl, 7, 10, 0}}, {2, 1, kRtmpUserControl, 9, 10, 0},
         {0x82, 0, 0, 9}, 1},
        {"and the same delta: type 3", {{2, 1, kRtmpUserControl, 7, 10, 0}}, {2, 1, kRtmpUserControl, 7, 10, 0},
         {0xC2}, 1},
        {"a command of 300 bytes", {}, {3, 0, kRtmpInvoke, 0, 300, 0},
         {0x03, 0, 0, 0, 0, 0x01, 0x2C, kRtmpInvoke, 0, 0, 0, 0}, 3},
        {"an extended time", {}, {3, 0, kRtmpInvoke, 0x01000000, 300, 1},
         {0x03, 0xFF, 0xFF, 0xFF, 0, 0x01, 0x2C, kRtmpInvoke, 1, 0, 0, 0, 0x01, 0, 0, 0}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SocketPair pair;
        RTMPConnection conn;
        conn.m_socket = pair.mine;
        auto sendOne = [&conn](const Send& s) {
            RTMPPacket p;
            p.channel = (unsigned)s.channel;
            p.headerType = (BYTE)s.headerType;
            p.messageType = (BYTE)s.messageType;
            p.timestamp = s.timestamp;
            p.messageStreamId = s.streamId;
            p.body.assign(s.length, 0x02);
            return conn.SendPacket(p);
        };
        // What is sent before is the first message of its chunk stream: a 12-byte header and one
        // chunk.
        for (const Send& b : c.before) {
            ASSERT_EQ(0, sendOne(b));
            pair.Read(12 + b.length);
        }
        ASSERT_EQ(0, sendOne(c.send));
        const bool extended = c.send.timestamp >= 0xFFFFFF;
        const std::vector<BYTE> header = pair.Read(c.header.size());
        EXPECT_EQ(c.header, header);
        for (size_t k = 0; k < c.chunks; ++k) {
            const size_t piece = std::min<size_t>(128, c.send.length - k * 128);
            const std::vector<BYTE> body = pair.Read(piece);
            EXPECT_EQ(piece, body.size());
            if (k + 1 < c.chunks) {
                std::vector<BYTE> next = pair.Read(extended ? 5 : 1);
                std::vector<BYTE> expected = {(BYTE)(0xC0 | c.send.channel)};
                if (extended)
                    expected.insert(expected.end(), {0x01, 0, 0, 0});
                EXPECT_EQ(expected, next) << "after piece " << k;
            }
        }
        conn.m_socket = INVALID_SOCKET;
    }
}

// The server's status errors end the run with their code or description as the exit message.
TEST_F(RTMPConnectionTest, StatusErrorsEndTheRunWithTheirMessage)
{
    const struct {
        const char* what;
        const char* modes;
        int result;
        const char* exit;
    } cases[] = {
        // The code, not the description, for a stream that is not there.
        {"stream not found", "notfound", 30077, "NetStream.Play.StreamNotFound"},
        // The description, its line break made a blank.
        {"connection rejected", "rejected", 30012, "Connection  refused by the test"},
    };
    long id = 7140;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RtmpScriptPeer peer(folder.Path(), Clip("clip.flv"), c.modes);
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        const std::string work = folder.File("e.flv");
        WriteDownloadValues(++id, work, 0);
        RtmpRun run(id, peer.Port(), "vod", "clip.flv", work, folder.File("e.log"), 4);
        EXPECT_EQ(c.result, run.Go()) << run.LogText();
        EXPECT_EQ(c.exit, run.Exit());
        peer.Stop();
    }
}

// A server that sends the whole stream at once, under a limit of one byte a second: the run holds
// still in the limiter's pause after its first kilobyte, and a stop ends that pause at once (a
// whole pause is 12 seconds).
TEST_F(RTMPConnectionTest, TheSpeedLimiterHoldsTheStreamAndAStopEndsItsPause)
{
    RtmpScriptPeer peer(folder.Path(), Clip("clip.flv"), "pace=0");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    SpeedLimiterSettings limiter;
    SpeedLimiterSettings* saved = SpeedLimiterSettingsPtr;
    SpeedLimiterSettingsPtr = &limiter;
    limiter.limiterOn = 1;
    limiter.maxSpeed = 1;
    const std::string work = folder.File("lim.flv");
    WriteDownloadValues(7250, work, 0);
    {
        RtmpRun run(7250, peer.Port(), "vod", "clip.flv", work, folder.File("lim.log"), 1);
        const DWORD begin = GetTickCount();
        EXPECT_EQ(30016, run.Go([](RTMPSession& s) { return s.downloaded > 1024; })) << run.LogText();
        EXPECT_LT(GetTickCount() - begin, 12000u) << run.LogText();
        __int64 clipSize = 0;
        ASSERT_TRUE(GetFileSizeByName(Clip("clip.flv").c_str(), &clipSize));
        EXPECT_LT(run.session->downloaded, clipSize / 2) << "the limiter let the stream through";
    }
    SpeedLimiterSettingsPtr = saved;
}

// The stream id of createStream's answer comes from the server: a number outside the int range,
// or none, plays on stream 0; a sound one is played on.
TEST_F(RTMPConnectionTest, PlayGoesOnTheStreamIdTheServerGaveWhenItIsOne)
{
    const struct {
        const char* given;
        unsigned played;
    } cases[] = {{"3", 3}, {"1e300", 0}, {"nan", 0}, {"-1", 0}};
    long id = 7240;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        ScratchFolder place("rtmpsid");
        RtmpScriptPeer peer(place.Path(), Clip("short.flv"), std::string("streamid=") + c.given);
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        const std::string work = place.File("s.flv");
        WriteDownloadValues(id, work, 0);
        RtmpRun run(id++, peer.Port(), "vod", "short.flv", work, place.File("s.log"), 1);
        EXPECT_EQ(0, run.Go()) << run.LogText();
        peer.Stop();
        bool played = false;
        for (const ServerMessage& m : ServerMessages(peer.File("msgs1.txt"))) {
            AmfValueList values;
            if (CommandName(m, &values) == "play") {
                played = true;
                EXPECT_EQ(c.played, m.streamId);
            }
        }
        EXPECT_TRUE(played);
    }
}

// A server that keeps the connection open but sends nothing more: a stop ends the run at once.
TEST_F(RTMPConnectionTest, AStopEndsARunWhoseServerHoldsTheStream)
{
    RtmpScriptPeer peer(folder.Path(), Clip("clip.flv"), "hold");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    const std::string work = folder.File("h.flv");
    WriteDownloadValues(7150, work, 0);
    RtmpRun run(7150, peer.Port(), "vod", "clip.flv", work, folder.File("h.log"), 1);
    // Stopped once a second of media is in: the server then sends nothing more.
    EXPECT_EQ(30016, run.Go([](RTMPSession& s) { return s.downloadedDuration >= 0.9; })) << run.LogText();
    std::vector<FlvTag> tags;
    bool header = false;
    std::string problem;
    EXPECT_TRUE(ReadFlvTags(work, &tags, &header, &problem)) << problem;
    EXPECT_TRUE(header);
    EXPECT_FALSE(tags.empty());
}

namespace {

// The 200th write of a part writes half its bytes and fails; the next write finds the part as it
// was before it: whole tags only.
std::string g_tornWork;
int g_writes = 0;
bool g_failed = false;
bool g_wholeAfterFailure = false;

BOOL HalfWriteOnce(HANDLE file, const void* data, DWORD length, DWORD* written)
{
    if (g_failed && !g_wholeAfterFailure) {
        std::vector<FlvTag> tags;
        bool header = false;
        std::string problem;
        g_wholeAfterFailure = ReadFlvTags(g_tornWork, &tags, &header, &problem) && header;
    }
    if (++g_writes == 200 && length > 20 && !g_failed) {
        g_failed = true;
        DWORD half = 0;
        WriteFile(file, data, length / 2, &half, NULL);
        *written = half;
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return WriteFile(file, data, length, written, NULL);
}

} // namespace

TEST_F(RTMPConnectionTest, AShortWriteLeavesNoTornTagAndTheRangeResumes)
{
    RtmpScriptPeer peer(folder.Path(), Clip("clip.flv"), "");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    g_tornWork = folder.File("torn.flv");
    g_writes = 0;
    g_failed = g_wholeAfterFailure = false;
    WriteDownloadValues(7170, g_tornWork, 0);
    RtmpRun run(7170, peer.Port(), "vod", "clip.flv", g_tornWork, folder.File("torn.log"), 1);
    SetChunkFileWriteHookForTests(HalfWriteOnce);
    const int result = run.Go();
    SetChunkFileWriteHookForTests(nullptr);
    ASSERT_EQ(0, result) << run.LogText();
    EXPECT_TRUE(g_failed);
    EXPECT_TRUE(g_wholeAfterFailure);
    ExpectSameFile(peer.File("expected.flv"), g_tornWork);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(folder.File("torn.log"), &text));
    EXPECT_NE(std::string::npos, text.find("File write error!"));
    EXPECT_NE(std::string::npos, text.find("The stored keyframe matches"));
}

// A resume whose server sends another keyframe where the stored one was steps back one keyframe;
// when every keyframe differs, the part starts over from the stream's start.  Both end in the
// server's file.
TEST_F(RTMPConnectionTest, AKeyframeThatDiffersOnResumeStepsBack)
{
    const struct {
        const char* what;
        const char* modes;
        const char* logged;
    } cases[] = {
        {"one differing keyframe", "mutate=once", "OneKeyFrameBack\n"},
        {"every keyframe differs", "mutate=all", "OneKeyFrameBack failed, Erase outfile"},
    };
    long id = 7180;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("rtmpback");
        RtmpScriptPeer peer(place.Path(), Clip("clip.flv"), std::string(c.modes) + ",pace=4");
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        const std::string work = place.File("b.flv");
        WriteDownloadValues(++id, work, 0);
        {
            RtmpRun first(id, peer.Port(), "vod", "clip.flv", work, place.File("b.log"), 1);
            ASSERT_EQ(30016, first.Go([](RTMPSession& s) { return s.downloadedDuration >= 4.5; })) << first.LogText();
        }
        RtmpRun again(id, peer.Port(), "vod", "clip.flv", work, place.File("b.log"), 1);
        ASSERT_EQ(0, again.Go()) << again.LogText();
        ExpectSameFile(peer.File("expected.flv"), work);
        std::string text;
        ASSERT_TRUE(ReadWholeFile(place.File("b.log"), &text));
        EXPECT_NE(std::string::npos, text.find("Key frame doesn't match!"));
        EXPECT_NE(std::string::npos, text.find(c.logged));
    }
}

// The system's clock, moved on by the test.
class MovedClock : public EngineClock {
public:
    __int64 NowMs() override { return (__int64)GetTickCount64() + ahead; }
    volatile __int64 ahead = 0;
};

// A server that goes silent in the middle of the stream: 30 seconds without a byte end the
// connection, in passes where no socket stirs, and it reconnects and resumes.
TEST_F(RTMPConnectionTest, ASilentServerTimesOutAndTheRangeResumes)
{
    RtmpScriptPeer peer(folder.Path(), Clip("clip.flv"), "hold");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    const std::string work = folder.File("q.flv");
    WriteDownloadValues(7198, work, 0);
    MovedClock clock;
    SetEngineClockForTests(&clock);
    RtmpRun run(7198, peer.Port(), "vod", "clip.flv", work, folder.File("q.log"), 1);
    std::string text;
    // Once a select pass found the server silent, half a minute passes for the connection at once.
    const int result = run.Go([&](RTMPSession& s) {
        if (s.downloaded > 0 && s.emptyPasses > 0)
            clock.ahead = 31000;
        ReadWholeFile(folder.File("q.log"), &text);
        const bool done = text.find("Connection timed out") != std::string::npos &&
                          text.find("The stored keyframe matches") != std::string::npos;
        return done;
    });
    SetEngineClockForTests(nullptr);
    EXPECT_EQ(30016, result) << run.LogText();
    EXPECT_NE(std::string::npos, text.find("Connection timed out")) << run.LogText();
    EXPECT_NE(std::string::npos, text.find("The stored keyframe matches")) << run.LogText();
}

// Metadata of 4 MiB or more is read past without being kept: the stream comes whole, without its
// duration.
TEST_F(RTMPConnectionTest, MetadataOf4MiBOrMoreIsReadPast)
{
    RtmpScriptPeer peer(folder.Path(), Clip("short.flv"), "bigmeta=4200000");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    const std::string work = folder.File("m.flv");
    WriteDownloadValues(7199, work, 0);
    RtmpRun run(7199, peer.Port(), "vod", "short.flv", work, folder.File("m.log"), 1);
    ASSERT_EQ(0, run.Go()) << run.LogText();
    EXPECT_EQ(0, run.url.duration);
    std::vector<FlvTag> got, expected;
    bool header = false;
    std::string problem;
    ASSERT_TRUE(ReadFlvTags(work, &got, &header, &problem)) << problem;
    ASSERT_TRUE(ReadFlvTags(peer.File("expected.flv"), &expected, &header, &problem)) << problem;
    ASSERT_EQ(expected.size(), got.size() + 1);  // all but the metadata tag
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(expected[i + 1].data, got[i].data) << "tag " << i;
    std::string text;
    ASSERT_TRUE(ReadWholeFile(folder.File("m.log"), &text));
    EXPECT_NE(std::string::npos, text.find("is read and dropped")) << run.LogText();
}

// A part shorter than the place its keyframe record names (cut by something else between two
// runs) is not resumed there: the range starts over, and the file is the server's.
TEST_F(RTMPConnectionTest, APartShorterThanItsRecordStartsOver)
{
    RtmpScriptPeer peer(folder.Path(), Clip("clip.flv"), "pace=4");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    const std::string work = folder.File("c.flv");
    WriteDownloadValues(7201, work, 0);
    {
        RtmpRun first(7201, peer.Port(), "vod", "clip.flv", work, folder.File("c.log"), 1);
        ASSERT_EQ(30016, first.Go([](RTMPSession& s) { return s.downloadedDuration >= 4.5; })) << first.LogText();
    }
    KeyframeRecord record;
    ChListKey key(7201);
    const std::string raw = key.Raw("0kf");
    ASSERT_EQ(16u, raw.size());
    std::memcpy(&record, raw.data(), 16);
    HANDLE h = CreateFileA(work.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    LARGE_INTEGER at;
    at.QuadPart = record.offset + 20;
    SetFilePointerEx(h, at, NULL, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
    RtmpRun again(7201, peer.Port(), "vod", "clip.flv", work, folder.File("c.log"), 1);
    ASSERT_EQ(0, again.Go()) << again.LogText();
    ExpectSameFile(peer.File("expected.flv"), work);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(folder.File("c.log"), &text));
    EXPECT_NE(std::string::npos, text.find("OnRtmpResume err 3042"));
}

// Without a duration the download is one range, complete when the server ends the stream.
TEST_F(RTMPConnectionTest, AStreamWithoutADurationEndsWithItsStop)
{
    RtmpScriptPeer peer(folder.Path(), Clip("clip.flv"), "noduration");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    const std::string work = folder.File("nd.flv");
    WriteDownloadValues(7190, work, 0);
    RtmpRun run(7190, peer.Port(), "vod", "clip.flv", work, folder.File("nd.log"), 16);
    ASSERT_EQ(0, run.Go()) << run.LogText();
    EXPECT_EQ(0, run.url.duration);
    ExpectSameFile(peer.File("expected.flv"), work);
}

// A range whose server sends nothing yet is reached by the range before it before it holds the
// keyframe to meet at: the earlier range takes it over and fetches on through it.  The server
// holds that range's media until the earlier connection has closed, so the earlier range gets
// there first however slowly the client runs.
TEST_F(RTMPConnectionTest, ARangeThatFallsBehindIsTakenOver)
{
    RtmpScriptPeer peer(folder.Path(), Clip("long.flv"), "pace=8,latewait");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    const std::string work = folder.File("t.flv");
    WriteDownloadValues(7195, work, 0);
    RtmpRun run(7195, peer.Port(), "vod", "long.flv", work, folder.File("t.log"), 16);
    ASSERT_EQ(0, run.Go()) << run.LogText();
    ExpectSameFile(peer.File("expected.flv"), work);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(folder.File("t.log"), &text));
    EXPECT_NE(std::string::npos, text.find("is reassigned to connection 0")) << run.LogText();
}

// Behind its open Download File Info dialog, with start-immediately off, a run stops once it
// knows the stream's duration; with stored parameters it does not connect at all.
TEST_F(RTMPConnectionTest, BehindItsInformationDialogTheRunStopsOnceItKnowsTheDuration)
{
    const BYTE kept = g_startImmediatelySetting.startImmediately;
    g_startImmediatelySetting.startImmediately = 0;
    for (int stored = 0; stored < 2; ++stored) {
        SCOPED_TRACE(stored ? "stored parameters" : "none stored");
        ScratchFolder place("rtmpinfo");
        RtmpScriptPeer peer(place.Path(), Clip("clip.flv"), "pace=1");
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        const std::string work = place.File("i.flv");
        WriteDownloadValues(7196 + stored, work, 0);
        RtmpRun run(7196 + stored, peer.Port(), "vod", "clip.flv", work, place.File("i.log"), 16);
        run.url.infoRequest = 1;
        run.url.rtmpParamsParsed = (BYTE)stored;
        EXPECT_EQ(30016, run.Go()) << run.LogText();
        EXPECT_EQ(stored ? 0 : 10, run.url.duration);
        std::string hs;
        EXPECT_EQ(!stored, ReadWholeFile(peer.File("hs1.txt"), &hs));
    }
    g_startImmediatelySetting.startImmediately = kept;
}

} // namespace
