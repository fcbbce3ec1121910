// tests/protocols/RTMPKillTest.cpp
// An rtmp download from nginx's RTMP module whose process is killed at random points while its
// connections write (TerminateProcess: nothing is closed or flushed) resumes from what is on disk
// and its keyframe records, and ends in the whole stream; so does one killed just before its parts
// are joined, and one of a file nginx cannot seek in (it plays it from its start whatever time is
// asked); and one resumed by fewer connections than it had meets its stored parts.
#include "protocols/RTMPSession.h"
#include "engine/CompletionState.h"
#include "foundation/FixedText.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/RtmpTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <random>
#include <sstream>

using namespace orxtest;

namespace {

const int kClipSeconds = 30;

const UINT kKilledAtPoint = 77;
std::string g_killPoint;

void KillAtPoint(const char* point)
{
    if (g_killPoint == point)
        TerminateProcess(GetCurrentProcess(), kKilledAtPoint);
}

// The run of a child copy of this program, on the registry of the test that started it: the
// argument is "scratch key|port|id|work file|log file|stream|point" (the process kills itself
// there when a point is given).
ORX_TEST_CHILD(RtmpKilledRun)
{
    std::stringstream in(ChildArgument());
    std::string key, port, id, work, logPath, stream;
    std::getline(in, key, '|');
    std::getline(in, port, '|');
    std::getline(in, id, '|');
    std::getline(in, work, '|');
    std::getline(in, logPath, '|');
    std::getline(in, stream, '|');
    std::getline(in, g_killPoint, '|');
    if (!g_killPoint.empty())
        SetCompletionPointHookForTests(KillAtPoint);
    RegOverridePredefKey(HKEY_CURRENT_USER, NULL);
    HKEY shared = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &shared) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, shared) != ERROR_SUCCESS)
        return 90;
    ResetFixedTextsToEnglish();
    RtmpRun run(std::stol(id), std::stoi(port), "vod", stream.c_str(), work, logPath, 16);
    return run.Go();
}

__int64 BytesOnDisk(const std::string& work)
{
    return PartBytesOnDisk(work);
}

// The child run of argument, killed once `at` bytes are on disk; it must not have ended first.
void RunAndKill(const std::string& argument, const std::string& work, __int64 at)
{
    HANDLE child = StartChild("RtmpKilledRun", argument);
    ASSERT_TRUE(child != NULL);
    // Killed once that much is on disk (or when it ended by itself first).
    const DWORD deadline = GetTickCount() + 90000;
    while (BytesOnDisk(work) < at && WaitForSingleObject(child, 5) == WAIT_TIMEOUT &&
           (LONG)(deadline - GetTickCount()) > 0) {
    }
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(child, 0)) << "the run ended before it was killed";
    TerminateProcess(child, 99);
    WaitForSingleObject(child, 10000);
    CloseHandle(child);
    EXPECT_GE(BytesOnDisk(work), at);
}

class RTMPKillTest : public RtmpStreamFixture {
protected:
    static void SetUpTestSuite() { SetUpStream(kClipSeconds); }
    static void TearDownTestSuite() { TearDownStream(); }
    void SetUp() override { ResetFixedTextsToEnglish(); }

    ScratchFolder folder{"rtmpkill"};
};

TEST_F(RTMPKillTest, KilledRunsResumeToTheWholeStream)
{
    std::mt19937 random(29);
    const long id = 7300;
    const std::string work = folder.File("k.flv");
    WriteDownloadValues(id, work, 0);
    const std::string argument = CurrentUserRealPath() + "|" + std::to_string(Port()) + "|" + std::to_string(id) +
                                 "|" + work + "|" + folder.File("k.log") + "|clip.flv|";
    for (int kill = 0; kill < 3; ++kill) {
        SCOPED_TRACE(kill);
        RunAndKill(argument, work, BytesOnDisk(work) + 30000 + (__int64)(random() % 120000));
        ExpectKeyframeRecordsAtKeyframes(id, work);
    }
    RtmpRun run(id, Port(), "vod", "clip.flv", work, folder.File("k.log"), 16);
    EXPECT_GT(run.session->chunks.resumedBytes, 0);
    ASSERT_EQ(0, run.Go()) << run.LogText();
    ExpectWholeStream(work);
}

// Killed while its connections write, or at the instant before its parts are joined (every range
// complete, the last one at the stream's end), the download resumes to the whole stream; with a
// file nginx cannot seek in, every resume gets the stream from its start and skips to its stored
// keyframe.
TEST_F(RTMPKillTest, KilledRunsOfEveryKindResumeToTheWholeStream)
{
    const struct {
        const char* what;
        const char* stream;
        std::vector<__int64> kills;  // bytes on disk at each kill
        const char* point;           // or killed there
    } cases[] = {
        {"a file nginx cannot seek in, killed twice", "plain.flv", {220000, 480000}, ""},
        {"killed before its join", "clip.flv", {}, "join: begin"},
    };
    long id = 7320;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("rtmpkillall");
        const std::string work = place.File("a.flv");
        WriteDownloadValues(++id, work, 0);
        const std::string argument = CurrentUserRealPath() + "|" + std::to_string(Port()) + "|" +
                                     std::to_string(id) + "|" + work + "|" + place.File("a.log") + "|" + c.stream +
                                     "|" + c.point;
        for (__int64 at : c.kills) {
            RunAndKill(argument, work, at);
            ExpectKeyframeRecordsAtKeyframes(id, work);
        }
        if (*c.point) {
            HANDLE child = StartChild("RtmpKilledRun", argument);
            ASSERT_TRUE(child != NULL);
            EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(child, 120000));
            DWORD code = 0;
            GetExitCodeProcess(child, &code);
            if (code == STILL_ACTIVE)
                TerminateProcess(child, 99);
            CloseHandle(child);
            ASSERT_EQ(kKilledAtPoint, code) << "not killed at " << c.point;
            ExpectKeyframeRecordsAtKeyframes(id, work);
        }
        RtmpRun run(id, Port(), "vod", c.stream, work, place.File("a.log"), 16);
        ASSERT_EQ(0, run.Go(nullptr, 150000)) << run.LogText();
        ExpectWholeStream(work);
    }
    EXPECT_NE(std::string::npos, s_nginx->ErrorLog().find("flv: init index error"));
}

// A run of two ranges stopped, then resumed by one connection: it meets the stored second part at
// a keyframe, then takes that part up itself.
TEST_F(RTMPKillTest, OneConnectionMeetsTheStoredPartAfterItsRange)
{
    const long id = 7310;
    const std::string work = folder.File("o.flv");
    WriteDownloadValues(id, work, 0);
    {
        RtmpRun first(id, Port(), "vod", "clip.flv", work, folder.File("o.log"), 16);
        ASSERT_EQ(30016, first.Go([](RTMPSession& s) {
            return s.downloadedDuration >= 11 && s.chunks.ItemCount() > 1;
        })) << first.LogText();
    }
    ChListRecord second;
    ASSERT_TRUE(ChListKey(id).Get(1, &second));
    RtmpRun run(id, Port(), "vod", "clip.flv", work, folder.File("o.log"), 1);
    ASSERT_EQ(0, run.Go()) << run.LogText();
    ExpectWholeStream(work);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(folder.File("o.log"), &text));
    EXPECT_NE(std::string::npos, text.find("The stored part 1 is met at a keyframe")) << run.LogText();
}

} // namespace
