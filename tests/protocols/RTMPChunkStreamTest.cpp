// tests/protocols/RTMPChunkStreamTest.cpp
// Chunk streams of every shape our scripted RTMP server (tests/support/rtmp_peer.py) can make:
// extended timestamps, chunk stream ids of 64 and more, odd chunk sizes, headers of every type
// starting messages, oversized metadata, aggregate messages, and the chunk sizes and numbers of
// chunk streams a connection refuses.
#include "protocols/RTMPConnection.h"
#include "protocols/RTMPSession.h"
#include "foundation/FixedText.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/RtmpTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>

using namespace orxtest;

namespace {

class RTMPChunkStreamTest : public RtmpClipFixture {
protected:
    static void SetUpTestSuite() { SetUpClips({{"clip.flv", 10}, {"short.flv", 1}}); }
    static void TearDownTestSuite() { TearDownClips(); }
    void SetUp() override { ResetFixedTextsToEnglish(); }
};

// Streams no real server sends on demand, each fetched by one connection into exactly the file
// the server's tags make.
TEST_F(RTMPChunkStreamTest, ChunkStreamsOfEveryShapeGiveTheSameFile)
{
    const struct {
        const char* what;
        const char* clip;
        const char* modes;
    } cases[] = {
        {"extended timestamps in every header and continuation chunk", "clip.flv", "ext"},
        {"chunk stream ids in the 2- and 3-byte forms", "clip.flv", "csid=70/400"},
        {"ids at the edges of each form", "clip.flv", "csid=64/65599,chunk=65536"},
        {"chunk size 1", "short.flv", "chunk=1"},
        {"chunk size 7", "clip.flv", "chunk=7"},
        {"chunk size 4097", "clip.flv", "chunk=4097"},
        {"metadata of 300000 bytes", "clip.flv", "bigmeta=300000"},
        {"aggregate messages", "clip.flv", "aggregate=5"},
        {"aggregates with previous tag sizes of 0 and a large metadata tag inside", "clip.flv",
         "aggregate=4,zeroprev,aggmeta,bigmeta=60000"},
        {"headers of type 2 and 3 that start messages", "clip.flv", "compress"},
        {"everything at once", "clip.flv", "ext,csid=300/70,chunk=333,bigmeta=20000"},
    };
    long id = 7110;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("rtmpshape");
        RtmpScriptPeer peer(place.Path(), Clip(c.clip), c.modes);
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        const std::string work = place.File("s.flv");
        WriteDownloadValues(++id, work, 0);
        RtmpRun run(id, peer.Port(), "vod", c.clip, work, place.File("s.log"), 1);
        ASSERT_EQ(0, run.Go()) << run.LogText();
        ExpectSameFile(peer.File("expected.flv"), work);
        EXPECT_EQ(std::string(c.clip) == "clip.flv" ? 10 : 1, run.url.duration);
    }
}

// A server's chunk size of 0, or with its top bit set, ends the connection with -1, and so do more
// chunk streams than the connection keeps; the largest chunk size it takes is the largest message
// there can be.  A media time that leaps hours past the stream's end is damage: the connection
// resumes before it, and gives the range up when every play has one.
TEST_F(RTMPChunkStreamTest, HostileChunkStreamsAreRefused)
{
    const struct {
        const char* what;
        const char* modes;
        int result;
        const char* logged;
    } cases[] = {
        {"chunk size 0", "badchunk=0", -1, "The server's chunk size 0 is refused."},
        {"chunk size with the top bit set", "badchunk=2147483648", -1, "The server's chunk size 2147483648 is refused."},
        {"chunk size 2^31-1, then 128", "badchunk=2147483647", 0, "Change chunk size to 16777215"},
        // The connection drops its stream, resumes at its last keyframe and comes through.
        {"a chunk stream for every message", "manycsid", 0, "Too many chunk streams"},
        {"a video time hours past the stream's end", "jump=once", 0, "lies far past the stream's end"},
        // A server that always does so: the range is given up and the run fails; nothing of it is
        // joined as a whole stream.
        {"such a time in every play", "jump=all", -2, "The range is given up"},
    };
    long id = 7160;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("rtmphostile");
        RtmpScriptPeer peer(place.Path(), Clip("clip.flv"), c.modes);
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        const std::string work = place.File("x.flv");
        WriteDownloadValues(++id, work, 0);
        RtmpRun run(id, peer.Port(), "vod", "clip.flv", work, place.File("x.log"), 1);
        EXPECT_EQ(c.result, run.Go()) << run.LogText();
        std::string text;
        ASSERT_TRUE(ReadWholeFile(place.File("x.log"), &text));
        EXPECT_NE(std::string::npos, text.find(c.logged)) << run.LogText();
        if (c.result == 0)
            ExpectSameFile(peer.File("expected.flv"), work);
    }
}

} // namespace
