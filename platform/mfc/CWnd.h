// platform/mfc/CWnd.h
#pragma once
#include "platform/mfc/AfxCore.h"

// Thin wrapper of an HWND; it never destroys the window.  FromHandle gives the wrapper attached
// to the window, else a temporary one of the calling thread that lives until that thread calls
// DeleteTempMap; do not keep temporary pointers.  SubclassDlgItem routes a control's own messages
// through WindowProc.
class CWnd {
public:
    CWnd() : m_hWnd(NULL), m_oldProc(NULL) {}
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

    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    // Attaches the window and routes its messages through WindowProc until it is destroyed.
    BOOL SubclassWindow(HWND hWnd);

    HWND m_hWnd;

protected:
    // Every message of a subclassed window; the default hands it to the control's own procedure.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    WNDPROC m_oldProc;
};
