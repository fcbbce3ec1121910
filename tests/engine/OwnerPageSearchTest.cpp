// tests/engine/OwnerPageSearchTest.cpp
// Which links of an owner page are probed, and when a probe's reply is taken as the download's file.
#include "engine/OwnerPageSearch.h"
#include <gtest/gtest.h>
#include <map>

namespace {

const __int64 kSize = 123456;
const char kType[] = "application/zip";

struct Reply {
    int result;
    __int64 size;
    const char* type;
    const char* name;
};

// A search over scripted replies: every probed link and every log line are kept.
struct Search {
    OwnerPageSearch::Facts facts;
    std::map<std::string, Reply> replies;
    std::vector<std::string> probed;
    std::vector<bool> withCookies;
    std::string log;
    std::vector<std::string> shown;
    int stopAfter = -1;  // the download is stopped during this probe (1-based)

    Search(const std::string& current, const std::string& page = "http://files.example.com/page.html")
    {
        facts.current = current;
        facts.url0 = current;
        facts.downloadHost = OwnerPageSearch::HostOf(current);
        facts.pageAddress = page;
        facts.firstSize = kSize;
        facts.firstType = kType;
    }
    OwnerPageSearch Make()
    {
        return OwnerPageSearch(
            facts,
            [this](const std::string& link, bool cookies, LinkProbeReply& reply) {
                probed.push_back(link);
                withCookies.push_back(cookies);
                auto it = replies.find(link);
                Reply r = it != replies.end() ? it->second : Reply{30053, 0, "text/html", ""};
                reply.result = r.result;
                reply.size = r.size;
                reply.contentType = r.type;
                reply.fileName = r.name;
                reply.cookie = "c=" + link.substr(link.size() - 1);
                return (int)probed.size() == stopAfter ? 30016 : 0;
            },
            [this](const char* line) { log += line; }, [this](const char* text) { shown.push_back(text); },
            [this] { return stopAfter >= 0 && (int)probed.size() >= stopAfter; });
    }
};

TEST(OwnerPageSearchTest, DisplayFormsKeepTheStartAndTheEndOfLongLinks)
{
    const std::string hundred = "http://www.example.com/" + std::string(57, 'a') + "/" + std::string(15, 'b') + ".zip";
    ASSERT_EQ(100u, hundred.size());
    struct Case {
        std::string link, shown;
    } cases[] = {
        {"http://a.example/f.zip", "http://a.example/f.zip"},
        {std::string(40, 'x'), std::string(40, 'x')},  // 40 characters stay whole
        // the head ends at the first '/' from the tenth character on
        {hundred, "http://www.example.com/..." + hundred.substr(100 - 18)},
        // no '/' late enough: 32 characters of head
        {std::string(50, 'y'), std::string(32, 'y') + "..." + std::string(9, 'y')},
        // a '/' past the 32nd character: the head is still 32 characters
        {"http://" + std::string(40, 'h') + "/file.zip", "http://" + std::string(25, 'h') + "..." +
                                                                 ("http://" + std::string(40, 'h') + "/file.zip").substr(56 - 9)},
    };
    for (const Case& c : cases) {
        std::string shown = OwnerPageSearch::DisplayForm(c.link);
        EXPECT_EQ(c.shown, shown) << c.link;
        EXPECT_LE(shown.size(), 44u) << c.link;
    }
}

TEST(OwnerPageSearchTest, ExtensionsAndSitesOfAddresses)
{
    struct Case {
        const char* address;
        const char* extension;
    } extensions[] = {
        {"http://h.example.com/a/file.ZIP", ".ZIP"},
        {"http://h.example.com/get.php?id=3.5", ".php"},
        {"http://h.example.com/get?id=1", ""},          // the host's dots are no extension
        {"http://h.example.com/v1.2/download", ""},     // nor a folder's
        {"http://h.example.com", ""},
        {"http://h.example.com/a.tar.gz#part", ".gz"},
    };
    for (const Case& c : extensions)
        EXPECT_EQ(c.extension, OwnerPageSearch::ExtensionOf(c.address)) << c.address;

    struct Site {
        const char* host;
        const char* site;
    } sites[] = {
        {"dl3.files.example.com", "example.com"}, {"example.com", "example.com"},  {"www.shop.co.uk", "shop.co.uk"},
        {"co.uk", "co.uk"},                       {"127.0.0.1", "127.0.0.1"},      {"localhost", "localhost"},
    };
    for (const Site& s : sites)
        EXPECT_EQ(s.site, OwnerPageSearch::SiteOf(s.host)) << s.host;
}

TEST(OwnerPageSearchTest, OwnerCookiesGoOnlyToThePagesSite)
{
    struct Case {
        const char* page;
        const char* link;
        bool mayGo;
    } cases[] = {
        {"http://www.video.example/watch?v=1", "http://www.video.example/s?id=1", true},
        {"http://www.video.example/watch?v=1", "http://v3.cdn.video.example/s?id=1", true},
        {"http://www.video.example/watch?v=1", "https://v3.video.example/s?id=1", true},
        {"https://www.video.example/watch?v=1", "http://v3.video.example/s?id=1", false},  // never into the clear
        {"http://www.video.example/watch?v=1", "http://video.example.evil.test/s", false},
        {"http://www.video.example/watch?v=1", "http://evil.test/www.video.example/s", false},
        {"http://www.shop.co.uk/p", "http://other.co.uk/s", false},
        {"http://127.0.0.1:8080/p", "http://127.0.0.1:9090/s", true},
        {"http://127.0.0.1/p", "http://127.0.0.2/s", false},
        {"", "http://www.video.example/s", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mayGo, OwnerPageSearch::OwnerCookiesMayGo(c.page, c.link)) << c.page << " -> " << c.link;
}

TEST(OwnerPageSearchTest, CandidatesFollowTheFormOfTheExpiredAddress)
{
    struct Case {
        const char* current;
        const char* link;
        bool probed;
        const char* why;  // the log line of a link turned down, "" when none
    } cases[] = {
        // a plain address with a known extension: links without a query with that extension
        {"http://dl.example.com/a/file.zip", "http://dl2.example.com/b/file2.zip", true, ""},
        {"http://dl.example.com/a/file.zip", "http://dl.example.com/b/file2.rar", false, "step2"},
        {"http://dl.example.com/a/file.zip", "http://dl.example.com/b/file.zip?x=1", false, "step1"},
        {"http://dl.example.com/a/file.zip", "http://dl.example.com/b/FILE.ZIP", true, ""},
        // an extension we do not know, or none: any link without a query
        {"http://dl.example.com/a/file.xyz", "http://dl.example.com/b/other.rar", true, ""},
        {"http://dl.example.com/a/download", "http://dl.example.com/b/other.rar", true, ""},
        // a query address: only query links, with the same extension before '?'
        {"http://dl.example.com/get.php?id=1", "http://dl.example.com/get.php?id=2", true, ""},
        {"http://dl.example.com/get.php?id=1", "http://dl.example.com/get.asp?id=2", false, "step2a"},
        {"http://dl.example.com/get.php?id=1", "http://dl.example.com/file.zip", false, "step1a"},
        {"http://dl.example.com/get?id=1", "http://dl.example.com/fetch?id=2", true, ""},
        // links to other sites are never asked, whatever the page says
        {"http://dl.example.com/a/file.zip", "http://example.com.evil.test/file.zip", false, ""},
        {"http://dl.example.com/a/file.zip", "http://evil.test/example.com/file.zip", false, ""},
        {"http://dl.shop.co.uk/a/file.zip", "http://other.co.uk/file.zip", false, ""},
        {"http://dl.shop.co.uk/a/file.zip", "http://cdn.shop.co.uk/file.zip", true, ""},
        // the page's own site is the download's too
        {"http://dl.example.com/a/file.zip", "http://mirror.files.example.com/file.zip", true, ""},
        {"http://dl.example.com/a/file.zip", "not an address", false, ""},
    };
    for (const Case& c : cases) {
        Search s(c.current);
        std::string line;
        EXPECT_EQ(c.probed, s.Make().IsCandidate(c.link)) << c.current << " -> " << c.link;
        EXPECT_EQ(*c.why ? std::string(c.why) + "\r\n" : std::string(), s.log) << c.current << " -> " << c.link;
    }
}

TEST(OwnerPageSearchTest, ASinglePageLinkWithTheFirstRequestsFileIsTaken)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Reply>> links;  // in page order
        const char* firstName;
        bool video;
        int matches;
        const char* match;  // "" when none is taken
    } cases[] = {
        {"one of several links matches",
         {{"http://dl.example.com/x/a.zip", {0, kSize + 1, kType, ""}},
          {"http://dl.example.com/x/b.zip", {0, kSize, kType, ""}},
          {"http://dl.example.com/x/c.zip", {30053, 0, "text/html", ""}}},
         "", false, 1, "http://dl.example.com/x/b.zip"},
        {"two different links with the same size and type: nothing is trusted",
         {{"http://dl.example.com/x/a.zip", {0, kSize, kType, ""}},
          {"http://dl.example.com/x/b.zip", {0, kSize, kType, ""}}},
         "", false, 2, ""},
        {"the same link twice is one match",
         {{"http://dl.example.com/x/a.zip", {0, kSize, kType, ""}},
          {"http://DL.example.com/x/a.zip", {0, kSize, kType, ""}}},
         "", false, 1, "http://dl.example.com/x/a.zip"},
        {"another type is another file",
         {{"http://dl.example.com/x/a.zip", {0, kSize, "application/x-rar", ""}}}, "", false, 0, ""},
        {"a type in other letters is the same",
         {{"http://dl.example.com/x/a.zip", {0, kSize, "Application/ZIP", ""}}}, "", false, 1,
         "http://dl.example.com/x/a.zip"},
        {"a refused probe is no match even with the size",
         {{"http://dl.example.com/x/a.zip", {30018, kSize, kType, ""}}}, "", false, 0, ""},
        {"the reply's file name must be the first one",
         {{"http://dl.example.com/x/a.zip", {0, kSize, kType, "other.zip"}},
          {"http://dl.example.com/x/b.zip", {0, kSize, kType, "setup.zip"}}},
         "setup.zip", false, 1, "http://dl.example.com/x/b.zip"},
        {"video pages do not compare names",
         {{"http://dl.example.com/x/a.zip", {0, kSize, kType, "other.zip"}}}, "setup.zip", true, 1,
         "http://dl.example.com/x/a.zip"},
    };
    for (const Case& c : cases) {
        Search s("http://dl.example.com/old/file.zip");
        s.facts.firstName = c.firstName;
        s.facts.videoMode = c.video;
        std::vector<std::string> links;
        for (const auto& l : c.links) {
            links.push_back(l.first);
            s.replies[l.first] = l.second;
        }
        OwnerPageSearch search = s.Make();
        EXPECT_EQ(OwnerPageSearch::kPassDone, search.RunPass(links, false)) << c.name;
        EXPECT_EQ(c.matches, search.MatchCount()) << c.name;
        if (c.matches == 1) {
            EXPECT_EQ(c.match, search.Match()) << c.name;
            EXPECT_EQ("c=" + std::string(c.match).substr(std::string(c.match).size() - 1), search.MatchCookie());
        }
        EXPECT_EQ(s.shown.size(), s.probed.size()) << c.name;
    }
}

