// tests/engine/HTTPSessionSiteStepsTest.cpp
// The session's steps for the configured music store and video site, and how many connections a
// transfer opens at once under the speed limiter.
#include "engine/ChunksList.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SessionRun.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <string>

using namespace orxtest;

namespace {

DWORD StoredNeedER(long id)
{
    HKEY key;
    DWORD value = 7, size = sizeof(value);
    const std::string path = "Software\\OrvexData\\" + std::to_string(id);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 7;
    RegQueryValueExA(key, "needER", NULL, NULL, (BYTE*)&value, &size);
    RegCloseKey(key);
    return value;
}

TEST(HTTPSessionSiteStepsTest, TheMusicStoresDownloadsAskForOpenRanges)
{
    ScratchFolder folder("musicstore");
    struct Case {
        const char* host;
        DWORD needER;
    } cases[] = {
        {"tunestore.example", 0},
        {"dl3.tunestore.example", 0},
        {"tunestore.example.org", 0},  // the configured text anywhere in the host
        {"tunes.example", 1},
        {"127.0.0.1", 1},
    };
    long id = 9700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string work = folder.File("m.mp3");
        WriteDownloadValues(++id, work, 0);
        SessionRun run(id, kUrlSchemeHttp, c.host, 80, "m.mp3", work, folder.File("m.log"), NULL, 4);
        run.session->ApplyMusicStoreRule();
        EXPECT_EQ(c.needER, run.url.needER);
        EXPECT_EQ(c.needER ? 7u : 0u, StoredNeedER(id));  // only a change is stored
    }
}

// A resume of several stored parts that the server now refuses (403 to its range requests): on
// the configured video site the whole file is fetched again, elsewhere the refusal stands.
TEST(HTTPSessionSiteStepsTest, ARefusedResumeOnTheVideoSiteFetchesTheWholeFile)
{
    ResetFixedTextsToEnglish();
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    ScratchFolder folder("videosite");
    NginxPeer nginx(folder.Path());
    // Range requests of the second run (its cookie) are refused.  The first run is paced, so that
    // its file is split before it stops.
    nginx.At("= /clip.bin")
        .Directive("set $rate 2m; if ($cookie_era = two) { set $rate 0; } limit_rate $rate; "
                   "set $refuse \"\"; if ($http_range) { set $refuse R; } "
                   "if ($cookie_era = two) { set $refuse \"${refuse}C\"; } if ($refuse = RC) { return 403; }");
    // The same, but the whole file it then gives is another one.
    nginx.At("= /other.bin")
        .Directive("set $rate 2m; if ($cookie_era = two) { set $rate 0; } limit_rate $rate; "
                   "set $refuse \"\"; if ($http_range) { set $refuse R; } "
                   "if ($cookie_era = two) { set $refuse \"${refuse}C\"; } if ($refuse = RC) { return 403; } "
                   "if ($refuse = C) { rewrite ^ /short.bin last; }");
    const __int64 size = 8 * 1024 * 1024 + 11;
    ASSERT_TRUE(WritePatternFile(nginx.Root() + "clip.bin", size, 9));
    ASSERT_TRUE(WritePatternFile(nginx.Root() + "other.bin", size, 9));
    ASSERT_TRUE(WritePatternFile(nginx.Root() + "short.bin", size / 2, 9));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    struct Case {
        const char* videoHost;  // "0.0.1": 127.0.0.1 holds ".0.0.1"
        const char* file;
        int quiet;
        int answer;
        int result;
    } cases[] = {
        {"0.0.1", "clip.bin", 1, 0, 0},
        {"0.0.1", "clip.bin", 0, IDYES, 0},
        {"0.0.1", "clip.bin", 0, IDNO, 30016},
        {"0.0.1", "other.bin", 1, 0, 30054},  // the whole file is no longer the same
        {"clips.example", "clip.bin", 1, 0, 30054},
    };
    long id = 9750;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.videoHost) + " " + c.file + (c.quiet ? " quiet" : " asked"));
        WriteSettingString("VideoSiteHost", c.videoHost);
        const std::string work = folder.File(("clip" + std::to_string(++id) + ".bin").c_str());
        WriteDownloadValues(id, work, 0);
        {
            SessionRun first(id, kUrlSchemeHttp, "127.0.0.1", nginx.Port(), c.file, work, folder.File("v1.log"), NULL, 4);
            ASSERT_EQ(30016, first.Go(size / 4));
        }
        ASSERT_GE(ChListKey(id).ValueCount(), 2);  // more than one stored part: no one-part restart
        ScriptedUi ui;
        ui.answers = {c.answer};
        SessionRun second(id, kUrlSchemeHttp, "127.0.0.1", nginx.Port(), c.file, work, folder.File("v2.log"), NULL, 4);
        second.session->quiet = c.quiet;
        second.url.set_Cookie("era=two");
        EXPECT_EQ(c.result, second.Go());
        EXPECT_EQ(c.quiet ? 0u : 1u, ui.asks.size());
        const __int64 stored = ChListKey(id).ValueCount();
        if (c.result == 0) {
            EXPECT_EQ(Crc32OfFile(nginx.Root() + c.file), Crc32OfFile(work));
            EXPECT_EQ(kResumeNotSupported, second.session->resumeCapability);
        } else {
            EXPECT_GE(stored, 2);  // the stored parts stay for a later run
        }
    }
    RegDeleteValueA(g_orxRegKey, "VideoSiteHost");
}

// How many connections open at once: with the limiter on, two at most, and one when the limiter's
// maximum is below 3073 bytes/s, whatever the run's own fastest speed so far.
TEST(HTTPSessionSiteStepsTest, TheLimitersMaximumDecidesTheConnectionsOpenedAtOnce)
{
    ScratchFolder folder("startcount");
    SpeedLimiterSettings limiter;
    SpeedLimiterSettings* saved = SpeedLimiterSettingsPtr;
    SpeedLimiterSettingsPtr = &limiter;
    struct Case {
        int inUse, items;
        BYTE limiterOn;
        __int64 limiterMax;
        int runMaxSpeed;  // the fastest speed this run reached
        BYTE probe;
        int started;
    } cases[] = {
        {8, 1, 0, 10240, 0, 0, 2},
        {8, 5, 0, 10240, 0, 0, 5},     // a resume with five parts opens them all
        {4, 6, 0, 10240, 0, 0, 4},
        {1, 1, 0, 10240, 0, 0, 1},
        {8, 5, 1, 10240, 0, 0, 2},     // resumed, limiter at 10 KB/s: two, not one
        {8, 5, 1, 3073, 0, 0, 2},
        {8, 5, 1, 3072, 0, 0, 1},
        {8, 5, 1, 3072, 50000, 0, 1},  // the run's own speed does not count
        {8, 2, 1, 1024, 0, 0, 2},      // two or fewer are not cut
        {8, 5, 0, 1024, 0, 1, 1},      // a probe uses one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inUse << " in use, " << c.items << " parts, limiter " << (int)c.limiterOn
                                        << " at " << c.limiterMax);
        limiter.limiterOn = c.limiterOn;
        limiter.maxSpeed = c.limiterMax;
        SessionRun run(0, kUrlSchemeHttp, "127.0.0.1", 80, "s.bin", folder.File("s.bin"), folder.File("s.log"), NULL, 8);
        run.session->connectionsInUse = c.inUse;
        run.session->maxSpeed = c.runMaxSpeed;
        run.session->probeOnly = c.probe;
        EXPECT_EQ(c.started, run.session->ConnectionsToStart(c.items));
    }
    SpeedLimiterSettingsPtr = saved;
}

} // namespace
