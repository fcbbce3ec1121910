// scheduler/CLimitsExceededDlg.cpp
#include "scheduler/CLimitsExceededDlg.h"
#include "foundation/LanguageManager.h"
#include "scheduler/DownloadQuota.h"
#include "scheduler/QueueCommand.h"

CLimitsExceededDlg::CLimitsExceededDlg(HWND mainWindow, const char* text, CWnd* pParent)
    : CDialog(IDD, pParent), m_mainWindow(mainWindow), m_text(text)
{
}

BOOL CLimitsExceededDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD);
    SetDlgItemText(IDC_LE_TEXT, m_text);
    return TRUE;
}

void CLimitsExceededDlg::OnOK()
{
    CDialog::OnOK();
    PostCommandIfWindow(m_mainWindow, ID_CLOSE_LIMITS_NOTICE, 0);
}
