// tests/engine/ProgressBoundTest.cpp
#include "engine/ProgressBound.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// Each row: the connection's bytes written at the start of each attempt, and whether each attempt
// may still go on.
struct AttemptCase {
    const char* why;
    std::vector<__int64> brought;
    std::vector<bool> allowed;
};

std::vector<bool> Attempts(const std::vector<__int64>& brought)
{
    AttemptCounter counter;
    std::vector<bool> out;
    for (__int64 b : brought)
        out.push_back(counter.Begin(b));
    return out;
}

TEST(ProgressBoundTest, AttemptsWithoutANewByteAreBoundedInARow)
{
    const int n = AttemptCounter::kMaxEmptyAttempts;
    std::vector<__int64> zeros(n + 2, 0);
    std::vector<bool> zerosAllowed(n + 2, true);
    zerosAllowed[n + 1] = false;  // the first attempt is no empty one: n more pass, the next fails

    std::vector<__int64> reset = zeros;
    reset[n] = 5;  // a byte just before the bound starts the count again
    std::vector<bool> resetAllowed(n + 2, true);

    const AttemptCase cases[] = {
        {"a peer that never gives a byte", zeros, zerosAllowed},
        {"a new byte resets the count", reset, resetAllowed},
        {"bytes that grow every time never count", {0, 10, 20, 30}, {true, true, true, true}},
    };
    for (const AttemptCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.allowed, Attempts(c.brought));
    }
}

TEST(ProgressBoundTest, ResetForgetsTheCount)
{
    AttemptCounter counter;
    for (int i = 0; i <= AttemptCounter::kMaxEmptyAttempts; ++i)
        ASSERT_TRUE(counter.Begin(7));
    EXPECT_FALSE(counter.Begin(7));
    counter.Reset();
    EXPECT_TRUE(counter.Begin(7));
    EXPECT_EQ(0, counter.Empty());
}

TEST(ProgressBoundTest, ARunStallsOnlyWhileNoBytePassesItsHighest)
{
    SetRunStallBoundForTests(1000);
    RunProgressWatch watch;
    watch.Start(0, 500);
    EXPECT_FALSE(watch.Stalled(900, 500));
    EXPECT_FALSE(watch.Stalled(1000, 500));   // the bound itself still waits
    EXPECT_TRUE(watch.Stalled(1001, 500));
    // Bytes cut back and fetched again up to the old highest are no progress.
    watch.Start(0, 500);
    EXPECT_FALSE(watch.Stalled(600, 100));
    EXPECT_FALSE(watch.Stalled(900, 500));
    EXPECT_TRUE(watch.Stalled(1100, 500));
    // One byte past it is.
    EXPECT_FALSE(watch.Stalled(1100, 501));
    EXPECT_FALSE(watch.Stalled(2000, 501));
    EXPECT_TRUE(watch.Stalled(2200, 501));
    SetRunStallBoundForTests(0);
    EXPECT_EQ(RunProgressWatch::kDefaultStallMs, RunStallBoundMs());
}

} // namespace
