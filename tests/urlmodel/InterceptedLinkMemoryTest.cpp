// tests/urlmodel/InterceptedLinkMemoryTest.cpp
// The repeat rules on a clock of the test's own: every window is met to the second.
#include "urlmodel/InterceptedLinkMemory.h"
#include "urlmodel/CaptureClock.h"
#include <gtest/gtest.h>
#include <string>

namespace {

time_t g_now = 1000000;

time_t TestNow()
{
    return g_now;
}

class InterceptedLinkMemoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_now = 1000000;
        SetCaptureClockForTests(TestNow);
    }
    void TearDown() override { SetCaptureClockForTests(nullptr); }
};

TEST(MatchWildcardTest, MatchesByThePiecesBetweenItsStars)
{
    const struct {
        const char* text;
        const char* mask;
        bool expected;
    } cases[] = {
        {"http://www.site.example/player.swf?x=1", "http://*.*/*.swf*", true},
        {"HTTP://WWW.SITE.EXAMPLE/a.swf", "http://*.*/*.swf*", true},  // the head ignores case
        {"http://localhost/a.swf", "http://*.*/*.swf*", false},         // the only dot comes after the last "/"
        {"http://www.site.example/a.SWF", "http://*.*/*.swf*", false},  // later pieces keep their case
        {"http://a.example/x", "http://a.example/x", false},            // no star: nothing matches
        {"", "*", true},
        {"anything", "*", true},
        {"abc", "a**z", true},                                           // two stars together: a match
        {"abcdef", "*cd", true},                                         // the last piece need only occur
        {"abfcd", "a*cd*f", false},                                      // "f" must come after "cd"
        {"abcdfcd", "a*cd*f", true},
        {"xabc", "a*", false},
        {"ab", "ab*", true},
        {"a", "ab*", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.mask);
        EXPECT_EQ(c.expected, MatchWildcard(c.text, c.mask));
    }
}

TEST(ExtractUrlHostTest, TakesTheHostAfterAnyUserInformation)
{
    const struct {
        const char* url;
        bool stopAtPort;
        int result;
        const char* host;
    } cases[] = {
        {"http://files.example", true, 1, "files.example"},  // ends right after the host
        {"http://files.example:8080/a", true, 1, "files.example"},
        {"http://files.example:8080/a", false, 1, "files.example:8080"},
        {"ftp://user:pw@files.example/a", true, 1, "files.example"},
        {"ftp://a@b@files.example;type=i", true, 1, "files.example"},
        {"http://files.example/a@b", true, 1, "files.example"},  // an '@' after the path is no login
        {"http://files.example?q#f", true, 1, "files.example"},
        {"verylongscheme://files.example/", true, 0, ""},  // "://" later than the ninth character
        {"no scheme here", true, 0, ""},
        {"a://", true, 0, ""},                             // less than four characters from "://"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CString host;
        EXPECT_EQ(c.result, ExtractUrlHost(c.url, c.stopAtPort, host));
        if (c.result)
            EXPECT_STREQ(c.host, host);
    }
}

