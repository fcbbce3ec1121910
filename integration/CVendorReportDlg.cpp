// integration/CVendorReportDlg.cpp
#include "integration/CVendorReportDlg.h"
#include "integration/VendorReportPost.h"
#include "foundation/FixedText.h"
#include <cstdio>

CString ReportFailedText(int result)
{
    char text[160];
    std::snprintf(text, sizeof(text), "The report could not be sent (error %d). Please try again later.", result);
    return CString(text);
}

CVendorReportDlg::CVendorReportDlg(UINT templateId, int sendId, CWnd* parent)
    : CServiceDialog(templateId, parent), m_sendId(sendId)
{
}

CVendorReportDlg::~CVendorReportDlg() = default;

BOOL CVendorReportDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == m_sendId && HIWORD(wParam) == BN_CLICKED) {
        Send();
        return TRUE;
    }
    return CServiceDialog::OnCommand(wParam, lParam);
}

void CVendorReportDlg::Send()
{
    if (m_post)
        return;
    ::EnableWindow(::GetDlgItem(m_hWnd, m_sendId), FALSE);
    const CString body = MakeBody();
    m_post.reset(new VendorReportPost);
    if (!m_post->Start(m_folder, m_page, body)) {
        ShowState(ReportFailedText(m_post->Result()));
        return;
    }
    m_timerArmed = ::SetTimer(m_hWnd, kTimer, kPollMs, NULL) != 0;
    ShowState(GetFixedText(20545));
}

void CVendorReportDlg::OnPoll()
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
    ShowState(ReportFailedText(m_post->Result()));
}

BOOL CVendorReportDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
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
