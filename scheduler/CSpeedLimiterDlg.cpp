// scheduler/CSpeedLimiterDlg.cpp
#include "scheduler/CSpeedLimiterDlg.h"
#include "foundation/LanguageManager.h"
#include "scheduler/QueueCommand.h"
#include "scheduler/SpeedLimiterSettings.h"

CSpeedLimiterDlg::CSpeedLimiterDlg(SpeedLimiterSettings& settings, CWnd* pParent)
    : CDialog(IDD, pParent), m_settings(settings), m_turnOnAtStart(0), m_showCheckbox(0), m_rememberExceptions(0)
{
}

void CSpeedLimiterDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_SL_MAX_SPEED, m_maxSpeedText);
    DDX_Check(pDX, IDC_SL_TURN_ON_AT_START, m_turnOnAtStart);
    DDX_Check(pDX, IDC_SL_SHOW_CHECKBOX, m_showCheckbox);
    DDX_Check(pDX, IDC_SL_REMEMBER_EXCEPTIONS, m_rememberExceptions);
}

BOOL CSpeedLimiterDlg::OnInitDialog()
{
    {
        CSingleLock lock(&m_settings.m_lock, TRUE);
        m_maxSpeedText.Format("%I64d", m_settings.maxSpeed / 1024);
        m_turnOnAtStart = m_settings.turnOnAtStart ? 1 : 0;
        m_showCheckbox = m_settings.showCheckbox ? 1 : 0;
        m_rememberExceptions = m_settings.rememberExceptions ? 1 : 0;
    }
    // Texts first: a language file's entry for the edit must not replace the speed.
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD);
    CDialog::OnInitDialog();
    return TRUE;
}

void CSpeedLimiterDlg::OnOK()
{
    UpdateData(TRUE);
    const BYTE showCheckbox = m_showCheckbox == BST_CHECKED ? 1 : 0;
    bool showChanged;
    {
        CSingleLock lock(&m_settings.m_lock, TRUE);
        m_settings.maxSpeed = SpeedLimiterSettings::MaxSpeedFromText(m_maxSpeedText);
        m_settings.turnOnAtStart = m_turnOnAtStart == BST_CHECKED ? 1 : 0;
        showChanged = showCheckbox != m_settings.showCheckbox;
        m_settings.showCheckbox = showCheckbox;
        m_settings.rememberExceptions = m_rememberExceptions == BST_CHECKED ? 1 : 0;
    }
    if (showChanged)
        PostCommandIfWindow(MainWindowHandle, ID_SPEED_LIMITER_TOGGLED, showCheckbox);
    m_settings.Save();
    EndDialog(IDOK);
}