TEST(OwnerPageSearchTest, TheSearchEndsEarlyWhereItMust)
{
    std::vector<std::string> many;
    for (int i = 0; i < 150; ++i)
        many.push_back("http://dl.example.com/x/f" + std::to_string(i) + ".zip");
    {
        // More than a hundred probes in a pass: the page is given up.
        Search s("http://dl.example.com/old/file.zip");
        OwnerPageSearch search = s.Make();
        EXPECT_EQ(OwnerPageSearch::kPassGivenUp, search.RunPass(many, false));
        EXPECT_EQ(101u, s.probed.size());
    }
    {
        // A stop during a probe ends the search at once.
        Search s("http://dl.example.com/old/file.zip");
        s.stopAfter = 3;
        OwnerPageSearch search = s.Make();
        EXPECT_EQ(OwnerPageSearch::kPassStopped, search.RunPass(many, false));
        EXPECT_EQ(3u, s.probed.size());
    }
    {
        // A video stream larger than 512000 bytes is enough; the pass's cookies mark reaches the probe.
        Search s("http://v.example.com/watch?v=1");
        s.facts.videoMode = true;
        s.facts.firstSize = 600000;
        s.facts.firstType = "";
        std::vector<std::string> links = {"http://v1.example.com/s?id=1", "http://v2.example.com/s?id=2"};
        s.replies[links[0]] = {0, 600000, "video/x-flv", ""};
        s.replies[links[1]] = {0, 600000, "video/x-flv", ""};
        OwnerPageSearch search = s.Make();
        EXPECT_EQ(OwnerPageSearch::kPassDone, search.RunPass(links, true));
        EXPECT_EQ(1, search.MatchCount());
        ASSERT_EQ(1u, s.probed.size());
        EXPECT_TRUE(s.withCookies[0]);
    }
}

