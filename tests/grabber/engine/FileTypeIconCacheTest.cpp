// tests/grabber/engine/FileTypeIconCacheTest.cpp
// The file-type icon cache: its file read and written back (empty type names included), the ids
// of names already known and new, the worker that looks up the icons of a loaded file, and the
// files it refuses.
#include "grabber/engine/FileTypeIconCache.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <shellapi.h>
#include <cstring>
#include <string>

namespace {

// The shell as the tests see it: small icons by extension, type names of its own.
long FakeShell(const char* name, CString* typeName)
{
    const char* dot = strrchr(name, '.');
    const std::string extension = dot ? dot : "";
    const struct {
        const char* extension;
        long icon;
        const char* type;
    } known[] = {{".avi", 7, "AVI video"}, {".exe", 3, "Program"}, {".txt", 5, "Text"}, {".qqq", 9, ""}};
    for (const auto& k : known)
        if (extension == k.extension) {
            if (typeName)
                *typeName = k.type;
            return k.icon;
        }
    if (typeName)
        *typeName = "";
    return 0;
}

class FileTypeIconCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        m_previous = SetFileTypeLookup(FakeShell);
    }
    void TearDown() override { SetFileTypeLookup(m_previous); }
    std::wstring Path(const char* name)
    {
        std::string narrow = m_folder.File(name);
        return std::wstring(narrow.begin(), narrow.end());
    }
    void Write(const char* name, const std::string& content)
    {
        ASSERT_TRUE(orxtest::WriteWholeFile(m_folder.File(name), content));
    }
    std::string Read(const char* name)
    {
        std::string content;
        EXPECT_TRUE(orxtest::ReadWholeFile(m_folder.File(name), &content));
        return content;
    }
    orxtest::ScratchFolder m_folder{"iconcache"};
    FileTypeLookup m_previous = nullptr;
};

