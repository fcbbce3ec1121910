// tests/grabber/engine/GrFiltersTest.cpp
// The link and file filters: the start site's addresses, hosts and domains, the wildcard masks, the
// file-type filter, the link and file filters by their settings, and the size limits.
#include "grabber/engine/GrItem.h"
#include "tests/grabber/engine/GrTestSupport.h"

namespace {

using grtest::GrFixture;

class GrFiltersTest : public GrFixture {
protected:
    void Start(const char* page)
    {
        gr->startingPage = page;
        gr->SetBS();
    }
    void IncludeFilter(const char* mask)
    {
        gr->settings.includeMask = mask;
        gr->settings.includeInForce = true;
        gr->settings.excludeInForce = false;
    }
    void ExcludeFilter(const char* mask)
    {
        gr->settings.includeInForce = false;
        gr->settings.excludeMask = mask;
        gr->settings.excludeInForce = true;
    }
};

TEST_F(GrFiltersTest, StartPageGivesBasePathStartHostAndMainDomain)
{
    const struct {
        const char* page;
        const char* basePath;
        const char* startHost;
        const char* mainDomain;
    } cases[] = {
        {"http://www.Example.com/a/b/page.html?x=/1/2#f/g", "http://www.Example.com/a/b/", "example.com", "example.com"},
        {"http://a.b.c.example.org/", "http://a.b.c.example.org/", "a.b.c.example.org", "example.org"},
        {"http://WWW.host.net", "http://WWW.host.net/", "host.net", "host.net"},
        {"http://intranet/x/y", "http://intranet/x/", "intranet", "intranet"},
        // An address literal is its own domain; a public suffix keeps the owner's label.
        {"http://10.0.0.1:8080/x/", "http://10.0.0.1:8080/x/", "10.0.0.1", "10.0.0.1"},
        {"http://shop.example.co.uk/p", "http://shop.example.co.uk/", "shop.example.co.uk", "example.co.uk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        Start(c.page);
        EXPECT_STREQ(c.basePath, gr->basePath);
        EXPECT_STREQ(c.startHost, gr->startHost);
        EXPECT_STREQ(c.mainDomain, gr->mainDomain);
    }
    Start("nothing://x/");  // cannot be parsed: the derived addresses stay
    EXPECT_STREQ("http://shop.example.co.uk/", gr->basePath);
    EXPECT_STREQ("example.co.uk", gr->mainDomain);
}

TEST_F(GrFiltersTest, OtherSiteAndOtherHost)
{
    const struct {
        const char* start;
        const char* host;
        int otherSite;
        int otherHost;
    } cases[] = {
        {"http://www.example.com/", "example.com", 0, 0},
        {"http://www.example.com/", "WWW.Example.COM", 0, 0},
        {"http://www.example.com/", "a.b.example.com", 0, 1},
        {"http://www.example.com/", "example.com.evil.net", 1, 1},
        {"http://www.example.com/", "badexample.com", 1, 1},
        {"http://www.example.com/", "com", 1, 1},
        {"http://intranet/", "intranet", 0, 0},
        {"http://intranet/", "x.intranet", 0, 1},
        {"http://10.0.0.1/", "10.0.0.1", 0, 0},
        {"http://10.0.0.1/", "1.10.0.0.1", 1, 1},
        {"http://10.0.0.1/", "9.0.0.1", 1, 1},
        {"http://shop.example.co.uk/", "www.example.co.uk", 0, 1},
        {"http://shop.example.co.uk/", "other.co.uk", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.host);
        Start(c.start);
        EXPECT_EQ(c.otherSite, gr->IsOtherSite(c.host));
        EXPECT_EQ(c.otherHost, gr->IsOtherHost(c.host) ? 1 : 0);
    }
}

TEST_F(GrFiltersTest, AboveStartIsAProperPrefixOfTheBasePath)
{
    Start("http://h/a/b/index.html");
    const struct {
        const char* address;
        bool above;
    } cases[] = {
        {"http://h/a/x.html", true},
        {"http://h/", true},
        {"http://h", true},
        {"http://h/x?q=/a/b/c/d", true},
        {"http://h/a/b/c.html", false},
        {"http://h/a/b/c/d.html", false},
        {"http://h/A/x.html", false},  // case-sensitive
        {"http://g/a/x.html", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(c.above, gr->IsAboveStart(c.address));
    }
}

TEST_F(GrFiltersTest, WildcardMasks)
{
    const struct {
        const char* subject;
        const char* mask;
        int match;
    } cases[] = {
        {"file.zip", "*.zip", 1},
        {"file.zip.txt", "*.zip", 1},  // the last piece need only occur
        {"FILE.ZIP", "*.zip", 0},      // pieces after the first star are case-sensitive
        {"file.zip", "*.ZIP", 0},
        {"file.zip", "file.zip", 0},   // no star: nothing matches
        {"ABC.zip", "abc*", 1},        // the head is compared without case
        {"xabc", "abc*", 0},
        {"a.b", "**", 1},
        {"", "*", 1},
        {"ab", "abc*", 0},
        {"abcd", "a*c*", 1},
        {"acb", "a*b*c", 0},
        {"a-b-c", "a*b*c", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " ~ " + c.mask);
        EXPECT_EQ(c.match, Gr::IsNCmpWM(c.subject, c.mask));
        const std::wstring subject(c.subject, c.subject + strlen(c.subject));
        const std::wstring mask(c.mask, c.mask + strlen(c.mask));
        EXPECT_EQ(c.match, Gr::IsNCmpWM(subject.c_str(), mask.c_str()));
    }
}

TEST_F(GrFiltersTest, FileTypeFilterAndKnownTypes)
{
    enum { kNone, kInclude, kExclude };
    const struct {
        int filter;
        const char* mask;
        const char* name;
        bool isStart;
        int shown;
        bool knownRefused;  // IsKnownFileType with the filter
        bool known;         // without it
    } cases[] = {
        {kInclude, "*.jpg,  *.gif ,<START PAGE>", "a.jpg", false, 1, false, true},
        {kInclude, "*.jpg,  *.gif ,<START PAGE>", "a.gif", false, 1, false, true},  // masks trimmed
        {kInclude, "*.jpg,  *.gif ,<START PAGE>", "a.png", false, 0, true, true},
        {kInclude, "*.jpg,  *.gif ,<START PAGE>", "index.html", true, 1, false, false},
        {kInclude, "*.jpg,  *.gif ,<START PAGE>", "index.zip", true, 1, false, true},
        {kInclude, "*.jpg,  *.gif ,<START PAGE>", "index.html", false, 0, false, false},
        {kExclude, "*.html,<start page>", "a.html", false, 0, false, false},
        {kExclude, "*.zip,<start page>", "x.zip", false, 0, true, true},
        {kExclude, "*.zip,<start page>", "x.jpg", true, 0, true, true},
        {kExclude, "*.zip,<start page>", "x.jpg", false, 1, false, true},
        {kNone, "", "a.zip", false, 1, false, true},
        {kNone, "", "a.JPG", false, 1, false, true},
        {kNone, "", "a.jpg?x=1", false, 1, false, false},
        {kNone, "", "readme", false, 1, false, false},
        {kNone, "", "a.txt", false, 1, false, false},
        {kNone, "", "", false, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " | " + c.name + (c.isStart ? " (start)" : ""));
        gr->settings.includeInForce = gr->settings.excludeInForce = false;
        if (c.filter == kInclude)
            IncludeFilter(c.mask);
        if (c.filter == kExclude)
            ExcludeFilter(c.mask);
        const std::wstring name(c.name, c.name + strlen(c.name));
        EXPECT_EQ(c.shown, gr->IsNShow(name.c_str(), c.isStart));
        EXPECT_EQ(c.knownRefused, gr->IsKnownFileType(c.name, true, c.isStart));
        EXPECT_EQ(c.known, gr->IsKnownFileType(c.name, false, c.isStart));
    }
}

struct ItemCase {
    const char* name;
    const char* url;
    BYTE otherSite;
    BYTE otherHost;
    BYTE aboveStart;
    long level;
    long levelOutside;
    int expected;
};

TEST_F(GrFiltersTest, LinkFilterBySettings)
{
    Start("http://www.example.com/docs/index.html");
    enum Setting { kDefaults, kWholeSite, kLevelsOutside, kNoOtherHosts, kNoParents, kIncludeSites, kExcludeSites };
    const struct {
        Setting setting;
        ItemCase item;
    } cases[] = {
        {kDefaults, {"level 1 on the site", "http://example.com/docs/a", 0, 0, 0, 1, 0, 1}},
        {kDefaults, {"level 2 on the site", "http://example.com/docs/a", 0, 0, 0, 2, 0, 0}},
        {kDefaults, {"another site, no levels outside", "http://other.net/", 1, 1, 0, 1, 0, 0}},
        {kDefaults, {"another host of the domain", "http://ftp.example.com/", 0, 1, 0, 1, 0, 1}},
        {kLevelsOutside, {"another site within its level", "http://other.net/", 1, 1, 0, 1, 1, 1}},
        {kLevelsOutside, {"another site past its level", "http://other.net/", 1, 1, 0, 1, 2, 0}},
        {kWholeSite, {"whole site: any level", "http://example.com/x", 0, 0, 0, 99, 0, 1}},
        {kWholeSite, {"whole site: no other site", "http://other.net/", 1, 1, 0, 0, 0, 0}},
        {kNoOtherHosts, {"another host of the domain refused", "http://ftp.example.com/", 0, 1, 0, 1, 0, 0}},
        {kNoOtherHosts, {"the start host", "http://example.com/docs/a", 0, 0, 0, 1, 0, 1}},
        {kNoParents, {"above the start page", "http://example.com/", 0, 0, 1, 1, 0, 0}},
        {kNoParents, {"below the start page", "http://example.com/docs/a/", 0, 0, 0, 1, 0, 1}},
        {kIncludeSites, {"included, www. on one side", "http://example.com/docs/a", 0, 0, 0, 1, 0, 1}},
        {kIncludeSites, {"not included", "http://example.com/img/a", 0, 0, 0, 1, 0, 0}},
        {kExcludeSites, {"excluded", "http://www.example.com/private/x", 0, 0, 0, 1, 0, 0}},
        {kExcludeSites, {"excluded only with www.", "http://example.com/private/x", 0, 0, 0, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.name);
        gr->settings.SetDefaults();
        GrabberSettings& s = gr->settings;
        switch (c.setting) {
        case kWholeSite: s.wholeSite = 1; break;
        case kLevelsOutside: s.nLevelOS = 2; break;
        case kNoOtherHosts: s.allSOMD = 0; break;
        case kNoParents: s.dnp = 1; break;
        case kIncludeSites: s.useIncSP = 1; s.incSP.Parse("www.example.com/docs"); break;
        case kExcludeSites: s.useExcSP = 1; s.excSP.Parse("www.example.com/private"); break;
        default: break;
        }
        GrItem item;
        item.url = c.item.url;
        item.otherSite = c.item.otherSite;
        item.otherHost = c.item.otherHost;
        item.aboveStart = c.item.aboveStart;
        item.level = c.item.level;
        item.levelOutside = c.item.levelOutside;
        EXPECT_EQ(c.item.expected, gr->ChLFs(item));
    }
}

TEST_F(GrFiltersTest, FileFilterBySettings)
{
    enum Setting { kDefaults, kIncludePaths, kExcludePaths, kThisSiteOnly };
    const struct {
        Setting setting;
        const char* url;
        BYTE otherSite;
        int expected;
    } cases[] = {
        {kDefaults, "http://other.net/a.zip", 1, 1},
        {kThisSiteOnly, "http://other.net/a.zip", 1, 0},
        {kThisSiteOnly, "http://example.com/a.zip", 0, 1},
        {kIncludePaths, "http://example.com/files/a.zip", 0, 1},
        {kIncludePaths, "http://example.com/other/a.zip", 0, 0},
        {kExcludePaths, "http://www.example.com/big/a.iso", 0, 0},
        {kExcludePaths, "http://example.com/big/a.iso", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " setting " + std::to_string(c.setting));
        gr->settings.SetDefaults();
        if (c.setting == kThisSiteOnly)
            gr->settings.goTSF = 1;
        if (c.setting == kIncludePaths) {
            gr->settings.useIncFP = 1;
            gr->settings.incFP.Parse("www.example.com/files/;x.org/");
        }
        if (c.setting == kExcludePaths) {
            gr->settings.useExcFP = 1;
            gr->settings.excFP.Parse("www.example.com/big/");
        }
        GrItem item;
        item.url = c.url;
        item.otherSite = c.otherSite;
        EXPECT_EQ(c.expected, gr->ChFFs(item));
    }
}

TEST_F(GrFiltersTest, SizeLimitsInSixtyFourBits)
{
    const struct {
        long minA, minU, maxA, maxU;
        __int64 size;
        int expected;
    } cases[] = {
        {1, 1, 10, 2, 0, 1},  // unknown sizes pass any limit
        {1, 1, 10, 2, -1, 1},
        {1, 1, 10, 2, 1023, 0},
        {1, 1, 10, 2, 1024, 1},
        {1, 1, 10, 2, 10485760, 1},
        {1, 1, 10, 2, 10485761, 0},
        {3, 3, 5, 3, 3221225471LL, 0},
        {3, 3, 5, 3, 5368709120LL, 1},
        {3, 3, 5, 3, 5368709121LL, 0},
        {100, 0, 200, 0, 150, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size));
        GrabberSettings& s = gr->settings;
        s.useMinSz = s.useMaxSz = 1;
        s.minSzA = c.minA;
        s.minSzU = c.minU;
        s.maxSzA = c.maxA;
        s.maxSzU = c.maxU;
        s.UpdateSizeLimits();
        GrItem item;
        item.size = c.size;
        EXPECT_EQ(c.expected, gr->CheckSize(item));
    }
    gr->settings.useMinSz = gr->settings.useMaxSz = 0;
    GrItem huge;
    huge.size = 1;
    EXPECT_EQ(1, gr->CheckSize(huge));
}

TEST_F(GrFiltersTest, IndexFormsReadTheStoreAndRefuseIndexesOutsideIt)
{
    OpenStore();
    gr->settings.SetDefaults();
    gr->settings.goTSF = 1;
    GrItem start;
    start.url = "http://example.com/";
    start.level = 50;  // past every level: item 0 passes anyway
    start.otherSite = 1;
    GrItem deep;
    deep.url = "http://example.com/x/y";
    deep.level = 5;
    deep.size = 5000;
    ASSERT_EQ(0, gr->itemStore.AddItem(0, 0, start));
    ASSERT_EQ(1, gr->itemStore.AddItem(1, 1, deep));
    gr->settings.useMaxSz = 1;
    gr->settings.maxSzA = 4;
    gr->settings.maxSzU = 1;
    gr->settings.UpdateSizeLimits();
    EXPECT_EQ(1, gr->ChLFs(0L));
    EXPECT_EQ(0, gr->ChLFs(1L));
    EXPECT_EQ(0, gr->ChFFs(0L));
    EXPECT_EQ(1, gr->ChFFs(1L));
    EXPECT_EQ(0, gr->CheckSize(1L));
    for (long outside : {-1L, 2L, 1000000L}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(0, gr->ChLFs(outside));
        EXPECT_EQ(0, gr->ChFFs(outside));
        EXPECT_EQ(0, gr->CheckSize(outside));
    }
}

} // namespace
