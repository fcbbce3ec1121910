// options/COptionsPage.cpp
#include "options/COptionsPage.h"
#include "foundation/GlobalErrorLog.h"
#include "options/ControlTooltips.h"
#include <string>

void COptionsPage::EnableTooltips(const char* answeredBy)
{
    m_tipsAnsweredBy = answeredBy;
    AddControlTooltips(m_hWnd);
}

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
    if (message == WM_NOTIFY && m_tipsAnsweredBy && lParam &&
        reinterpret_cast<NMHDR*>(lParam)->code == TTN_NEEDTEXTA) {
        try {
            ControlTooltipText(reinterpret_cast<NMHDR*>(lParam), m_tip, sizeof(m_tip));
        } catch (...) {
            GlobalErrorLog().Write(("Unknown error during " + std::string(m_tipsAnsweredBy) + "\n").c_str(), 1);
        }
        *pResult = 0;
        return TRUE;
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}
