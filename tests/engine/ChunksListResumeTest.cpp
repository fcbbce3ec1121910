// tests/engine/ChunksListResumeTest.cpp
#include "engine/ChunksList.h"
#include "engine/CompletionState.h"
#include "tests/support/EngineTransfer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <vector>

using namespace orxtest;

namespace {

long g_nextId = 500;

// A stored part: its record and its file (size -1: no file).
struct Part {
    int id;
    int next;
    __int64 start;
    int size;
};

struct Case {
    const char* name;
    std::vector<Part> parts;
    const char* chain;                  // after the rebuild
    __int64 resumedBytes;
    std::vector<std::pair<int, __int64>> files;  // part id -> start of its bytes; size from the file
    std::vector<int> gone;                        // part files that must be gone
};

class ResumeTest : public ::testing::Test {
protected:
    ScratchFolder folder{"res"};
    std::string work = folder.File("f.bin");

    std::string PartPath(int id) { return id ? work + std::to_string(id) : work; }

    void Store(long id, const std::vector<Part>& parts)
    {
        ChListKey key(id);
        for (const Part& p : parts) {
            key.Put(p.id, p.next, p.start);
            if (p.size >= 0)
                WriteWholeFile(PartPath(p.id), PatternBytes(p.start, p.size));
        }
    }
};

TEST_F(ResumeTest, RebuildTable)
{
    const __int64 size = 10000;
    const Case cases[] = {
        {"touching part joins the first", {{0, 1, 0, 1000}, {1, -1, 1000, 500}}, "0:-1:0", 1500, {{0, 0}}, {1}},
        {"overlap is trimmed, then the parts touch", {{0, 1, 0, 1200}, {1, -1, 1000, 300}}, "0:-1:0", 1300, {{0, 0}},
         {1}},
        {"gap stays", {{0, 1, 0, 800}, {1, -1, 1000, 300}}, "0:1:0 1:-1:1000", 1100, {{0, 0}, {1, 1000}}},
        {"missing and empty parts go",
         {{0, 1, 0, 500}, {1, 2, 1000, 200}, {2, 3, 2000, -1}, {3, 4, 3000, 0}, {4, -1, 4000, 100}},
         "0:1:0 1:4:1000 4:-1:4000", 800, {{0, 0}, {1, 1000}, {4, 4000}}, {2, 3}},
        {"a chain of touching parts becomes one", {{0, 2, 0, 100}, {2, 1, 100, 100}, {1, -1, 200, 50}}, "0:-1:0", 250,
         {{0, 0}}, {1, 2}},
        {"a loop ends the chain", {{0, 1, 0, 500}, {1, 2, 1000, 500}, {2, 1, 2000, 500}},
         "0:1:0 1:2:1000 2:-1:2000", 1500, {{0, 0}, {1, 1000}, {2, 2000}}},
        {"a broken link ends the chain", {{0, 1, 0, 500}, {1, 7, 1000, 500}}, "0:1:0 1:-1:1000", 1000,
         {{0, 0}, {1, 1000}}},
        {"a part out of order ends the chain", {{0, 1, 0, 500}, {1, 2, 1000, 500}, {2, -1, 600, 100}},
         "0:1:0 1:-1:1000", 1000, {{0, 0}, {1, 1000}}},
        {"a part past the end ends the chain", {{0, 1, 0, 500}, {1, -1, 20000, 100}}, "0:-1:0", 500, {{0, 0}}},
        {"a first part longer than the next start", {{0, 1, 0, 3000}, {1, -1, 1000, 10}}, "0:-1:0", 1010, {{0, 0}},
         {1}},
        {"a later part longer than the next start", {{0, 1, 0, 500}, {1, 2, 1000, 1500}, {2, -1, 2000, 100}},
         "0:1:0 1:-1:1000", 1600, {{0, 0}, {1, 1000}}, {2}},
        // As a join stopped before it dropped its appended parts leaves them.
        {"a working file holding the appended parts",
         {{0, 1, 0, 1700}, {1, 2, 1000, 500}, {2, -1, 1500, 200}}, "0:-1:0", 1700, {{0, 0}}, {1, 2}},
        // Stored bytes past the file's end are no part of it.
        {"a last part past the end of the file is cut", {{0, 1, 0, 500}, {1, -1, 9000, 1500}}, "0:1:0 1:-1:9000",
         1500, {{0, 0}, {1, 9000}}},
        {"a first part alone longer than the file is cut", {{0, -1, 0, 12000}}, "0:-1:0", 10000, {{0, 0}}},
        // An empty last record goes, and the part before it ends the file: it is cut there.
        {"a part past the end before an empty last record is cut",
         {{0, 1, 0, 500}, {1, 2, 9000, 1500}, {2, -1, 9800, 0}}, "0:1:0 1:-1:9000", 1500, {{0, 0}, {1, 9000}}, {2}},
        {"a first part past the end before an empty last record is cut", {{0, 1, 0, 12000}, {1, -1, 5000, 0}},
         "0:-1:0", 10000, {{0, 0}}, {1}},
        {"a part past the end before a missing last part is cut",
         {{0, 1, 0, 500}, {1, 2, 9000, 1500}, {2, -1, 9800, -1}}, "0:1:0 1:-1:9000", 1500, {{0, 0}, {1, 9000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long id = ++g_nextId;
        Store(id, c.parts);
        WriteDownloadValues(id, work, size);
        QvErrorHandler log;
        ChunksList list;
        list.log = &log;
        ASSERT_EQ(0, list.SetDownlID(id, 0, 1, 0, 0, work.c_str(), size, NULL, 0));
        EXPECT_EQ(c.chain, ChListKey(id).Chain());
        EXPECT_EQ(c.resumedBytes, list.resumedBytes);
        EXPECT_EQ(1, list.fromRegistry);
        for (const Part& p : c.parts) {
            std::string data;
            for (int g : c.gone) {
                if (g == p.id) {
                    EXPECT_FALSE(ReadWholeFile(PartPath(p.id), &data)) << "part " << p.id;
                }
            }
            bool kept = false;
            for (auto& f : c.files)
                kept = kept || f.first == p.id;
            if (!kept)
                continue;
            ASSERT_TRUE(ReadWholeFile(PartPath(p.id), &data)) << "part " << p.id;
            for (auto& f : c.files) {
                if (f.first == p.id) {
                    EXPECT_EQ(PatternBytes(f.second, data.size()), data) << "part " << p.id;
                }
            }
        }
        for (const Part& p : c.parts)
            DeleteFileA(PartPath(p.id).c_str());
    }
}

// A stored race is settled only on its own range: one that names a part of the chain as its file,
// or starts elsewhere than the range it raced, is dropped and no part's bytes move.
TEST_F(ResumeTest, AStoredRaceThatDoesNotFitItsRangeIsDropped)
{
    struct Case {
        const char* name;
        ChListRecord alt;
        bool altFileGoes;
    } cases[] = {{"names a part of the chain", {2, 2, 1000}, true}, {"starts elsewhere", {4, 2, 1500}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long id = ++g_nextId;
        Store(id, {{0, 1, 0, 500}, {1, 2, 1000, 100}, {2, -1, 5000, 300}});
        WriteChListRecord(ChListKey(id).Key(), "1a", c.alt);
        if (c.alt.ID == 4)
            WriteWholeFile(PartPath(4), PatternBytes(1500, 300));
        WriteDownloadValues(id, work, 10000);
        ChunksList list;
        ASSERT_EQ(0, list.SetDownlID(id, 0, 1, 0, 0, work.c_str(), 10000, NULL, 0));
        std::string data;
        ASSERT_TRUE(ReadWholeFile(PartPath(1), &data));
        EXPECT_EQ(PatternBytes(1000, 100), data);
        ASSERT_TRUE(ReadWholeFile(PartPath(2), &data));
        EXPECT_EQ(PatternBytes(5000, 300), data);
        EXPECT_EQ("", ChListKey(id).Raw("1a"));
        EXPECT_EQ("0:1:0 1:2:1000 2:-1:5000", ChListKey(id).Chain());
        EXPECT_EQ(c.altFileGoes, GetFileAttributesA(PartPath(4).c_str()) == INVALID_FILE_ATTRIBUTES);
        for (int p : {0, 1, 2, 4})
            DeleteFileA(PartPath(p).c_str());
    }
}

// A stop inside the rebuild (between the blocks of an append of touching parts) leaves a chain that
// still names every stored byte; the next rebuild finishes it to the same parts.
TEST_F(ResumeTest, AStopInsideTheRebuildKeepsAConsistentChain)
{
    struct StopAfter : CompletionObserver {
        int left;
        explicit StopAfter(int n) : left(n) {}
        void OnJoining() override {}
        void OnJoined(const CompletionRecord&) override {}
        bool StopRequested() override { return left-- <= 0; }
    };
    for (int stopAfter : {0, 1}) {  // before the first append, before the second
        SCOPED_TRACE(stopAfter);
        long id = ++g_nextId;
        // Three touching parts and one after a gap.
        Store(id, {{0, 1, 0, 1000}, {1, 2, 1000, 2000}, {2, 3, 3000, 500}, {3, -1, 5000, 700}});
        WriteDownloadValues(id, work, 10000);
        {
            ChunksList list;
            StopAfter watch(stopAfter);
            list.completion = &watch;
            EXPECT_EQ(30016, list.SetDownlID(id, 0, 1, 0, 0, work.c_str(), 10000, NULL, 0));
        }
        ChunksList again;
        ASSERT_EQ(0, again.SetDownlID(id, 0, 1, 0, 0, work.c_str(), 10000, NULL, 0));
        EXPECT_EQ("0:3:0 3:-1:5000", ChListKey(id).Chain());
        EXPECT_EQ(3500 + 700, again.resumedBytes);
        std::string data;
        ASSERT_TRUE(ReadWholeFile(work, &data));
        EXPECT_TRUE(PatternBytes(0, 3500) == data) << data.size();
        ASSERT_TRUE(ReadWholeFile(PartPath(3), &data));
        EXPECT_EQ(PatternBytes(5000, 700), data);
        for (int p : {0, 1, 2, 3})
            DeleteFileA(PartPath(p).c_str());
    }
}

TEST_F(ResumeTest, MissingFirstRecordStartsFromZero)
{
    long id = ++g_nextId;
    WriteDownloadValues(id, work, 1000);
    ChunksList list;
    ASSERT_EQ(0, list.SetDownlID(id, 0, 1, 0, 0, work.c_str(), 1000, NULL, 0));
    EXPECT_EQ(0, list.fromRegistry);
}

TEST_F(ResumeTest, MissingLocalFileNameFails)
{
    long id = ++g_nextId;
    ChListKey(id).Put(0, -1, 0);
    ChunksList list;
    EXPECT_EQ(-1, list.SetDownlID(id, 0, 1, 0, 0, work.c_str(), 1000, NULL, 0));
}

TEST_F(ResumeTest, PendingAlternativeIsSettledBySize)
{
    struct AltCase { int racedSize; int altSize; bool altWins; } cases[] = {{100, 300, true}, {300, 100, false}};
    for (const AltCase& c : cases) {
        SCOPED_TRACE(c.altWins);
        long id = ++g_nextId;
        Store(id, {{0, 1, 0, 500}, {1, -1, 1000, c.racedSize}});
        ChListKey(id).Put(4, -1, 1000, "");
        ChListRecord alt = {4, -1, 1000};
        WriteChListRecord(ChListKey(id).Key(), "1a", alt);
        RegDeleteValueA(ChListKey(id).Key(), "4");
        WriteWholeFile(PartPath(4), PatternBytes(1000, c.altSize));
        WriteDownloadValues(id, work, 10000);
        ChunksList list;
        ASSERT_EQ(0, list.SetDownlID(id, 0, 1, 0, 0, work.c_str(), 10000, NULL, 0));
        std::string data;
        ASSERT_TRUE(ReadWholeFile(PartPath(1), &data));
        EXPECT_EQ(PatternBytes(1000, c.altWins ? c.altSize : c.racedSize), data);
        EXPECT_FALSE(ReadWholeFile(PartPath(4), &data));
        ChListRecord r;
        EXPECT_FALSE(ChListKey(id).Get(1, &r, "a"));
        EXPECT_EQ("0:1:0 1:-1:1000", ChListKey(id).Chain());
    }
}

TEST_F(ResumeTest, TouchingPartPast4GiBIsAppended)
{
    long id = ++g_nextId;
    const __int64 first = (5LL << 30) + 10;
    const __int64 size = (6LL << 30);
    ULARGE_INTEGER before, after, total;
    ASSERT_TRUE(GetDiskFreeSpaceExA(folder.Path().c_str(), &before, &total, NULL));
    ASSERT_TRUE(MakeSparseFile(work, first, PatternBytes(first - 10, 10)));
    ASSERT_TRUE(GetDiskFreeSpaceExA(folder.Path().c_str(), &after, &total, NULL));
    // The 5 GiB file is a hole under Wine too: it takes (almost) no space.
    EXPECT_LT((__int64)before.QuadPart - (__int64)after.QuadPart, 1LL << 30);
    ChListKey key(id);
    key.Put(0, 1, 0);
    key.Put(1, 2, first);
    key.Put(2, -1, first + 4096);
    WriteWholeFile(PartPath(1), PatternBytes(first, 100));
    WriteWholeFile(PartPath(2), PatternBytes(first + 4096, 50));
    WriteDownloadValues(id, work, size);
    ChunksList list;
    ASSERT_EQ(0, list.SetDownlID(id, 0, 1, 0, 0, work.c_str(), size, NULL, 0));
    EXPECT_EQ("0:2:0 2:-1:" + std::to_string(first + 4096), key.Chain());
    __int64 now = 0;
    ASSERT_TRUE(GetFileSizeByName(work.c_str(), &now));
    EXPECT_EQ(first + 100, now);
    EXPECT_EQ(first + 150, list.resumedBytes);
    HANDLE h = CreateFileA(work.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    LARGE_INTEGER at;
    at.QuadPart = first - 10;
    SetFilePointerEx(h, at, NULL, FILE_BEGIN);
    char tail[110];
    DWORD got = 0;
    ReadFile(h, tail, sizeof(tail), &got, NULL);
    CloseHandle(h);
    EXPECT_EQ(PatternBytes(first - 10, 10) + PatternBytes(first, 100), std::string(tail, got));
    DeleteFileA(work.c_str());
}

TEST_F(ResumeTest, ResumedRangesAreHandedOutInChainOrder)
{
    long id = ++g_nextId;
    std::string source = folder.File("src.bin");
    WritePatternFile(source, 100000);
    Store(id, {{0, 3, 0, 1000}, {3, 1, 30000, 500}, {1, -1, 60000, 40000}});
    EngineTransfer t(id, work, source, 100000);
    ASSERT_EQ(0, t.Start(3));
    EXPECT_EQ(1000, t.conns[0].start);
    EXPECT_EQ(29999, t.conns[0].end);
    ASSERT_EQ(1, t.list->Insert(&t.conns[1], 0, 0, 0));
    EXPECT_EQ(30500, t.conns[1].start);
    EXPECT_EQ(59999, t.conns[1].end);
    EXPECT_EQ(3, t.conns[1].lpListItem->ID);
    // The last stored part is complete: it joins the list without a connection.
    EXPECT_EQ(0, t.list->fromRegistry);
    EXPECT_EQ(3, t.list->ItemCount());
    EXPECT_EQ(1, t.list->head->next->next->isCmpleted);
    // A new range gets an ID no stored record holds.
    ASSERT_EQ(1, t.list->Insert(&t.conns[2], 0, 0, 0));
    EXPECT_EQ(4, t.conns[2].lpListItem->ID);
    EXPECT_EQ(1000 + 500 + 40000, t.downloaded);
}

// A dropped part takes its skipped-packet count with it, and a new range that gets the number of
// a dropped one (the highest number is read from the records alone) starts with none: a count
// left behind would move its packets on the next resume and the file's end at the join.
TEST_F(ResumeTest, ANewRangeNeverTakesTheSkippedCountOfADroppedOne)
{
    std::string source = folder.File("src.bin");
    WritePatternFile(source, 100000);
    const struct {
        const char* what;
        int lastSize;  // the stored part 1: empty, or no such part (a count left alone)
    } cases[] = {{"an empty part dropped at the rebuild", 0}, {"a count without its part", -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        long id = ++g_nextId;
        if (c.lastSize >= 0)
            Store(id, {{0, 1, 0, 1000}, {1, -1, 60000, c.lastSize}});
        else
            Store(id, {{0, -1, 0, 1000}});
        ChListKey key(id);
        WriteChListDword(key.Key(), "sk1", 10);
        WriteChListDword(key.Key(), "mmsPacketSize", 100);
        EngineTransfer t(id, work, source, 100000);
        ASSERT_EQ(0, t.Start(2));
        EXPECT_EQ("0:-1:0", key.Chain());
        if (c.lastSize >= 0) {
            DWORD v = 0;
            EXPECT_FALSE(ReadChListDword(key.Key(), "sk1", &v)) << v;
        }
        ASSERT_EQ(1, t.list->Insert(&t.conns[1], 0, 0, 0));
        ASSERT_EQ(1, t.conns[1].lpListItem->ID);
        EXPECT_EQ(0u, t.conns[1].lpListItem->getsk());
        DeleteFileA(work.c_str());
        DeleteFileA(PartPath(1).c_str());
    }
}

TEST_F(ResumeTest, CompleteLastPartJoinsWithoutAConnection)
{
    long id = ++g_nextId;
    std::string source = folder.File("src.bin");
    WritePatternFile(source, 100000);
    // The last stored part already reaches the file's end.
    Store(id, {{0, 2, 0, 1000}, {2, -1, 90000, 10000}});
    EngineTransfer t(id, work, source, 100000);
    ASSERT_EQ(0, t.Start(2));
    EXPECT_EQ(89999, t.conns[0].end);
    EXPECT_EQ(0, t.list->fromRegistry);
    ASSERT_EQ(2, t.list->ItemCount());
    EXPECT_EQ(1, t.list->head->next->isCmpleted);
    EXPECT_EQ(nullptr, t.list->head->next->conn);
    std::mt19937 random(3);
    ASSERT_TRUE(t.RunUntil(random, -1, 5000));
    ASSERT_EQ(0, t.Join());
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
}

// A part that runs past the file's end and an empty last record after it (a run killed as it split
// the last range): the rebuilt list holds what is on disk, the run fetches the rest and the join
// gives the file.
TEST_F(ResumeTest, APartPastTheEndBeforeAnEmptyLastRecordResumesAndJoins)
{
    const struct {
        const char* name;
        std::vector<Part> parts;
    } cases[] = {
        {"a later part", {{0, 1, 0, 1000}, {1, 2, 90000, 15000}, {2, -1, 98000, 0}}},
        {"the first part", {{0, 1, 0, 103000}, {1, -1, 50000, 0}}},
    };
    std::string source = folder.File("src.bin");
    WritePatternFile(source, 100000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        long id = ++g_nextId;
        Store(id, c.parts);
        EngineTransfer t(id, work, source, 100000);
        ASSERT_EQ(0, t.Start(3));
        std::mt19937 random(7);
        ASSERT_TRUE(t.RunUntil(random, -1, 5000));
        EXPECT_EQ(100000, t.downloaded);
        ASSERT_EQ(0, t.Join());
        EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
        t.Stop();
        for (const Part& p : c.parts)
            DeleteFileA(PartPath(p.id).c_str());
    }
}

// A join stopped inside an append leaves the working file past the next part's start: cut back,
// it takes the rest, and a download whose bytes are all there joins with nothing fetched.
TEST_F(ResumeTest, AnAppendCutOffInsideTheJoinLeavesNothingToFetch)
{
    long id = ++g_nextId;
    std::string source = folder.File("src2.bin");
    WritePatternFile(source, 100000);
    Store(id, {{0, 2, 0, 95000}, {2, -1, 90000, 10000}});
    EngineTransfer t(id, work, source, 100000);
    t.Start(2);
    EXPECT_EQ("0:-1:0", ChListKey(id).Chain());
    ASSERT_EQ(1, t.list->ItemCount());
    EXPECT_EQ(100000, t.list->resumedBytes);
    EXPECT_GT(t.conns[0].start, t.conns[0].end);
    const __int64 resumed = t.downloaded;
    std::mt19937 random(5);
    ASSERT_TRUE(t.RunUntil(random, -1, 5000));
    EXPECT_EQ(resumed, t.downloaded);
    ASSERT_EQ(0, t.Join());
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
}

TEST_F(ResumeTest, StoredRangeWhosePartCannotBeOpenedWaitsAndIsNotSkipped)
{
    long id = ++g_nextId;
    std::string source = folder.File("src.bin");
    WritePatternFile(source, 100000);
    Store(id, {{0, 1, 0, 1000}, {1, 2, 30000, 100}, {2, -1, 60000, 100}});
    EngineTransfer t(id, work, source, 100000);
    ASSERT_EQ(0, t.Start(3));
    DeleteFileA((work + "1").c_str());
    ASSERT_TRUE(CreateDirectoryA((work + "1").c_str(), NULL));  // a part file that cannot be made
    t.list->Insert(&t.conns[1], 0, 0, 0);
    EXPECT_NE(1, t.conns[1].lpListItem ? t.conns[1].lpListItem->ID : -1);
    EXPECT_EQ(0, t.list->AllCompleted());
    RemoveDirectoryA((work + "1").c_str());
    WriteWholeFile(work + "1", PatternBytes(30000, 100));
    ASSERT_EQ(1, t.list->Insert(&t.conns[2], 0, 0, 0));
    EXPECT_EQ(1, t.conns[2].lpListItem->ID);
    EXPECT_EQ(30100, t.conns[2].start);
}

TEST_F(ResumeTest, FirstPartThatCannotBeOpenedFails)
{
    long id = ++g_nextId;
    Store(id, {{0, -1, 0, 10}});
    WriteDownloadValues(id, work, 1000);
    ChunksList list;
    ASSERT_EQ(0, list.SetDownlID(id, 0, 1, 0, 0, work.c_str(), 1000, NULL, 0));
    HANDLE locked = CreateFileA(work.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    FileFeedConnection c;
    URL url;
    c.url = &url;
    EXPECT_EQ(30004, list.InitFirst(&c, work.c_str()));
    CloseHandle(locked);
    RegDeleteValueA(ChListKey(id).Key(), "0");
    EXPECT_EQ(30017, list.InitFirst(&c, work.c_str()));
}

TEST_F(ResumeTest, GrabberItemsKeepTheirRecordsUnderTheProject)
{
    ChunksList list;
    ASSERT_EQ(0, list.SetDownlID(0, 0, 0, 7, 9, work.c_str(), 1000, NULL, 0));
    FileFeedConnection c;
    URL url;
    c.url = &url;
    c.fileSize = 1000;
    c.end = 999;
    ASSERT_EQ(0, list.InitFirst(&c, work.c_str()));
    DWORD type;
    std::string data;
    EXPECT_TRUE(RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\GrabberSts\\Projects\\7\\9\\ChList", "0", &type,
                             &data));
    EXPECT_EQ(16u, data.size());
    EXPECT_EQ(0, list.moveToTarget);
    c.partFile.Close();
}

TEST_F(ResumeTest, TimeBasedPartContinuingTheLastIsAppendedWithItsKeyframe)
{
    long id = ++g_nextId;
    ChListKey key(id);
    key.Put(0, 1, 0);
    // Part 1 starts at 5 s and repeats the last 100 bytes of part 0.
    key.Put(1, -1, (100LL << 32) + 5000);
    BYTE kf[16] = {};
    *(__int64*)kf = 300;
    *(DWORD*)(kf + 8) = 9000;
    RegSetValueExA(key.Key(), "1kf", 0, REG_NONE, kf, sizeof(kf));
    WriteWholeFile(work, PatternBytes(0, 1000));
    WriteWholeFile(work + "1", PatternBytes(900, 600));
    WriteDownloadValues(id, work, 0);
    ChunksList list;
    ASSERT_EQ(0, list.SetDownlID(id, 1, 1, 0, 0, work.c_str(), 0, NULL, 0));
    std::string data;
    ReadWholeFile(work, &data);
    EXPECT_EQ(PatternBytes(0, 1500), data);
    EXPECT_EQ("0:-1:0", key.Chain());
    BYTE moved[16];
    DWORD type, size = sizeof(moved);
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.Key(), "0kf", NULL, &type, moved, &size));
    EXPECT_EQ(300 + 1000 - 100, *(__int64*)moved);
    EXPECT_EQ(1, list.rebuilt);
}

// A stop inside a time-based append leaves its mark: the append is taken back and done once while
// the first part's record still names the appended part, and counts as done once it does not.
TEST_F(ResumeTest, ATimeBasedAppendCutOffIsNeverRepeated)
{
    struct Case {
        const char* name;
        size_t appended;     // bytes of part 1 already at the end of part 0
        bool chainRewritten;  // record 0 already skips part 1
    } cases[] = {{"nothing appended yet", 0, false},
                 {"half appended", 250, false},
                 {"all appended", 500, false},
                 {"records rewritten", 500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long id = ++g_nextId;
        ChListKey key(id);
        key.Put(0, c.chainRewritten ? -1 : 1, 0);
        key.Put(1, -1, (100LL << 32) + 5000);
        BYTE kf[16] = {};
        *(__int64*)kf = 300;
        *(DWORD*)(kf + 8) = 9000;
        RegSetValueExA(key.Key(), "1kf", 0, REG_NONE, kf, sizeof(kf));
        struct {
            int cur, part;
            __int64 sizeBefore;
        } mark = {0, 1, 1000};
        RegSetValueExA(key.Key(), "tbAppend", 0, REG_NONE, (const BYTE*)&mark, sizeof(mark));
        WriteWholeFile(work, PatternBytes(0, 1000 + c.appended));
        WriteWholeFile(work + "1", PatternBytes(900, 600));
        WriteDownloadValues(id, work, 0);
        ChunksList list;
        ASSERT_EQ(0, list.SetDownlID(id, 1, 1, 0, 0, work.c_str(), 0, NULL, 0));
        std::string data;
        ReadWholeFile(work, &data);
        EXPECT_TRUE(PatternBytes(0, 1500) == data) << data.size();
        EXPECT_EQ("0:-1:0", key.Chain());
        EXPECT_EQ("", key.Raw("tbAppend"));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((work + "1").c_str()));
    }
}

TEST_F(ResumeTest, TimeBasedChainThatTurnsRoundEnds)
{
    long id = ++g_nextId;
    ChListKey key(id);
    key.Put(0, 1, 0);
    key.Put(1, 2, 5000);
    key.Put(2, 1, 9000);
    BYTE kf[16] = {};
    for (const char* name : {"0kf", "1kf", "2kf"}) {
        *(DWORD*)(kf + 8) = 12000;
        RegSetValueExA(key.Key(), name, 0, REG_NONE, kf, sizeof(kf));
    }
    WriteWholeFile(work, PatternBytes(0, 100));
    WriteWholeFile(work + "1", PatternBytes(0, 100));
    WriteWholeFile(work + "2", PatternBytes(0, 100));
    WriteDownloadValues(id, work, 0);
    ChunksList list;
    ASSERT_EQ(0, list.SetDownlID(id, 1, 1, 0, 0, work.c_str(), 0, NULL, 0));
    EXPECT_EQ("0:1:0 1:2:5000 2:-1:9000", key.Chain());
    EXPECT_GT(list.downloadedSeconds, 0);
}

} // namespace
