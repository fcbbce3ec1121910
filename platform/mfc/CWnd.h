// platform/mfc/CWnd.h
#pragma once
#include "platform/mfc/AfxCore.h"

// Thin wrapper of an HWND; it never destroys the window.  FromHandle gives the wrapper attached
// to the window, else a temporary one of the calling thread that lives until that thread calls
// DeleteTempMap; do not keep temporary pointers.
class CWnd {
public:
    CWnd() : m_hWnd(NULL) {}
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    static CWnd* FromHandle(HWND hWnd);  // NULL for a null handle
    static void DeleteTempMap();

    // One window has at most one attached wrapper.
    BOOL Attach(HWND hWnd);
    HWND Detach();

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    CWnd* GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    void SetWindowText(LPCSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString); }

    HWND m_hWnd;
};
