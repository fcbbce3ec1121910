// tests/engine/ChunksListTest.cpp
#include "engine/ChunksList.h"
#include "tests/support/EngineTransfer.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>

using namespace orxtest;

namespace {

long g_nextId = 100;

std::string Record(int id, int next, __int64 start)
{
    ChListRecord r = {id, next, start};
    return std::string((const char*)&r, sizeof(r));
}

class ChunksListTest : public ::testing::Test {
protected:
    ScratchFolder folder{"chl"};
    long id = ++g_nextId;
    std::string work = folder.File("a.bin");  // no format check: the splits are the plain ones
    std::string source = folder.File("source.bin");

    std::unique_ptr<EngineTransfer> Fresh(__int64 size)
    {
        WritePatternFile(source, size);
        auto t = std::make_unique<EngineTransfer>(id, work, source, size);
        EXPECT_EQ(0, t->Start(16));
        return t;
    }
};

TEST_F(ChunksListTest, FreshListWritesRecordZeroAndFirstSplitTakesUpperHalf)
{
    auto t = Fresh(100000);
    ChListKey key(id);
    EXPECT_EQ(Record(0, -1, 0), key.Raw("0"));
    ASSERT_EQ(1, t->list->Insert(&t->conns[1], 0, 0, 0));
    EXPECT_EQ(49999, t->conns[1].start);
    EXPECT_EQ(99999, t->conns[1].end);
    EXPECT_EQ(49998, t->conns[0].end);
    EXPECT_EQ(Record(1, -1, 49999), key.Raw("1"));
    EXPECT_EQ(Record(0, 1, 0), key.Raw("0"));
    EXPECT_EQ(work + "1", t->list->head->next->fileName);
    DWORD attributes = GetFileAttributesA((work + "1").c_str());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, attributes);
}

