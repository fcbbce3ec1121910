// options/COptionsPage.cpp
#include "options/COptionsPage.h"

BOOL COptionsPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_CTLCOLORSTATIC && m_headerId && lParam &&
        reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_hWnd, m_headerId)) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, kHeaderColour);
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        *pResult = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        return TRUE;
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}
