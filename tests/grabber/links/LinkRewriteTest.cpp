// tests/grabber/links/LinkRewriteTest.cpp
// Saved pages rewritten for offline reading: relative paths to the local copies (escaped so that
// every file name stays one link), absolute addresses, emptied base elements, meta refresh values,
// and the page replaced only by a whole new copy.
#include "grabber/links/LinkExtractor.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace {

const char kPageUrl[] = "http://www.example.com/dir/page.html";
const wchar_t kPagePath[] = L"C:\\site\\dir\\page.html";

// The links of the page, each given the rewrite kind and local path of its turn in the list.
struct Rewrite {
    int kind;
    const wchar_t* localPath;
};

std::string Rewritten(const std::string& page, const std::vector<Rewrite>& rewrites)
{
    LinkExtractor extractor;
    FoundLink* list = extractor.GetLinksFromText(page, kPageUrl, NULL);
    size_t i = 0;
    for (FoundLink* link = list; link && i < rewrites.size(); link = link->next, ++i) {
        link->rewriteKind = rewrites[i].kind;
        link->localPath = WideString(rewrites[i].localPath);
    }
    EXPECT_EQ(rewrites.size(), i);
    std::string out = LinkExtractor::RewriteText(page, kPagePath, list);
    LinkExtractor::FreeLinks(list);
    return out;
}

