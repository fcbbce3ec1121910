// tests/grabber/links/LinkExtractorTest.cpp
#include "grabber/links/LinkExtractor.h"
#include "grabber/links/PageScan.h"
#include "grabber/links/UrlToolkit.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>
#include <cstring>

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

namespace {

// What a found link must be: its address, flags, and its value as the page writes it.
struct Expected {
    std::string url;
    unsigned long flags;
    std::string written;  // page.substr(offset, length)
    long delay = 0;
};

std::vector<Expected> Found(const std::string& page, const char* pageUrl, bool reduced = false, int* count = NULL,
                            bool* noFollow = NULL)
{
    LinkExtractor extractor;
    extractor.reducedSet = reduced;
    int n = -1;
    FoundLink* list = extractor.GetLinksFromText(page, pageUrl, &n);
    std::vector<Expected> out;
    for (FoundLink* l = list; l; l = l->next)
        out.push_back({l->url->url, l->flags, page.substr((size_t)l->offset, (size_t)l->length), l->refreshDelay});
    LinkExtractor::FreeLinks(list);
    if (count)
        *count = n;
    if (noFollow)
        *noFollow = extractor.NoFollow();
    return out;
}

void ExpectLinks(const std::vector<Expected>& expected, const std::vector<Expected>& found)
{
    ASSERT_EQ(expected.size(), found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].url, found[i].url);
        EXPECT_EQ(expected[i].flags, found[i].flags) << std::hex << found[i].flags;
        EXPECT_EQ(expected[i].written, found[i].written);
        EXPECT_EQ(expected[i].delay, found[i].delay);
    }
}

const std::string kDir = "http://www.example.com/dir/";

