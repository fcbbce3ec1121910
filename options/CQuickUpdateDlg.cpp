// options/CQuickUpdateDlg.cpp
#include "options/CQuickUpdateDlg.h"
#include "engine/EngineClock.h"
#include "foundation/GlobalErrorLog.h"
#include <commctrl.h>

namespace {

// A dialog that does not come up, or a thread that does not end, is not waited for longer.
const DWORD kReadyWaitMs = 5000;
const DWORD kEndWaitMs = 5000;

__int64 SystemMs()
{
    return GetEngineClock().NowMs();
}

CQuickUpdateDlg::Clock g_clock = &SystemMs;

} // namespace

int CQuickUpdateDlg::BarPosition(__int64 elapsedMs)
{
    if (elapsedMs < 0)
        elapsedMs = 0;
    if (elapsedMs > kFullMs)
        elapsedMs = kFullMs;
    return (int)(elapsedMs * kRange / kFullMs);
}

#ifdef ORX_TEST_SEAMS
void CQuickUpdateDlg::SetClockForTests(Clock clock)
{
    g_clock = clock ? clock : &SystemMs;
}
#endif

BOOL CQuickUpdateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        InitServiceDialog();
        HWND bar = ::GetDlgItem(m_hWnd, IDC_QU_PROGRESS);
        ::SendMessageA(bar, PBM_SETRANGE32, 0, kRange);
        ::SendMessageA(bar, PBM_SETPOS, BarPosition(kTickMs), 0);
        m_start = g_clock();
        m_timerArmed = ::SetTimer(m_hWnd, kTimer, kTickMs, NULL) != 0;
        if (m_runner) {
            m_runner->Publish(m_hWnd);
            if (m_runner->Ended())
                ::PostMessageA(m_hWnd, QuickUpdateProgress::kEndMessage, 0, 0);
        }
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CQuickUpdateDlg::OnInitDialog()\n", 1);
    }
    return TRUE;
}

void CQuickUpdateDlg::OnTick()
{
    __int64 elapsed = g_clock() - m_start;
    ::SendDlgItemMessageA(m_hWnd, IDC_QU_PROGRESS, PBM_SETPOS, BarPosition(elapsed), 0);
    if (elapsed >= kFullMs) {
        ::KillTimer(m_hWnd, kTimer);
        m_timerArmed = false;
    }
}

BOOL CQuickUpdateDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_TIMER:
        if (wParam != kTimer || !m_timerArmed)
            return FALSE;
        OnTick();
        *pResult = 0;
        return TRUE;
    case QuickUpdateProgress::kEndMessage:
        EndDialog(IDOK);
        *pResult = 0;
        return TRUE;
    case WM_DESTROY:
        if (m_timerArmed)
            ::KillTimer(m_hWnd, kTimer);
        m_timerArmed = false;
        if (m_runner)
            m_runner->Publish(NULL);
        break;
    }
    return CServiceDialog::OnWndMsg(message, wParam, lParam, pResult);
}

bool QuickUpdateProgress::Start()
{
    if (m_thread)
        return false;
    m_ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (!m_ready)
        return false;
    m_thread = CreateThread(NULL, 0, &QuickUpdateProgress::ThreadProc, this, 0, NULL);
    return m_thread != NULL;
}

void QuickUpdateProgress::Publish(HWND window)
{
    m_window = window;
    if (m_ready)
        SetEvent(m_ready);
}

void QuickUpdateProgress::End()
{
    InterlockedExchange(&m_ended, 1);
    if (m_thread) {
        WaitForSingleObject(m_ready, kReadyWaitMs);
        HWND window = m_window;
        if (window)
            PostMessageA(window, kEndMessage, 0, 0);
        WaitForSingleObject(m_thread, kEndWaitMs);
        CloseHandle(m_thread);
        m_thread = NULL;
    }
    if (m_ready)
        CloseHandle(m_ready);
    m_ready = NULL;
}

DWORD WINAPI QuickUpdateProgress::ThreadProc(LPVOID parameter)
{
    QuickUpdateProgress* self = static_cast<QuickUpdateProgress*>(parameter);
    try {
        CQuickUpdateDlg dialog(self);
        if (dialog.DoModal() < 0)
            self->Publish(NULL);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CQuickUpdateDlg::DoModal()\n", 1);
        self->Publish(NULL);
    }
    return 0;
}
