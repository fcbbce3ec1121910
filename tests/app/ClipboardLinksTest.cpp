// tests/app/ClipboardLinksTest.cpp
#include "app/ClipboardLinks.h"
#include <gtest/gtest.h>

namespace {

std::vector<std::string> Addresses(const std::vector<FoundLink>& links)
{
    std::vector<std::string> out;
    for (const auto& l : links)
        out.push_back(l.address);
    return out;
}

TEST(ClipboardLinksTest, PlainText)
{
    using V = std::vector<std::string>;
    const struct {
        const char* text;
        V expected;
    } cases[] = {
        {"", V{}},
        {"no links here", V{}},
        {"http://a.example/x.zip", V{"http://a.example/x.zip"}},
        {"http://a.example/x.zip http://b.example/y.zip", V{"http://a.example/x.zip", "http://b.example/y.zip"}},
        // A space not followed by a scheme belongs to the link.
        {"get http://a.example/my file.zip now", V{"http://a.example/my file.zip now"}},
        // The space rule reads the scheme in any case, the search for links only in lower case.
        {"http://a/x.zip FTP://b/y.zip", V{"http://a/x.zip"}},
        {"http://a/x.zip Ftp://b/ y", V{"http://a/x.zip"}},
        {"'http://a/x.zip' and more", V{"http://a/x.zip"}},
        // Without its closing apostrophe the link runs to the end.
        {"'http://a/x.zip and more", V{"http://a/x.zip and more"}},
        {"\"http://a/x.zip\">text", V{"http://a/x.zip"}},
        {"<a>http://a/x.zip</a>\r\nmms://m/s", V{"http://a/x.zip</a", "mms://m/s"}},
        {"x https://s/1\tftp://f/2\nhttp://h/3", V{"https://s/1", "ftp://f/2", "http://h/3"}},
        // Schemes are matched case-sensitively when searching.
        {"HTTP://a/x.zip", V{}},
        {"rtmp://r/app/s", V{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<FoundLink> links;
        EXPECT_EQ((int)c.expected.size(), ExtractLinksFromText(c.text, links));
        EXPECT_EQ(c.expected, Addresses(links));
    }
}

TEST(ClipboardLinksTest, LongLinksAreCut)
{
    std::string text = "http://a/" + std::string(3000, 'x');
    std::vector<FoundLink> links;
    ASSERT_EQ(1, ExtractLinksFromText(text.c_str(), links));
    EXPECT_EQ(1999u, links[0].address.size());
}

TEST(ClipboardLinksTest, HtmlFragments)
{
    using V = std::vector<std::string>;
    const struct {
        const char* fragment;
        const char* base;
        V expected;
    } cases[] = {
        {"<a href=\"x.zip\">x</a>", "http://site.example/dir/page.html", V{"http://site.example/dir/x.zip"}},
        {"<a HREF='/y.zip'>", "http://site.example/dir/", V{"http://site.example/y.zip"}},
        {"<a href = http://o.example/z.zip>", "http://site.example/", V{"http://o.example/z.zip"}},
        {"<a href=a.zip><a href=\"b.zip\">", "", V{"a.zip", "b.zip"}},
        // "href" without '=' is no link; "hreflang" is not taken either.
        {"href is a word; <a hreflang=en href=c.zip>", "", V{"c.zip"}},
        {"<a title=x>", "", V{}},
        // Unclosed quote: the rest of the fragment, and the last link.
        {"<a href=\"d.zip>text", "", V{"d.zip>text"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fragment);
        std::vector<FoundLink> links;
        EXPECT_EQ((int)c.expected.size(), ExtractLinksFromHtmlFragment(c.fragment, c.base, "http://page/", links));
        EXPECT_EQ(c.expected, Addresses(links));
        for (const auto& l : links)
            EXPECT_EQ("http://page/", l.page);
    }
}

std::string HtmlFormat(const std::string& head, const std::string& fragment)
{
    return "Version:0.9\r\nStartHTML:0\r\nEndHTML:0\r\nSourceURL:http://page.example/dir/p.html\r\n" + head +
           "<html><body><!--StartFragment-->" + fragment + "<!--EndFragment--></body></html>";
}

TEST(ClipboardLinksTest, HtmlFormatUsesBaseThenSource)
{
    using V = std::vector<std::string>;
    const struct {
        std::string html;
        V expected;
    } cases[] = {
        {HtmlFormat("", "<a href=\"f.zip\">f</a>"), V{"http://page.example/dir/f.zip"}},
        {HtmlFormat("<BASE href=\"http://base.example/b/\">", "<a href=\"f.zip\">f</a>"),
         V{"http://base.example/b/f.zip"}},
        {HtmlFormat("<BASE HREF='http://q.example/'>", "<a href=g.zip>"), V{"http://q.example/g.zip"}},
        // A BASE whose quote never closes gives no base.
        {HtmlFormat("<BASE href=\"http://broken.example/", "<a href=\"f.zip\">f</a>"),
         V{"http://page.example/dir/f.zip"}},
        // Links after the end mark are not part of the copy.
        {HtmlFormat("", "<a href=\"in.zip\">") + "<a href=\"out.zip\">", V{"http://page.example/dir/in.zip"}},
        {HtmlFormat("", "plain text only"), V{}},
        {"no fragment marks <a href=\"x.zip\">", V{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        std::vector<FoundLink> links;
        EXPECT_EQ((int)c.expected.size(), ExtractLinksFromHtmlFormat(c.html.c_str(), links));
        EXPECT_EQ(c.expected, Addresses(links));
    }
}

TEST(ClipboardLinksTest, WideAddressesAreEscapedUtf8)
{
    EXPECT_EQ("http://h/%C3%A9.zip", EscapeWideAddress(L"http://h/\x00E9.zip"));
    EXPECT_EQ("http://h/%E4%B8%AD", EscapeWideAddress(L"http://h/\x4E2D"));
    EXPECT_EQ("http://h/%F0%9F%98%80", EscapeWideAddress(L"http://h/\xD83D\xDE00"));
}

} // namespace
