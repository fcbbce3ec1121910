// grabber_helper/CPumpDlg.cpp
#include "grabber_helper/CPumpDlg.h"
#include "resources/OrxGrHlp/CPumpDlgRes.h"

namespace {
const UINT_PTR kPumpTimer = 1;
const UINT kPumpMs = 50;
} // namespace

CPumpDlg::CPumpDlg() : CGrHlpDialog(IDD_PUMP) {}

BOOL CPumpDlg::OnInitDialog()
{
    ::ShowWindow(m_hWnd, SW_HIDE);
    ::SetTimer(m_hWnd, kPumpTimer, kPumpMs, NULL);
    return FALSE;
}

BOOL CPumpDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_TIMER && wParam == kPumpTimer) {
        ::KillTimer(m_hWnd, kPumpTimer);
        EndDialog(IDOK);
        *pResult = 0;
        return TRUE;
    }
    // The modal loop would show the dialog: no position change ever does.
    if (message == WM_WINDOWPOSCHANGING && lParam) {
        reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
        return FALSE;
    }
    return CGrHlpDialog::OnWndMsg(message, wParam, lParam, pResult);
}
