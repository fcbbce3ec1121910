// dialogs/CTakeOverFailedDlg.cpp
#include "dialogs/CTakeOverFailedDlg.h"

CTakeOverFailedDlg::CTakeOverFailedDlg(const char* message, CWnd* parent)
    : CDialog(IDD, parent), text(message ? message : ""), dontShowAgain(false)
{
}

BOOL CTakeOverFailedDlg::OnInitDialog()
{
    LocalizeDownloadDialog(this, IDD, m_font);
    SetDlgItemText(IDC_TOF_TEXT, text);
    return TRUE;
}

void CTakeOverFailedDlg::OnOK()
{
    dontShowAgain = IsDlgButtonChecked(IDC_TOF_DONT_SHOW) == BST_CHECKED;
    EndDialog(IDOK);
}
