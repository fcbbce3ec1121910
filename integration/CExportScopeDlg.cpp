// integration/CExportScopeDlg.cpp
#include "integration/CExportScopeDlg.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LocalizedDialog.h"

CExportScopeDlg::CExportScopeDlg(bool rowsSelected, CWnd* parent)
    : CDialog(IDD, parent), scope(kScopeAll), m_rowsSelected(rowsSelected), m_font(NULL)
{
}

BOOL CExportScopeDlg::OnInitDialog()
{
    try {
        m_font = LocalizeDialogWithFont(m_hWnd, this, IDD);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_EXPORT_SELECTED), m_rowsSelected);
        if (scope == kScopeSelected && !m_rowsSelected)
            scope = kScopeAll;
        CheckRadioButton(m_hWnd, IDC_EXPORT_QUEUE, IDC_EXPORT_ALL, IDC_EXPORT_QUEUE + scope);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CExportScopeDlg::OnInitDialog()\n", 1);
    }
    return TRUE;
}

void CExportScopeDlg::OnOK()
{
    for (int k = kScopeQueue; k <= kScopeAll; ++k)
        if (IsDlgButtonChecked(IDC_EXPORT_QUEUE + k) == BST_CHECKED)
            scope = k;
    EndDialog(IDOK);
}

CExportScopeDlg::~CExportScopeDlg()
{
    if (m_font)
        DeleteObject(m_font);
}
