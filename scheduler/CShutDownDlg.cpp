// scheduler/CShutDownDlg.cpp
#include "scheduler/CShutDownDlg.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "scheduler/SystemPower.h"
#include <commctrl.h>

namespace {

// Caption, "now" button and message of each mode; 0 keeps the template's text.
struct ModeTexts {
    int caption;
    int button;
    int message;
};
const ModeTexts kModes[] = {
    {0, 0, 0},               // turn off
    {20227, 20228, 20226},   // hang up
    {20230, 20229, -1},      // limit exceeded: the caller's text
    {0, 0, 20678},           // turn off after a grabber project
    {20821, 20820, 20822},   // exit
};

} // namespace

BEGIN_MESSAGE_MAP(CShutDownDlg, CDialog)
ON_BN_CLICKED(IDC_SD_NOW, OnNow)
END_MESSAGE_MAP()

CShutDownDlg::CShutDownDlg(int mode, const char* text, CWnd* pParent)
    : CDialog(IDD, pParent), mode(mode), text(text ? text : ""), force(FALSE), elapsed(0)
{
}

BOOL CShutDownDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD);
    // No owner: the countdown shows while the main window is hidden.
    SetWindowLongPtrA(m_hWnd, GWLP_HWNDPARENT, 0);
    SendDlgItemMessageA(m_hWnd, IDC_SD_PROGRESS, PBM_SETRANGE32, 0, kRange);
    SendDlgItemMessageA(m_hWnd, IDC_SD_PROGRESS, PBM_SETPOS, 0, 0);
    elapsed = 0;
    if (mode < kShutDownTurnOff || mode > kShutDownExitProgram)
        return TRUE;
    const ModeTexts& texts = kModes[mode];
    if (texts.caption)
        SetWindowText(GetFixedText(texts.caption));
    if (texts.button)
        SetDlgItemText(IDC_SD_NOW, GetFixedText(texts.button));
    if (texts.message > 0)
        SetDlgItemText(IDC_SD_MESSAGE, GetFixedText(texts.message));
    else if (texts.message < 0)
        SetDlgItemText(IDC_SD_MESSAGE, text);
    SetTimer(m_hWnd, TurnsOff() ? kTurnOffTimer : kCountdownTimer, kStepMs, NULL);
    return TRUE;
}

BOOL CShutDownDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_TIMER && (wParam == kTurnOffTimer || wParam == kCountdownTimer)) {
        OnTimer(wParam);
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CShutDownDlg::OnTimer(UINT_PTR id)
{
    try {
        KillTimer(m_hWnd, id);
        const int length = id == kTurnOffTimer ? kTurnOffMs : kCountdownMs;
        if (elapsed >= length) {
            if (id == kCountdownTimer) {
                EndDialog(IDOK);
                return;
            }
            EndDialog(0);
            ExitWindowsWithPrivilege(EWX_SHUTDOWN | EWX_POWEROFF | (force ? EWX_FORCE : 0));
            return;
        }
        SetTimer(m_hWnd, id, kStepMs, NULL);
        elapsed += kStepMs;
        SendDlgItemMessageA(m_hWnd, IDC_SD_PROGRESS, PBM_SETPOS, elapsed * kRange / length, 0);
    } catch (...) {
    }
}

void CShutDownDlg::OnNow()
{
    if (TurnsOff())
        elapsed = kTurnOffMs;  // the next tick turns the computer off
    else
        EndDialog(IDOK);
}
