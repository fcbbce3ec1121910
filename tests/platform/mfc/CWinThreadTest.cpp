// tests/platform/CWinThreadTest.cpp
#include "platform/mfc/CWinThread.h"
#include <gtest/gtest.h>
#include "platform/mfc/CEvent.h"

namespace {

struct Work {
    CEvent done{FALSE, TRUE};
    volatile LONG calls = 0;
    int priority = 99;
};

UINT __cdecl Count(LPVOID p)
{
    Work* w = static_cast<Work*>(p);
    InterlockedIncrement(&w->calls);
    w->priority = GetThreadPriority(GetCurrentThread());
    w->done.SetEvent();
    return 7;
}

UINT __cdecl Throw(LPVOID p)
{
    static_cast<Work*>(p)->done.SetEvent();
    throw 1;
}

TEST(CWinThreadTest, RunsTheProcedureWithItsParameterAndPriority)
{
    Work work;
    ASSERT_NE(nullptr, AfxBeginThread(Count, &work, THREAD_PRIORITY_BELOW_NORMAL));
    ASSERT_TRUE(work.done.Lock(10000));
    EXPECT_EQ(1, work.calls);
    EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, work.priority);
}

TEST(CWinThreadTest, SuspendedThreadKeptByItsCaller)
{
    Work work;
    CWinThread* thread = AfxBeginThread(Count, &work, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(nullptr, thread);
    thread->m_bAutoDelete = FALSE;
    EXPECT_FALSE(work.done.Lock(50));
    thread->ResumeThread();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread->m_hThread, 10000));
    DWORD code = 0;
    GetExitCodeThread(thread->m_hThread, &code);
    EXPECT_EQ(7u, code);
    delete thread;
}

TEST(CWinThreadTest, NothingEscapesTheThread)
{
    Work work;
    CWinThread* thread = AfxBeginThread(Throw, &work, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(nullptr, thread);
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread->m_hThread, 10000));
    DWORD code = 0;
    GetExitCodeThread(thread->m_hThread, &code);
    EXPECT_EQ((DWORD)-1, code);
    delete thread;
}

} // namespace
