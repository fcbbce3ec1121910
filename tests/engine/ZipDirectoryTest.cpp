// tests/engine/ZipDirectoryTest.cpp
// Archives made by Python's zipfile and Debian's zip (tests/engine/make_fixtures.py); split
// downloads are made here by cutting them into part files.
#include "engine/CFormatParsing.h"
#include "urlmodel/ZipDirectory.h"
#include "urlmodel/URL.h"
#include "tests/engine/FixtureBytes.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orxtest::Fixture;
using orxtest::Le16;
using orxtest::Le32;

std::string EndRecord(WORD entries, DWORD size, DWORD offset, const std::string& comment = "")
{
    return Le32(kZipEndRecordSignature) + Le16(0) + Le16(0) + Le16(entries) + Le16(entries) + Le32(size) +
           Le32(offset) + Le16((unsigned)comment.size()) + comment;
}

std::string CentralHeader(const std::string& name, DWORD uncompressed, WORD date = 0x5264, WORD time = 0x28C4)
{
    return Le32(kZipCentralHeaderSignature) + Le16(20) + Le16(20) + Le16(0) + Le16(0) + Le16(time) + Le16(date) +
           Le32(0x12345678) + Le32(uncompressed) + Le32(uncompressed) + Le16((unsigned)name.size()) + Le16(0) +
           Le16(0) + Le16(0) + Le16(0) + Le32(0) + Le32(0) + name;
}

std::vector<std::string> Names(const ZipDirectory* d)
{
    std::vector<std::string> names;
    for (INT_PTR i = 0; d && i < d->entries.GetSize(); ++i)
        names.push_back((const char*)d->entries[i].name);
    return names;
}

class ZipDirectoryTest : public testing::Test {
protected:
    ~ZipDirectoryTest() override { delete m_directory; }

    std::string Write(const char* name, const std::string& bytes)
    {
        std::string path = m_folder.File(name);
        orxtest::WriteWholeFile(path, bytes);
        return path;
    }
    // The archive cut at the given starts into part files; the last one holds the end.
    std::vector<ZipPartFile> Split(const std::string& archive, const std::vector<__int64>& starts)
    {
        m_paths.clear();
        for (size_t i = 0; i < starts.size(); ++i) {
            size_t end = i + 1 < starts.size() ? (size_t)starts[i + 1] : archive.size();
            m_paths.push_back(Write(("part" + std::to_string(i)).c_str(),
                                    archive.substr((size_t)starts[i], end - (size_t)starts[i])));
        }
        std::vector<ZipPartFile> parts;
        for (size_t i = 0; i < starts.size(); ++i)
            parts.push_back(ZipPartFile{starts[i], m_paths[i].c_str()});
        return parts;
    }
    int Fill(__int64 total, const std::string& partFile, const std::vector<ZipPartFile>& parts = {})
    {
        return CFormatParsing::FillZipFormatStruct(&m_directory, total, partFile.c_str(),
                                                   parts.empty() ? NULL : &parts[0], (int)parts.size());
    }

    orxtest::ScratchFolder m_folder{"zipdir"};
    std::vector<std::string> m_paths;
    ZipDirectory* m_directory = nullptr;
};