TEST_F(ChunksListTest, SplitNeedsTwentyThreeThousandThreeHundredSixtyThreeBytesLeft)
{
    struct Case { __int64 size; int force; int expected; } cases[] = {
        {23362, 0, 0}, {23363, 0, 1}, {23362, 1, 1}, {10, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        id = ++g_nextId;
        auto t = Fresh(c.size);
        EXPECT_EQ(c.size >= 23363 ? 1 : 0, t->list->NeedNewConnection(0));
        EXPECT_EQ(c.expected, t->list->Insert(&t->conns[1], c.force, 0, 0));
    }
}

TEST_F(ChunksListTest, NeedNewConnectionFollowsTheSplitUnit)
{
    auto t = Fresh(233603);
    t->list->splitUnit = 116800;
    EXPECT_EQ(1, t->list->NeedNewConnection(0));
    t->conns[0].received = 1;
    EXPECT_EQ(0, t->list->NeedNewConnection(0));
}

TEST_F(ChunksListTest, OfTwoEqualRangesTheEarlierIsSplit)
{
    auto t = Fresh(200000);
    ASSERT_EQ(1, t->list->Insert(&t->conns[1], 0, 0, 0));  // 0..99998 and 99999..199999
    ASSERT_EQ(99999, t->conns[1].start);
    t->conns[1].received = 2;                              // 99,999 bytes left in both
    ASSERT_EQ(1, t->list->Insert(&t->conns[2], 0, 0, 0));
    EXPECT_EQ(49999, t->conns[2].start);
    EXPECT_EQ(99998, t->conns[2].end);
    ChListKey key(id);
    EXPECT_EQ("0:2:0 2:1:49999 1:-1:99999", key.Chain());
}

TEST_F(ChunksListTest, FormatCheckAtTheEndTakesTheFileTail)
{
    struct Case { __int64 size; __int64 start; } cases[] = {{46721, 46721 - 1 - 23360}, {46720, 46720 - 1 - 11680}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        id = ++g_nextId;
        auto t = Fresh(c.size);
        t->url.fGDFE = 2;
        ASSERT_EQ(1, t->list->Insert(&t->conns[1], 0, 0, 0));
        EXPECT_EQ(c.start, t->conns[1].start);
    }
}

TEST_F(ChunksListTest, MmsStartMovesToTheNextPacket)
{
    // Unit 1,000 from 50: the upper half starts at 20,049 (moves to 20,050) or at 20,050, a boundary
    // (moves a whole packet, to 21,050).
    struct Case { __int64 size; __int64 start; } cases[] = {{40100, 20050}, {40101, 21050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        id = ++g_nextId;
        auto t = Fresh(c.size);
        t->conns[0].endPacket = 1000;
        ASSERT_EQ(1, t->list->Insert(&t->conns[1], 0, 1000, 50));
        EXPECT_EQ(c.start, t->conns[1].start);
        EXPECT_EQ((c.start - 50) / 1000, t->conns[1].startPacket);
        EXPECT_EQ(t->conns[1].startPacket - 1, t->conns[0].endPacket);
    }
}

TEST_F(ChunksListTest, SplitRecordComesFromTheListEvenWhenTheStoredOneIsGone)
{
    auto t = Fresh(300000);
    ASSERT_EQ(1, t->list->Insert(&t->conns[1], 0, 0, 0));  // 1 at 149999
    ChListKey key(id);
    RegDeleteValueA(key.Key(), "1");
    ASSERT_EQ(1, t->list->Insert(&t->conns[2], 0, 0, 0));  // splits range 1 at 224999
    EXPECT_EQ(Record(1, 2, 149999), key.Raw("1"));
    EXPECT_EQ(Record(2, -1, 224999), key.Raw("2"));
}

TEST_F(ChunksListTest, MergeTakesTheNextRangeAndItsEnd)
{
    auto t = Fresh(300000);
    ASSERT_EQ(1, t->list->Insert(&t->conns[1], 0, 0, 0));
    t->conns[1].received = 10;                             // the head is now the largest
    ASSERT_EQ(1, t->list->Insert(&t->conns[2], 0, 0, 0));  // 0..74998 | 2: 74999.. | 1: 149999..
    ChunksListItem* second = t->list->head->next;
    ASSERT_EQ(2, second->ID);
    t->list->MergeWithNext(t->list->head);
    EXPECT_EQ(149998, t->conns[0].end);
    EXPECT_EQ(nullptr, t->conns[2].lpListItem);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((work + "2").c_str()));
    ChListKey key(id);
    EXPECT_EQ("0:1:0 1:-1:149999", key.Chain());
    ChListRecord r;
    EXPECT_FALSE(key.Get(2, &r));
    EXPECT_EQ(2, t->list->ItemCount());
}

// The tail is the range that ends the file (the MMS header repair reads the last part's skipped
// packets from it), also when the last range is split, fresh or resumed.
TEST_F(ChunksListTest, TheTailIsTheRangeThatEndsTheFile)
{
    {
        auto t = Fresh(300000);
        ASSERT_EQ(1, t->list->Insert(&t->conns[1], 0, 0, 0));  // 0..149998 | 1: 149999..
        EXPECT_EQ(1, t->list->tail->ID);
        t->conns[1].received = 10;
        ASSERT_EQ(1, t->list->Insert(&t->conns[2], 0, 0, 0));  // the head is split: 2 at 74999
        EXPECT_EQ(1, t->list->tail->ID);
        ASSERT_EQ(1, t->list->Insert(&t->conns[3], 0, 0, 0));  // the last is split
        EXPECT_EQ("0:2:0 2:1:74999 1:3:149999 3:-1:225004", ChListKey(id).Chain());
        EXPECT_EQ(3, t->list->tail->ID);
        EXPECT_EQ(nullptr, t->list->tail->next);
    }
    id = ++g_nextId;
    WritePatternFile(source, 600000);
    ChListKey key(id);
    key.Put(0, 1, 0);
    key.Put(1, 2, 100000);
    key.Put(2, -1, 200000);
    WriteWholeFile(work, PatternBytes(0, 1000));
    WriteWholeFile(work + "1", PatternBytes(100000, 1000));
    WriteWholeFile(work + "2", PatternBytes(200000, 1000));
    EngineTransfer t(id, work, source, 600000);
    ASSERT_EQ(0, t.Start(4));
    ASSERT_EQ(1, t.list->Insert(&t.conns[1], 0, 0, 0));
    ASSERT_EQ(1, t.list->Insert(&t.conns[2], 0, 0, 0));
    EXPECT_EQ(2, t.list->tail->ID);
    ASSERT_EQ(0, t.list->fromRegistry);
    ASSERT_EQ(1, t.list->Insert(&t.conns[3], 0, 0, 0));  // range 2 is the largest
    EXPECT_EQ("0:1:0 1:2:100000 2:3:200000 3:-1:400499", key.Chain());
    EXPECT_EQ(3, t.list->tail->ID);
    EXPECT_EQ(nullptr, t.list->tail->next);
}

TEST_F(ChunksListTest, ResumeWhoseFirstRecordNamesAMissingRecordTakesTheRest)
{
    WritePatternFile(source, 100000);
    ChListKey key(id);
    key.Put(0, 5, 0);
    WriteWholeFile(work, PatternBytes(0, 1000));
    EngineTransfer t(id, work, source, 100000);
    ASSERT_EQ(0, t.Start(1));
    EXPECT_EQ(0, t.list->fromRegistry);
    EXPECT_EQ(1000, t.conns[0].start);
    EXPECT_EQ(99999, t.conns[0].end);
    EXPECT_EQ(Record(0, -1, 0), key.Raw("0"));
}

TEST_F(ChunksListTest, ApplyAlternativeWithoutPartnerChangesNothing)
{
    auto t = Fresh(100000);
    EXPECT_EQ(1, t->list->ApplyAlternative(t->list->head));
    EXPECT_EQ(1, t->list->ItemCount());
}

TEST_F(ChunksListTest, AlternativeThatWinsTakesTheRacedRangeAndName)
{
    auto t = Fresh(300000);
    ASSERT_EQ(1, t->list->Insert(&t->conns[1], 0, 0, 0));   // 1: 149999..299999
    ChunksListItem* slow = t->list->head->next;
    ASSERT_EQ(100, t->conns[1].ProcessRecv(0, 1, 100));   // the slow one has 100 bytes
    ASSERT_EQ(1, t->list->AddAlternative(slow, &t->conns[2]));
    // The slow range keeps its 100 bytes as a complete range; the race is on what follows.
    EXPECT_EQ(1, slow->isCmpleted);
    ChunksListItem* raced = slow->next;
    ASSERT_NE(nullptr, raced);
    EXPECT_EQ(150099, t->conns[1].start);
    EXPECT_EQ(150099, t->conns[2].start);
    EXPECT_EQ(299999, t->conns[2].end);
    ChListKey key(id);
    EXPECT_EQ("0:1:0 1:2:149999 2:-1:150099", key.Chain());
    ChListRecord alt;
    ASSERT_TRUE(key.Get(2, &alt, "a"));
    EXPECT_EQ(3, alt.ID);
    ChunksListItem* a = raced->altervative;
    ASSERT_EQ(500, t->conns[2].ProcessRecv(0, 1, 500));
    ASSERT_EQ(0, t->list->ApplyAlternative(a));
    EXPECT_EQ(2, a->ID);
    EXPECT_EQ(work + "2", a->fileName);
    EXPECT_EQ(nullptr, t->conns[1].lpListItem);
    EXPECT_FALSE(key.Get(2, &alt, "a"));
    std::string data;
    ReadWholeFile(work + "2", &data);
    EXPECT_EQ(PatternBytes(150099, 500), data);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((work + "3").c_str()));
}

