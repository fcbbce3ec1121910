// tests/engine/EmptyChunksTest.cpp
#include "engine/EmptyChunks.h"
#include "engine/ChunksList.h"
#include "tests/support/EngineTransfer.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <atomic>
#include <random>
#include <thread>

using namespace orxtest;

namespace {

std::string Nodes(const EmptyChunks::Node* n)
{
    std::string out;
    for (; n; n = n->next)
        out += "[" + std::to_string(n->start) + "," + std::to_string(n->end) + "]";
    return out;
}

struct Stored {
    int id, next;
    __int64 start;
    int size;  // -1: no file
};

class EmptyChunksTest : public ::testing::Test {
protected:
    ScratchFolder folder{"emc"};
    std::string work = folder.File("w.bin");

    void Store(long id, __int64 total, std::initializer_list<Stored> parts)
    {
        WriteDownloadValues(id, work, total);
        ChListKey key(id);
        for (const Stored& p : parts) {
            key.Put(p.id, p.next, p.start);
            std::string path = p.id ? work + std::to_string(p.id) : work;
            if (p.size >= 0)
                WriteWholeFile(path, std::string(p.size, 'x'));
            else
                DeleteFileA(path.c_str());
        }
    }
};

TEST_F(EmptyChunksTest, FillFromRecordsAndParts)
{
    struct Case { const char* name; std::initializer_list<Stored> parts; const char* expected; } cases[] = {
        {"two gaps", {{0, 1, 0, 3000}, {1, -1, 6000, 1000}}, "[3000,5999][7000,9999]"},
        {"second part reaches the end", {{0, 1, 0, 3000}, {1, -1, 6000, 4000}}, "[3000,5999]"},
        {"missing working file", {{0, 1, 0, -1}, {1, -1, 6000, 4000}}, "[0,5999]"},
        {"missing part is passed over", {{0, 1, 0, 1000}, {1, 2, 4000, -1}, {2, -1, 8000, 10}},
         "[1000,7999][8010,9999]"},
        {"a loop ends the walk", {{0, 1, 0, 1000}, {1, 0, 4000, 10}}, "[1000,3999][4010,9999]"},
        // Stored bytes past a range's end hold nothing missing there, and nothing past the file.
        {"a last part past the end", {{0, 1, 0, 3000}, {1, -1, 9000, 2000}}, "[3000,8999]"},
        {"a first part past the next start", {{0, 1, 0, 7000}, {1, -1, 6000, 1000}}, "[7000,9999]"},
        {"a first part past the end", {{0, -1, 0, 12000}}, ""},
    };
    long id = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(++id, 10000, c.parts);
        EmptyChunks missing;
        missing.refill = 1;
        missing.Fill(id);
        EXPECT_EQ(c.expected, Nodes(missing.head));
        EXPECT_EQ(0, missing.refill);
    }
}

TEST_F(EmptyChunksTest, TimeBasedPartThatReachedTheEndLeavesNothing)
{
    long id = 800;
    WriteDownloadValues(id, work, 0);
    HKEY key;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\800", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    DWORD rtmp = 4;
    double seconds = 60;
    RegSetValueExA(key, "TPswitch", 0, REG_DWORD, (const BYTE*)&rtmp, 4);
    RegSetValueExA(key, "Duration", 0, REG_NONE, (const BYTE*)&seconds, 8);
    RegCloseKey(key);
    ChListKey chList(id);
    chList.Put(0, -1, 0);
    BYTE kf[16] = {};
    *(DWORD*)(kf + 8) = 0xFFFFFFFF;
    RegSetValueExA(chList.Key(), "0kf", 0, REG_NONE, kf, sizeof(kf));
    EmptyChunks missing;
    missing.Fill(id);
    EXPECT_EQ("[60000,60000]", Nodes(missing.head));
}

TEST_F(EmptyChunksTest, LiveListAndCorrection)
{
    std::string source = folder.File("src.bin");
    WritePatternFile(source, 100000);
    EngineTransfer t(900, work, source, 100000);
    ASSERT_EQ(0, t.Start(2));
    ASSERT_EQ(1, t.list->Insert(&t.conns[1], 0, 0, 0));
    ASSERT_EQ(300, t.conns[1].ProcessRecv(0, 1, 300));
    EmptyChunks missing;
    missing.FillFromChunksList(*t.list);
    EXPECT_EQ("[0,49998][50299,99999]", Nodes(missing.head));

    EmptyChunks stored;
    EXPECT_EQ(nullptr, stored.Correct(*std::make_unique<ChunksList>()));
    stored.head = new EmptyChunks::Node{40000, 45000, new EmptyChunks::Node{60000, 99999, nullptr}};
    ASSERT_NE(nullptr, stored.Correct(*t.list));
    EXPECT_EQ("[0,49998][60000,99999]", Nodes(stored.head));
}

// The progress window's thread draws while the worker splits, merges and joins.
TEST_F(EmptyChunksTest, PictureOfARunningDownloadFromAnotherThread)
{
    std::string source = folder.File("src.bin");
    const __int64 size = 600000;
    WritePatternFile(source, size);
    EngineTransfer t(901, work, source, size);
    ASSERT_EQ(0, t.Start(16));
    std::atomic<bool> done(false);
    std::atomic<int> pictures(0);
    bool ordered = true;
    std::thread reader([&] {
        while (!done) {
            EmptyChunks missing;
            missing.FillFromChunksList(*t.list);
            for (EmptyChunks::Node* n = missing.head; n; n = n->next)
                ordered = ordered && n->start >= 0 && n->end < size;
            ++pictures;
        }
    });
    std::mt19937 random(5);
    bool complete = t.RunUntil(random, -1, 700);
    int joined = complete ? t.Join() : -99;
    done = true;
    reader.join();
    EXPECT_TRUE(complete);
    EXPECT_EQ(0, joined);
    EXPECT_TRUE(ordered);
    EXPECT_GT(pictures.load(), 0);
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
}

} // namespace
