// app/CAdminWarningDlg.cpp
#include "app/CAdminWarningDlg.h"
#include "foundation/SettingsKey.h"

CAdminWarningDlg::CAdminWarningDlg(CWnd* parent) : CDialog(IDD, parent) {}

bool CAdminWarningDlg::IsDue(bool vistaOrLater, bool elevated)
{
    if (!vistaOrLater || !elevated || ReadSettingDword("bShVistaAsAdmWarn", 0) == 1)
        return false;
    HKEY policies = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", 0,
                      KEY_READ, &policies) != ERROR_SUCCESS)
        return false;
    DWORD value = 0, size = sizeof(value), type = 0;
    bool on = RegQueryValueExA(policies, "EnableLUA", NULL, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                  ERROR_SUCCESS &&
              type == REG_DWORD && value != 0;
    RegCloseKey(policies);
    return on;
}

BOOL CAdminWarningDlg::OnInitDialog()
{
    LocalizeDownloadDialog(this, IDD, m_font);
    return TRUE;
}

void CAdminWarningDlg::OnOK()
{
    if (IsDlgButtonChecked(IDC_AW_DONT_SHOW) == BST_CHECKED)
        WriteSettingDword("bShVistaAsAdmWarn", 1);
    EndDialog(IDOK);
}
