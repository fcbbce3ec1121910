// platform/mfc/CToolBarCtrl.h
#pragma once
#include "platform/mfc/CWnd.h"
#include <commctrl.h>

// A toolbar control; each method is one toolbar message, but for the saved state (below).
class CToolBarCtrl : public CWnd {
public:
    BOOL AddButtons(int nNumButtons, LPTBBUTTON lpButtons)
    {
        return static_cast<BOOL>(::SendMessageA(m_hWnd, TB_ADDBUTTONSA, nNumButtons, reinterpret_cast<LPARAM>(lpButtons)));
    }
    BOOL DeleteButton(int nIndex) { return static_cast<BOOL>(::SendMessageA(m_hWnd, TB_DELETEBUTTON, nIndex, 0)); }
    BOOL GetButton(int nIndex, LPTBBUTTON lpButton) const
    {
        return static_cast<BOOL>(::SendMessageA(m_hWnd, TB_GETBUTTON, nIndex, reinterpret_cast<LPARAM>(lpButton)));
    }
    int GetButtonCount() const { return static_cast<int>(::SendMessageA(m_hWnd, TB_BUTTONCOUNT, 0, 0)); }
    BOOL GetItemRect(int nIndex, LPRECT lpRect) const
    {
        return static_cast<BOOL>(::SendMessageA(m_hWnd, TB_GETITEMRECT, nIndex, reinterpret_cast<LPARAM>(lpRect)));
    }
    int CommandToIndex(UINT nID) const { return static_cast<int>(::SendMessageA(m_hWnd, TB_COMMANDTOINDEX, nID, 0)); }
    BOOL EnableButton(int nID, BOOL bEnable = TRUE) { return static_cast<BOOL>(::SendMessageA(m_hWnd, TB_ENABLEBUTTON, nID, MAKELPARAM(bEnable, 0))); }
    BOOL IsButtonEnabled(int nID) const { return static_cast<BOOL>(::SendMessageA(m_hWnd, TB_ISBUTTONENABLED, nID, 0)); }
    BOOL SetButtonSize(SIZE size) { return static_cast<BOOL>(::SendMessageA(m_hWnd, TB_SETBUTTONSIZE, 0, MAKELPARAM(size.cx, size.cy))); }
    BOOL SetBitmapSize(SIZE size) { return static_cast<BOOL>(::SendMessageA(m_hWnd, TB_SETBITMAPSIZE, 0, MAKELPARAM(size.cx, size.cy))); }
    DWORD GetButtonSize() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, TB_GETBUTTONSIZE, 0, 0)); }
    HIMAGELIST SetImageList(HIMAGELIST list) { return reinterpret_cast<HIMAGELIST>(::SendMessageA(m_hWnd, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list))); }
    HIMAGELIST SetHotImageList(HIMAGELIST list) { return reinterpret_cast<HIMAGELIST>(::SendMessageA(m_hWnd, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(list))); }
    HIMAGELIST SetDisabledImageList(HIMAGELIST list) { return reinterpret_cast<HIMAGELIST>(::SendMessageA(m_hWnd, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(list))); }
    // A block of NUL-ended texts ended by one more NUL; the index of the first, or -1.
    int AddStrings(LPCSTR lpszStrings) { return static_cast<int>(::SendMessageA(m_hWnd, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(lpszStrings))); }
    BOOL GetButtonInfo(UINT nID, TBBUTTONINFOA* ptbbi) const
    {
        return ::SendMessageA(m_hWnd, TB_GETBUTTONINFOA, nID, reinterpret_cast<LPARAM>(ptbbi)) >= 0;
    }
    BOOL SetButtonInfo(UINT nID, TBBUTTONINFOA* ptbbi) { return static_cast<BOOL>(::SendMessageA(m_hWnd, TB_SETBUTTONINFOA, nID, reinterpret_cast<LPARAM>(ptbbi))); }
    DWORD SetExtendedStyle(DWORD dwExStyle) { return static_cast<DWORD>(::SendMessageA(m_hWnd, TB_SETEXTENDEDSTYLE, 0, dwExStyle)); }
    void Customize() { ::SendMessageA(m_hWnd, TB_CUSTOMIZE, 0, 0); }
    void AutoSize() { ::SendMessageA(m_hWnd, TB_AUTOSIZE, 0, 0); }

    // The control's own save-and-restore data (TB_SAVERESTORE) under the key and value.  When the
    // control writes nothing there, the button commands in order go to the value named
    // valueName + " order" (REG_BINARY, one 32-bit command per button, 0 a separator); that value is
    // read only where the control's own value is missing.
    void SaveState(HKEY hKeyRoot, LPCSTR lpszSubKey, LPCSTR lpszValueName);
    // FALSE when neither value was there or readable.
    BOOL RestoreState(HKEY hKeyRoot, LPCSTR lpszSubKey, LPCSTR lpszValueName);
};
