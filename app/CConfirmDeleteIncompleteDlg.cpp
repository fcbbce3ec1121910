// app/CConfirmDeleteIncompleteDlg.cpp
#include "app/CConfirmDeleteIncompleteDlg.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"

BEGIN_MESSAGE_MAP(CConfirmDeleteIncompleteDlg, CDialog)
ON_BN_CLICKED(IDC_CDI_YES, OnYes)
ON_BN_CLICKED(IDC_CDI_NO, OnNo)
END_MESSAGE_MAP()

CConfirmDeleteIncompleteDlg::CConfirmDeleteIncompleteDlg(const char* text, bool selector, CWnd* parent)
    : CDialog(IDD, parent), m_text(text ? text : ""), m_selector(selector)
{
}

BOOL CConfirmDeleteIncompleteDlg::OnInitDialog()
{
    LocalizeDownloadDialog(this, IDD, m_font);
    ::SetWindowTextA(m_hWnd, GetFixedText(20837));
    SetDlgItemText(IDC_CDI_TEXT, m_text);
    return TRUE;
}

void CConfirmDeleteIncompleteDlg::StoreDontShow()
{
    if (IsDlgButtonChecked(IDC_CDI_DONT_SHOW) == BST_CHECKED)
        WriteSettingDword(m_selector ? "bNShConfDelComplDlg" : "bNShConfDelUncDlg", 1);
}

void CConfirmDeleteIncompleteDlg::OnYes()
{
    StoreDontShow();
    EndDialog(IDOK);
}

void CConfirmDeleteIncompleteDlg::OnNo()
{
    StoreDontShow();
    EndDialog(IDCANCEL);
}
