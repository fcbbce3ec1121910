// grabber/ui/GrStatsDlg.cpp
#include "grabber/ui/GrStatsDlg.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include <cstdio>

namespace {

struct CounterControl {
    UINT command;
    int control;
};

const CounterControl kCounters[] = {
    {ID_GR_STAT_TOTAL, IDC_GRST_TOTAL},
    {ID_GR_STAT_EXPLORED, IDC_GRST_EXPLORED},
    {ID_GR_STAT_MATCHED, IDC_GRST_MATCHED},
    {ID_GR_STAT_DOWNLOADED, IDC_GRST_DOWNLOADED},
    {ID_GR_STAT_SIMPLE_PAGES, IDC_GRST_SIMPLE},
    {ID_GR_STAT_ADVANCED_PAGES, IDC_GRST_ADVANCED},
};

} // namespace

BOOL GrStatsDlg::OnInitDialog()
{
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD);
    return TRUE;
}

void GrStatsDlg::SetStatusText(const wchar_t* text)
{
    if (m_hWnd)
        ::SetDlgItemTextW(m_hWnd, IDC_GRST_STATUS, text ? text : L"");
}

BOOL GrStatsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // Enter and Escape do not close the window.
    if (id == 0 || id == IDOK || id == IDCANCEL)
        return TRUE;
    for (const CounterControl& counter : kCounters) {
        if (counter.command != id)
            continue;
        char text[16];
        snprintf(text, sizeof text, "%ld", (long)lParam);
        SetDlgItemText(counter.control, text);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL GrStatsDlg::OnWndMsg(UINT message, WPARAM, LPARAM, LRESULT* pResult)
{
    if (message != WM_CLOSE)
        return FALSE;
    OnUserClose();
    *pResult = 0;
    return TRUE;
}

void GrStatsDlg::OnUserClose()
{
    ::ShowWindow(m_hWnd, SW_HIDE);
    WriteSettingDword("GrStVsbt", 0);
    if (m_grabberWindow && ::IsWindow(m_grabberWindow))
        ::PostMessageA(m_grabberWindow, WM_COMMAND, ID_GR_STATS_CLOSED, 0);
}
