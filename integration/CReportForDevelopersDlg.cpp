// integration/CReportForDevelopersDlg.cpp
#include "integration/CReportForDevelopersDlg.h"
#include "integration/CBrowsersIntegrator.h"
#include "integration/CProblemReportDlg.h"
#include "integration/TakeOverReport.h"
#include "foundation/GlobalErrorLog.h"
#include <memory>

namespace {

volatile LONG g_reportThreads = 0;

DWORD WINAPI ReportThread(LPVOID parameter)
{
    std::unique_ptr<TakeOverReportRecord> record(static_cast<TakeOverReportRecord*>(parameter));
    try {
        CReportForDevelopersDlg dialog(TakeoverFieldsOf(*record));
        dialog.DoModal();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CReportForDevelopersDlg thread\n", 1);
    }
    InterlockedDecrement(&g_reportThreads);
    return 0;
}

} // namespace

CReportForDevelopersDlg::CReportForDevelopersDlg(const TakeoverReportFields& fields, CWnd* parent)
    : CVendorReportDlg(IDD, IDC_RFD_SEND, parent), m_fields(fields), m_body(TakeoverReportBody(fields))
{
    m_folder = kTakeoverReportFolder;
    m_page = kTakeoverReportPage;
}

BOOL CReportForDevelopersDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        InitServiceDialog();
        SetDlgItemText(IDC_RFD_EXCEPTION, WithoutUserParts(m_fields.url));
        const CString& page = m_fields.webpage.IsEmpty() ? m_fields.ref : m_fields.webpage;
        SetDlgItemText(IDC_RFD_REFERRER, WithoutUserParts(page));
        SetDlgItemText(IDC_RFD_BODY, m_body);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_RFD_SEND));
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CReportForDevelopersDlg::OnInitDialog()\n", 1);
    }
    return FALSE;
}

void ShowTakeOverReport(const TakeOverReportRecord& record)
{
    TakeOverReportRecord* copy = new TakeOverReportRecord(record);
    InterlockedIncrement(&g_reportThreads);
    HANDLE thread = CreateThread(NULL, 0, &ReportThread, copy, 0, NULL);
    if (!thread) {
        InterlockedDecrement(&g_reportThreads);
        delete copy;
        return;
    }
    CloseHandle(thread);
}

#ifdef ORX_TEST_SEAMS
bool WaitForTakeOverReportThreads(DWORD ms)
{
    for (DWORD start = GetTickCount(); g_reportThreads != 0;) {
        if (GetTickCount() - start >= ms)
            return false;
        Sleep(10);
    }
    return true;
}
#endif

void InstallVendorReports()
{
    SetTakeOverReportSender(&ShowTakeOverReport);
    SetProblemReportRunner(&RunProblemReportDialog);
}
