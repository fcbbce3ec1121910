// app/CQueueNameDlg.cpp
#include "app/CQueueNameDlg.h"

CQueueNameDlg::CQueueNameDlg(CWnd* parent) : CDialog(IDD, parent) {}

BOOL CQueueNameDlg::OnInitDialog()
{
    LocalizeDownloadDialog(this, IDD, m_font);
    SetDlgItemText(IDC_QN_NAME, name);
    return TRUE;
}

void CQueueNameDlg::OnOK()
{
    GetDlgItemText(IDC_QN_NAME, name);
    EndDialog(IDOK);
}
