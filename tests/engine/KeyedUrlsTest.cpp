// tests/engine/KeyedUrlsTest.cpp
// Stream addresses kept under a key in a video page's scripts.
#include <windows.h>
#include "engine/KeyedUrls.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>

namespace {

typedef std::vector<std::string> Links;

TEST(KeyedUrlsTest, ValuesUnderTheKeyInBothForms)
{
    struct Case {
        const char* name;
        const char* key;
        size_t keyLength;
        std::string page;
        Links links;
    } cases[] = {
        {"query form: up to the next '&', unescaped", "fmt_url_map", 11,
         "x&fmt_url_map=34%7Chttp%3A%2F%2Fv1.example%2Fs%3Fid%3D1&other=1",
         {"http://v1.example/s?id=1"}},
        {"query form without a closing '&' is skipped", "fmt_url_map", 11, "fmt_url_map=http://v.example/a", {}},
        {"script form: up to the next quote, \\/ becomes /, no unescaping", "\"url\":", 4,
         "{\"url\": \"http:\\/\\/v2.example\\/s?sig=a%2Cb\"}", {"http://v2.example/s?sig=a%2Cb"}},
        {"script form holding two addresses", "fmt_url_map", 11,
         "\"fmt_url_map\": \"http:\\/\\/a.example\\/1,http:\\/\\/b.example\\/2\"",
         {"http://a.example/1", "http://b.example/2"}},
        {"several addresses in one value are split before each http", "fmt_url_map", 11,
         "fmt_url_map=5|http://a.example/1|http://b.example/2&", {"http://a.example/1", "http://b.example/2"}},
        {"a piece ends at its first comma", "fmt_url_map", 11,
         "fmt_url_map=http://a.example/1,34|http://b.example/2,5&", {"http://a.example/1", "http://b.example/2"}},
        {"each address once, every occurrence of the key", "\"url\":", 4,
         "[{\"url\":\"http://a.example/1\"},{\"url\":\"http://a.example/1\"},{\"url\":\"http://c.example/3\"}]",
         {"http://a.example/1", "http://c.example/3"}},
        {"the key with another character after it is no value", "\"url\":", 4, "\"url\"=http://a.example/&", {}},
        {"the key at the very end of the page", "fmt_url_map", 11, "aaa fmt_url_map", {}},
        {"a value that runs to the page's last byte", "\"url\":", 4, "{\"url\":\"http://a.example/z\"",
         {"http://a.example/z"}},
        {"no http after the key", "fmt_url_map", 11, "fmt_url_map=ftp://a.example/1&", {}},
    };
    for (const Case& c : cases) {
        Links links;
        EXPECT_EQ(!c.links.empty(), ExtractKeyedUrlsFromText(c.key, c.keyLength, c.page, links)) << c.name;
        EXPECT_EQ(c.links, links) << c.name;
    }
}

TEST(KeyedUrlsTest, AHugeValueOfEscapedSlashesIsReadOnceAndGivesNothing)
{
    // Unescaped pair by pair this took minutes (each pair moved the rest of the value).
    std::string page = "{\"url\":\"http://a/";
    for (int i = 0; i < 2 * 1024 * 1024; ++i)
        page += "\\/";
    page += "\"}";
    Links links;
    const DWORD begin = GetTickCount();
    EXPECT_FALSE(ExtractKeyedUrlsFromText("\"url\":", 4, page, links));
    EXPECT_TRUE(links.empty());
    EXPECT_LT(GetTickCount() - begin, 10000u);
    // A value of an address's length is still taken.
    EXPECT_TRUE(ExtractKeyedUrlsFromText("\"url\":", 4, "{\"url\":\"http:\\/\\/a.example\\/v.flv\"}", links));
    EXPECT_EQ(Links{"http://a.example/v.flv"}, links);
}

TEST(KeyedUrlsTest, PagesFullOfKeysWithoutEndsGiveNothing)
{
    // Every occurrence starts a value that never ends: each must not read the rest of the page again.
    std::string page;
    for (int i = 0; i < 200000; ++i)
        page += "fmt_url_map=http:";
    Links links;
    EXPECT_FALSE(ExtractKeyedUrlsFromText("fmt_url_map", 11, page, links));
    // The script form always finds its end: the next key's quote.
    std::string script;
    for (int i = 0; i < 200000; ++i)
        script += "\"url\":\"http:";
    EXPECT_TRUE(ExtractKeyedUrlsFromText("\"url\":", 4, script, links));
    EXPECT_EQ(Links{"http:"}, links);
}

TEST(KeyedUrlsTest, BothKeysFillOneListFromTheFile)
{
    orxtest::ScratchFolder folder("keyed");
    const std::string page = folder.File("watch.html");
    ASSERT_TRUE(orxtest::WriteWholeFile(
        page, "<script>var a = {\"fmt_url_map\": \"http:\\/\\/v1.example\\/a\"}; var b = {\"url\":\"http://v2.example/b\"};"
              " var c = {\"url\":\"http://v1.example/a\"};</script>"));
    Links links;
    EXPECT_TRUE(ExtractKeyedUrls("fmt_url_map", 11, page.c_str(), links));
    EXPECT_TRUE(ExtractKeyedUrls("\"url\":", 4, page.c_str(), links));
    EXPECT_EQ((Links{"http://v1.example/a", "http://v2.example/b"}), links);
    Links none;
    EXPECT_FALSE(ExtractKeyedUrls("\"url\":", 4, folder.File("missing.html").c_str(), none));
}

} // namespace
