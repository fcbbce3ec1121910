// platform/mfc/CCriticalSection.h
#pragma once
#include "platform/mfc/AfxCore.h"

// A Win32 critical section: recursive for its owning thread, no time-outs.
class CCriticalSection {
public:
    CCriticalSection();
    ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    BOOL Lock();
    BOOL Lock(DWORD dwTimeout);  // waits without limit whatever the time-out
    BOOL Unlock();
    operator CRITICAL_SECTION*() { return &m_sect; }

    CRITICAL_SECTION m_sect;
};

// Scope lock: holds the section at most once and gives it back in its destructor.
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection* pObject, BOOL bInitialLock = FALSE);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock(DWORD dwTimeOut = INFINITE);  // a second Lock while held does nothing
    BOOL Unlock();                          // does nothing while not held
    BOOL IsLocked() const { return m_bAcquired; }

private:
    CCriticalSection* m_pObject;
    BOOL m_bAcquired;
};
