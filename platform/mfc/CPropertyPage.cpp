// platform/mfc/CPropertyPage.cpp
#include "platform/mfc/CPropertyPage.h"

CPropertyPage::CPropertyPage(UINT nIDTemplate) : CDialog(nIDTemplate), m_psp()
{
    m_psp.dwSize = sizeof(m_psp);
    m_psp.hInstance = ::GetModuleHandleA(NULL);
    m_psp.pszTemplate = MAKEINTRESOURCEA(nIDTemplate);
    m_psp.pfnDlgProc = &CPropertyPage::PageProc;
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

void CPropertyPage::SetCaption(const char* caption)
{
    m_caption = caption ? caption : "";
    if (m_caption.IsEmpty()) {
        m_psp.dwFlags &= ~PSP_USETITLE;
        m_psp.pszTitle = NULL;
        return;
    }
    m_psp.dwFlags |= PSP_USETITLE;
    m_psp.pszTitle = m_caption;
}

// MSDN: a page's WM_INITDIALOG carries the PROPSHEETPAGE it was made from, whose lParam is ours.
INT_PTR CALLBACK CPropertyPage::PageProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        const PROPSHEETPAGEA* page = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
        lParam = page ? page->lParam : 0;
        if (!lParam)
            return FALSE;
    }
    return CDialog::DialogProc(hWnd, message, wParam, lParam);
}

// MSDN: PSN_KILLACTIVE answers TRUE to keep the page; PSN_APPLY answers PSNRET_INVALID to keep
// the sheet open and show this page.
BOOL CPropertyPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_NOTIFY || !lParam)
        return CDialog::OnWndMsg(message, wParam, lParam, pResult);
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == PSN_KILLACTIVE) {
        *pResult = OnKillActive() ? FALSE : TRUE;
        return TRUE;
    }
    if (header->code == PSN_APPLY) {
        *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}
