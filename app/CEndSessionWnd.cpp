// app/CEndSessionWnd.cpp
#include "app/CEndSessionWnd.h"
#include "foundation/SettingsKey.h"

namespace {

const DWORD kCleanUpWaitMs = 3000;
// Auto-reset: made with the window, set once by the application's destructor.
HANDLE g_endSessionEvent = NULL;
volatile HWND g_window = NULL;

DWORD WINAPI EndSessionThreadProc(LPVOID)
{
    try {
        CEndSessionWnd window;
        window.DoModal();
    } catch (...) {
    }
    g_window = NULL;
    return 1;
}

} // namespace

CEndSessionWnd::CEndSessionWnd() : CDialog(IDD, NULL) {}

BOOL CEndSessionWnd::OnInitDialog()
{
    g_window = m_hWnd;
    return FALSE;
}

BOOL CEndSessionWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_WINDOWPOSCHANGING:
        reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
        return FALSE;
    case WM_QUERYENDSESSION:
        *pResult = 1;
        return TRUE;
    case WM_ENDSESSION:
        if (wParam && g_orxRegKey && g_endSessionEvent)
            WaitForSingleObject(g_endSessionEvent, kCleanUpWaitMs);
        if (!wParam)
            EndDialog(IDCANCEL);
        *pResult = 0;
        return TRUE;
    case WM_CLOSE:
        EndDialog(IDCANCEL);
        *pResult = 0;
        return TRUE;
    }
    return FALSE;
}

HANDLE StartEndSessionWindow()
{
    if (!g_endSessionEvent)
        g_endSessionEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
    return CreateThread(NULL, 0, EndSessionThreadProc, NULL, 0, NULL);
}

void CloseEndSessionWindow()
{
    if (HWND window = g_window)
        PostMessageA(window, WM_CLOSE, 0, 0);
}

void SignalEndSession()
{
    if (g_endSessionEvent)
        SetEvent(g_endSessionEvent);
}

HWND EndSessionWindow()
{
    return g_window;
}
