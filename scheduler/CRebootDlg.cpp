// scheduler/CRebootDlg.cpp
#include "scheduler/CRebootDlg.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include <commctrl.h>
#include <cstdio>

namespace {

const char kMainWindowTitle[] = "Orvex 6.05";

HWND g_optionsWindow = NULL;

// Only this process's own window is ever hidden.
void HideOwnWindow(HWND window)
{
    DWORD process = 0;
    if (window && ::IsWindow(window) && GetWindowThreadProcessId(window, &process) && process == GetCurrentProcessId())
        ShowWindow(window, SW_HIDE);
}

// The main window by its caption, only when it is this process's own: another program's window
// of that title is never hidden.
void HideOwnMainWindow()
{
    HideOwnWindow(FindWindowA(NULL, kMainWindowTitle));
}

} // namespace

BEGIN_MESSAGE_MAP(CRebootDlg, CDialog)
ON_BN_CLICKED(IDC_RB_STOP, OnStop)
END_MESSAGE_MAP()

CRebootDlg::CRebootDlg(CWnd* pParent) : CDialog(IDD, pParent), elapsed(0), stopped(FALSE) {}

void CRebootDlg::SetOptionsWindow(HWND window)
{
    g_optionsWindow = window;
}

BOOL CRebootDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD);
    HideOwnWindow(g_optionsWindow);
    HideOwnMainWindow();
    // No owner: the countdown shows while the main window is hidden.
    SetWindowLongPtrA(m_hWnd, GWLP_HWNDPARENT, 0);
    SendDlgItemMessageA(m_hWnd, IDC_RB_PROGRESS, PBM_SETRANGE32, 0, kRange);
    SendDlgItemMessageA(m_hWnd, IDC_RB_PROGRESS, PBM_SETPOS, 0, 0);
    elapsed = 0;
    ShowSecondsLeft();
    SetDlgItemText(IDOK, GetFixedText(20707));
    SetTimer(m_hWnd, kTimerId, kStepMs, NULL);
    return TRUE;
}

BOOL CRebootDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_TIMER && wParam == kTimerId) {
        OnTimer(wParam);
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CRebootDlg::OnTimer(UINT_PTR id)
{
    try {
        KillTimer(m_hWnd, id);
        if (stopped)
            return;
        if (elapsed >= kCountdownMs) {
            EndDialog(IDOK);
            return;
        }
        SetTimer(m_hWnd, kTimerId, kStepMs, NULL);
        elapsed += kStepMs;
        SendDlgItemMessageA(m_hWnd, IDC_RB_PROGRESS, PBM_SETPOS, elapsed * kRange / kCountdownMs, 0);
        ShowSecondsLeft();
    } catch (...) {
    }
}

void CRebootDlg::OnStop()
{
    stopped = TRUE;
    EnableWindow(GetDlgItem(m_hWnd, IDC_RB_STOP), FALSE);
}

void CRebootDlg::ShowSecondsLeft()
{
    char text[160];
    std::snprintf(text, sizeof(text), GetFixedText(20706), (kCountdownMs - elapsed) / 1000);
    SetDlgItemText(IDC_RB_COUNTDOWN, text);
}
