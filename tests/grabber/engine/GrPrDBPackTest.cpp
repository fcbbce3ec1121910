// tests/grabber/engine/GrPrDBPackTest.cpp
// A closed project's files packed into gzip copies that gzip itself reads back byte for byte, restored
// when the project opens again, and what becomes of the originals and copies when a step fails.
#include "tests/grabber/engine/GrPrDBTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/UnixProgram.h"
#include <windows.h>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <map>

using namespace grtest;

namespace {

const char* const kAll[] = {".pdb",     "_mi.pdb",  "_ui.pdb",  "_dni.pdb",   "_lni.pdb", "_lni2.pdb", "_sfti.pdb",
                            "_di.pdb",  "_szi.pdb", "_ssi.pdb", "_fda.pdb",   "_tvlda.pdb", "_sit.pdb"};

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A project as the engine leaves it: records, indexes, a folder table larger than two blocks.
std::map<std::string, std::string> MakeProject(ScratchDb& s)
{
    for (int i = 0; i < 20; ++i) {
        GrItem item = MakeItem(("http://h/" + std::to_string(i) + ".zip").c_str(), "f.zip", L"C:\\f", "text");
        item.cookie = "sid=packed";
        EXPECT_EQ(i, s.db.AddItem(i, i, item));
    }
    EXPECT_TRUE(s.db.SaveIndexes());
    s.db.Close();
    std::string folders;
    for (int i = 0; folders.size() < 250000; ++i)
        folders += std::to_string(i) + " 0 0 1 1 0 pfolder" + std::to_string(i % 97) + "\n";
    EXPECT_TRUE(orxtest::WriteWholeFile(s.File("_fda.pdb"), folders));
    EXPECT_TRUE(orxtest::WriteWholeFile(s.File("_tvlda.pdb"), std::string(10, '\x01')));
    EXPECT_TRUE(orxtest::WriteWholeFile(s.File("_sit.pdb"), "1 Archive\nzip\n"));
    std::map<std::string, std::string> contents;
    for (const char* suffix : kAll)
        contents[suffix] = s.Bytes(suffix);
    return contents;
}

// gzip -t on each copy and zcat of it compared with the original kept beside it ("<name>.orig"):
// one line "<name> <test status> <compare status>" each.
bool CheckWithGzip(ScratchDb& s, std::string& report)
{
    const std::string script = s.folder.File("check.py"), result = s.folder.File("check.txt");
    if (!orxtest::WriteWholeFile(script, "import os, subprocess, sys\n"
                                         "out = sys.argv[1]\n"
                                         "lines = []\n"
                                         "for name in sys.argv[2:]:\n"
                                         "    t = subprocess.run(['gzip', '-t', name + '.z']).returncode\n"
                                         "    c = subprocess.run('zcat \"%s.z\" | cmp - \"%s.orig\"' % (name, name),\n"
                                         "                       shell=True).returncode\n"
                                         "    lines.append('%s %d %d' % (os.path.basename(name), t, c))\n"
                                         "open(out + '.part', 'w').write('\\n'.join(lines) + '\\n')\n"
                                         "os.replace(out + '.part', out)\n"))
        return false;
    std::string command = "python3 \"" + orxtest::UnixPathOf(script) + "\" \"" + orxtest::UnixPathOf(result) + "\"";
    for (const char* suffix : kAll)
        command += " \"" + orxtest::UnixPathOf(s.File(suffix)) + "\"";
    const std::wstring python = orxtest::DosPathOf("/usr/bin/python3");
    if (python.empty() || !orxtest::StartUnixProgram(python, command))
        return false;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(50))
        if (orxtest::ReadWholeFile(result, &report))
            return true;
    return false;
}

std::vector<unsigned> g_writes;
int RecordedGzWrite(gzFile file, const void* data, unsigned length)
{
    g_writes.push_back(length);
    return gzwrite(file, data, length);
}

