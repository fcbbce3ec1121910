// tests/engine/CookieTableTest.cpp
#include "engine/CookieTable.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// "<none>" when ComposeFor answers false (the output is then checked to be untouched).
std::string ComposeFor(const CookieTable& table, const char* base, const char* host, const char* path,
                       bool secure = false)
{
    CString out("untouched");
    if (!table.ComposeFor(base, host, path, out, secure)) {
        EXPECT_EQ(std::string("untouched"), std::string(out));
        return "<none>";
    }
    return std::string(out);
}

TEST(CookieTableTest, RowReplacesBaseCookieOfItsNameInBaseOrder)
{
    CookieTable table;
    table.Add("b=row", "example.com", "/");
    EXPECT_EQ("a=1; b=row; c=3", ComposeFor(table, "a=1; b=2; c=3", "example.com", "/file"));
    table.Add("b=later; d=4", "example.com", "");
    EXPECT_EQ("a=1; b=later; c=3; d=4", ComposeFor(table, "a=1; b=2; c=3", "example.com", "/file"));
    EXPECT_EQ("b=later; d=4", ComposeFor(table, NULL, "example.com", NULL));
    EXPECT_EQ("a=1; ; b=later; d=4", ComposeFor(table, "a=1; ", "example.com", "/"));
}

// Hosts are case-blind and a domain covers only itself and names under it, on a label boundary;
// public suffixes and addresses only ever as themselves.
TEST(CookieTableTest, RowsGoOnlyToHostsThatDomainMatch)
{
    const struct {
        const char* domain;
        const char* host;
        bool sent;
    } cases[] = {
        {"example.com", "example.com", true},
        {"example.com", "EXAMPLE.Com", true},
        {".example.com", "www.example.com", true},
        {"Example.COM", "dl.www.example.com", true},
        {"example.com", "www.example.com", true},
        {".example.com", "example.com", true},
        {"example.com", "badexample.com", false},
        {"example.com", "example.com.evil.net", false},
        {"ample.com", "example.com", false},
        {"www.example.com", "example.com", false},
        {"other.org", "example.com", false},
        {".co.uk", "bank.co.uk", false},
        {"co.uk", "shop.co.uk", false},
        {"com", "example.com", false},
        {"co.uk", "co.uk", true},
        {"0.0.1", "10.0.0.1", false},
        {"10.0.0.1", "10.0.0.1", true},
        {"", "example.com", false},
        {".", "example.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.domain) + " for " + c.host);
        CookieTable table;
        table.Add("s=1", c.domain, "");
        EXPECT_EQ(c.sent ? "s=1" : "<none>", ComposeFor(table, "", c.host, "/"));
        EXPECT_EQ(c.sent, CookieTable::DomainMatches(c.host, c.domain));
    }
}

TEST(CookieTableTest, PathsMatchByPrefixIgnoringCase)
{
    const struct {
        const char* rowPath;
        const char* requestPath;
        bool sent;
    } cases[] = {
        {"/dl", "/dl/file.zip", true},
        {"/DL", "/dl/file.zip", true},
        {"/dl", "/Dl", true},
        {"/dl", "/d", false},
        {"/dl", "/other/dl", false},
        {"/", NULL, true},
        {"/", "", true},
        {"/x", "", false},
        {"", "/anything", true},
        {"", NULL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rowPath) + " for " + (c.requestPath ? c.requestPath : "(null)"));
        CookieTable table;
        table.Add("p=1", "example.com", c.rowPath);
        EXPECT_EQ(c.sent ? "p=1" : "<none>", ComposeFor(table, "", "example.com", c.requestPath));
    }
}

TEST(CookieTableTest, SecureRowsOnlyOverTls)
{
    CookieTable table;
    table.Add("plain=1", "example.com", "/");
    table.Add("token=2", "example.com", "/", true);
    EXPECT_EQ("plain=1", ComposeFor(table, "", "example.com", "/", false));
    EXPECT_EQ("plain=1; token=2", ComposeFor(table, "", "example.com", "/", true));

    CookieTable secureOnly;
    secureOnly.Add("token=2", "example.com", "/", true);
    EXPECT_EQ("<none>", ComposeFor(secureOnly, "a=1", "example.com", "/"));
}

TEST(CookieTableTest, NothingToComposeLeavesOutputAlone)
{
    CookieTable table;
    EXPECT_EQ("<none>", ComposeFor(table, "a=1", "example.com", "/"));
    table.Add("s=1", "example.com", "/");
    EXPECT_EQ("<none>", ComposeFor(table, "a=1", NULL, "/"));
    EXPECT_EQ("<none>", ComposeFor(table, "a=1", "", "/"));
    EXPECT_EQ("<none>", ComposeFor(table, "a=1", "example.org", "/"));
}

TEST(CookieTableTest, InjectedLinesNeverReachTheComposedText)
{
    CookieTable table;
    table.Add("ok=1; bad=x\r\nX-Evil: y", "example.com", "/");
    EXPECT_EQ("base=0; ok=1", ComposeFor(table, "base=0; b=\n", "example.com", "/"));
}

TEST(CookieTableTest, ClearKeepsStorageAndGrowsByTwo)
{
    CookieTable table;
    EXPECT_EQ(2, table.Capacity());
    table.Add("a=1", NULL, NULL);
    table.Add("b=2", "example.com", "/");
    table.Add("c=3", "example.com", "/");
    EXPECT_EQ(3, table.Count());
    EXPECT_EQ(4, table.Capacity());
    EXPECT_EQ(std::string(""), std::string(table.At(0).domain));
    table.Clear();
    EXPECT_EQ(0, table.Count());
    EXPECT_EQ(4, table.Capacity());
    EXPECT_EQ("<none>", ComposeFor(table, "a=1", "example.com", "/"));
}

// What a reply may set: its own host, or a parent domain that is not a public suffix.
TEST(CookieTableTest, RepliesCannotSetCookiesForOtherSitesOrPublicSuffixes)
{
    const struct {
        const char* host;
        const char* domain;
        bool allowed;
    } cases[] = {
        {"www.example.com", NULL, true},
        {"www.example.com", "", true},
        {"www.example.com", "example.com", true},
        {"www.example.com", ".EXAMPLE.com", true},
        {"www.example.com", "www.example.com", true},
        {"www.example.com", "other.com", false},
        {"www.example.com", "dl.www.example.com", false},
        {"www.example.com", "com", false},
        {"shop.example.co.uk", "co.uk", false},
        {"shop.example.co.uk", "example.co.uk", true},
        {"co.uk", "co.uk", true},
        {"10.0.0.1", "0.0.1", false},
        {"10.0.0.1", "10.0.0.1", true},
        {"evil.net", "example.com.evil.net", false},
        {"", "example.com", false},
        {NULL, NULL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host ? c.host : "(null)") + " sets " + (c.domain ? c.domain : "(null)"));
        EXPECT_EQ(c.allowed, CookieTable::IsDomainAllowed(c.host, c.domain));
    }
}

} // namespace
