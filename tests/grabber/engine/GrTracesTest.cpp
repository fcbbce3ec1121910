// tests/grabber/engine/GrTracesTest.cpp
// The project's temporary folder, the removal of what a project leaves (only below the program's
// temporary folder, whatever records and registry values name), and the free-space test.
#include "grabber/engine/GrItem.h"
#include "tests/grabber/engine/GrTestSupport.h"

namespace {

using grtest::GrFixture;

class GrTracesTest : public GrFixture {
protected:
    std::string Root() const { return folder.Path(); }
    bool Exists(const std::string& path) const { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
};

TEST_F(GrTracesTest, OnlyPathsBelowTheTemporaryFolderMayBeDeleted)
{
    std::string upper = Root();
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const std::string sibling = Root().substr(0, Root().size() - 1) + "x\\f.bin";
    const struct {
        std::string path;
        bool own;
    } cases[] = {
        {Root() + "GrabberData\\u\\1a2\\x.bin", true},
        {upper + "GrabberData\\u\\x.bin", true},
        {Root(), false},
        {"C:\\windows\\win.ini", false},
        {sibling, false},
        {Root() + "a\\..\\..\\x.bin", false},
        {Root() + "a/../x.bin", false},
        {Root() + "a\\\\b", false},
        {Root() + "PROGRA~1\\x", false},
        {Root() + "a:b", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.own, Gr::IsOwnTemporaryPath(c.path.c_str()));
    }
}

TEST_F(GrTracesTest, TemporaryFolderIsMadeBelowGrabberData)
{
    gr->tmpFolder = "";
    ASSERT_EQ(0, gr->CrTmpF());
    const std::string tmp = gr->tmpFolder.GetString();
    const std::string data = Root() + "GrabberData\\";
    ASSERT_EQ(0u, tmp.find(data));
    EXPECT_EQ('\\', tmp.back());
    // The user folder, then a run folder "<seconds>a<number>\".
    const std::string run = tmp.substr(tmp.find('\\', data.size()) + 1);
    EXPECT_NE(std::string::npos, run.find('a'));
    EXPECT_EQ(std::string::npos, run.find_first_not_of("0123456789a\\"));
    EXPECT_TRUE(Exists(tmp));
    EXPECT_EQ(std::wstring(tmp.begin(), tmp.end()) + L"grprdb", gr->itemStore.GetBasePath());
}

TEST_F(GrTracesTest, TracesOutsideTheTemporaryFolderAreKept)
{
    OpenStore();
    ASSERT_EQ(0, gr->CrTmpF());
    const std::string tmp = gr->tmpFolder.GetString();
    const std::string outside = folder.Path() + "..\\";  // a name that steps out of the folder
    orxtest::ScratchFolder user("gr-user");
    const std::string keep = user.File("keep.txt");
    const std::string parts = Root() + "parts_1\\";
    CreateDirectoryA(parts.c_str(), NULL);
    const struct {
        std::string cachedCopy;
        std::string tempFile;
        bool deleted;
    } items[] = {
        {tmp + "c0.html", parts + "t0.bin", true},
        {keep, user.File("temp.bin"), false},
        {outside + "x.html", tmp + "..\\..\\t2.bin", false},
    };
    for (size_t i = 0; i < sizeof(items) / sizeof(items[0]); ++i) {
        GrItem item;
        item.url = ("http://h/" + std::to_string(i)).c_str();
        item.cachedCopy = items[i].cachedCopy.c_str();
        item.hasCachedCopy = 1;
        item.tempFile = items[i].tempFile.c_str();
        ASSERT_EQ(static_cast<long>(i), gr->itemStore.AddItem(i, i, item));
        ASSERT_TRUE(orxtest::WriteWholeFile(items[i].cachedCopy, "c"));
        ASSERT_TRUE(orxtest::WriteWholeFile(items[i].tempFile, "t"));
    }
    // The transfer engine's traces of item 1 name a file of the user's.
    const std::string key = "Software\\OrvexData\\GrabberSts\\Projects\\" + std::to_string(gr->projectId) + "\\1";
    orxtest::SetStringValue(key.c_str(), "LogFileName", keep.c_str());
    orxtest::SetStringValue(key.c_str(), "LocalPath", user.Path().c_str());
    orxtest::SetStringValue((key + "\\ChList").c_str(), "0", "x");
    gr->DelTmpFs();
    for (size_t i = 0; i < sizeof(items) / sizeof(items[0]); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].deleted, !Exists(items[i].cachedCopy));
        EXPECT_EQ(items[i].deleted, !Exists(items[i].tempFile));
    }
    EXPECT_FALSE(Exists(parts));  // the part folder of item 0 went with its file
    EXPECT_TRUE(Exists(keep));
    EXPECT_TRUE(Exists(user.Path()));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, key.c_str()));
}