TEST_F(ZipDirectoryTest, EndRecordSearch)
{
    const std::string data(100, 'x');
    const struct {
        std::string bytes;
        int expected;
        DWORD offset;
        const char* what;
    } cases[] = {
        {data + EndRecord(1, 46, 7), kEcdr32, 7, "at the end"},
        {data + EndRecord(1, 46, 9, "comment") , kEcdr32, 9, "before its comment"},
        {data + EndRecord(1, 0xFFFFFFFF, 7), kEcdr64, 7, "ZIP64 size"},
        {data + EndRecord(1, 46, 0xFFFFFFFF), kEcdr64, 0xFFFFFFFF, "ZIP64 offset"},
        {data, kEcdrNone, 0, "no record"},
        {EndRecord(1, 46, 7).substr(0, 21), kEcdrNone, 0, "a record cut short"},
        // The signature inside a comment, with a comment length past the end, is skipped.
        {data + EndRecord(1, 46, 5, EndRecord(3, 3, 3).substr(0, 20) + Le16(100) + "...."), kEcdr32, 5, "signature in the comment"},
        {data + EndRecord(1, 46, 5).substr(0, 20) + Le16(1), kEcdrNone, 0, "comment past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipDirectory d;
        EXPECT_EQ(c.expected, d.Process_ECDR((const BYTE*)c.bytes.data(), (DWORD)c.bytes.size()));
        if (c.expected != kEcdrNone) {
            EXPECT_EQ(c.offset, d.directoryOffset);
        }
    }
}

TEST_F(ZipDirectoryTest, DateTexts)
{
    const struct {
        WORD date, time;
        const char* text;
    } cases[] = {
        {(WORD)((41 << 9) | (3 << 5) | 4), (WORD)((5 << 11) | (6 << 5)), "04 Mar 2021   05:06"},
        {(WORD)((0 << 9) | (0 << 5) | 1), 0, "01 Jan 1980   00:00"},      // month 0
        {(WORD)((10 << 9) | (13 << 5) | 31), (WORD)((23 << 11) | (59 << 5)), "31 Jan 1990   23:59"},
        {(WORD)((19 << 9) | (12 << 5) | 25), 0, "25 Dec 1999   00:00"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.text, ZipDateText(c.date, c.time));
}

TEST_F(ZipDirectoryTest, ArchivesOfRealEncoders)
{
    // plain.zip: a folder and an empty file are left out; its comment holds a false end record.
    EXPECT_EQ(kZipReady, Fill(0, Write("plain.zip", Fixture("plain.zip"))));
    ASSERT_NE(nullptr, m_directory);
    EXPECT_EQ(1, m_directory->ready);
    EXPECT_EQ((std::vector<std::string>{"docs/readme.txt", "data.bin"}), Names(m_directory));
    EXPECT_STREQ("04 Mar 2021   05:06", m_directory->entries[0].dateText);
    EXPECT_STREQ("02 Jan 1999   03:04", m_directory->entries[1].dateText);
    EXPECT_EQ(160u, m_directory->entries[0].UncompressedSize());
    EXPECT_EQ(5000u, m_directory->entries[1].UncompressedSize());
    EXPECT_EQ(8, m_directory->entries[1].Method());

    EXPECT_EQ(kZipReady, Fill(0, Write("cli.zip", Fixture("cli.zip"))));
    EXPECT_EQ((std::vector<std::string>{"cli/a.txt", "cli/b.txt"}), Names(m_directory));
    EXPECT_EQ(11, m_directory->commentLength);

    // zip -fz marks the directory offset as ZIP64's.
    EXPECT_EQ(kZipNoEndRecord, Fill(0, Write("z64.zip", Fixture("z64.zip"))));
    EXPECT_EQ(nullptr, m_directory);

    EXPECT_EQ(kZipNoEndRecord, Fill(0, Write("text.txt", Fixture("text.txt"))));
    EXPECT_EQ(nullptr, m_directory);
    EXPECT_EQ(kZipError, Fill(0, m_folder.File("missing.zip")));
}

// The download's record holds one directory: a new read replaces it, a failed one empties it.
TEST_F(ZipDirectoryTest, TheUrlRecordOwnsItsDirectory)
{
    URL url;
    const std::string plain = Write("plain.zip", Fixture("plain.zip"));
    const std::string cli = Write("cli.zip", Fixture("cli.zip"));
    EXPECT_EQ(kZipReady, CFormatParsing::FillZipFormatStruct(&url.zipDirectory, 0, plain.c_str(), NULL, 0));
    EXPECT_EQ(2, url.zipDirectory->entries.GetSize());
    EXPECT_EQ(kZipReady, CFormatParsing::FillZipFormatStruct(&url.zipDirectory, 0, cli.c_str(), NULL, 0));
    EXPECT_EQ((std::vector<std::string>{"cli/a.txt", "cli/b.txt"}), Names(url.zipDirectory));
    EXPECT_EQ(kZipNoEndRecord, CFormatParsing::FillZipFormatStruct(&url.zipDirectory, 0,
                                                                   Write("t", "not a zip").c_str(), NULL, 0));
    EXPECT_EQ(nullptr, url.zipDirectory);
    EXPECT_EQ(kZipReady, CFormatParsing::FillZipFormatStruct(&url.zipDirectory, 0, cli.c_str(), NULL, 0));
}

TEST_F(ZipDirectoryTest, DirectoryLargerThanTheEndSearchInOneFile)
{
    const std::string archive = Fixture("many.zip");
    ASSERT_GT(archive.size(), 11680u * 4);
    EXPECT_EQ(kZipReady, Fill((__int64)archive.size(), Write("many.zip", archive)));
    ASSERT_EQ(400, m_directory->entries.GetSize());
    EXPECT_STREQ("folder/file_0399.dat", m_directory->entries[399].name);
}

TEST_F(ZipDirectoryTest, DirectoryAcrossPartFiles)
{
    const std::string archive = Fixture("many.zip");
    const __int64 n = (__int64)archive.size();
    ZipDirectory whole;
    ASSERT_EQ(kEcdr32, whole.Process_ECDR((const BYTE*)archive.data() + n - 22, 22));
    const __int64 D = whole.directoryOffset;
    const std::vector<std::vector<__int64>> splits = {
        {0, D - 1000, n - 200},            // the directory starts in the part before the last
        {0, D, D + 1, D + 2, n - 22},      // tiny parts, the last one only the end record
        {0, 1000, D + 5000, n - 5000},     // the first part holding it is not the list's head
        {0, 20000, 30000, D - 1, D + 1000, D + 2000, n - 30},
    };
    for (const auto& starts : splits) {
        SCOPED_TRACE(starts.size());
        std::vector<ZipPartFile> parts = Split(archive, starts);
        EXPECT_EQ(kZipInEarlierPart, Fill(n, m_paths.back()));
        ASSERT_NE(nullptr, m_directory);
        EXPECT_EQ(0, m_directory->ready);
        EXPECT_EQ(kZipReady, Fill(n, m_paths.back(), parts));
        ASSERT_NE(nullptr, m_directory);
        ASSERT_EQ(400, m_directory->entries.GetSize());
        EXPECT_STREQ("folder/file_0000.dat", m_directory->entries[0].name);
        EXPECT_STREQ("folder/file_0399.dat", m_directory->entries[399].name);
    }
}

// The chunk list hands its items over as they are: anything with startPos, fileName and next.
TEST_F(ZipDirectoryTest, ChunkListItemsAreWalkedInOrder)
{
    struct Item {
        __int64 startPos;
        char* fileName;
        Item* next;
    };
    const std::string archive = Fixture("many.zip");
    const __int64 n = (__int64)archive.size();
    Split(archive, {0, 30000, 50000, n - 100});
    Item items[4];
    const __int64 starts[] = {0, 30000, 50000, n - 100};
    for (int i = 0; i < 4; ++i)
        items[i] = Item{starts[i], &m_paths[i][0], i < 3 ? &items[i + 1] : nullptr};
    EXPECT_EQ(kZipReady, CFormatParsing::FillZipFormatStruct(&m_directory, n, m_paths[3].c_str(), &items[0]));
    EXPECT_EQ(400, m_directory->entries.GetSize());
    EXPECT_EQ(kZipInEarlierPart,
              CFormatParsing::FillZipFormatStruct(&m_directory, n, m_paths[3].c_str(), (Item*)nullptr));
    // No slot: the directory is read and dropped.
    EXPECT_EQ(kZipReady, CFormatParsing::FillZipFormatStruct(NULL, n, m_paths[3].c_str(), &items[0]));
}

TEST_F(ZipDirectoryTest, PartsThatDoNotHoldTheDirectoryFail)
{
    const std::string archive = Fixture("many.zip");
    const __int64 n = (__int64)archive.size();
    const std::vector<__int64> starts = {0, 30000, 50000, n - 100};
    // A part shorter than its range leaves a gap in the directory.
    std::vector<ZipPartFile> parts = Split(archive, starts);
    orxtest::WriteWholeFile(m_paths[1], archive.substr(30000, 15000));
    EXPECT_EQ(kZipError, Fill(n, m_paths[3], parts));
    EXPECT_EQ(nullptr, m_directory);
    // A part file that is gone.
    parts = Split(archive, starts);
    DeleteFileA(m_paths[2].c_str());
    EXPECT_EQ(kZipError, Fill(n, m_paths[3], parts));
    // The list begins after the directory's start.
    parts = Split(archive, starts);
    EXPECT_EQ(kZipError, Fill(n, m_paths[3], {parts[2], parts[3]}));
    EXPECT_EQ(kZipReady, Fill(n, m_paths[3], {parts[1], parts[2], parts[3]}));
}

TEST_F(ZipDirectoryTest, DamagedArchives)
{
    const std::string archive = Fixture("cli.zip");
    const size_t n = archive.size();
    ZipDirectory whole;
    ASSERT_EQ(kEcdr32, whole.Process_ECDR((const BYTE*)archive.data(), (DWORD)n));
    const size_t e = whole.EndRecordOffset();
    const size_t D = whole.directoryOffset;
    const struct {
        size_t at;
        std::string bytes;
        int expected;
        const char* what;
    } changes[] = {
        {e + 8, Le16(3), kZipError, "more entries than headers"},
        {e + 8, Le16(0xFFFF), kZipError, "maximal entry count"},
        {e + 8, Le16(0), kZipReady, "no entries"},
        {e + 12, Le32(whole.directorySize + 1), kZipError, "directory past the end record"},
        {e + 12, Le32(0xFFFFFFFE), kZipError, "maximal 32-bit size"},
        {e + 16, Le32((DWORD)n), kZipError, "offset past the archive"},
        {e + 16, Le32(whole.directoryOffset - 1), kZipError, "offset one early"},
        {D, "PK\x01\x03", kZipError, "header signature"},
        {D + 28, Le16(0xFFFF), kZipError, "name length past the directory"},
        {D + 30, Le16(200), kZipError, "extra field past the directory"},
        {D + 32, Le16(1), kZipError, "comment past the directory"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        std::string damaged = archive;
        damaged.replace(c.at, c.bytes.size(), c.bytes);
        int rc = Fill(0, Write("damaged.zip", damaged));
        EXPECT_EQ(c.expected, rc);
        EXPECT_EQ(c.expected == kZipReady, m_directory != nullptr);
    }
    // Cut at every byte of the end: the record or its comment is incomplete.
    for (size_t keep = e; keep < n; ++keep) {
        SCOPED_TRACE(keep);
        EXPECT_EQ(kZipNoEndRecord, Fill(0, Write("cut.zip", archive.substr(0, keep))));
        EXPECT_EQ(nullptr, m_directory);
    }
}

// Positions past 4 GiB: a directory that starts just below 4 GiB in one part and ends above it in
// the part that holds the end record.
TEST_F(ZipDirectoryTest, OffsetsPastFourGiB)
{
    const __int64 fourGiB = 0x100000000LL;
    const DWORD D = 0xFFFFFFF0;
    const std::string directory = CentralHeader("big/a.txt", 5) + CentralHeader("big/b.txt", 6);
    const std::string end = EndRecord(2, (DWORD)directory.size(), D);
    const __int64 total = (__int64)D + directory.size() + end.size();
    std::string partA(256 - 16, 'a');
    partA += directory.substr(0, 16);
    const std::string partB = directory.substr(16) + end;
    const std::string pathA = Write("bigA", partA);
    const std::string pathB = Write("bigB", partB);
    ASSERT_EQ(total, fourGiB + (__int64)partB.size());
    const std::vector<ZipPartFile> parts = {
        {0, "Z:\\no\\such\\head"},  // holds nothing of the directory: never opened
        {fourGiB - 256, pathA.c_str()},
        {fourGiB, pathB.c_str()},
    };
    EXPECT_EQ(kZipInEarlierPart, Fill(total, pathB));
    EXPECT_EQ(kZipReady, Fill(total, pathB, parts));
    EXPECT_EQ((std::vector<std::string>{"big/a.txt", "big/b.txt"}), Names(m_directory));
    // The same directory above 4 GiB in a 32-bit offset would be ZIP64's; one byte early it fails.
    const std::vector<ZipPartFile> early = {{fourGiB - 255, pathA.c_str()}, {fourGiB, pathB.c_str()}};
    EXPECT_EQ(kZipError, Fill(total, pathB, early));
}

} // namespace