TEST(GrPrDBPackTest, CopiesGzipReadsAndTheProjectOpensFromThem)
{
    ScratchDb s("pack");
    const std::map<std::string, std::string> contents = MakeProject(s);
    const GrPackHooks recorded = {RecordedGzWrite, NULL, NULL, NULL};
    g_writes.clear();
    SetGrPackHooksForTests(&recorded);
    const int packed = s.db.PackFiles();
    SetGrPackHooksForTests(NULL);
    ASSERT_EQ(0, packed);
    // The folder table of 250000 bytes in blocks of 102400: two whole ones and the rest.
    const std::vector<unsigned> fda = {102400, 102400, static_cast<unsigned>(contents.at("_fda.pdb").size()) - 204800};
    EXPECT_NE(g_writes.end(), std::search(g_writes.begin(), g_writes.end(), fda.begin(), fda.end()));
    for (unsigned n : g_writes)
        EXPECT_LE(n, 102400u);
    std::string copy;
    ASSERT_TRUE(orxtest::ReadWholeFile(s.File("_fda.pdb") + ".z", &copy));
    EXPECT_EQ(2, copy[8]);  // the gzip header's mark of the strongest level
    std::string expected;
    for (const char* suffix : kAll) {
        EXPECT_FALSE(Exists(s.File(suffix))) << suffix;
        ASSERT_TRUE(Exists(s.File(suffix) + ".z")) << suffix;
        ASSERT_TRUE(orxtest::WriteWholeFile(s.File(suffix) + ".orig", contents.at(suffix)));
        expected += std::string("grprdb") + suffix + " 0 0\n";
    }
    std::string report;
    ASSERT_TRUE(CheckWithGzip(s, report));
    EXPECT_EQ(expected, report);

    GrPrDB again;
    ASSERT_EQ(0u, again.Open(s.base.c_str(), true));
    for (const char* suffix : kAll) {
        EXPECT_EQ(contents.at(suffix), s.Bytes(suffix)) << suffix;
        EXPECT_FALSE(Exists(s.File(suffix) + ".z")) << suffix;
    }
    ASSERT_EQ(1, again.LoadIndexes());
    GrItem item;
    ASSERT_TRUE(again.ReadItem(19, item, false));
    EXPECT_STREQ("http://h/19.zip", item.url);
    EXPECT_STREQ("sid=packed", item.cookie);
}

TEST(GrPrDBPackTest, AMissingFileIsSkippedAndAPlainFileWithoutCopyIsKept)
{
    ScratchDb s("packmissing");
    const std::map<std::string, std::string> contents = MakeProject(s);
    ASSERT_TRUE(DeleteFileA(s.File("_tvlda.pdb").c_str()));
    ASSERT_EQ(0, s.db.PackFiles());
    EXPECT_FALSE(Exists(s.File("_tvlda.pdb") + ".z"));
    EXPECT_TRUE(Exists(s.File("_sit.pdb") + ".z"));
    // A file that never had a copy but stands plainly: restoring goes on; one with neither fails.
    ASSERT_TRUE(orxtest::WriteWholeFile(s.File("_tvlda.pdb"), "plain"));
    GrPrDB again;
    ASSERT_EQ(0u, again.Open(s.base.c_str(), true));
    EXPECT_EQ("plain", s.Bytes("_tvlda.pdb"));
    EXPECT_EQ(contents.at("_fda.pdb"), s.Bytes("_fda.pdb"));
    again.Close();
    ASSERT_EQ(0, again.PackFiles());
    ASSERT_TRUE(DeleteFileA((s.File("_szi.pdb") + ".z").c_str()));
    GrPrDB third;
    EXPECT_EQ(1u, third.Open(s.base.c_str(), true));
}

int g_gzCloses = 0;
int FailingGzClose(gzFile file)
{
    gzclose(file);
    return ++g_gzCloses == 3 ? Z_ERRNO : Z_OK;
}
int ShortGzWrite(gzFile file, const void* data, unsigned length)
{
    return gzwrite(file, data, length > 1000 ? length / 2 : length);
}

