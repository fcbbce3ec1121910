// app/CFirstCatchTipDlg.cpp
#include "app/CFirstCatchTipDlg.h"
#include "foundation/FixedText.h"
#include "options/HelpViewer.h"

BEGIN_MESSAGE_MAP(CFirstCatchTipDlg, CDialog)
ON_BN_CLICKED(IDC_FCT_READ_MORE, OnReadMore)
END_MESSAGE_MAP()

CFirstCatchTipDlg::CFirstCatchTipDlg(CWnd* parent) : CDialog(IDD, parent), dontShowAgain(true) {}

BOOL CFirstCatchTipDlg::OnInitDialog()
{
    LocalizeDownloadDialog(this, IDD, m_font);
    SetDlgItemText(IDC_FCT_TEXT, GetFixedText(20553));
    CheckDlgButton(IDC_FCT_DONT_SHOW, dontShowAgain ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

// The dialog stays open beside the help.
void CFirstCatchTipDlg::OnReadMore()
{
    HelpViewer(m_hWnd).ShowTopic(9, "Options.htm");
}

void CFirstCatchTipDlg::OnOK()
{
    dontShowAgain = IsDlgButtonChecked(IDC_FCT_DONT_SHOW) == BST_CHECKED;
    EndDialog(IDOK);
}
