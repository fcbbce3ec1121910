// tests/platform/mfc/CCriticalSectionTest.cpp
#include "platform/mfc/CCriticalSection.h"
#include <gtest/gtest.h>

namespace {

struct Probe {
    CCriticalSection* section;
    BOOL entered;
};

DWORD WINAPI TryEnterFromOtherThread(LPVOID param)
{
    Probe* probe = static_cast<Probe*>(param);
    probe->entered = TryEnterCriticalSection(*probe->section);
    if (probe->entered)
        LeaveCriticalSection(*probe->section);
    return 0;
}

// Whether another thread could take the section right now.
bool FreeForOtherThreads(CCriticalSection& section)
{
    Probe probe = {&section, FALSE};
    HANDLE thread = CreateThread(NULL, 0, TryEnterFromOtherThread, &probe, 0, NULL);
    EXPECT_NE(nullptr, thread);
    if (!thread)
        return false;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    return probe.entered != FALSE;
}

TEST(CSingleLock, HoldsUntilUnlockOrScopeEnd)
{
    CCriticalSection section;
    EXPECT_TRUE(FreeForOtherThreads(section));
    {
        CSingleLock lock(&section, TRUE);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_FALSE(FreeForOtherThreads(section));
    }
    EXPECT_TRUE(FreeForOtherThreads(section));

    CSingleLock later(&section);
    EXPECT_FALSE(later.IsLocked());
    EXPECT_TRUE(FreeForOtherThreads(section));
    EXPECT_TRUE(later.Lock());
    EXPECT_FALSE(FreeForOtherThreads(section));
    EXPECT_TRUE(later.Unlock());
    EXPECT_FALSE(later.IsLocked());
    EXPECT_TRUE(FreeForOtherThreads(section));
}

TEST(CSingleLock, SecondLockDoesNotNest)
{
    CCriticalSection section;
    {
        CSingleLock lock(&section, TRUE);
        EXPECT_TRUE(lock.Lock());
        EXPECT_TRUE(lock.IsLocked());
    }
    // One destructor Unlock must have freed it: a nested enter would still hold it.
    EXPECT_TRUE(FreeForOtherThreads(section));

    section.Lock();
    section.Lock();  // recursive for its owner
    section.Unlock();
    EXPECT_FALSE(FreeForOtherThreads(section));
    section.Unlock();
    EXPECT_TRUE(FreeForOtherThreads(section));
}

} // namespace