TEST(LinkRewriteTest, RelativePathsFromThePageToItsLocalCopies)
{
    const struct {
        const wchar_t* local;
        const char* link;
    } cases[] = {
        {L"C:\\site\\dir\\f.zip", "f.zip"},
        {L"c:\\SITE\\Dir\\f.zip", "f.zip"},  // folders compare without regard to case
        {L"C:\\site\\up.html", "../up.html"},
        {L"C:\\other\\x.html", "../../other/x.html"},
        {L"C:\\site\\dir\\img\\a b#1.png", "img/a%20b%231.png"},
        {L"C:\\site\\dir\\100% & 'more'.html", "100%25%20%26%20%27more%27.html"},
        {L"C:\\site\\dir\\caf\u00e9.html", "caf%C3%A9.html"},
        {L"\\\\server\\share\\x.html", "\\\\server\\share\\x.html"},  // a path from a root as it is
        {L"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(c.link, LinkExtractor::RelativeLink(kPagePath, c.local));
    }
}

TEST(LinkRewriteTest, EachKindReplacesTheValueInItsQuotes)
{
    const struct {
        const char* name;
        std::string page;
        std::vector<Rewrite> rewrites;
        std::string expected;
    } cases[] = {
        {"a local copy in the same folder", "<a href=\"f.zip\">x</a>", {{kRewriteLocal, L"C:\\site\\dir\\f.zip"}},
         "<a href=\"f.zip\">x</a>"},
        {"a local copy one folder up, single quotes kept", "<a href='http://www.example.com/up.html'>",
         {{kRewriteLocal, L"C:\\site\\up.html"}}, "<a href='../up.html'>"},
        {"the old fragment follows the new value", "<a href=\"sub/f.html#part\">",
         {{kRewriteLocal, L"C:\\site\\dir\\sub\\f.html"}}, "<a href=\"sub/f.html#part\">"},
        {"a character reference is no fragment", "<a href=\"q.html?a=1&#38;b=2\">",
         {{kRewriteLocal, L"C:\\site\\dir\\q.html"}}, "<a href=\"q.html\">"},
        {"the absolute address, escaped, an unquoted value in double quotes", "<img src=i.png alt=x>",
         {{kRewriteAbsolute, L""}}, "<img src=\"http://www.example.com/dir/i.png\" alt=x>"},
        {"absolute: references for '&' and blanks", "<a href='x y.html?a=1&amp;b=2'>", {{kRewriteAbsolute, L""}},
         "<a href='http://www.example.com/dir/x%20y.html?a=1&amp;b=2'>"},
        {"the base element emptied", "<base href=\"http://cdn.example.net/b/\"><a href=x.html>",
         {{kRewriteEmpty, L""}, {kRewriteKeep, L""}}, "<base href=\"\"><a href=x.html>"},
        {"a meta refresh keeps its delay", "<meta http-equiv=refresh content=\"5; URL=next.html#top\">",
         {{kRewriteLocal, L"C:\\site\\dir\\next.html"}}, "<meta http-equiv=refresh content=\"5; URL=next.html#top\">"},
        {"a meta refresh to its absolute address", "<meta http-equiv=refresh content='0;url=n.html'>",
         {{kRewriteAbsolute, L""}}, "<meta http-equiv=refresh content='0; URL=http://www.example.com/dir/n.html'>"},
        {"links of kind 0 stay as they are", "<a href=a.html><a href=b.html><a href=c.html>",
         {{kRewriteKeep, L""}, {kRewriteLocal, L"C:\\site\\b2.html"}, {kRewriteKeep, L""}},
         "<a href=a.html><a href=\"../b2.html\"><a href=c.html>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Rewritten(c.page, c.rewrites));
    }
}

TEST(LinkRewriteTest, LinksThatDoNotFitThePageAreLeftOut)
{
    const std::string page = "<a href=a.html><a href=b.html>";
    FoundLink second, first;
    first.rewriteKind = second.rewriteKind = kRewriteLocal;
    first.localPath = WideString(L"C:\\site\\dir\\x.html");
    second.localPath = WideString(L"C:\\site\\dir\\y.html");
    first.next = &second;
    const struct {
        const char* name;
        __int64 firstOffset, firstLength, secondOffset, secondLength;
        const char* expected;
    } cases[] = {
        {"both fit", 8, 6, 23, 6, "<a href=\"x.html\"><a href=\"y.html\">"},
        {"the second overlaps the first", 8, 6, 10, 6, "<a href=\"x.html\"><a href=b.html>"},
        {"past the end", 8, 6, 23, 60, "<a href=\"x.html\"><a href=b.html>"},
        {"a negative place", -1, 6, 23, 6, "<a href=a.html><a href=\"y.html\">"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        first.offset = c.firstOffset;
        first.length = c.firstLength;
        second.offset = c.secondOffset;
        second.length = c.secondLength;
        EXPECT_EQ(c.expected, LinkExtractor::RewriteText(page, kPagePath, &first));
    }
    first.next = NULL;
}

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

TEST(LinkRewriteTest, ThePageIsReplacedWholeOrNotAtAll)
{
    orxtest::ScratchFolder folder("rewrite");
    const std::string pagePath = folder.File("page.html");
    const std::string page = "<a href=\"f.zip\">";
    ASSERT_TRUE(orxtest::WriteWholeFile(pagePath, page));
    LinkExtractor extractor;
    FoundLink* list = extractor.GetLinksFromFile(Wide(pagePath).c_str(), kPageUrl, NULL);
    ASSERT_NE(nullptr, list);

    // Nothing to rewrite: the file is not even read.
    const std::wstring missing = Wide(folder.File("missing.html"));
    EXPECT_TRUE(LinkExtractor::RewriteLinks(missing.c_str(), list));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(missing.c_str()));

    list->rewriteKind = kRewriteAbsolute;
    // The new copy cannot be written beside the page: the page stays as it was.
    ASSERT_TRUE(CreateDirectoryA((pagePath + ".new").c_str(), NULL));
    EXPECT_FALSE(LinkExtractor::RewriteLinks(Wide(pagePath).c_str(), list));
    std::string data;
    ASSERT_TRUE(orxtest::ReadWholeFile(pagePath, &data));
    EXPECT_EQ(page, data);
    ASSERT_TRUE(RemoveDirectoryA((pagePath + ".new").c_str()));

    EXPECT_TRUE(LinkExtractor::RewriteLinks(Wide(pagePath).c_str(), list));
    ASSERT_TRUE(orxtest::ReadWholeFile(pagePath, &data));
    EXPECT_EQ("<a href=\"http://www.example.com/dir/f.zip\">", data);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((pagePath + ".new").c_str()));
    LinkExtractor::FreeLinks(list);
}

} // namespace
