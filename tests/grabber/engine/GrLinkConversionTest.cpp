// tests/grabber/engine/GrLinkConversionTest.cpp
// Saved pages rewritten to read offline, and link texts cut to what an item keeps.
#include "grabber/engine/GrItem.h"
#include "tests/grabber/engine/GrTestSupport.h"

namespace {

using grtest::GrFixture;

TEST_F(GrFixture, LinkTextsAreCutOnACharacterBoundary)
{
    const std::string e = "\xC3\xA9";          // two bytes
    const std::string euro = "\xE2\x82\xAC";   // three bytes
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"255 bytes stay", std::string(255, 'a'), std::string(255, 'a')},
        {"256 bytes are cut", std::string(256, 'a'), std::string(255, 'a')},
        {"300 bytes", std::string(300, 'a'), std::string(255, 'a')},
        {"a two-byte character across the cut", std::string(254, 'a') + e + "b", std::string(254, 'a')},
        {"a two-byte character ending at the cut", std::string(253, 'a') + e + "b", std::string(253, 'a') + e},
        {"a three-byte character across the cut", std::string(253, 'a') + euro + "b", std::string(253, 'a')},
        {"line ends become blanks", "a\r\nb", "a  b"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        CutLinkText(text);
        EXPECT_EQ(c.expected, text);
    }
}

class GrLinkConversionTest : public GrFixture {
protected:
    void AddSaved(long index, const char* url, const std::string& relative, bool exists, BYTE isHtml,
                  const std::string& content = "x")
    {
        GrItem item;
        item.url = url;
        item.isHtml = isHtml;
        item.downloadState = relative.empty() ? kItemNotDownloaded : kItemDownloaded;
        if (!relative.empty()) {
            const std::string path = folder.Path() + relative;
            item.savePath = std::wstring(path.begin(), path.end()).c_str();
            if (exists) {
                ASSERT_TRUE(orxtest::WriteWholeFile(path, content));
            }
        }
        ASSERT_EQ(index, gr->itemStore.AddItem(index, index, item));
    }
};

TEST_F(GrLinkConversionTest, SavedPagesPointAtTheSavedFiles)
{
    OpenStore();
    for (const char* sub : {"save", "save\\dl", "save\\img"})
        CreateDirectoryA((folder.Path() + sub).c_str(), NULL);
    const std::string page = "<a href=\"files/b.zip\">b</a>\n"
                             "<a href='http://other.net/x'>o</a>\n"
                             "<a href=\"index.html#sec\">s</a>\n"
                             "<a href=missing.html>m</a>\n"
                             "<img src=\"img/p.gif\">\n";
    AddSaved(0, "http://h/index.html", "save\\index.html", true, 1, page);
    AddSaved(1, "http://h/files/b.zip", "save\\dl\\b.zip", true, 0);
    AddSaved(2, "http://h/img/p.gif", "save\\img\\p.gif", false, 0);  // its file is gone
    AddSaved(3, "http://h/missing.html", "", false, 1);
    gr->ConvHtmlLnk();
    const std::string expected = "<a href=\"dl/b.zip\">b</a>\n"
                                 "<a href='http://other.net/x'>o</a>\n"
                                 "<a href=\"#sec\">s</a>\n"
                                 "<a href=\"http://h/missing.html\">m</a>\n"
                                 "<img src=\"http://h/img/p.gif\">\n";
    std::string saved;
    ASSERT_TRUE(orxtest::ReadWholeFile(folder.Path() + "save\\index.html", &saved));
    EXPECT_EQ(expected, saved);
    GrItem item;
    ASSERT_TRUE(gr->itemStore.ReadItem(0, item, false));
    EXPECT_EQ((std::vector<DWORD>{1, 3}), item.convertedLinks);
    // A second run leaves the converted links as they are.
    gr->ConvHtmlLnk();
    ASSERT_TRUE(orxtest::ReadWholeFile(folder.Path() + "save\\index.html", &saved));
    EXPECT_EQ(expected, saved);
}

} // namespace
