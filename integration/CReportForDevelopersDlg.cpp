// integration/CReportForDevelopersDlg.cpp
#include "integration/CReportForDevelopersDlg.h"
#include "integration/CBrowsersIntegrator.h"
#include "integration/CProblemReportDlg.h"
#include "integration/TakeOverReport.h"
#include "integration/VendorReportPost.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include <cstdio>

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

CString ReportFailedText(int result)
{
    char text[160];
    std::snprintf(text, sizeof(text), "The report could not be sent (error %d). Please try again later.", result);
    return CString(text);
}

CReportForDevelopersDlg::CReportForDevelopersDlg(const TakeoverReportFields& fields, CWnd* parent)
    : CServiceDialog(IDD, parent), m_fields(fields), m_body(TakeoverReportBody(fields))
{
}

CReportForDevelopersDlg::~CReportForDevelopersDlg() = default;

BOOL CReportForDevelopersDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        InitServiceDialog();
        SetDlgItemText(IDC_RFD_EXCEPTION, WithoutUserParts(m_fields.url));
        SetDlgItemText(IDC_RFD_REFERRER, WithoutUserParts(m_fields.webpage.IsEmpty() ? m_fields.ref : m_fields.webpage));
        SetDlgItemText(IDC_RFD_BODY, m_body);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_RFD_SEND));
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CReportForDevelopersDlg::OnInitDialog()\n", 1);
    }
    return FALSE;
}

BOOL CReportForDevelopersDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_RFD_SEND && HIWORD(wParam) == BN_CLICKED) {
        Send();
        return TRUE;
    }
    return CServiceDialog::OnCommand(wParam, lParam);
}

void CReportForDevelopersDlg::Send()
{
    if (m_post)
        return;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RFD_SEND), FALSE);
    m_post.reset(new VendorReportPost);
    if (!m_post->Start(kTakeoverReportFolder, kTakeoverReportPage, m_body)) {
        SetDlgItemText(IDC_RFD_TEXT, ReportFailedText(m_post->Result()));
        return;
    }
    m_timerArmed = ::SetTimer(m_hWnd, kTimer, kPollMs, NULL) != 0;
    SetDlgItemText(IDC_RFD_TEXT, GetFixedText(20545));
}

void CReportForDevelopersDlg::OnPoll()
{
    const VendorReportPost::State state = m_post ? m_post->Poll() : VendorReportPost::kFailed;
    if (state == VendorReportPost::kRunning)
        return;
    ::KillTimer(m_hWnd, kTimer);
    m_timerArmed = false;
    if (state == VendorReportPost::kSent) {
        m_sent = true;
        EndDialog(IDOK);
        return;
    }
    SetDlgItemText(IDC_RFD_TEXT, ReportFailedText(m_post->Result()));
}

BOOL CReportForDevelopersDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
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