TEST(GrPrDBPackTest, AnOriginalGoesOnlyAfterItsCopyWasWrittenAndClosed)
{
    const struct {
        const char* name;
        GrPackHooks hooks;
        const char* kept;  // the original that must stay
    } cases[] = {
        {"the close of the third copy fails", {NULL, FailingGzClose, NULL, NULL}, "_ui.pdb"},
        {"a short compressed write", {ShortGzWrite, NULL, NULL, NULL}, ".pdb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDb s("packfail");
        const std::map<std::string, std::string> contents = MakeProject(s);
        g_gzCloses = 0;
        SetGrPackHooksForTests(&c.hooks);
        const int packed = s.db.PackFiles();
        SetGrPackHooksForTests(NULL);
        EXPECT_EQ(1, packed);
        EXPECT_EQ(contents.at(c.kept), s.Bytes(c.kept));
        EXPECT_FALSE(Exists(s.File(c.kept) + ".z"));
        // Nothing is lost: the project opens again from what is there.
        GrPrDB again;
        ASSERT_EQ(0u, again.Open(s.base.c_str(), true));
        for (const char* suffix : kAll)
            EXPECT_EQ(contents.at(suffix), s.Bytes(suffix)) << suffix;
    }
}

size_t FailingWrite(const void*, size_t length, FILE*)
{
    errno = EIO;
    return length / 2;
}
unsigned __int64 g_freeBytes = 0;
int FreeSpace(const wchar_t*, unsigned __int64* bytes)
{
    *bytes = g_freeBytes;
    return 1;
}

TEST(GrPrDBPackTest, RestoringStopsAtAFullDiskAndKeepsTheCopy)
{
    const struct {
        const char* name;
        unsigned __int64 free;
        DWORD result;
    } cases[] = {
        {"no room left: the disk is full", 5000, GrPrDB::kDiskFull},
        {"room enough: another write failure, its errno", 1u << 30, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDb s("unpackfull");
        MakeProject(s);
        ASSERT_EQ(0, s.db.PackFiles());
        const GrPackHooks hooks = {NULL, NULL, FailingWrite, FreeSpace};
        g_freeBytes = c.free;
        SetGrPackHooksForTests(&hooks);
        GrPrDB again;
        const DWORD opened = again.Open(s.base.c_str(), true);
        SetGrPackHooksForTests(NULL);
        EXPECT_EQ(c.result, opened);
        EXPECT_TRUE(Exists(s.File(".pdb") + ".z"));
    }
}

TEST(GrPrDBPackTest, ADamagedCopyIsAReadError)
{
    ScratchDb s("unpackbad");
    MakeProject(s);
    ASSERT_EQ(0, s.db.PackFiles());
    std::string copy;
    ASSERT_TRUE(orxtest::ReadWholeFile(s.File("_fda.pdb") + ".z", &copy));
    copy.resize(copy.size() / 2);
    ASSERT_TRUE(orxtest::WriteWholeFile(s.File("_fda.pdb") + ".z", copy));
    GrPrDB again;
    EXPECT_EQ(static_cast<DWORD>(-1), again.Open(s.base.c_str(), true));
    EXPECT_TRUE(Exists(s.File("_fda.pdb") + ".z"));
}

TEST(GrPrDBPackTest, FreeSpaceIsMoreThanTheBytesAskedOrUnknown)
{
    const GrPackHooks known = {NULL, NULL, NULL, FreeSpace};
    g_freeBytes = 100;
    SetGrPackHooksForTests(&known);
    EXPECT_TRUE(HasFreeSpace(L"C:\\x\\y.pdb", 99));
    EXPECT_FALSE(HasFreeSpace(L"C:\\x\\y.pdb", 100));
    SetGrPackHooksForTests(NULL);
    EXPECT_TRUE(HasFreeSpace(L"C:\\x.pdb", 0));
    EXPECT_TRUE(HasFreeSpace(L"Q:\\no such drive\\x.pdb", 1LL << 60));  // cannot be learned
}

} // namespace