TEST(OwnerPageSearchTest, AnUnchangedAddressOnThePageMeansNothingChanged)
{
    Search s("http://dl.example.com/a/file.zip");
    OwnerPageSearch search = s.Make();
    EXPECT_TRUE(search.HoldsCurrent({"http://dl.example.com/other.zip", "HTTP://DL.EXAMPLE.COM/a/file.zip"}));
    EXPECT_FALSE(search.HoldsCurrent({"http://dl.example.com/a/file.zip?x"}));
}

} // namespace

namespace {

// A page's link with line breaks in it cannot add lines of its own to the download's log.
TEST(OwnerPageSearchTest, ALinksLineBreaksNeverForgeLogLines)
{
    Search s("http://dl.example.com/old/file.zip");
    OwnerPageSearch search = s.Make();
    const std::vector<std::string> links = {"http://dl.example.com/x/new.zip\r\nstep3\r\n(1 == matchCount)"};
    search.RunPass(links, false);
    EXPECT_EQ(std::string::npos, s.log.find("\r\nstep3")) << s.log;
    EXPECT_EQ(std::string::npos, s.log.find("\n(1 == matchCount)")) << s.log;
    EXPECT_NE(std::string::npos, s.log.find("new.zip%0D%0Astep3%0D%0A(1 == matchCount)\r\n")) << s.log;
}

} // namespace
