// tests/grabber/engine/GrSaveNameTest.cpp
// The save names of item downloads by save mode: server and address names that would leave the
// folder stay in it, names are unique within the project, and the name registry learns them.
#include "engine/DownloadUi.h"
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

class ZipCategory : public CategoryFolders {
public:
    bool FindByExtension(const char* extension, WideString& folder, int& categoryId) override
    {
        if (_stricmp(extension, "zip") != 0)
            return false;
        folder = L"D:\\Archives\\";
        categoryId = 7;
        return true;
    }
};

TEST_F(GrSaveNameTest, NamesFollowChangedSaveSettings)
{
    ZipCategory zips;
    gr->categories = &zips;
    const std::wstring saveTo = W(folder.Path()) + L"save";
    const std::wstring dl = W(folder.Path()) + L"dl\\";
    const struct {
        const char* name;
        long saveMode;
        const char* url;
        std::wstring originalName;
        std::wstring oldPath;
        BYTE exploreState;
        BYTE downloadState;
        std::wstring expected;
        long categoryId;
        bool clash = false;  // item 0 holds the plain name in the one folder
    } cases[] = {
        {"to one folder", 2, "http://h/a/f.zip", L"f.zip", L"C:\\old\\f.zip", 0, 0, saveTo + L"\\f.zip", 0},
        {"the name from the old path", 2, "http://h/a/x", L"", L"C:\\old\\g.txt", 0, 0, saveTo + L"\\g.txt", 0},
        {"to the category of the extension", 0, "http://h/a/f.zip", L"f.zip", L"C:\\old\\f.zip", 0, 0,
         L"D:\\Archives\\f.zip", 7},
        {"no category: the default folder", 0, "http://h/a/f.txt", L"f.txt", L"C:\\old\\f.txt", 0, 0, dl + L"f.txt", 0},
        {"to the project's category", 1, "http://h/a/f.zip", L"f.zip", L"C:\\old\\f.zip", 0, 0,
         W(folder.Path()) + L"cat\\f.zip", 3},
        {"a hostile original name", 2, "http://h/a/x", L"..\\..\\evil.exe", L"C:\\old\\x", 0, 0,
         saveTo + L"\\..-..-evil.exe", 0},
        {"downloaded items keep their name", 2, "http://h/a/f.zip", L"f.zip", L"C:\\old\\f.zip", 0, 4,
         L"C:\\old\\f.zip", 0},
        {"a taken name is made unique", 2, "http://h/b/f.zip", L"f.zip", L"C:\\old\\b\\f.zip", 0, 0,
         saveTo + L"\\f_2.zip", 0, true},
        {"not while waiting to be explored", 2, "http://h/b/f.zip", L"f.zip", L"C:\\old\\b\\f.zip", 1, 0,
         saveTo + L"\\f.zip", 0, true},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenStore("u" + std::to_string(run++));
        gr->settings.saveMode = c.saveMode;
        gr->settings.wsaveto = saveTo.c_str();
        gr->settings.category = 3;
        gr->settings.categoryFolder = (W(folder.Path()) + L"cat").c_str();
        GrItem holder;
        holder.url = "http://h/a/f.zip";
        if (c.clash)
            holder.savePath = (saveTo + L"\\f.zip").c_str();
        ASSERT_EQ(0, gr->itemStore.AddItem(0, 0, holder));
        if (c.clash)
            gr->itemStore.AddLocalNameIndex(holder.savePath.GetText(), 0);
        GrItem item;
        item.url = c.url;
        item.originalName = c.originalName.c_str();
        item.savePath = c.oldPath.c_str();
        item.exploreState = c.exploreState;
        item.downloadState = c.downloadState;
        ASSERT_EQ(1, gr->itemStore.AddItem(1, 1, item));
        gr->UpdateSaveName(1);
        GrItem after;
        ASSERT_TRUE(gr->itemStore.ReadItem(1, after, false));
        EXPECT_STREQ(c.expected.c_str(), after.savePath.GetText());
        EXPECT_EQ(c.categoryId, after.categoryId);
    }
}

} // namespace
