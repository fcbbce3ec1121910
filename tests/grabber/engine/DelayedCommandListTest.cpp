// tests/grabber/engine/DelayedCommandListTest.cpp
// Commands posted once their delay has passed, on a clock the test sets.
#include "grabber/engine/DelayedCommandList.h"
#include "engine/EngineClock.h"
#include "tests/support/MessageRecorder.h"
#include <gtest/gtest.h>

namespace {

class TestClock : public EngineClock {
public:
    __int64 NowMs() override { return ms; }
    __int64 ms = 1000000;
};

class DelayedCommandListTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetEngineClockForTests(&m_clock);
        m_list.targetWindow = m_window.Handle();
    }
    void TearDown() override { SetEngineClockForTests(NULL); }
    // The lParams posted by one timer tick at the time given.
    std::vector<LPARAM> Tick(__int64 ms)
    {
        m_clock.ms = ms;
        m_window.Clear();
        m_list.PostDue();
        m_window.PumpPending();
        std::vector<LPARAM> posted;
        for (const auto& m : m_window.Messages()) {
            EXPECT_EQ(static_cast<UINT>(WM_COMMAND), m.message);
            EXPECT_EQ(static_cast<WPARAM>(DelayedCommandList::ID_GR_DELAYED_COMMAND), m.wParam);
            posted.push_back(m.lParam);
        }
        return posted;
    }
    TestClock m_clock;
    orxtest::MessageRecorder m_window;
    DelayedCommandList m_list;
};

TEST_F(DelayedCommandListTest, EachCommandIsPostedOnceItsDelayHasPassed)
{
    m_list.Add(11, 3);
    m_list.Add(12, 0);
    m_list.Add(13, 1);
    m_list.Add(14, 3);
    EXPECT_EQ(10, m_list.GetCapacity());  // a block of ten
    EXPECT_EQ(std::vector<LPARAM>{12}, Tick(1000000));  // delay 0: the next tick
    EXPECT_EQ(std::vector<LPARAM>{}, Tick(1000999));
    EXPECT_EQ(std::vector<LPARAM>{13}, Tick(1001000));
    EXPECT_EQ(std::vector<LPARAM>{}, Tick(1002999));
    EXPECT_EQ((std::vector<LPARAM>{11, 14}), Tick(1003000));  // in the order they were added
    EXPECT_EQ(0, m_list.GetCount());
    EXPECT_EQ(0, m_list.GetCapacity());  // the storage goes with the last entry
    EXPECT_EQ(std::vector<LPARAM>{}, Tick(1009000));
}

TEST_F(DelayedCommandListTest, ClearForgetsAndNoWindowGetsNothing)
{
    for (long i = 0; i < 11; ++i)
        m_list.Add(i, 0);
    EXPECT_EQ(20, m_list.GetCapacity());
    m_list.Clear();
    EXPECT_EQ(std::vector<LPARAM>{}, Tick(1005000));
    m_list.Add(7, 0);
    m_list.targetWindow = NULL;
    EXPECT_EQ(std::vector<LPARAM>{}, Tick(1005000));
    EXPECT_EQ(1, m_list.GetCount());  // kept until there is a window to post to
    m_list.targetWindow = m_window.Handle();
    EXPECT_EQ(std::vector<LPARAM>{7}, Tick(1005000));
}

} // namespace