TEST(LinkExtractorTest, EachTagGivesItsLinksWithTheirPlaces)
{
    const struct {
        const char* name;
        std::string page;
        std::vector<Expected> links;
    } cases[] = {
        {"an anchor with a bare file name", "<a href=\"f.zip\">", {{kDir + "f.zip", 0x22, "\"f.zip\""}}},
        {"names in any case, a path from the root", "<A HREF='/g.zip'>", {{"http://www.example.com/g.zip", 0x20, "'/g.zip'"}}},
        {"an unquoted value, blanks around the '='", "<a href = u.html >", {{kDir + "u.html", 0x22, "u.html"}}},
        {"its own scheme", "<area href=\"http://other.example/x\">", {{"http://other.example/x", 0x24, "\"http://other.example/x\""}}},
        {"applet", "<applet code=Main.class>", {{kDir + "Main.class", 0x12, "Main.class"}}},
        {"bgsound", "<bgsound src='s.wav'>", {{kDir + "s.wav", 0x12, "'s.wav'"}}},
        {"body", "<body background=\"bg.gif\">", {{kDir + "bg.gif", 0x12, "\"bg.gif\""}}},
        {"embed: both attributes, in their order", "<embed src=e.swf href=e.html>",
         {{kDir + "e.swf", 0x32, "e.swf"}, {kDir + "e.html", 0x22, "e.html"}}},
        {"fig", "<fig src=f.png>", {{kDir + "f.png", 0x12, "f.png"}}},
        {"form", "<form method=post action=\"/cgi/post\">", {{"http://www.example.com/cgi/post", 0x01, "\"/cgi/post\""}}},
        {"frame", "<frame src=\"f.html\">", {{kDir + "f.html", 0x32, "\"f.html\""}}},
        {"iframe", "<iframe src=i.html>", {{kDir + "i.html", 0x32, "i.html"}}},
        {"img: src, lowsrc and href", "<img src=i.png lowsrc=l.png href=h.png alt=x.png/>",
         {{kDir + "i.png", 0x12, "i.png"}, {kDir + "l.png", 0x12, "l.png"}, {kDir + "h.png", 0x12, "h.png"}}},
        {"input", "<input type=image src=b.png>", {{kDir + "b.png", 0x12, "b.png"}}},
        {"layer", "<layer src=l.html>", {{kDir + "l.html", 0x32, "l.html"}}},
        {"overlay", "<overlay src=o.html>", {{kDir + "o.html", 0x32, "o.html"}}},
        {"script", "<script src=\"j.js\"></script>", {{kDir + "j.js", 0x12, "\"j.js\""}}},
        {"table, td and th", "<table background=t.gif><td background=d.gif><th background=h.gif>",
         {{kDir + "t.gif", 0x12, "t.gif"}, {kDir + "d.gif", 0x12, "d.gif"}, {kDir + "h.gif", 0x12, "h.gif"}}},
        {"link elements: style sheets and icons are resources", "<link rel=\"stylesheet\" href=\"s.css\">"
         "<LINK REL='Shortcut Icon' HREF='/favicon.ico'><link rel=next href=n.html>",
         {{kDir + "s.css", 0x12, "\"s.css\""}, {"http://www.example.com/favicon.ico", 0x10, "'/favicon.ico'"},
          {kDir + "n.html", 0x02, "n.html"}}},
        {"a meta refresh: the delay, the content as the place", "<meta http-equiv=\"Refresh\" content=\"5; URL=next.html\">",
         {{kDir + "next.html", 0x62, "\"5; URL=next.html\"", 5}}},
        {"a meta refresh in any case, without blanks", "<META HTTP-EQUIV=refresh CONTENT='0;url=/n.html'>",
         {{"http://www.example.com/n.html", 0x60, "'0;url=/n.html'", 0}}},
        {"a refresh without an address is no link", "<meta http-equiv=refresh content=\"30\">", {}},
        {"a fragment alone is the page itself", "<a href=\"#top\">", {{kDir + "page.html", 0x22, "\"#top\""}}},
        {"the base element and the links after it", "<a href=a.html><base href=\"http://cdn.example.net/b/\"><a href=x.html>",
         {{kDir + "a.html", 0x22, "a.html"}, {"http://cdn.example.net/b/", 0x0D, "\"http://cdn.example.net/b/\""},
          {"http://cdn.example.net/b/x.html", 0x22, "x.html"}}},
        {"a second base is merged with the first", "<base href=/one/><base href=two/><a href=x>",
         {{"http://www.example.com/one/", 0x09, "/one/"}, {"http://www.example.com/one/two/", 0x0B, "two/"},
          {"http://www.example.com/one/two/x", 0x22, "x"}}},
        {"references in values", "<a href=\"a&amp;b&#38;c&#x26;d&lt;&quot;&nbsp;e&ampx&copy;\">",
         {{kDir + "a&b&c&d%3C%22%A0e&ampx&copy;", 0x22, "\"a&amp;b&#38;c&#x26;d&lt;&quot;&nbsp;e&ampx&copy;\""}}},
        {"a reference without its ';' before a blank", "<a href='x&amp y'>", {{kDir + "x&%20y", 0x22, "'x&amp y'"}}},
        {"blanks inside quotes go", "<a href=\"  sp.html\t \">", {{kDir + "sp.html", 0x22, "\"  sp.html\t \""}}},
        {"comments, with dashes inside and before the end", "<!-- <a href=c1> -- still --><!-- x ---><a href=c2>",
         {{kDir + "c2", 0x22, "c2"}}},
        {"declarations end outside their strings and comments",
         "<!DOCTYPE html \"a > b\" -- c > d -- ><a href=d.html>", {{kDir + "d.html", 0x22, "d.html"}}},
        {"unknown tags are scanned and left", "<xyz href=\"no.html\" src=no2.html><a href=yes.html>",
         {{kDir + "yes.html", 0x22, "yes.html"}}},
        {"end tags give nothing", "</a href=\"no.html\"></img src=x><a href=yes.html>", {{kDir + "yes.html", 0x22, "yes.html"}}},
        {"a '<' that opens no tag", "if (a < b) <a href=lt.html>", {{kDir + "lt.html", 0x22, "lt.html"}}},
        {"a quote left open across a line end gives the tag up at its '>'",
         "<a href=\"broken.html>\n<p>text</p><a href=\"next.html\">", {{kDir + "next.html", 0x22, "\"next.html\""}}},
        {"a quoted value may span a line end", "<a href=\"multi\nline.html\">",
         {{kDir + "multi%0Aline.html", 0x22, "\"multi\nline.html\""}}},
        {"a byte above 127 in an attribute name gives the tag up", "<a t\xe9st=1 href=no.html><a href=yes.html>",
         {{kDir + "yes.html", 0x22, "yes.html"}}},
        {"values that do not parse", "<a href=\"javascript:go()\"><a href=\"http://[::1]/\"><a href=\"http://h:x/\">", {}},
        {"other attributes", "<a title=f.zip data-href=g.zip name=n href=h.zip>", {{kDir + "h.zip", 0x22, "h.zip"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int count = -1;
        std::vector<Expected> found = Found(c.page, kBase, false, &count);
        EXPECT_EQ(static_cast<int>(c.links.size()), count);
        ExpectLinks(c.links, found);
    }
}

TEST(LinkExtractorTest, WithoutABaseOnlyAbsoluteValuesAreLinks)
{
    ExpectLinks({{"http://abs.example/x", 0x24, "\"http://abs.example/x\""}},
                Found("<a href=rel.html><a href=\"http://abs.example/x\">", ""));
    ExpectLinks({{"http://b.example/", 0x0D, "\"http://b.example/\""}, {"http://b.example/r.html", 0x22, "r.html"}},
                Found("<base href=\"http://b.example/\"><a href=r.html>", ""));
}

TEST(LinkExtractorTest, TheReducedSetReadsAnchorsAreasBaseIframesAndMeta)
{
    const std::string page = "<a href=a.html><applet code=c.class><area href=ar.html><img src=i.png>"
                             "<iframe src=if.html><frame src=fr.html><base href=/b/><form action=f.cgi>"
                             "<link rel=stylesheet href=s.css><script src=j.js></script>"
                             "<meta http-equiv=refresh content=\"1; URL=m.html\"><embed src=e.swf>";
    ExpectLinks({{kDir + "a.html", 0x22, "a.html"},
                 {kDir + "ar.html", 0x22, "ar.html"},
                 {kDir + "if.html", 0x32, "if.html"},
                 {"http://www.example.com/b/", 0x09, "/b/"},
                 {"http://www.example.com/b/m.html", 0x62, "\"1; URL=m.html\"", 1}},
                Found(page, kBase, true));
    EXPECT_EQ(12u, Found(page, kBase, false).size());
}

TEST(LinkExtractorTest, RobotsMetaMarksThePageNotToBeFollowed)
{
    const struct {
        const char* page;
        bool noFollow;
    } cases[] = {
        {"<meta name=\"robots\" content=\"index, NoFollow\">", true},
        {"<META NAME=ROBOTS CONTENT=none>", true},
        {"<meta name=\"robots\" content=\"noindex,follow\">", false},
        {"<meta name=\"description\" content=\"nofollow\">", false},
        {"<a href=x>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        bool noFollow = !c.noFollow;
        Found(c.page, kBase, false, NULL, &noFollow);
        EXPECT_EQ(c.noFollow, noFollow);
    }
}

TEST(LinkExtractorTest, MetaCookiesGoOnlyToTheirPagesSite)
{
    const struct {
        const char* content;
        const char* page;
        const char* url;  // null: no cookie
        const char* name;
        const char* value;
    } cases[] = {
        {"sid=1", "http://www.example.com/dir/page.html", "http://www.example.com/dir/", "sid", "1"},
        {"sid=1; path=/; domain=.example.com", "http://www.example.com/dir/p.html", "http://example.com/", "sid", "1"},
        {" sid = a b ;Domain=www.example.com; Path=x", "http://www.example.com/p", "http://www.example.com/x", "sid",
         "a b"},
        {"sid=1; DOMAIN=evil.example", "http://www.example.com/dir/p", "http://www.example.com/dir/", "sid", "1"},
        {"sid=1; domain=.com", "http://www.example.com/p", "http://www.example.com/", "sid", "1"},
        {"sid=1; domain=co.uk", "http://shop.example.co.uk/p", "http://shop.example.co.uk/", "sid", "1"},
        {"sid=1; domain=ample.com", "http://www.example.com/p", "http://www.example.com/", "sid", "1"},
        {"sid=1; domain=0.0.1", "http://10.0.0.1/p", "http://10.0.0.1/", "sid", "1"},
        {"sid=1; dOmain=example.com", "http://www.example.com/p", "http://www.example.com/", "sid", "1"},
        {"sid=1", "https://secure.example/a/b/c", "https://secure.example/a/b/", "sid", "1"},
        {"sid=v\r\nother=2", "http://h.example/", "http://h.example/", "sid", "v"},
        {"noequals", "http://h.example/", NULL, NULL, NULL},
        {"=v", "http://h.example/", NULL, NULL, NULL},
        {"sid=1", "javascript:x", NULL, NULL, NULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::string url, name, value;
        ASSERT_EQ(c.url != NULL, MetaCookieTarget(c.content, c.page, url, name, value));
        if (c.url) {
            EXPECT_EQ(c.url, url);
            EXPECT_EQ(c.name, name);
            EXPECT_EQ(c.value, value);
        }
    }
    std::string url, name, value;
    EXPECT_TRUE(MetaCookieTarget(std::string(127, 'n') + "=v", "http://h.example/", url, name, value));
    EXPECT_FALSE(MetaCookieTarget(std::string(128, 'n') + "=v", "http://h.example/", url, name, value));
}

std::string StoredCookies(const char* url)
{
    char text[2048] = "";
    DWORD size = sizeof(text);
    return InternetGetCookieA(url, NULL, text, &size) ? std::string(text, strlen(text)) : std::string();
}

TEST(LinkExtractorTest, MetaCookiesReachTheSystemsStoreInBothSets)
{
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced set" : "full set");
        const std::string own = reduced ? "http://own-reduced.example" : "http://own-full.example";
        const std::string victim = reduced ? "victim-reduced.example" : "victim-full.example";
        const std::string page = "<meta http-equiv=\"Set-Cookie\" content=\"grown=yes; path=/\">"
                                 "<meta http-equiv=Set-Cookie content=\"grfar=no; domain=." + victim + "; path=/\">";
        Found(page, (own + "/dir/page.html").c_str(), reduced);
        const std::string stored = StoredCookies((own + "/x").c_str());
        EXPECT_NE(std::string::npos, stored.find("grown=yes")) << stored;
        EXPECT_NE(std::string::npos, stored.find("grfar=no")) << stored;  // kept for the page's own host
        EXPECT_EQ("", StoredCookies(("http://" + victim + "/").c_str()));
    }
}

TEST(LinkExtractorTest, APageOfOpenQuotesIsReadOnce)
{
    // Every value's quote closes only in the next tag and no ">" follows anywhere.
    std::string page;
    for (int i = 0; i < 200000; ++i)
        page += "<a href=\"x\n";
    LinkExtractor extractor;
    Links links;
    EXPECT_TRUE(extractor.GetLinksFromText(page, kBase, links));
    EXPECT_EQ(Links{kDir + "x%0A%3Ca%20href="}, links);
}

} // namespace
