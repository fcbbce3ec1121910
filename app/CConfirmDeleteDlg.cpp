// app/CConfirmDeleteDlg.cpp
#include "app/CConfirmDeleteDlg.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"

BEGIN_MESSAGE_MAP(CConfirmDeleteDlg, CDialog)
ON_BN_CLICKED(IDC_CD_YES, OnYes)
ON_BN_CLICKED(IDC_CD_NO, OnNo)
ON_BN_CLICKED(IDC_CD_DELETE_FILES, OnDeleteFilesClicked)
END_MESSAGE_MAP()

CConfirmDeleteDlg::CConfirmDeleteDlg(CWnd* parent) : CDialog(IDD, parent), deleteFiles(false) {}

BOOL CConfirmDeleteDlg::OnInitDialog()
{
    LocalizeDownloadDialog(this, IDD, m_font);
    ::SetWindowTextA(m_hWnd, GetFixedText(20837));
    return TRUE;
}

// Deleting files from the disk never switches the question off.
void CConfirmDeleteDlg::OnDeleteFilesClicked()
{
    bool checked = IsDlgButtonChecked(IDC_CD_DELETE_FILES) == BST_CHECKED;
    if (checked)
        CheckDlgButton(IDC_CD_DONT_SHOW, BST_UNCHECKED);
    EnableWindow(GetDlgItem(m_hWnd, IDC_CD_DONT_SHOW), checked ? FALSE : TRUE);
}

void CConfirmDeleteDlg::StoreDontShow()
{
    if (IsDlgButtonChecked(IDC_CD_DONT_SHOW) == BST_CHECKED)
        WriteSettingDword("bNShConfDelFrLstDlg", 1);
}

void CConfirmDeleteDlg::OnYes()
{
    StoreDontShow();
    deleteFiles = IsDlgButtonChecked(IDC_CD_DELETE_FILES) == BST_CHECKED;
    EndDialog(IDOK);
}

void CConfirmDeleteDlg::OnNo()
{
    StoreDontShow();
    EndDialog(IDCANCEL);
}
