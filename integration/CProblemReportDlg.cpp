// integration/CProblemReportDlg.cpp
#include "integration/CProblemReportDlg.h"
#include "integration/VendorReports.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "options/FirstRunSettingsCheck.h"

CProblemReportDlg::CProblemReportDlg(CWnd* parent) : CVendorReportDlg(IDD, IDC_PRD_SEND, parent)
{
    m_folder = kConfigurationReportFolder;
    m_page = kConfigurationReportPage;
}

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

CString CProblemReportDlg::MakeBody()
{
    CString mail, comments;
    GetDlgItemText(IDC_PRD_MAIL, mail);
    GetDlgItemText(IDC_PRD_COMMENTS, comments);
    m_report = ConfigurationReportBody(mail, m_reportId, comments, m_report);
    return m_report;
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
