// tests/app/OleMessageFilterTest.cpp
#include "app/OleMessageFilter.h"
#include <gtest/gtest.h>

namespace {

// A call the other side turns down for good is given up at once; one it is too busy for is tried
// again every 100 ms until the message-pending delay is over, and never for ever.
TEST(OleMessageFilterTest, RejectedCallsAreRetriedOnlyWithinTheDelay)
{
    OleMessageFilter filter;
    filter.SetMessagePendingDelay(20000);
    const struct {
        DWORD tick;
        DWORD reject;
        DWORD answer;
    } cases[] = {
        {0, SERVERCALL_RETRYLATER, 100},
        {19999, SERVERCALL_RETRYLATER, 100},
        {20000, SERVERCALL_RETRYLATER, static_cast<DWORD>(-1)},
        {0, SERVERCALL_REJECTED, static_cast<DWORD>(-1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(c.answer, filter.RetryRejectedCall(NULL, c.tick, c.reject));
    }
    EXPECT_EQ(static_cast<DWORD>(SERVERCALL_ISHANDLED), filter.HandleInComingCall(CALLTYPE_TOPLEVEL, NULL, 0, NULL));
    EXPECT_EQ(static_cast<DWORD>(PENDINGMSG_WAITDEFPROCESS), filter.MessagePending(NULL, 30000, PENDINGTYPE_TOPLEVEL));
}

// The filter is the thread's while registered, and the one before it comes back afterwards.
TEST(OleMessageFilterTest, RegistersOnTheThreadAndGivesItBack)
{
    ASSERT_TRUE(SUCCEEDED(OleInitialize(NULL)));
    OleMessageFilter first, second;
    ASSERT_TRUE(first.Register());
    ASSERT_TRUE(second.Register());
    IMessageFilter* current = nullptr;
    ASSERT_EQ(S_OK, CoRegisterMessageFilter(NULL, &current));
    EXPECT_EQ(static_cast<IMessageFilter*>(&second), current);
    ASSERT_EQ(S_OK, CoRegisterMessageFilter(current, NULL));  // put it back as it was
    second.Revoke();
    current = nullptr;
    ASSERT_EQ(S_OK, CoRegisterMessageFilter(NULL, &current));
    EXPECT_EQ(static_cast<IMessageFilter*>(&first), current);
    ASSERT_EQ(S_OK, CoRegisterMessageFilter(current, NULL));
    first.Revoke();
    current = reinterpret_cast<IMessageFilter*>(1);
    ASSERT_EQ(S_OK, CoRegisterMessageFilter(NULL, &current));
    EXPECT_EQ(nullptr, current);
    OleUninitialize();
}

} // namespace
