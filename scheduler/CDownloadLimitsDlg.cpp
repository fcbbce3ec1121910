// scheduler/CDownloadLimitsDlg.cpp
#include "scheduler/CDownloadLimitsDlg.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/DownloadLimitSettings.h"
#include "scheduler/QueueCommand.h"
#include <cstdlib>

namespace {

const char kMegabytesRefused[] =
    "The amount in \"Download limits\" must be 1 megabyte or more. Please correct or uncheck the \"Download "
    "limits\" box.";

} // namespace

BEGIN_MESSAGE_MAP(CDownloadLimitsDlg, CDialog)
ON_BN_CLICKED(IDC_DL_LIMITS_BOX, OnLimitsBox)
ON_BN_CLICKED(IDC_DL_SHOW_WARNING, OnChanged)
ON_EN_CHANGE(IDC_DL_MBYTES, OnChanged)
ON_EN_CHANGE(IDC_DL_HOURS, OnChanged)
END_MESSAGE_MAP()

CDownloadLimitsDlg::CDownloadLimitsDlg(DownloadLimitSettings& settings, CWnd* pParent)
    : CDialog(IDD, pParent), m_settings(settings), m_initializing(false)
{
}

BOOL CDownloadLimitsDlg::OnInitDialog()
{
    m_initializing = true;
    CDialog::OnInitDialog();
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD);
    CString text;
    if (m_settings.megabytes > 0) {
        text.Format("%ld", m_settings.megabytes);
        SetDlgItemText(IDC_DL_MBYTES, text);
    }
    if (m_settings.hours > 0) {
        text.Format("%d", static_cast<int>(m_settings.hours));
        SetDlgItemText(IDC_DL_HOURS, text);
    }
    CheckDlgButton(IDC_DL_LIMITS_BOX, m_settings.limitEnabled ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_DL_SHOW_WARNING, m_settings.warning ? BST_CHECKED : BST_UNCHECKED);
    EnableLimitControls(m_settings.limitEnabled != 0);
    // Filling the page is no change of the user's.
    m_initializing = false;
    return TRUE;
}

// Every control after the box in the tab order belongs to it.
void CDownloadLimitsDlg::EnableLimitControls(bool enable)
{
    HWND box = ::GetDlgItem(m_hWnd, IDC_DL_LIMITS_BOX);
    for (HWND control = ::GetWindow(box, GW_HWNDNEXT); control; control = ::GetWindow(control, GW_HWNDNEXT))
        ::EnableWindow(control, enable);
}

void CDownloadLimitsDlg::OnLimitsBox()
{
    EnableLimitControls(IsDlgButtonChecked(IDC_DL_LIMITS_BOX) == BST_CHECKED);
    OnChanged();
}

void CDownloadLimitsDlg::OnChanged()
{
    if (!m_initializing)
        NotifySchedulerChanged(::GetParent(m_hWnd));
}

bool CDownloadLimitsDlg::Apply()
{
    CString hoursText, megabytesText;
    GetDlgItemText(IDC_DL_HOURS, hoursText);
    GetDlgItemText(IDC_DL_MBYTES, megabytesText);
    const long hours = atol(hoursText);
    const long megabytes = atol(megabytesText);
    const bool enabled = IsDlgButtonChecked(IDC_DL_LIMITS_BOX) == BST_CHECKED;
    if (enabled && (hours < 1 || hours > 23)) {
        OrxMessageBox(m_hWnd, GetFixedText(20232), GetFixedText(20231), MB_OK | MB_ICONWARNING);
        return false;
    }
    // A limit of no megabytes would stop every download at its first report.
    if (enabled && megabytes < 1) {
        OrxMessageBox(m_hWnd, kMegabytesRefused, GetFixedText(20231), MB_OK | MB_ICONWARNING);
        return false;
    }
    m_settings.hours = hours;
    m_settings.megabytes = megabytes;
    m_settings.limitEnabled = enabled ? 1 : 0;
    m_settings.warning = IsDlgButtonChecked(IDC_DL_SHOW_WARNING) == BST_CHECKED ? 1 : 0;
    m_settings.Save();
    return true;
}
