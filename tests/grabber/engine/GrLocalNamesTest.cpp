// tests/grabber/engine/GrLocalNamesTest.cpp
// Where the grabber saves files: hostile names and folders kept below the chosen folder, shortening
// that never cuts that folder, unique names, the move of a fetched copy over an old file, and the
// numbered part files.
#include "grabber/engine/GrItem.h"
#include "tests/grabber/engine/GrTestSupport.h"

namespace {

using grtest::GrFixture;

std::wstring W(const std::string& text)
{
    WideString wide;
    wide.AssignMultiByte(text.c_str(), CP_UTF8);
    return wide.GetText();
}

class GrLocalNamesTest : public GrFixture {
protected:
    void SetUp() override
    {
        GrFixture::SetUp();
        root = W(folder.Path()) + L"save";
        gr->settings.wsaveto = root.c_str();
        gr->settings.saveMode = 2;
    }
    std::wstring Place(const char* url, BYTE otherSite, const std::wstring& name, const std::wstring& ext,
                       bool* placed = nullptr)
    {
        GrItem item;
        item.url = url;
        item.otherSite = otherSite;
        WideString path;
        const bool ok = gr->PlaceSaveName(item, WideString(name.c_str()), WideString(ext.c_str()), path);
        if (placed)
            *placed = ok;
        return path.GetText();
    }
    std::wstring root;
};

TEST_F(GrLocalNamesTest, HostileNamesStayInTheChosenFolder)
{
    const struct {
        const char* name;
        BYTE usesubf;
        const char* url;
        BYTE otherSite;
        std::wstring fileName;
        std::wstring ext;
        std::wstring expected;  // below the chosen folder
    } cases[] = {
        {"dot dot", 0, "http://h/f", 0, L"..", L"", L"_"},
        {"backslashes", 0, "http://h/f", 0, L"a\\..\\..\\evil", L".exe", L"a-..-..-evil.exe"},
        {"drive colon", 0, "http://h/f", 0, L"c:evil", L".txt", L"c-evil.txt"},
        {"device name", 0, "http://h/f", 0, L"CON", L".txt", L"_CON.txt"},
        {"device name without extension", 0, "http://h/f", 0, L"nul", L"", L"_nul"},
        {"trailing dots and blanks", 0, "http://h/f", 0, L"name. . ", L"", L"name"},
        {"non-ASCII", 0, "http://h/f", 0, W("\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB"), L".txt",
         W("\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt")},
        {"folder characters", 1, "http://h/a:b/x*y/f.zip", 0, L"f", L".zip", L"a-b\\x-y\\f.zip"},
        {"folder underscores", 1, "http://h/a&b!c%40d'e,f%3Bg/f.zip", 0, L"f", L".zip", L"a_b_c_d_e_f_g\\f.zip"},
        {"escaped dot dot folders", 1, "http://h/%2e%2e/%2E%2E/f.zip", 0, L"f", L".zip", L"f.zip"},
        {"escaped backslash in a folder", 1, "http://h/a%5c..%5cb/f.zip", 0, L"f", L".zip", L"a-..-b\\f.zip"},
        {"device folders", 1, "http://h/con/aux.txt/f.zip", 0, L"f", L".zip", L"_con\\_aux.txt\\f.zip"},
        {"non-ASCII folder", 1, "http://h/%C3%A9t%C3%A9/f.zip", 0, L"f", L".zip", W("\xC3\xA9t\xC3\xA9\\f.zip")},
        {"start site folders lose the host", 1, "http://h/d/e/f.zip", 0, L"f", L".zip", L"d\\e\\f.zip"},
        {"another site keeps its host", 1, "http://other.net/d/f.zip", 1, L"f", L".zip", L"other.net\\d\\f.zip"},
        {"device name under subfolders", 1, "http://h/d/", 0, L"PRN", L".log", L"d\\_PRN.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gr->settings.usesubf = c.usesubf;
        bool placed = false;
        const std::wstring path = Place(c.url, c.otherSite, c.fileName, c.ext, &placed);
        EXPECT_TRUE(placed);
        EXPECT_EQ(root + L"\\" + c.expected, path);
    }
}

TEST_F(GrLocalNamesTest, LongNamesAndFoldersFitWithoutCuttingTheChosenFolder)
{
    std::string deep = "http://h/";
    for (int i = 0; i < 30; ++i)
        deep += "folder" + std::to_string(1000 + i) + "/";  // 300 characters of folders
    deep += "f.zip";
    const std::wstring longName(300, L'n');
    const std::wstring longRoot = root + L"\\" + std::wstring(100, L'r') + L"\\" + std::wstring(80, L's');
    const struct {
        const char* name;
        std::wstring saveTo;
        BYTE usesubf;
        std::string url;
        std::wstring fileName;
        std::wstring ext;
        std::wstring expectedStart;  // what the path begins with
        std::wstring expectedEnd;
    } cases[] = {
        {"300 characters of site folders", root, 1, deep, L"f", L".zip", root + L"\\folder1000\\folder1001\\",
         L"\\f.zip"},
        {"a name of 300 characters, no subfolders", root, 0, "http://h/f", longName, L".zip", root + L"\\nnn",
         L"n.zip"},
        {"a name of 300 characters under subfolders", root, 1, "http://h/a/f", longName, L".zip",
         root + L"\\a\\" + std::wstring(48, L'n') + L".zip", L".zip"},
        {"a long extension", root, 1, "http://h/a/f", L"f", L"." + std::wstring(20, L'e'),
         root + L"\\a\\f." + std::wstring(20, L'e'), L"e"},
        {"a long chosen folder keeps every character", longRoot, 1, deep, longName, L".zip", longRoot + L"\\",
         L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gr->settings.wsaveto = c.saveTo.c_str();
        gr->settings.usesubf = c.usesubf;
        bool placed = false;
        const std::wstring path = Place(c.url.c_str(), 0, c.fileName, c.ext, &placed);
        ASSERT_TRUE(placed);
        EXPECT_LE(path.size(), 259u);
        EXPECT_EQ(c.expectedStart, path.substr(0, c.expectedStart.size()));
        EXPECT_EQ(c.expectedEnd, path.substr(path.size() - c.expectedEnd.size()));
        EXPECT_EQ(std::wstring::npos, path.find(L"\\\\"));
    }
    // A chosen folder that leaves no room for a name places nothing rather than cut it.
    gr->settings.wsaveto = (root + L"\\" + std::wstring(130, L'r') + L"\\" + std::wstring(125, L's')).c_str();
    for (BYTE usesubf : {0, 1}) {
        SCOPED_TRACE(usesubf);
        gr->settings.usesubf = usesubf;
        bool placed = true;
        Place("http://h/a/f", 0, L"name", L".zip", &placed);
        EXPECT_FALSE(placed);
    }
}

TEST_F(GrLocalNamesTest, SubfoldersAreCreatedLevelByLevel)
{
    gr->settings.usesubf = 1;
    const std::wstring path = Place("http://h/one/two/f.zip", 0, L"f", L".zip");
    EXPECT_EQ(root + L"\\one\\two\\f.zip", path);
    const DWORD attributes = GetFileAttributesW((root + L"\\one\\two").c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(GrLocalNamesTest, UniqueNamesAgainstDiskAndProject)
{
    CreateDirectoryW(root.c_str(), NULL);
    const std::wstring f = root + L"\\f.zip";
    const struct {
        const char* name;
        bool onDisk;             // a file f.zip exists
        bool otherItemHasName;   // item 1 already uses f.zip
        bool secondTaken;        // item 3 already uses f_2.zip
        BYTE overwrEx;
        bool testOnly;
        std::wstring expected;
        long other;
    } cases[] = {
        {"free", false, false, false, 0, false, f, 0},
        {"another item of the project", false, true, false, 0, false, root + L"\\f_2.zip", 1},
        {"on disk", true, false, false, 0, false, root + L"\\f_2.zip", 0},
        {"on disk, overwritten", true, false, false, 1, false, f, 0},
        {"overwriting still keeps two items apart", true, true, false, 1, false, root + L"\\f_2.zip", 1},
        {"the next name taken too", false, true, true, 0, false, root + L"\\f_3.zip", 1},
        {"test mode stops at the first other item", false, true, true, 0, true, f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenStore(c.name);
        // The name registry compares the save paths the records hold.
        const std::wstring names[] = {L"", c.otherItemHasName ? f : L"", L"", root + L"\\f_2.zip"};
        for (int i = 0; i < 4; ++i) {
            GrItem item;
            item.url = ("http://h/" + std::to_string(i)).c_str();
            item.savePath = names[i].c_str();
            ASSERT_EQ(i, gr->itemStore.AddItem(i, i, item));
        }
        if (c.otherItemHasName)
            gr->itemStore.AddLocalNameIndex(f.c_str(), 1);
        if (c.secondTaken)
            gr->itemStore.AddLocalNameIndex((root + L"\\f_2.zip").c_str(), 3);
        if (c.onDisk) {
            ASSERT_TRUE(orxtest::WriteWholeFile(folder.Path() + "save\\f.zip", "old"));
        } else {
            DeleteFileW(f.c_str());
        }
        gr->settings.overwrEx = c.overwrEx;
        WideString path(f.c_str());
        EXPECT_EQ(c.other, gr->MakeUniqueName(0, 2, path, c.testOnly));
        EXPECT_EQ(c.expected, path.GetText());
    }
    // The item's own name is no clash; names without an extension get the number at their end.
    OpenStore("own");
    GrItem item;
    item.savePath = f.c_str();
    ASSERT_EQ(0, gr->itemStore.AddItem(0, 0, item));
    gr->itemStore.AddLocalNameIndex(f.c_str(), 0);
    DeleteFileW(f.c_str());
    WideString own(f.c_str());
    EXPECT_EQ(0, gr->MakeUniqueName(0, 0, own, false));
    EXPECT_EQ(f, own.GetText());
    ASSERT_TRUE(CreateDirectoryW((root + L"\\a.b").c_str(), NULL));
    ASSERT_TRUE(orxtest::WriteWholeFile(folder.Path() + "save\\a.b\\README", "x"));
    WideString bare((root + L"\\a.b\\README").c_str());
    EXPECT_EQ(0, gr->MakeUniqueName(0, 0, bare, false));
    EXPECT_EQ(root + L"\\a.b\\README_2", bare.GetText());
}

TEST_F(GrLocalNamesTest, FetchedCopyReplacesTheOldFileWhichStaysWhenTheMoveFails)
{
    const std::string dir = folder.Path();
    orxtest::ScratchFolder user("gr-user");
    const struct {
        const char* name;
        bool oldFile;
        const char* target;  // below the scratch folder
        bool lockTemp;       // the fetched copy is held open: the move fails
        bool tempMissing;
        bool tempOutside;    // the record names a file outside the temporary folder
        int result;
        const char* targetContent;  // "" when no file is expected
    } cases[] = {
        {"moved", false, "out\\a.zip", false, false, false, 1, "new"},
        {"over an old file", true, "out\\a.zip", false, false, false, 1, "new"},
        {"into folders still missing", false, "out\\x\\y\\a.zip", false, false, false, 1, "new"},
        {"the move fails: the old file stays", true, "out\\a.zip", true, false, false, 0, "old"},
        {"no fetched copy", true, "out\\a.zip", false, true, false, 0, "old"},
        {"a copy outside the temporary folder", true, "out\\a.zip", false, false, true, 0, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orxtest::RemoveTree(dir + "out");
        CreateDirectoryA((dir + "out").c_str(), NULL);
        const std::string temp = c.tempOutside ? user.File("temp.bin") : dir + "temp.bin";
        DeleteFileA(temp.c_str());
        if (!c.tempMissing) {
            ASSERT_TRUE(orxtest::WriteWholeFile(temp, "new"));
        }
        if (c.oldFile) {
            ASSERT_TRUE(orxtest::WriteWholeFile(dir + c.target, "old"));
        }
        HANDLE held = c.lockTemp ? CreateFileA(temp.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL)
                                 : INVALID_HANDLE_VALUE;
        GrItem item;
        item.tempFile = temp.c_str();
        item.savePath = W(dir + c.target).c_str();
        EXPECT_EQ(c.result, gr->RenLF(1, item));
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        std::string content;
        orxtest::ReadWholeFile(dir + c.target, &content);
        EXPECT_EQ(c.targetContent, content);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir + c.target + ".orxold").c_str()));
        EXPECT_EQ(c.result == 1 || c.tempMissing, GetFileAttributesA(temp.c_str()) == INVALID_FILE_ATTRIBUTES);
        DeleteFileA(temp.c_str());
    }
}

TEST_F(GrLocalNamesTest, NumberedPartFilesAloneAreDeleted)
{
    const std::string dir = folder.Path() + "parts\\";
    CreateDirectoryA(dir.c_str(), NULL);
    const struct {
        const char* name;
        bool deleted;
    } files[] = {
        {"123f4.dat", true}, {"7f.tmp", true}, {"ff", true},        {"f.x", true},
        {"1a2f.dat", false}, {"12.part", false}, {"notes.txt", false}, {"of1.dat", false},
    };
    for (const auto& f : files)
        ASSERT_TRUE(orxtest::WriteWholeFile(dir + f.name, "x"));
    DeleteNumberedTempFiles(dir.c_str());
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.deleted, GetFileAttributesA((dir + f.name).c_str()) == INVALID_FILE_ATTRIBUTES);
    }
}

} // namespace
