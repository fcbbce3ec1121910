// scheduler/CDialUpOptionsDlg.cpp
#include "scheduler/CDialUpOptionsDlg.h"
#include "foundation/LanguageManager.h"
#include <vector>

BEGIN_MESSAGE_MAP(CDialUpOptionsDlg, CDialog)
ON_BN_CLICKED(IDC_DO_DIAL, OnDial)
END_MESSAGE_MAP()

CDialUpOptionsDlg::CDialUpOptionsDlg(const char* entry, const char* user, CWnd* pParent)
    : CDialog(IDD, pParent), entryName(entry ? entry : ""), userName(user ? user : ""), savePassword(FALSE)
{
}

CDialUpOptionsDlg::~CDialUpOptionsDlg()
{
    password.Empty();
}

BOOL CDialUpOptionsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD);
    SetDlgItemText(IDC_DO_USER, userName);
    SetWindowText(entryName);
    return TRUE;
}

void CDialUpOptionsDlg::OnDial()
{
    GetDlgItemText(IDC_DO_USER, userName);
    GetDlgItemText(IDC_DO_PASSWORD, password);
    savePassword = IsDlgButtonChecked(IDC_DO_SAVE_PASSWORD) == BST_CHECKED;
    EndDialog(IDOK);
}
