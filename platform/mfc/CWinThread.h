// platform/mfc/CWinThread.h
#pragma once
#include "platform/mfc/AfxCore.h"

typedef UINT (__cdecl* AFX_THREADPROC)(LPVOID);

// A worker thread started by AfxBeginThread.  With m_bAutoDelete (the default) the object deletes
// itself, closing its handle, when the thread ends: a caller that keeps the pointer must clear
// m_bAutoDelete before the thread can end (create it suspended, then ResumeThread).
class CWinThread {
public:
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0);
    DWORD ResumeThread() { return ::ResumeThread(m_hThread); }
    BOOL SetThreadPriority(int nPriority) { return ::SetThreadPriority(m_hThread, nPriority); }
    operator HANDLE() const { return m_hThread; }

    HANDLE m_hThread;
    DWORD m_nThreadID;
    BOOL m_bAutoDelete;

private:
    static unsigned __stdcall Entry(void* self);
    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;
};

// Starts pfnThreadProc(pParam) on a new thread; null when it cannot be started.  The thread is
// created suspended, given its priority and then resumed unless CREATE_SUSPENDED is asked.
CWinThread* AFXAPI AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                                  int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                                  DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = NULL);
