// tests/app/MainWndCommandsTest.cpp
#include "app/MainWndCommands.h"
#include <gtest/gtest.h>

namespace {

// The dispatcher's tests in their order: the first range or list that holds wParam decides.
TEST(MainWndCommandsTest, DispatchOrderAndRanges)
{
    const int queues = 3;
    const struct {
        WPARAM wParam;
        MainCommandRoute route;
        int index;
    } cases[] = {
        {0, kRouteNothing, 0},
        {2, kRouteNothing, 0},
        {3, kRouteBase, 0},
        {32840, kRouteBase, 0},
        {32841, kRouteLanguage, 0},
        {32990, kRouteLanguage, 149},
        {32991, kRouteBase, 0},
        // 10036 is the main queue's menu item: the message map's, not the range's.
        {10036, kRouteBase, 0},
        {10037, kRouteMoveToQueue, 1},
        {10038, kRouteMoveToQueue, 2},
        {10039, kRouteNothing, 3},
        {10235, kRouteNothing, 199},
        {10236, kRouteBase, 0},
        {10247, kRouteStartQueue, 0},
        {10249, kRouteStartQueue, 2},
        {10250, kRouteNothing, 3},
        {10446, kRouteNothing, 199},
        {10450, kRouteStopQueue, 0},
        {10452, kRouteStopQueue, 2},
        {10649, kRouteNothing, 199},
        {10650, kRouteBase, 0},
        {33510, kRouteToolbarImages, 0},
        {33759, kRouteToolbarImages, 249},
        {33760, kRouteBase, 0},
        {5010, kRouteCommand, 5010},
        {5169, kRouteCommand, 5169},
        {5227, kRouteCommand, 5227},
        {10017, kRouteCommand, 10017},
        {10239, kRouteCommand, 10239},
        // Ids that only the Scheduler dialog takes, and menu ids, go to the base.
        {5014, kRouteBase, 0},
        {5015, kRouteBase, 0},
        {32771, kRouteBase, 0},
        {10004, kRouteBase, 0},
        // A notification code in the high word makes it another wParam.
        {MAKEWPARAM(5169, 1), kRouteBase, 0},
        {MAKEWPARAM(10037, BN_CLICKED + 1), kRouteBase, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "wParam " << c.wParam);
        MainCommandTarget t = ClassifyMainCommand(c.wParam, queues);
        EXPECT_EQ(c.route, t.route);
        if (c.route != kRouteBase) {
            EXPECT_EQ(c.index, t.index);
        }
    }
}

TEST(MainWndCommandsTest, QueueRangesWithoutQueuesDoNothing)
{
    for (WPARAM id : {10037u, 10247u, 10450u})
        EXPECT_EQ(kRouteNothing, ClassifyMainCommand(id, -1).route) << id;
    EXPECT_EQ(kRouteLanguage, ClassifyMainCommand(32841, -1).route);
}

TEST(MainWndCommandsTest, OnlyTheHandOverCommandsComeFromOtherProcesses)
{
    for (WPARAM id : {5054u, 5016u, 10004u})
        EXPECT_TRUE(IsCrossProcessCommand(id)) << id;
    for (WPARAM id : {5010u, 5011u, 5012u, 5021u, 5109u, 5160u, 5169u, 5201u, 5227u, 11063u, 11070u})
        EXPECT_FALSE(IsCrossProcessCommand(id)) << id;
}

} // namespace
