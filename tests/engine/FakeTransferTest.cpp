// tests/engine/FakeTransferTest.cpp
// Whole downloads without a network, stopped at random points and resumed from their records and
// part files; each must end in a byte-exact file.
#include "tests/support/EngineTransfer.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <random>

using namespace orxtest;

namespace {

TEST(FakeTransferTest, StopsAtRandomPointsEndInAByteExactFile)
{
    ScratchFolder sourceFolder("src");
    long id = 2000;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        ScratchFolder folder("run");
        std::mt19937 random(seed);
        __int64 size = 20000 + (__int64)(random() % 400000);
        std::string source = sourceFolder.File("s.bin");
        ASSERT_TRUE(WritePatternFile(source, size, seed));
        std::string work = folder.File("file.bin");
        ++id;
        int stops = 1 + (int)(random() % 4);
        bool done = false;
        for (int run = 0; run <= stops && !done; ++run) {
            EngineTransfer t(id, work, source, size);
            ASSERT_EQ(0, t.Start(2 + (int)(random() % 15)));
            int block = 200 + (int)(random() % 9000);
            __int64 budget = run < stops ? (__int64)(random() % (size / 2 + 1)) : -1;
            done = t.RunUntil(random, budget, block);
            if (done) {
                ASSERT_EQ(0, t.Join());
                __int64 joined = 0;
                EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work, &joined));
                EXPECT_EQ(size, joined);
                EXPECT_EQ(1, ChListKey(id).ValueCount());  // the completion record alone
            }
        }
        if (!done) {
            EngineTransfer t(id, work, source, size);
            ASSERT_EQ(0, t.Start(16));
            ASSERT_TRUE(t.RunUntil(random, -1, 6000));
            ASSERT_EQ(0, t.Join());
            EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
        }
    }
}

// The same with idle connections racing running ranges, races left pending at the stops.
TEST(FakeTransferTest, RacesAndStopsEndInAByteExactFile)
{
    ScratchFolder sourceFolder("srcr");
    long id = 4000;
    int races = 0, altWins = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        ScratchFolder folder("race");
        std::mt19937 random(seed * 7919);
        __int64 size = 60000 + (__int64)(random() % 300000);
        std::string source = sourceFolder.File("s.bin");
        ASSERT_TRUE(WritePatternFile(source, size, seed));
        std::string work = folder.File("file.bin");
        ++id;
        int stops = 1 + (int)(random() % 3);
        bool done = false;
        for (int run = 0; !done && run < 20; ++run) {
            EngineTransfer t(id, work, source, size);
            t.racePerMille = 150;
            ASSERT_EQ(0, t.Start(3 + (int)(random() % 8)));
            __int64 budget = run < stops ? (__int64)(random() % (size / 3 + 1)) : -1;
            done = t.RunUntil(random, budget, 300 + (int)(random() % 4000));
            races += t.races;
            altWins += t.altWins;
            if (done) {
                ASSERT_EQ(0, t.Join());
                EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
            }
        }
        EXPECT_TRUE(done);
    }
    EXPECT_GT(races, 20);
    EXPECT_GT(altWins, 5);
}

// Stops and resumes one after another, each resume rebuilding what the stop before left (a stop
// inside a rebuild itself: ChunksListResumeTest, AStopInsideTheRebuildKeepsAConsistentChain).
TEST(FakeTransferTest, ResumeAfterResumeKeepsTheBytes)
{
    ScratchFolder folder("twice");
    std::string source = folder.File("s.bin");
    std::string work = folder.File("w.bin");
    const __int64 size = 250000;
    ASSERT_TRUE(WritePatternFile(source, size, 9));
    std::mt19937 random(42);
    for (int run = 0; run < 8; ++run) {
        EngineTransfer t(3001, work, source, size);
        ASSERT_EQ(0, t.Start(8));
        if (t.RunUntil(random, 9000 + run * 1000, 3000)) {
            ASSERT_EQ(0, t.Join());
            break;
        }
    }
    EngineTransfer t(3001, work, source, size);
    ASSERT_EQ(0, t.Start(16));
    if (t.list->head) {
        ASSERT_TRUE(t.RunUntil(random, -1, 8000));
    }
    if (t.list->head && t.list->head->next) {
        ASSERT_EQ(0, t.Join());
    }
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
}

} // namespace
