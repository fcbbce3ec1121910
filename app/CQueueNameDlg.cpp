// app/CQueueNameDlg.cpp
#include "app/CQueueNameDlg.h"
#include "foundation/LanguageManager.h"

BOOL CQueueNameDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD);
    // The language's texts never replace the name.
    SetDlgItemText(IDC_QNAME_EDIT, name);
    return TRUE;
}

void CQueueNameDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_QNAME_EDIT, name);
}

bool CQueueNameDlg::Ask(HWND owner, CString& name)
{
    CQueueNameDlg prompt(CWnd::FromHandle(owner));
    prompt.name = name;
    if (prompt.DoModal() != IDOK)
        return false;
    name = prompt.name;
    return true;
}