TEST_F(FileTypeIconCacheTest, ALoadedFileWaitsForItsIconsUntilTheWorkerHasRun)
{
    Write("sit_a.pdb", "1 movie.avi\nVideo Clip\n2 setup.exe\nApplication\n");
    FileTypeIconCache cache;
    ASSERT_TRUE(cache.LoadRecords(Path("sit_a.pdb").c_str()));
    EXPECT_EQ(2, cache.GetCount());
    CString type;
    for (long id : {1, 2}) {
        EXPECT_EQ(0, cache.GetIconIndex(id)) << id;
        EXPECT_FALSE(cache.GetTypeName(id, type)) << id;
    }
    // A known name keeps its id and its stored type name; a new one takes the next id.
    EXPECT_EQ(2, cache.Add("setup.exe", type));
    EXPECT_STREQ("Application", type);
    EXPECT_EQ(0, cache.GetIconIndex(2)) << "a known name asks the shell nothing";
    EXPECT_EQ(3, cache.Add("notes.txt", type));
    EXPECT_STREQ("Text", type);
    EXPECT_EQ(5, cache.GetIconIndex(3));
    ASSERT_TRUE(cache.GetTypeName(3, type));
    EXPECT_STREQ("Text", type);
    EXPECT_EQ(4, cache.Add("other.txt", type));
    EXPECT_EQ(3, cache.Add("notes.txt", type));

    orxtest::MessageRecorder notified;
    cache.notifyWindow = notified.Handle();
    cache.StartWorker();
    ASSERT_TRUE(cache.WaitForWorker(30000));
    // The shell's icons, the file's type names.
    EXPECT_EQ(7, cache.GetIconIndex(1));
    ASSERT_TRUE(cache.GetTypeName(1, type));
    EXPECT_STREQ("Video Clip", type);
    EXPECT_EQ(3, cache.GetIconIndex(2));
    ASSERT_TRUE(cache.GetTypeName(2, type));
    EXPECT_STREQ("Application", type);
    EXPECT_FALSE(cache.GetTypeName(99, type));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, notified.Handle(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(static_cast<WPARAM>(FileTypeIconCache::ID_GR_ICONS_READY), msg.wParam);
    EXPECT_EQ(0, msg.lParam);
}

// The shell often gives no type name: what is saved then is read back.
TEST_F(FileTypeIconCacheTest, SaveAndLoadAgreeWithEmptyTypeNames)
{
    Write("sit_b.pdb", "1 movie.avi\nVideo Clip\n5 data.qqq\n\n7 setup.exe\nApplication\n");
    {
        FileTypeIconCache cache;
        ASSERT_TRUE(cache.LoadRecords(Path("sit_b.pdb").c_str()));
        EXPECT_EQ(3, cache.GetCount());
        CString type = "x";
        EXPECT_EQ(5, cache.Add("data.qqq", type));
        EXPECT_STREQ("", type);
        EXPECT_EQ(8, cache.Add("more.qqq", type)) << "after the largest id of the file";
        ASSERT_TRUE(cache.Save(Path("sit_c.pdb").c_str()));
    }
    const std::string saved = Read("sit_c.pdb");
    EXPECT_EQ(std::string::npos, saved.find('\r')) << "lines end in a single LF";
    FileTypeIconCache again;
    ASSERT_TRUE(again.LoadRecords(Path("sit_c.pdb").c_str()));
    EXPECT_EQ(4, again.GetCount());
    CString type;
    EXPECT_EQ(5, again.Add("data.qqq", type));
    EXPECT_EQ(8, again.Add("more.qqq", type));
    EXPECT_EQ(7, again.Add("setup.exe", type));
    EXPECT_STREQ("Application", type);
    EXPECT_EQ(9, again.Add("new.bin", type));
    // Byte for byte: the same entries give the same file.
    ASSERT_TRUE(again.Save(Path("sit_d.pdb").c_str()));
    FileTypeIconCache third;
    ASSERT_TRUE(third.LoadRecords(Path("sit_d.pdb").c_str()));
    ASSERT_TRUE(third.Save(Path("sit_e.pdb").c_str()));
    EXPECT_EQ(Read("sit_d.pdb"), Read("sit_e.pdb"));
    EXPECT_NE(std::string::npos, saved.find("5 data.qqq\n\n"));
}

TEST_F(FileTypeIconCacheTest, NamesTheFileCannotCarryAreNotSaved)
{
    FileTypeIconCache cache;
    CString type;
    EXPECT_EQ(1, cache.Add("a.txt", type));
    EXPECT_EQ(2, cache.Add("two\nlines.txt", type));
    EXPECT_EQ(3, cache.Add("cr\r.txt", type));
    EXPECT_EQ(4, cache.Add("", type));
    EXPECT_EQ(5, cache.Add(std::string(3000, 'n').c_str(), type));
    ASSERT_TRUE(cache.Save(Path("sit_f.pdb").c_str()));
    const std::string saved = Read("sit_f.pdb");
    EXPECT_EQ("1 a.txt\nText\n", saved);
    FileTypeIconCache again;
    EXPECT_TRUE(again.LoadRecords(Path("sit_f.pdb").c_str()));
    EXPECT_EQ(1, again.GetCount());
}

TEST_F(FileTypeIconCacheTest, BrokenRecordsEndTheLoadAndKeepWhatCameBefore)
{
    const struct {
        const char* name;
        std::string content;
        INT_PTR kept;
        bool result;
    } cases[] = {
        {"whole, CR LF line ends", "1 a.avi\r\nVideo\r\n2 b.exe\r\nApp\r\n", 2, true},
        {"last line without its end", "1 a.avi\nVideo\n2 b.exe\nApp", 2, true},
        {"empty file", "", 0, true},
        {"no blank after the id", "1 a.avi\nVideo\n2b.exe\nApp\n", 1, false},
        {"no id", "1 a.avi\nVideo\nb.exe\nApp\n", 1, false},
        {"empty name", "1 a.avi\nVideo\n2 \nApp\n", 1, false},
        {"negative id", "-3 a.avi\nVideo\n", 0, false},
        {"no type-name line", "1 a.avi\nVideo\n2 b.exe\n", 1, false},
        {"name line too long", "1 a.avi\nVideo\n2 " + std::string(2100, 'b') + "\nApp\n", 1, false},
        {"type line too long", "1 a.avi\n" + std::string(2100, 'v') + "\n", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("sit_g.pdb", c.content);
        int boxes = 0;
        ScopedMessageBoxHandler handler([&](HWND, const char*, const char*, UINT) { return ++boxes, IDOK; });
        FileTypeIconCache cache;
        EXPECT_EQ(c.result, cache.Load(Path("sit_g.pdb").c_str()));
        EXPECT_EQ(c.kept, cache.GetCount());
        EXPECT_TRUE(cache.WaitForWorker(30000));
        EXPECT_EQ(0, boxes);
    }
}

TEST_F(FileTypeIconCacheTest, AMissingFileAndAFolderInTheWayAreTold)
{
    std::string text, caption;
    UINT flags = 0;
    ScopedMessageBoxHandler handler([&](HWND, const char* t, const char* c, UINT f) {
        text = t;
        caption = c;
        flags = f;
        return IDOK;
    });
    FileTypeIconCache cache;
    EXPECT_FALSE(cache.Load(Path("missing.pdb").c_str()));
    EXPECT_EQ("Cannot open the file \"" + m_folder.File("missing.pdb") + "\"\r\n\r\n", text.substr(0, text.find("\r\n\r\n") + 4));
    char reason[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, ERROR_FILE_NOT_FOUND, 0, reason,
                   sizeof(reason), NULL);
    EXPECT_NE(std::string::npos, text.find(reason)) << "the system's reason: " << text;
    EXPECT_EQ("Loading grabber project", caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), flags & MB_ICONMASK);

    ASSERT_TRUE(CreateDirectoryA(m_folder.File("blocked.pdb.new").c_str(), NULL));
    CString type;
    cache.Add("a.txt", type);
    text.clear();
    EXPECT_FALSE(cache.Save(Path("blocked.pdb").c_str()));
    EXPECT_EQ(0u, text.find("Cannot open the file \"" + m_folder.File("blocked.pdb") + "\""));
    EXPECT_EQ("Saving grabber project", caption);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_folder.File("blocked.pdb").c_str()));
    RemoveDirectoryA(m_folder.File("blocked.pdb.new").c_str());
}

// Without a stand-in the shell itself answers, by the name's extension alone.
TEST_F(FileTypeIconCacheTest, TheShellNamesTheTypeOfANewName)
{
    SetFileTypeLookup(nullptr);
    SHFILEINFOA info = {};
    ASSERT_TRUE(SHGetFileInfoA("x.ini", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                               SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON));
    FileTypeIconCache cache;
    CString type;
    EXPECT_EQ(1, cache.Add("no such folder\\x.ini", type));
    EXPECT_STREQ(info.szTypeName, type);
    EXPECT_EQ(info.iIcon, cache.GetIconIndex(1));
}

} // namespace
