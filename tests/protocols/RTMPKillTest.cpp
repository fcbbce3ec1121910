// tests/protocols/RTMPKillTest.cpp
// An rtmp download from nginx's RTMP module whose process is killed at random points while its
// connections write (TerminateProcess: nothing is closed or flushed) resumes from what is on disk
// and its keyframe records, and ends in the whole stream; and one resumed by fewer connections
// than it had meets its stored parts.
#include "protocols/RTMPSession.h"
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

// The run of a child copy of this program, on the registry of the test that started it: the
// argument is "scratch key|port|id|work file|log file".
ORX_TEST_CHILD(RtmpKilledRun)
{
    std::stringstream in(ChildArgument());
    std::string key, port, id, work, logPath;
    std::getline(in, key, '|');
    std::getline(in, port, '|');
    std::getline(in, id, '|');
    std::getline(in, work, '|');
    std::getline(in, logPath, '|');
    RegOverridePredefKey(HKEY_CURRENT_USER, NULL);
    HKEY shared = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &shared) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, shared) != ERROR_SUCCESS)
        return 90;
    ResetFixedTextsToEnglish();
    RtmpRun run(std::stol(id), std::stoi(port), "vod", "clip.flv", work, logPath, 16);
    return run.Go();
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
                                 "|" + work + "|" + folder.File("k.log");
    for (int kill = 0; kill < 3; ++kill) {
        SCOPED_TRACE(kill);
        const __int64 before = BytesOnDisk(work);
        const __int64 at = before + 30000 + (__int64)(random() % 120000);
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
        ExpectKeyframeRecordsAtKeyframes(id, work);
    }
    RtmpRun run(id, Port(), "vod", "clip.flv", work, folder.File("k.log"), 16);
    EXPECT_GT(run.session->chunks.resumedBytes, 0);
    ASSERT_EQ(0, run.Go()) << run.LogText();
    ExpectWholeStream(work);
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
