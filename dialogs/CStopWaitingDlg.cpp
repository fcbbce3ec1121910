// dialogs/CStopWaitingDlg.cpp
#include "dialogs/CStopWaitingDlg.h"
#include "foundation/FixedText.h"

CStopWaitingDlg::CStopWaitingDlg(HWND notify, const wchar_t* fileName, CWnd* parent)
    : CDialog(IDD, parent), m_notify(notify)
{
    WideString intro(GetFixedText(20868));
    m_text.Format("%s\r\n%s", intro.GetText(), fileName ? fileName : L"");
}

BOOL CStopWaitingDlg::OnInitDialog()
{
    LocalizeDownloadDialog(this, IDD, m_font);
    ::SetWindowTextW(::GetDlgItem(m_hWnd, IDC_STOP_WAITING_TEXT), m_text.GetText());
    return TRUE;
}

BOOL CStopWaitingDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDOK:
    case IDCANCEL:
        // Enter and Escape do not end the wait: only the button or the close box do.
        return TRUE;
    case IDC_STOP_WAITING:
        if (m_notify && ::IsWindow(m_notify))
            ::SendMessageA(m_notify, WM_COMMAND, ID_STOP_WAITING, 0);
        DestroyWindow();
        return TRUE;
    case ID_PLACE_WAIT_DLG: {
        // lParam names the window to go above, a handle the system checks, never an address.
        RECT other;
        HWND window = reinterpret_cast<HWND>(lParam);
        if (window && window != m_hWnd && ::IsWindow(window) && ::GetWindowRect(window, &other))
            PlaceAbove(other);
        return TRUE;
    }
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CStopWaitingDlg::OnWndMsg(UINT message, WPARAM, LPARAM, LRESULT* pResult)
{
    if (message != WM_CLOSE)
        return FALSE;
    DestroyWindow();
    *pResult = 0;
    return TRUE;
}

void CStopWaitingDlg::PlaceAbove(const RECT& other)
{
    RECT own;
    if (!::GetWindowRect(m_hWnd, &own))
        return;
    int height = own.bottom - own.top;
    ::SetWindowPos(m_hWnd, NULL, own.left, other.top - 5 - height, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
