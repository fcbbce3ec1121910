// tests/grabber/links/LinkExtractorTest.cpp
#include "grabber/links/LinkExtractor.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>

namespace {

typedef std::vector<std::string> Links;
const char kBase[] = "http://www.example.com/dir/page.html";

TEST(LinkExtractorTest, HrefAndSrcValuesResolvedAgainstThePage)
{
    struct Case {
        const char* name;
        std::string page;
        Links links;
    } cases[] = {
        {"quoted, single-quoted and bare values", "<a href=\"a.zip\">x</a><A HREF='/b.zip'>y</A><img src=c.png>",
         {"http://www.example.com/dir/a.zip", "http://www.example.com/b.zip", "http://www.example.com/dir/c.png"}},
        {"absolute links stay, other hosts too", "<a href=\"http://cdn.example.net/f.zip\">",
         {"http://cdn.example.net/f.zip"}},
        {"entities in attributes", "<a href=\"get.php?id=1&amp;k=2\">", {"http://www.example.com/dir/get.php?id=1&k=2"}},
        {"blanks around the value and the '='", "<a href = \" ../up.zip \" >", {"http://www.example.com/up.zip"}},
        {"links that lead nowhere", "<a href=\"#top\"><a href=\"javascript:go()\"><a href=\"mailto:x@y\"><a href=\"\">",
         {}},
        {"other attributes are no links", "<a title=\"f.zip\" data-href=\"g.zip\" href=\"h.zip\">",
         {"http://www.example.com/dir/h.zip"}},
        {"each link once", "<a href=\"a.zip\"><a href=\"./a.zip\"><a href=\"a.zip\">", {"http://www.example.com/dir/a.zip"}},
        {"comments are skipped", "<!-- <a href=\"old.zip\"> --><a href=\"new.zip\">", {"http://www.example.com/dir/new.zip"}},
        {"an unterminated tag and quote end with the page", "<a href=\"cut.zip", {"http://www.example.com/dir/cut.zip"}},
        {"text outside tags", "href=\"no.zip\" <b>src=no.png</b>", {}},
        {"a link longer than any address", "<a href=\"" + std::string(3000, 'a') + "\">", {}},
    };
    for (const Case& c : cases) {
        LinkExtractor extractor;
        Links links;
        EXPECT_EQ(!c.links.empty(), extractor.GetLinksFromText(c.page, kBase, links)) << c.name;
        EXPECT_EQ(c.links, links) << c.name;
    }
}

TEST(LinkExtractorTest, HostilePagesAreReadOnce)
{
    // Tags that never close, comments that never end, one huge tag of attributes: each is one pass.
    const struct {
        std::string page;
        size_t links;
    } pages[] = {
        {std::string(4 << 20, '<'), 0},
        {std::string(1 << 20, '<') + ">", 0},
        {"<!--" + std::string(1 << 20, '<'), 0},
        {[] {
             std::string tag = "<a ";
             for (int i = 0; i < 100000; ++i)
                 tag += "href=x" + std::to_string(i) + " ";
             return tag + ">";
         }(),
         LinkExtractor::kMaxLinks},
    };
    for (const auto& p : pages) {
        LinkExtractor extractor;
        Links links;
        extractor.GetLinksFromText(p.page, kBase, links);
        EXPECT_EQ(p.links, links.size());
    }
}

TEST(LinkExtractorTest, FilesAreReadWholeWithinTheirBound)
{
    orxtest::ScratchFolder folder("links");
    const std::string page = folder.File("p.html");
    ASSERT_TRUE(orxtest::WriteWholeFile(page, "<a href=\"x.zip\">"));
    std::string data;
    EXPECT_TRUE(LinkExtractor::ReadWholeFile(page.c_str(), 16, data));
    EXPECT_EQ("<a href=\"x.zip\">", data);
    EXPECT_FALSE(LinkExtractor::ReadWholeFile(page.c_str(), 15, data));  // over the bound
    EXPECT_TRUE(data.empty());
    ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("empty.html"), ""));
    EXPECT_FALSE(LinkExtractor::ReadWholeFile(folder.File("empty.html").c_str(), 16, data));
    EXPECT_FALSE(LinkExtractor::ReadWholeFile(folder.File("none.html").c_str(), 16, data));

    LinkExtractor extractor;
    Links links;
    EXPECT_TRUE(extractor.GetLinksFromFile(page.c_str(), kBase, links));
    EXPECT_EQ(Links{"http://www.example.com/dir/x.zip"}, links);
}

} // namespace