// The winner's part cannot take the raced part's name: nothing changes (both parts, the record of
// the race), and the next resume settles the race by size and finishes the same file.
TEST_F(ChunksListTest, AnAlternativeThatCannotTakeTheNameChangesNothing)
{
    auto t = Fresh(300000);
    ASSERT_EQ(1, t->list->Insert(&t->conns[1], 0, 0, 0));
    ChunksListItem* slow = t->list->head->next;
    ASSERT_EQ(100, t->conns[1].ProcessRecv(0, 1, 100));
    ASSERT_EQ(1, t->list->AddAlternative(slow, &t->conns[2]));
    ChunksListItem* a = slow->next->altervative;
    ASSERT_EQ(500, t->conns[2].ProcessRecv(0, 1, 500));
    // A folder has taken the raced part's name: no file can replace it.
    const std::string raced = work + "2";
    t->conns[1].partFile.Close();
    ASSERT_TRUE(DeleteFileA(raced.c_str()));
    ASSERT_TRUE(CreateDirectoryA(raced.c_str(), NULL));
    EXPECT_EQ(1, t->list->ApplyAlternative(a));
    RemoveDirectoryA(raced.c_str());
    EXPECT_EQ(3, a->ID);
    EXPECT_EQ(work + "3", a->fileName);
    EXPECT_EQ(2, a->altN);
    ChListKey key(id);
    ChListRecord alt;
    EXPECT_TRUE(key.Get(2, &alt, "a"));
    std::string data;
    ASSERT_TRUE(ReadWholeFile(work + "3", &data));
    EXPECT_EQ(PatternBytes(150099, 500), data);

    t->Stop();
    EngineTransfer again(id, work, source, 300000);
    ASSERT_EQ(0, again.Start(4));
    EXPECT_FALSE(key.Get(2, &alt, "a"));
    std::mt19937 random(3);
    ASSERT_TRUE(again.RunUntil(random, -1, 7000));
    ASSERT_EQ(0, again.Join());
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
}