TEST(InterceptedLinkKeyTest, DropsTheUserInformationBeforeTheHost)
{
    const struct {
        const char* url;
        const char* key;
    } cases[] = {
        {"http://user@files.example/a.zip", "http://files.example/a.zip"},
        {"http://u:p@x@files.example/a.zip", "http://files.example/a.zip"},
        {"http://files.example/a@b.zip", "http://files.example/a@b.zip"},  // the '@' comes after the first '.'
        {"http://files.example/a.zip", "http://files.example/a.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_STREQ(c.key, InterceptedLinkKey(c.url));
    }
}

// A link is remembered at 0 s; the second offer comes after `seconds`.
TEST_F(InterceptedLinkMemoryTest, ALinkRepeatsWithinItsWindow)
{
    const std::string portal = std::string("http://") + kDownloadPortalMarker + "page";
    const std::string portal2 = portal + "2";
    const std::string video = std::string("http://www.") + kVideoSiteHost + "/watch";
    const struct {
        const char* why;
        const char* firstUrl;
        const char* firstReferer;
        const char* url;
        const char* referer;
        const char* cookies;
        int postLength;
        __int64 firstSize, size;
        time_t seconds;
        int repeat;
    } cases[] = {
        {"same request after 4 s", "http://f.example/a.zip", "http://p.example/", "http://f.example/a.zip", "http://p.example/", "c=1", 0, 0, 0, 4, 1},
        {"same request after 5 s", "http://f.example/a.zip", "http://p.example/", "http://f.example/a.zip", "http://p.example/", "c=1", 0, 0, 0, 5, 0},
        {"with user information", "http://f.example/a.zip", "http://p.example/", "http://me@f.example/a.zip", "http://p.example/", "c=1", 0, 0, 0, 1, 1},
        {"other cookies", "http://f.example/a.zip", "http://p.example/", "http://f.example/a.zip", "http://p.example/", "c=2", 0, 0, 0, 1, 0},
        {"other post length", "http://f.example/a.zip", "http://p.example/", "http://f.example/a.zip", "http://p.example/", "c=1", 3, 0, 0, 1, 0},
        {"other referer", "http://f.example/a.zip", "http://p.example/", "http://f.example/a.zip", "http://q.example/", "c=1", 0, 0, 0, 1, 0},
        {"one referer empty", "http://f.example/a.zip", "http://p.example/", "http://f.example/a.zip", "", "c=1", 0, 0, 0, 1, 1},
        {"one referer empty, same size", "http://f.example/a.zip", "http://p.example/", "http://f.example/a.zip", "", "c=2", 0, 7, 7, 1, 1},
        {"one referer empty, unknown size", "http://f.example/a.zip", "http://p.example/", "http://f.example/a.zip", "", "c=2", 0, 0, 0, 1, 0},
        {"portal page, then none", "http://f.example/a.zip", portal.c_str(), "http://f.example/a.zip", "", "c=9", 9, 0, 0, 2, 1},
        {"portal page twice", "http://f.example/a.zip", portal.c_str(), "http://f.example/a.zip", portal2.c_str(), "c=9", 9, 0, 0, 2, 1},
        {"video site after 29 s", "http://f.example/v.flv", video.c_str(), "http://f.example/v.flv", video.c_str(), "c=1", 0, 0, 0, 29, 1},
        {"video site after 30 s", "http://f.example/v.flv", video.c_str(), "http://f.example/v.flv", video.c_str(), "c=1", 0, 0, 0, 30, 0},
        {"other site after 6 s", "http://f.example/a.zip", "http://p.example/", "http://f.example/a.zip", "http://p.example/", "c=1", 0, 0, 0, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        InterceptedLinkMemory memory;
        g_now = 1000000;
        ASSERT_EQ(0, memory.CheckAndRemember(c.firstUrl, "", "", c.firstReferer, "c=1", 0, c.firstSize, true));
        g_now += c.seconds;
        EXPECT_EQ(c.repeat, memory.CheckAndRemember(c.url, "", "", c.referer, c.cookies, c.postLength, c.size, false));
    }
}

// A repeat is not stored: the first offer stays the reference for the window.
TEST_F(InterceptedLinkMemoryTest, ARepeatKeepsTheFirstTime)
{
    InterceptedLinkMemory memory;
    EXPECT_EQ(0, memory.CheckAndRemember("http://f.example/a.zip", "", "", "", "", 0, 0, true));
    g_now += 4;
    EXPECT_EQ(1, memory.CheckAndRemember("http://f.example/a.zip", "", "", "", "", 0, 0, true));
    g_now += 2;  // 6 s after the first
    EXPECT_EQ(0, memory.CheckAndRemember("http://f.example/a.zip", "", "", "", "", 0, 0, true));
    EXPECT_EQ(1000006, memory.time);
    EXPECT_STREQ("http://f.example/a.zip", memory.prevUrl);
    EXPECT_EQ(1000000, memory.prevTime);
}

TEST_F(InterceptedLinkMemoryTest, AResetKeepsThePreviousLink)
{
    InterceptedLinkMemory memory;
    memory.Store("http://f.example/doc.pdf", "u", "p", "", "", 0, 0);
    memory.UpdateSize("http://f.example/doc.pdf", "", 4096);
    EXPECT_EQ(4096, memory.size);
    g_now += 1;
    memory.Reset();
    EXPECT_STREQ("", memory.url);
    EXPECT_EQ(1, memory.postLength);
    EXPECT_STREQ("http://f.example/doc.pdf", memory.prevUrl);
    EXPECT_EQ(4096, memory.prevSize);
    const struct {
        const char* url;
        __int64 size;
        time_t later;
        int repeated;
    } cases[] = {
        {"http://f.example/doc.pdf", 4096, 0, 1},
        {"http://f.example/doc.pdf", 4095, 0, 0},
        {"http://f.example/doc.pdf", 4096, 4, 1},  // 4 s after the link (the reset does not count)
        {"http://f.example/doc.pdf", 4096, 5, 0},
        {"http://g.example/doc.pdf", 4096, 0, 0},
        {"http://f.example/doc.zip", 4096, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " +" + std::to_string(c.later));
        g_now = 1000000 + c.later;
        EXPECT_EQ(c.repeated, memory.IsRepeatedCatch(c.url, "", c.size));
    }
}

// The player page (or stream) just before, then the file it fetches.
TEST_F(InterceptedLinkMemoryTest, APlayersFetchFollowsItsPage)
{
    const char* stream1 = "http://cache3-music2.bcbits.com/d/std_1.mp3?bandid=1&songid=2&token=3";
    const char* stream2 = "http://cache3-music2.bcbits.com/d/std_2.mp3?bandid=1&songid=5&token=3";
    const char* player = "http://bandcamp.com/player.swf?id=4";
    const char* flash = "http://www.f.example/tv/player.swf?clip=1";
    const struct {
        const char* why;
        const char* firstUrl;
        const char* firstReferer;
        const char* url;
        const char* referer;
        time_t seconds;
        int result, playerFetch;
    } cases[] = {
        {"music player's next song", stream1, player, stream2, player, 4, 1, 0},
        {"music player's next song after 5 s", stream1, player, stream2, player, 5, 0, 0},
        {"flash page of the host", "http://www.f.example/a.flv", flash, "http://www.f.example/b.flv", flash, 1, 0, 1},
        {"flash page of another host", "http://www.g.example/a.flv", flash, "http://www.f.example/b.flv", flash, 1, 0, 0},
        {"query before the .swf", "http://www.f.example/a.flv", "http://www.f.example/p?x=.swf",
         "http://www.f.example/b.flv", "http://www.f.example/p?x=.swf", 1, 0, 0},
        {"stream after stream, no referer", stream1, "", stream2, "", 1, 0, 1},
        {"plain link twice", "http://www.f.example/a.zip", "", "http://www.f.example/b.zip", "", 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        InterceptedLinkMemory memory;
        g_now = 1000000;
        memory.Store(c.firstUrl, "", "", c.firstReferer, "", 0, 0);
        memory.Store(c.url, "", "", c.referer, "", 0, 0);  // the link just handed over is the current one
        g_now += c.seconds;
        int playerFetch = -1;
        EXPECT_EQ(c.result, memory.IsFollowUpCatch(c.url, c.referer, playerFetch));
        EXPECT_EQ(c.playerFetch, playerFetch);
    }
}

} // namespace
