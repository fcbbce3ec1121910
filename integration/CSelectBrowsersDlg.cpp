// integration/CSelectBrowsersDlg.cpp
#include "integration/CSelectBrowsersDlg.h"
#include "integration/BrowserListRows.h"
#include "integration/CBrowsersIntegrator.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LocalizedDialog.h"
#include <commctrl.h>

namespace {

LPARAM RowKey(INT_PTR copy, int type)
{
    return static_cast<LPARAM>(copy * 65536 + type);
}

} // namespace

CSelectBrowsersDlg::CSelectBrowsersDlg(CBrowsersIntegrator* integrator, CWnd* parent)
    : CDialog(IDD, parent), m_integrator(integrator)
{
}

CSelectBrowsersDlg::~CSelectBrowsersDlg()
{
    if (m_font)
        DeleteObject(m_font);
}

BOOL CSelectBrowsersDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        m_font = LocalizeDialogWithFont(m_hWnd, this, IDD);
        HWND list = ::GetDlgItem(m_hWnd, IDC_BROWSER_LIST);
        PrepareBrowserList(list, LVS_EX_CHECKBOXES);
        AddBrowserColumn(list, 0, GetFixedText(20733), 190);
        AddBrowserColumn(list, 1, GetFixedText(20735), 410);
        const auto& records = m_integrator->DetectedBrowsers();
        for (INT_PTR i = 0; i < records.GetSize(); ++i) {
            const DetectedBrowser& record = *records[i];
            if (record.type <= kBrowserIE)
                continue;
            for (INT_PTR j = 0; j < record.installs.GetSize(); ++j) {
                const BrowserInstall& install = record.installs[j];
                if (install.defaultBrowser || install.registryExtension || !install.extensionSupported)
                    continue;
                int row = AddBrowserRow(list, record, install, RowKey(j, record.type));
                ListView_SetItemText(list, row, 1, const_cast<char*>(static_cast<const char*>(install.exePath)));
                ListView_SetCheckState(list, row, TRUE);
            }
        }
        selectedSupported = selectedUnsupported = 0;
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CSelectBrowsersDlg::OnInitDialog()\n", 1);
    }
    return TRUE;
}

void CSelectBrowsersDlg::OnOK()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_BROWSER_LIST);
    selectedSupported = selectedUnsupported = 0;
    const auto& records = m_integrator->DetectedBrowsers();
    for (INT_PTR i = 0; i < records.GetSize(); ++i) {
        DetectedBrowser& record = *records[i];
        if (record.type <= kBrowserIE)
            continue;
        for (INT_PTR j = 0; j < record.installs.GetSize(); ++j) {
            BrowserInstall& install = record.installs[j];
            if (install.defaultBrowser || install.registryExtension)
                continue;
            LVFINDINFOA find = {};
            find.flags = LVFI_PARAM;
            find.lParam = RowKey(j, record.type);
            int row = ListView_FindItem(list, -1, &find);
            install.selected = row >= 0 && ListView_GetCheckState(list, row) ? 1 : 0;
            if (install.selected)
                ++(install.extensionSupported ? selectedSupported : selectedUnsupported);
        }
    }
    EndDialog(IDOK);
}
