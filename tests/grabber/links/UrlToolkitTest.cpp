// tests/grabber/links/UrlToolkitTest.cpp
// The address toolkit of the link readers: addresses parsed into their parts (and the errors of those
// that cannot be), relative links merged with a base, and the narrow and HTML forms of links.
#include "grabber/links/UrlToolkit.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(UrlToolkitTest, AddressesParseIntoTheirParts)
{
    const struct {
        const char* text;
        const char* url;
        const char* host;
        int port;
        const char* path;
        const char* parameters;
        const char* query;
        const char* fragment;
        const char* folder;
        const char* fileName;
        const char* user;  // null: no user part
        const char* password;
    } cases[] = {
        // Capitals in the host, the default port written out, "." and ".." segments: rebuilt.
        {"HTTP://WWW.Example.COM:80/a/./b/../c.html", "http://www.example.com/a/c.html", "www.example.com", 80,
         "a/c.html", "", "", "", "a", "c.html", NULL, NULL},
        // Nothing to rebuild: the re-encoded text stands, a written-out default port with it.
        {"https://h.example:443/x.bin", "https://h.example:443/x.bin", "h.example", 443, "x.bin", "", "", "", "",
         "x.bin", NULL, NULL},
        {"mms://media.example:1756/live/s", "mms://media.example:1756/live/s", "media.example", 1756, "live/s", "",
         "", "", "live", "s", NULL, NULL},
        // A fragment is taken apart and never stays in the text.
        {"http://h/x.html#part2", "http://h/x.html", "h", 80, "x.html", "", "", "part2", "", "x.html", NULL, NULL},
        {"http://h", "http://h/", "h", 80, "", "", "", "", "", "", NULL, NULL},
        {"http://h?q=1", "http://h/?q=1", "h", 80, "", "", "q=1", "", "", "", NULL, NULL},
        {"http://h/p;type=a?q=1#f", "http://h/p;type=a?q=1", "h", 80, "p", "type=a", "q=1", "f", "", "p", NULL, NULL},
        // For ftp the "?" and what follows it stay in the path.
        {"ftp://h/dir/f?x=1", "ftp://h/dir/f?x=1", "h", 21, "dir/f?x=1", "", "", "", "dir", "f?x=1", NULL, NULL},
        // Empty segments go, ".." never climbs above the root, a folder keeps its closing "/".
        {"http://h//a///b", "http://h/a/b", "h", 80, "a/b", "", "", "", "a", "b", NULL, NULL},
        {"http://h/a/../../b", "http://h/b", "h", 80, "b", "", "", "", "", "b", NULL, NULL},
        {"http://h/dir/", "http://h/dir/", "h", 80, "dir/", "", "", "", "dir", "", NULL, NULL},
        {"http://h/a/b/..", "http://h/a/", "h", 80, "a/", "", "", "", "a", "", NULL, NULL},
        // Re-encoded first: a blank escaped, an escape of a letter decoded; folder and name decoded.
        {"http://h/a b/c%41.txt", "http://h/a%20b/cA.txt", "h", 80, "a%20b/cA.txt", "", "", "", "a b", "cA.txt", NULL,
         NULL},
        // The user part, decoded; escaped again when the text is rebuilt.
        {"http://user:p%40ss@h:8080/f", "http://user:p%40ss@h:8080/f", "h", 8080, "f", "", "", "", "", "f", "user",
         "p@ss"},
        {"ftp://us%3Aer:pw@FTP.example/f", "ftp://us%3Aer:pw@ftp.example/f", "ftp.example", 21, "f", "", "", "", "",
         "f", "us:er", "pw"},
        {"ftp://anon@h/", "ftp://anon@h/", "h", 21, "", "", "", "", "", "", "anon", ""},
        // An "@" after the path is no user part.
        {"http://h/mail@x", "http://h/mail@x", "h", 80, "mail@x", "", "", "", "", "mail@x", NULL, NULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int error = -1;
        ParsedUrl* url = ParseUrl(c.text, &error);
        ASSERT_NE(nullptr, url);
        EXPECT_EQ(kParseOk, error);
        EXPECT_EQ(c.url, url->url);
        EXPECT_EQ(c.host, url->host);
        EXPECT_EQ(c.port, url->port);
        EXPECT_EQ(c.path, url->path);
        EXPECT_EQ(c.parameters, url->parameters);
        EXPECT_EQ(c.query, url->query);
        EXPECT_EQ(c.fragment, url->fragment);
        EXPECT_EQ(c.folder, url->folder);
        EXPECT_EQ(c.fileName, url->fileName);
        EXPECT_EQ(c.user != NULL, url->hasUser);
        EXPECT_EQ(c.user ? c.user : "", url->userName);
        EXPECT_EQ(c.password ? c.password : "", url->password);
        FreeParsedUrl(url);
    }
}

TEST(UrlToolkitTest, AddressesThatCannotBeParsedTellWhy)
{
    const struct {
        const char* text;
        int error;
    } cases[] = {
        {"", kParseUnknownScheme},
        {"gopher://h/x", kParseUnknownScheme},
        {"javascript:go()", kParseUnknownScheme},
        {"rtmp://h/app", kParseUnknownScheme},
        {"http:///x", kParseEmptyHost},
        {"http://user@/x", kParseEmptyHost},
        {"http://h:8a/", kParseBadPort},
        {"http://h:70000/", kParseBadPort},
        {"http://h:0/", kParseBadPort},
        {"http://:pw@h/", kParseBadUser},
        {"http://[::1/x", kParseBracketedHostOpen},
        {"http://[::1]:80/x", kParseBracketedHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int error = -1;
        EXPECT_EQ(nullptr, ParseUrl(c.text, &error));
        EXPECT_EQ(c.error, error);
    }
    EXPECT_EQ(nullptr, ParseUrl(NULL, NULL));
}

TEST(UrlToolkitTest, RelativeLinksMergeWithTheirBase)
{
    const char* base = "http://h.example/d/p.html?x=1";
    const struct {
        const char* base;
        const char* relative;
        const char* merged;
    } cases[] = {
        {base, "q.html", "http://h.example/d/q.html"},
        {base, "../up.html", "http://h.example/d/../up.html"},  // ParseUrl resolves it
        {base, "?y=2", "http://h.example/d/p.html?y=2"},
        {base, "#top", "http://h.example/d/p.html?x=1#top"},
        {"http://h.example/d/p.html#a", "#b", "http://h.example/d/p.html#b"},
        {base, "//other.example/z", "http://other.example/z"},
        {base, "/root.html", "http://h.example/root.html"},
        {base, "https://s.example/y", "https://s.example/y"},
        {base, "mailto:x@y", "mailto:x@y"},
        {base, "", base},
        {"http://h.example", "a.html", "http://h.example/a.html"},
        {"http://h.example?q=1", "/a.html", "http://h.example/a.html"},
        // Only the slashes before the query or fragment count.
        {"http://h.example/d/p.html?go=/x/y", "q", "http://h.example/d/q"},
        {"http://h.example/d/p.html;v=/w", "q", "http://h.example/d/q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.relative);
        EXPECT_EQ(c.merged, MergeUrl(c.base, c.relative));
    }
}

TEST(UrlToolkitTest, OwnSchemesAreLettersDigitsPlusOrMinusBeforeAColon)
{
    for (const char* yes : {"http:", "svn+ssh://h", "x-y:z", "a1:"})
        EXPECT_TRUE(HasOwnScheme(yes)) << yes;
    for (const char* no : {"", ":x", "a.b:c", "page.html", "/x:y", "a_b:c"})
        EXPECT_FALSE(HasOwnScheme(no)) << no;
}

TEST(UrlToolkitTest, WideTextBecomesTheCodePageOrUtf8)
{
    std::string narrow = "left over";
    WideToAnsiOrUtf8(L"", narrow);
    EXPECT_EQ("", narrow);
    WideToAnsiOrUtf8(L"C:\\site\\page.html", narrow);
    EXPECT_EQ("C:\\site\\page.html", narrow);
    // A character the code page cannot hold: the whole text in UTF-8.
    if (GetACP() == 1252) {
        WideToAnsiOrUtf8(L"caf\u00e9", narrow);
        EXPECT_EQ("caf\xe9", narrow);
        WideToAnsiOrUtf8(L"caf\u00e9 \u4e2d", narrow);
        EXPECT_EQ("caf\xc3\xa9 \xe4\xb8\xad", narrow);
    }
}

TEST(UrlToolkitTest, AddressesEscapedForAnAttribute)
{
    EXPECT_EQ("http://h/a&#32;b?x=1&amp;y=&quot;&lt;&gt;&quot;", HtmlEscapeUrl("http://h/a b?x=1&y=\"<>\""));
    EXPECT_EQ("http://h/plain", HtmlEscapeUrl("http://h/plain"));
}

} // namespace