TEST_F(GrTracesTest, CachedCopiesAndTheEmptyTemporaryFolderGo)
{
    OpenStore();
    const std::string tmp = Root() + "GrabberData\\u\\1a2\\";
    ASSERT_TRUE(CreateFolderLevels(tmp.c_str()));
    orxtest::ScratchFolder user("gr-user");
    GrItem own, foreign;
    own.url = "http://h/a";
    own.hasCachedCopy = 1;
    own.cachedCopy = (tmp + "a.html").c_str();
    foreign.url = "http://h/b";
    foreign.hasCachedCopy = 1;
    foreign.cachedCopy = user.File("b.html").c_str();
    ASSERT_TRUE(orxtest::WriteWholeFile(own.cachedCopy.GetString(), "a"));
    ASSERT_TRUE(orxtest::WriteWholeFile(foreign.cachedCopy.GetString(), "b"));
    ASSERT_EQ(0, gr->itemStore.AddItem(0, 0, own));
    ASSERT_EQ(1, gr->itemStore.AddItem(1, 1, foreign));
    const struct {
        std::string tmpFolder;
        bool removed;
    } folders[] = {
        {tmp, true},              // emptied of its copies
        {user.Path(), false},     // not the grabber's: never touched
    };
    for (const auto& f : folders) {
        SCOPED_TRACE(f.tmpFolder);
        gr->tmpFolder = f.tmpFolder.c_str();
        gr->DelCachFs();
        EXPECT_EQ(f.removed, !Exists(f.tmpFolder));
    }
    EXPECT_FALSE(Exists(own.cachedCopy.GetString()));
    EXPECT_TRUE(Exists(foreign.cachedCopy.GetString()));
}

int g_freeSpaceBytes = 0;
int FreeSpace(const wchar_t*, unsigned __int64* bytes)
{
    *bytes = static_cast<unsigned __int64>(g_freeSpaceBytes);
    return 1;
}

TEST_F(GrTracesTest, TooLittleFreeSpaceStopsThePassesWithOneBox)
{
    HWND site = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    gr->siteWnd = site;
    GrPackHooks hooks = {};
    hooks.freeSpace = FreeSpace;
    SetGrPackHooksForTests(&hooks);
    gr->tmpFolder = (Root() + "GrabberData\\").c_str();
    const struct {
        int freeBytes;
        int full;
        size_t boxes;
        bool posted;
    } steps[] = {
        {10485761, 0, 0, false},
        {10485760, 1, 1, true},
        {100, 1, 1, true},  // still full: told once
        {20000000, 0, 1, false},
        {0, 1, 2, true},    // full again: told again
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.freeBytes);
        g_freeSpaceBytes = s.freeBytes;
        EXPECT_EQ(s.full, gr->CheckDiskSpace());
        EXPECT_EQ(s.boxes, boxes.size());
        MSG msg;
        EXPECT_EQ(s.posted, PeekMessageA(&msg, site, WM_COMMAND, WM_COMMAND, PM_REMOVE) && msg.wParam == 5179);
    }
    EXPECT_EQ("Orx Grabber|There is not enough free space on drive C: to process the grabber project. Please free "
              "some space and try again.",
              boxes[0]);
    gr->tmpFolder = "";
    g_freeSpaceBytes = 0;
    EXPECT_EQ(0, gr->CheckDiskSpace());
    SetGrPackHooksForTests(nullptr);
    DestroyWindow(site);
}

} // namespace
