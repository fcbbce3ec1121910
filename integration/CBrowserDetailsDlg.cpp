// integration/CBrowserDetailsDlg.cpp
#include "integration/CBrowserDetailsDlg.h"
#include "integration/BrowserListRows.h"
#include "integration/CBrowsersIntegrator.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LocalizedDialog.h"
#include "platform/OrxMessageBox.h"
#include <commctrl.h>

BEGIN_MESSAGE_MAP(CBrowserDetailsDlg, CDialog)
ON_BN_CLICKED(IDC_ADD_BROWSER_VERSION, OnAddVersion)
ON_BN_CLICKED(IDC_BROWSER_DETAILS_CLOSE, OnClose)
END_MESSAGE_MAP()

CBrowserDetailsDlg::CBrowserDetailsDlg(DetectedBrowser* record, CBrowsersIntegrator* integrator, CWnd* parent)
    : CDialog(IDD, parent), m_record(record), m_integrator(integrator)
{
}

CBrowserDetailsDlg::~CBrowserDetailsDlg()
{
    if (m_font)
        DeleteObject(m_font);
}

BOOL CBrowserDetailsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        m_font = LocalizeDialogWithFont(m_hWnd, this, IDD);
        HWND list = ::GetDlgItem(m_hWnd, IDC_BROWSER_COPIES);
        PrepareBrowserList(list, 0);
        AddBrowserColumn(list, 0, GetFixedText(20733), 190);
        AddBrowserColumn(list, 1, GetFixedText(20734), 110);
        AddBrowserColumn(list, 2, GetFixedText(20735), 300);
        Fill();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CBrowserDetailsDlg::OnInitDialog()\n", 1);
    }
    return TRUE;
}

void CBrowserDetailsDlg::Fill()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_BROWSER_COPIES);
    ListView_DeleteAllItems(list);
    if (!m_record)
        return;
    for (INT_PTR i = 0; i < m_record->installs.GetSize(); ++i) {
        const BrowserInstall& install = m_record->installs[i];
        int row = AddBrowserRow(list, *m_record, install, static_cast<LPARAM>(i));
        ListView_SetItemText(list, row, 1, const_cast<char*>(install.extensionSupported ? "Extension" : GetFixedText(20737)));
        ListView_SetItemText(list, row, 2, const_cast<char*>(static_cast<const char*>(install.exePath)));
    }
}

void CBrowserDetailsDlg::OnAddVersion()
{
    try {
        if (!m_record || !m_integrator)
            return;
        OrxMessageBox(m_hWnd, GetFixedText(20719), GetFixedText(20713), MB_OK);
        BrowserInstall* copy = nullptr;
        CString path;
        int type = m_integrator->AskBrowserExePath(m_hWnd, &copy, path, m_record->type, false);
        if (type == kBrowserUnknown || !copy)
            return;
        if (m_integrator->OfferExtensionInstall(copy, type, true, false)) {
            m_record->found = 1;
            m_record->integrate = 1;
            m_integrator->SaveBIA();
            Fill();
            changed = true;
        }
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CBrowserDetailsDlg::OnAddVersion()\n", 1);
    }
}

void CBrowserDetailsDlg::OnClose()
{
    EndDialog(IDCANCEL);
}
