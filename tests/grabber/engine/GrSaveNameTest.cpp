// tests/grabber/engine/GrSaveNameTest.cpp
// The save names of item downloads by save mode: server and address names that would leave the
// folder stay in it, names are unique within the project, and the name registry learns them.
#include "engine/SessionManager.h"
#include "grabber/engine/GrItem.h"
#include "tests/grabber/engine/GrTestSupport.h"
#include "urlmodel/UrlScheme.h"

namespace {

using grtest::GrFixture;

std::wstring W(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class GrSaveNameTest : public GrFixture {
protected:
    void SetUp() override
    {
        GrFixture::SetUp();
        WriteSettingString("LocalPath", (folder.Path() + "dl\\").c_str());
        OpenStore();
    }
    // The item's save name as its download gets it.
    std::wstring Name(long index, const char* path, const char* file, const char* disposition, long* other = nullptr)
    {
        GrItem item;
        item.url = (std::string("http://h") + path + file).c_str();
        EXPECT_EQ(index, gr->itemStore.AddItem(index, index, item));
        SessionManager download;
        EXPECT_EQ(0, download.SetURL(kUrlSchemeHttp, "h", path, file, -1));
        if (disposition)
            download.url.dispositionName = disposition;
        WideString name;
        const long found = gr->SSNFItm(item, &download, index, name, WideString(), false);
        if (other)
            *other = found;
        EXPECT_STREQ(name.GetText(), download.url.localFileNameW.GetText());
        GrItem stored;
        EXPECT_TRUE(gr->itemStore.ReadItem(index, stored, false));
        EXPECT_STREQ(name.GetText(), stored.savePath.GetText());
        return name.GetText();
    }
};

TEST_F(GrSaveNameTest, NamesBySaveModeStayInTheirFolder)
{
    const std::wstring saveTo = W(folder.Path()) + L"save";
    const std::wstring category = W(folder.Path()) + L"cat\\";
    const struct {
        const char* name;
        long saveMode;
        BYTE usesubf;
        const char* path;
        const char* file;
        const char* disposition;
        std::wstring expected;
    } cases[] = {
        {"by category: the default folder", 0, 0, "/a/", "f.zip", nullptr, W(folder.Path()) + L"dl\\f.zip"},
        {"one folder", 2, 0, "/a/", "f.zip", nullptr, saveTo + L"\\f.zip"},
        {"one folder, a server name stepping out", 2, 0, "/a/", "x", "..\\..\\evil.exe", saveTo + L"\\..-..-evil.exe"},
        {"one folder, a device name", 2, 0, "/a/", "x", "aux.txt", saveTo + L"\\_aux.txt"},
        {"site folders", 2, 1, "/a/b/", "f.zip", nullptr, saveTo + L"\\a\\b\\f.zip"},
        {"site folders, escaped steps out", 2, 1, "/a/%2e%2e%5c%2e%2e%5c/", "f.zip", nullptr,
         saveTo + L"\\a\\..-..-\\f.zip"},
        {"the category's folder", 1, 0, "/a/", "f.zip", nullptr, category + L"f.zip"},
    };
    long index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gr->settings.saveMode = c.saveMode;
        gr->settings.usesubf = c.usesubf;
        gr->settings.wsaveto = saveTo.c_str();
        gr->settings.categoryFolder = category.c_str();
        OpenStore(std::to_string(index));
        EXPECT_EQ(c.expected, Name(0, c.path, c.file, c.disposition));
        ++index;
    }
}

TEST_F(GrSaveNameTest, SameNamesInOneFolderGetANumber)
{
    gr->settings.saveMode = 2;
    gr->settings.wsaveto = (W(folder.Path()) + L"save").c_str();
    const std::wstring save = W(folder.Path()) + L"save\\";
    long other = -1;
    EXPECT_EQ(save + L"index.html", Name(0, "/", "index.html", nullptr, &other));
    EXPECT_EQ(save + L"f.zip", Name(1, "/a/", "f.zip", nullptr, &other));
    EXPECT_EQ(0, other);
    // The answer names the first other item that held the name.
    EXPECT_EQ(save + L"f_2.zip", Name(2, "/b/", "f.zip", nullptr, &other));
    EXPECT_EQ(1, other);
    EXPECT_EQ(save + L"f_3.zip", Name(3, "/c/", "f.zip", nullptr, &other));
    EXPECT_EQ(1, other);
    long position = 0, found = -1;
    EXPECT_TRUE(gr->itemStore.FindLocalName((save + L"f_2.zip").c_str(), position, found));
    EXPECT_EQ(2, found);
    // In test mode the name is only computed: the item that holds it is told, nothing is stored.
    GrItem item;
    item.url = "http://h/d/f.zip";
    ASSERT_EQ(4, gr->itemStore.AddItem(4, 4, item));
    SessionManager download;
    ASSERT_EQ(0, download.SetURL(kUrlSchemeHttp, "h", "/d/", "f.zip", -1));
    WideString name;
    EXPECT_EQ(1, gr->SSNFItm(item, &download, 4, name, WideString(), true));
    EXPECT_STREQ((save + L"f.zip").c_str(), name.GetText());
    EXPECT_TRUE(download.url.localFileNameW.IsEmpty());
    GrItem stored;
    ASSERT_TRUE(gr->itemStore.ReadItem(4, stored, false));
    EXPECT_TRUE(stored.savePath.IsEmpty());
}

} // namespace