TEST_F(ChunksListTest, EraseDeletesPartsAndRecords)
{
    auto t = Fresh(300000);
    ASSERT_EQ(1, t->list->Insert(&t->conns[1], 0, 0, 0));
    t->list->Erase();
    EXPECT_EQ(nullptr, t->list->head);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(work.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((work + "1").c_str()));
    ChListKey key(id);
    EXPECT_EQ(0, key.ValueCount());
}

TEST_F(ChunksListTest, MergeRefusesARangeThatHoldsData)
{
    auto t = Fresh(300000);
    ASSERT_EQ(1, t->list->Insert(&t->conns[1], 0, 0, 0));
    ChunksListItem* second = t->list->head->next;
    second->isCmpleted = 1;  // complete: its bytes must stay
    t->list->MergeWithNext(t->list->head);
    EXPECT_EQ(2, t->list->ItemCount());
    EXPECT_EQ("0:1:0 1:-1:149999", ChListKey(id).Chain());
}

TEST_F(ChunksListTest, ItemValuesOfMmsAndRtmpParts)
{
    auto t = Fresh(100000);
    ChunksListItem* head = t->list->head;
    EXPECT_EQ(0u, head->getsk());
    head->savesk(7);
    EXPECT_EQ(7u, head->getsk());
    EXPECT_FALSE(head->IsMmsIndex());
    head->SetMmsIndexFlag();
    EXPECT_TRUE(head->IsMmsIndex());
    head->skipBytes = 100;
    head->startTime = 5000;
    head->UpdateStartInReg();
    EXPECT_EQ(Record(0, -1, (100LL << 32) + 5000), ChListKey(id).Raw("0"));
}

TEST_F(ChunksListTest, RecordsAbove4GiBKeepTheirSixtyFourBitStart)
{
    __int64 size = 6LL << 30;
    auto t = std::make_unique<EngineTransfer>(id, work, source, size);
    ASSERT_EQ(0, t->Start(16));
    ASSERT_EQ(1, t->list->Insert(&t->conns[1], 0, 0, 0));
    EXPECT_EQ(Record(1, -1, (3LL << 30) - 1), ChListKey(id).Raw("1"));
    EXPECT_EQ((3LL << 30) - 2, t->conns[0].end);
}

} // namespace
