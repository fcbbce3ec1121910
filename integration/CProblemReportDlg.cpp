// integration/CProblemReportDlg.cpp
#include "integration/CProblemReportDlg.h"
#include "integration/CReportForDevelopersDlg.h"
#include "integration/VendorReportPost.h"
#include "integration/VendorReports.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "options/FirstRunSettingsCheck.h"

CProblemReportDlg::CProblemReportDlg(CWnd* parent) : CServiceDialog(IDD, parent) {}

CProblemReportDlg::~CProblemReportDlg() = default;

BOOL CProblemReportDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        InitServiceDialog();
        SetDlgItemText(IDC_PRD_TEXT, GetFixedText(20546));
        m_reportId = ReportId();
        m_report = BuildConfigurationReport(m_reportId);
        SetDlgItemText(IDC_PRD_REPORT, m_report);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_PRD_COMMENTS));
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CProblemReportDlg::OnInitDialog()\n", 1);
    }
    return FALSE;
}

BOOL CProblemReportDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_PRD_SEND && HIWORD(wParam) == BN_CLICKED) {
        Send();
        return TRUE;
    }
    return CServiceDialog::OnCommand(wParam, lParam);
}

void CProblemReportDlg::Send()
{
    if (m_post)
        return;
    CString mail, comments;
    GetDlgItemText(IDC_PRD_MAIL, mail);
    GetDlgItemText(IDC_PRD_COMMENTS, comments);
    m_report = ConfigurationReportBody(mail, m_reportId, comments, m_report);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PRD_SEND), FALSE);
    m_post.reset(new VendorReportPost);
    if (!m_post->Start(kConfigurationReportFolder, kConfigurationReportPage, m_report)) {
        SetDlgItemText(IDC_PRD_REPORT, ReportFailedText(m_post->Result()));
        return;
    }
    m_timerArmed = ::SetTimer(m_hWnd, kTimer, kPollMs, NULL) != 0;
    SetDlgItemText(IDC_PRD_REPORT, GetFixedText(20545));
}

void CProblemReportDlg::OnPoll()
{
    const VendorReportPost::State state = m_post ? m_post->Poll() : VendorReportPost::kFailed;
    if (state == VendorReportPost::kRunning)
        return;
    ::KillTimer(m_hWnd, kTimer);
    m_timerArmed = false;
    if (state == VendorReportPost::kSent) {
        sent = true;
        EndDialog(IDOK);
        return;
    }
    SetDlgItemText(IDC_PRD_REPORT, ReportFailedText(m_post->Result()));
}

BOOL CProblemReportDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_TIMER:
        if (wParam != kTimer || !m_timerArmed)
            return FALSE;
        OnPoll();
        *pResult = 0;
        return TRUE;
    case WM_DESTROY:
        if (m_timerArmed)
            ::KillTimer(m_hWnd, kTimer);
        m_timerArmed = false;
        break;
    }
    return CServiceDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void RunProblemReportDialog(HWND owner)
{
    if (FirstRunSettingsCheck::IsQuietStart())
        return;
    try {
        CProblemReportDlg dialog(owner ? CWnd::FromHandle(owner) : NULL);
        dialog.DoModal();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during RunProblemReportDialog\n", 1);
    }
}
