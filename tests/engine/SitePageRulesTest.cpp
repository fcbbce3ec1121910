// tests/engine/SitePageRulesTest.cpp
#include "engine/SitePageRules.h"
#include "foundation/SettingsKey.h"
#include <gtest/gtest.h>

namespace {

TEST(SitePageRulesTest, KnownExtensions)
{
    const char* known[] = {".htm", ".html", ".asp", ".jsp", ".cgi", ".php", ".exe", ".zip", ".rar", ".z",
                           ".tar", ".mp3",  ".m4a", ".wav", ".ra",  ".rm",  ".aac", ".avi", ".mpg", ".mpeg",
                           ".m4v", ".qt",   ".asf", ".mov", ".mp4", ".wma", ".wmv", ".mpe", ".mpa", ".pdf",
                           ".msi", ".msu",  ".ace", ".iso", ".img", ".ogg", ".7z",  ".ppt", ".pps", ".3gp",
                           ".bz2", ".doc",  ".asx", ".docx", ".ipg", ".jpe", ".ZIP", ".Mp3"};
    for (const char* e : known)
        EXPECT_TRUE(IsKnownFileExtension(e)) << e;
    const char* unknown[] = {"", ".", "zip", ".gz", ".jpg", ".zipx", ".zi", " .zip", ".exe ", ".tar.gz"};
    for (const char* e : unknown)
        EXPECT_FALSE(IsKnownFileExtension(e)) << e;
    EXPECT_FALSE(IsKnownFileExtension(nullptr));
}

TEST(SitePageRulesTest, HostListsAreDataNeverPatterns)
{
    struct Case {
        const char* list;
        const char* host;
        bool noRefresh;
    } cases[] = {
        {"files.example uploaded.", "www.files.example", true},
        {"files.example uploaded.", "uploaded.to", true},
        {"files.example uploaded.", "UPLOADED.TO", true},
        {"files.example uploaded.", "uploadedto.net", false},
        {"files.example,other.test;third.test", "x.third.test", true},
        // pattern characters are no host characters: such an entry is dropped, never run
        {"(a+)+$ .* files.example", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!", false},
        {".*", "anything.example", false},
        {"*", "anything.example", false},
        {"", "files.example", false},
        {"   ", "files.example", false},
        {"files.example", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.noRefresh, SitePageRules(c.list, "").IsNoRefreshHost(c.host)) << c.list << " / " << c.host;

    // Bounded: at most 64 entries of at most 100 characters.
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "h" + std::to_string(i) + ".test ";
    SitePageRules bounded((many + std::string(101, 'a') + " " + std::string(100, 'b')).c_str(), "");
    EXPECT_EQ(64u, bounded.NoRefreshFragments().size());
    EXPECT_TRUE(bounded.IsNoRefreshHost("h63.test"));
    EXPECT_FALSE(bounded.IsNoRefreshHost("h64.test"));
}

TEST(SitePageRulesTest, TheVideoSiteHasAHostAndAPageForm)
{
    struct Case {
        const char* setting;
        const char* host;
        const char* page;
        bool videoHost, videoPage;
    } cases[] = {
        {"video.example", "www.video.example", "http://www.video.example/watch?v=1", true, true},
        {".video.example", "www.video.example", "http://video.example/watch", true, true},
        {"video.example", "video.example", "http://video.example/", false, true},  // the host test wants the dot
        {"video.example", "www.other.example", "", false, false},
        {"", "www.video.example", "http://video.example/", false, false},
        {"vid eo", "www.vid eo", "vid eo", false, false},
    };
    for (const Case& c : cases) {
        SitePageRules rules("", c.setting);
        EXPECT_EQ(c.videoHost, rules.IsVideoHost(c.host)) << c.setting << " " << c.host;
        EXPECT_EQ(c.videoPage, rules.IsVideoPage(c.page)) << c.setting << " " << c.page;
    }
}

TEST(SitePageRulesTest, TheListsComeFromTheSettingsWithTheirDefaults)
{
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    RegDeleteValueA(g_orxRegKey, "NoRefreshHosts");
    RegDeleteValueA(g_orxRegKey, "VideoSiteHost");
    SitePageRules defaults = SitePageRules::FromSettings();
    EXPECT_EQ(9u, defaults.NoRefreshFragments().size());
    EXPECT_TRUE(defaults.IsNoRefreshHost("www.fileriver.example"));
    EXPECT_TRUE(defaults.IsVideoHost(("www." + std::string(SitePageRules::DefaultVideoSiteHost())).c_str()));

    WriteSettingString("NoRefreshHosts", "mine.example");
    WriteSettingString("VideoSiteHost", "clips.example");
    SitePageRules own = SitePageRules::FromSettings();
    EXPECT_TRUE(own.IsNoRefreshHost("a.mine.example"));
    EXPECT_FALSE(own.IsNoRefreshHost("www.fileriver.example"));
    EXPECT_TRUE(own.IsVideoHost("www.clips.example"));
    RegDeleteValueA(g_orxRegKey, "NoRefreshHosts");
    RegDeleteValueA(g_orxRegKey, "VideoSiteHost");
}

} // namespace
