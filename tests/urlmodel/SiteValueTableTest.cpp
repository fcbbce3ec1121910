// tests/urlmodel/SiteValueTableTest.cpp
#include "urlmodel/SiteValueTable.h"
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(SiteValueTableTest, SiteOfAHost)
{
    const struct {
        const char* host;
        const char* site;
    } cases[] = {
        {"www.example.com", "example.com"},
        {"a.b.example.com", "b.example.com"},
        {"example.com", "example.com"},
        {"localhost", "localhost"},
        {"dl.example.com:8080", "example.com:8080"},
        // under a public suffix of two labels each name has its own owner
        {"www.example.co.uk", "example.co.uk"},
        {"alice.co.uk", "alice.co.uk"},
        {"bob.com.au:8080", "bob.com.au:8080"},
        {"shop.uk.com", "shop.uk.com"},
        {"dl.example.de", "example.de"},
        // addresses are no names: neighbours belong to others
        {"10.0.0.1", "10.0.0.1"},
        {"192.168.0.1:8080", "192.168.0.1:8080"},
        {"[::ffff:10.0.0.1]:80", "[::ffff:10.0.0.1]:80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_STREQ(c.site, SiteValueTable::SiteOf(c.host));
    }
}

TEST(SiteValueTableTest, LearnsPerSiteAndFindsForAnyHostOfTheSite)
{
    SiteValueTable table;
    table.Learn("www.example.com", "dl.example.com", "sid=1", "sid=2");
    CString found;
    EXPECT_TRUE(table.Find("cdn.example.com", "SID=1", found));
    EXPECT_STREQ("sid=2", found);
    EXPECT_FALSE(table.Find("cdn.example.org", "sid=1", found));
    EXPECT_FALSE(table.Find("cdn.example.com", "", found));

    table.Learn("a.example", "b.example", "x=1", "x=2");       // two different sites
    table.Learn("www.example.com", "dl.example.com", "", "x"); // no old value
    table.Learn("www.example.com", "dl.example.com", "same", "same");
    EXPECT_EQ(1, table.GetCount());
}

TEST(SiteValueTableTest, OwnersUnderOnePublicSuffixShareNothing)
{
    SiteValueTable table;
    table.Learn("alice.co.uk", "bob.co.uk", "sid=1", "sid=2");
    table.Learn("10.0.0.1", "192.0.0.1", "sid=1", "sid=2");
    table.LearnFromUrls("http://evil#.victim.example/", "http://www.victim.example/", "sid=1", "sid=2");
    table.LearnFromUrls("http://evil?.victim.example/", "http://www.victim.example/", "sid=1", "sid=2");
    table.LearnFromUrls("http://x.victim.example@evil.test/", "http://www.victim.example/", "sid=1", "sid=2");
    EXPECT_EQ(0, table.GetCount());
    CString found;
    table.Learn("www.alice.co.uk", "dl.alice.co.uk", "sid=1", "sid=2");
    EXPECT_TRUE(table.Find("cdn.alice.co.uk", "sid=1", found));
    EXPECT_FALSE(table.Find("carol.co.uk", "sid=1", found));
    EXPECT_FALSE(table.FindForUrl("http://evil#.alice.co.uk/", "sid=1", found));
}

TEST(SiteValueTableTest, HostOfAnAddress)
{
    const struct {
        const char* address;
        const char* host;
    } cases[] = {
        {"http://www.example.com:8080/a", "www.example.com:8080"},
        {"http://www.example.com", "www.example.com"},
        {"http://user:pw@www.example.com/a", "www.example.com"},
        {"http://a@b@www.example.com/a", "www.example.com"},
        {"http://www.example.com?x=1", "www.example.com"},
        {"http://www.example.com#top", "www.example.com"},
        {"http://www.example.com\\x", "www.example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        CString host;
        ASSERT_TRUE(SiteValueTable::HostOfUrl(c.address, host));
        EXPECT_STREQ(c.host, host);
    }
}

TEST(SiteValueTableTest, RelearningReplacesAndChainsStayOneStep)
{
    SiteValueTable table;
    table.Learn("www.example.com", "dl.example.com", "A", "B");
    table.Learn("www.example.com", "dl.example.com", "a", "B2");
    EXPECT_EQ(1, table.GetCount());
    CString found;
    ASSERT_TRUE(table.Find("x.example.com", "A", found));
    EXPECT_STREQ("B2", found);
    table.Learn("www.example.com", "dl.example.com", "B2", "C");
    EXPECT_EQ(2, table.GetCount());
    ASSERT_TRUE(table.Find("x.example.com", "A", found));
    EXPECT_STREQ("B2", found);
}

TEST(SiteValueTableTest, UrlsGiveTheirHostsWithThePort)
{
    SiteValueTable table;
    table.LearnFromUrls("http://www.example.com:8080/a", "https://dl.example.com:8080/b", "old", "new");
    table.LearnFromUrls("www.example.com/a", "http://dl.example.com/b", "o2", "n2");
    table.LearnFromUrls("http://www.example.com/a", "", "o3", "n3");
    EXPECT_EQ(1, table.GetCount());
    CString found;
    EXPECT_TRUE(table.FindForUrl("http://cdn.example.com:8080/c?x=1", "old", found));
    EXPECT_STREQ("new", found);
    EXPECT_FALSE(table.FindForUrl("http://cdn.example.com/c", "old", found));
    EXPECT_FALSE(table.FindForUrl("cdn.example.com:8080/c", "old", found));
    EXPECT_FALSE(table.FindForUrl("", "old", found));
}

TEST(SiteValueTableTest, ReadersRunWhileTheTableGrows)
{
    SiteValueTable table;
    std::thread writer([&table] {
        for (int i = 0; i < 400; ++i) {
            CString oldValue, newValue;
            oldValue.Format("o%d", i);
            newValue.Format("n%d", i);
            table.Learn("www.example.com", "dl.example.com", oldValue, newValue);
        }
    });
    // Each answer the reader gets must be the one learned for its key, never freed or torn text.
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 400; i += 7) {
            CString oldValue, expected, found;
            oldValue.Format("o%d", i);
            expected.Format("n%d", i);
            if (table.Find("cdn.example.com", oldValue, found)) {
                ASSERT_STREQ(expected, found);
            }
        }
    }
    writer.join();
    CString found;
    EXPECT_TRUE(table.Find("cdn.example.com", "o399", found));
    EXPECT_STREQ("n399", found);
    EXPECT_EQ(400, table.GetCount());
}

} // namespace
