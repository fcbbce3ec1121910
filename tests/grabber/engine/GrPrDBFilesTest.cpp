// tests/grabber/engine/GrPrDBFilesTest.cpp
// The project database's files: the thirteen names in their order, deleting them with their gzip
// copies and nothing else, starting over empty, and the download-record flag read from a record.
#include "tests/grabber/engine/GrPrDBTestSupport.h"
#include <windows.h>

using namespace grtest;

namespace {

const char* const kNames[] = {"grprdb.pdb",     "grprdb_mi.pdb",    "grprdb_ui.pdb",  "grprdb_dni.pdb", "grprdb_lni.pdb",
                              "grprdb_lni2.pdb", "grprdb_sfti.pdb", "grprdb_di.pdb",  "grprdb_szi.pdb", "grprdb_ssi.pdb",
                              "grprdb_fda.pdb",  "grprdb_tvlda.pdb", "grprdb_sit.pdb"};

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

TEST(GrPrDBFilesTest, TheFileListNamesThirteenFilesInTheirOrder)
{
    ScratchDb s("grfiles");
    s.db.ListFiles();
    std::vector<std::wstring> expected;
    for (const char* name : kNames)
        expected.push_back(Wide(s.folder.File(name)));
    EXPECT_EQ(expected, s.db.GetFiles());
}

TEST(GrPrDBFilesTest, DeleteFilesTakesEachFileAndItsCopyAndNothingElse)
{
    ScratchDb s("grdel");
    ASSERT_EQ(0, s.db.AddItem(0, 0, MakeItem("http://h/", "a.zip", L"C:\\a.zip", "d")));
    ASSERT_TRUE(s.db.SaveIndexes());
    for (const char* name : kNames) {
        ASSERT_TRUE(orxtest::WriteWholeFile(s.folder.File(name) + ".z", "z"));
        if (!Exists(s.folder.File(name))) {
            ASSERT_TRUE(orxtest::WriteWholeFile(s.folder.File(name), "x"));
        }
    }
    const char* const others[] = {"grprdb.cdb", "grprdb_other.pdb", "grprdb.pdb.bak", "projects.dat"};
    for (const char* other : others)
        ASSERT_TRUE(orxtest::WriteWholeFile(s.folder.File(other), "keep"));

    s.db.DeleteFiles();  // the record file is closed first, or it could not go
    for (const char* name : kNames) {
        EXPECT_FALSE(Exists(s.folder.File(name))) << name;
        EXPECT_FALSE(Exists(s.folder.File(name) + ".z")) << name;
    }
    for (const char* other : others)
        EXPECT_TRUE(Exists(s.folder.File(other))) << other;
}

TEST(GrPrDBFilesTest, ResetStartsOverWithAnEmptyRecordFileAndIndexes)
{
    ScratchDb s("grreset");
    ASSERT_EQ(0, s.db.AddItem(0, 0, MakeItem("http://h/a", "a.zip", L"C:\\a.zip", "d")));
    ASSERT_EQ(1, s.db.AddItem(1, 1, MakeItem("http://h/b", "b.zip", L"C:\\b.zip", "e")));
    s.db.Reset();
    EXPECT_EQ(0, s.db.GetItemCount());
    for (int which = 0; which < GrPrDB::kIndexCount; ++which)
        EXPECT_EQ(0, s.db.GetIndexCount(static_cast<GrPrDB::Index>(which))) << which;
    EXPECT_EQ("", s.Bytes(".pdb"));
    long position = -1;
    EXPECT_FALSE(s.db.FindByUrl("http://h/a", position));
    EXPECT_EQ(0, position);
    GrItem item;
    EXPECT_FALSE(s.db.ReadItem(0, item, false));
    // The new first item is written from the start of the new record file.
    ASSERT_EQ(0, s.db.AddItem(0, 0, MakeItem("http://h/c")));
    long long offset = -1;
    unsigned slot = 0;
    s.Entry(0, offset, slot);
    EXPECT_EQ(0, offset);
    EXPECT_EQ(slot, s.Bytes(".pdb").size());
    ASSERT_TRUE(s.db.ReadItem(0, item, false));
    EXPECT_EQ("http://h/c", item.url);
}

TEST(GrPrDBFilesTest, TheDownloadRecordFlagIsReadFromTheRecord)
{
    ScratchDb s("grhdr");
    GrItem with = MakeItem("http://h/a");
    with.hasDownloadRecord = 1;
    ASSERT_EQ(0, s.db.AddItem(0, 0, with));
    ASSERT_EQ(1, s.db.AddItem(1, 1, MakeItem("http://h/b")));
    const struct {
        long index;
        BYTE expected;
    } cases[] = {{0, 1}, {1, 0}, {2, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.expected, s.db.HasDownloadRecord(c.index));
    }
    // An unreadable record answers 0 too.
    s.db.Close();
    EXPECT_EQ(0, s.db.HasDownloadRecord(0));
}
