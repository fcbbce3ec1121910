// scheduler/CDUPrgr.cpp
#include "scheduler/CDUPrgr.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LanguageManager.h"
#include "platform/mfc/CException.h"
#include "scheduler/CDUP.h"

namespace {

#ifdef ORX_TEST_SEAMS
CDUPrgr::Clock g_clock = nullptr;
#endif

// The call under way: the notification function reaches its dialog through these.
volatile HWND g_dialWindow = NULL;
volatile LONG g_eventTime = 0;
volatile LONG* g_cancelled = nullptr;

DWORD Now()
{
#ifdef ORX_TEST_SEAMS
    if (g_clock)
        return g_clock();
#endif
    return GetTickCount();
}

void Log(const char* text)
{
    GlobalErrorLog().Write(text, 1);
}

struct StateTextEntry {
    int state;
    int id;
};
const StateTextEntry kStateTexts[] = {
    {0, 32799},  {1, 32800},  {2, 32802},  {3, 32804},  {4, 32806},  {5, 32807},    {6, 32808},    {7, 32810},
    {8, 32812},  {9, 32814},  {10, 32815}, {11, 32817}, {12, 32819}, {13, 32820},   {14, 32822},   {15, 32824},
    {16, 32826}, {17, 32827}, {4096, 32829}, {4097, 32831}, {4098, 32833}, {4099, 32835}, {8192, 32837},
    {8193, 32839},
};

const UINT kDialFailedText = 20406;
const UINT kRedialText = 20405;

} // namespace

BEGIN_MESSAGE_MAP(CDUPrgr, CDialog)
ON_BN_CLICKED(IDC_DP_REDIAL, onRN)
END_MESSAGE_MAP()

CDUPrgr::CDUPrgr(CDUP& dup, RasDialParams400& params, CWnd* pParent)
    : CDialog(IDD, pParent), result(0), attempt(1), countdown(0), lastState(-1), cancelled(0), m_dup(dup),
      m_params(params), m_shifted(false)
{
}

CDUPrgr::~CDUPrgr()
{
    if (g_cancelled == &cancelled)
        g_cancelled = nullptr;
}

#ifdef ORX_TEST_SEAMS
void CDUPrgr::SetClockForTests(Clock clock)
{
    g_clock = clock;
}
#endif

int CDUPrgr::StateTextId(int state)
{
    for (const StateTextEntry& s : kStateTexts)
        if (s.state == state)
            return s.id;
    return 0;
}

CString CDUPrgr::StateText(int state)
{
    const int id = StateTextId(state);
    CString text;
    if (!id)
        return text;
    if (g_languageManager.languageFileInUse && g_languageManager.LookupControlText(id, text) && !text.IsEmpty())
        return text;
    char buffer[256] = "";
    if (LoadStringA(GetModuleHandleA(NULL), static_cast<UINT>(id), buffer, sizeof(buffer)) > 0)
        text = buffer;
    return text;
}

CString CDUPrgr::ErrorText(DWORD error) const
{
    char buffer[512] = "";
    if (m_dup.ras.GetErrorString && m_dup.ras.GetErrorString(error, buffer, sizeof(buffer)) == 0 && buffer[0]) {
        buffer[sizeof(buffer) - 1] = '\0';
        return CString(buffer);
    }
    return CString(GetFixedText(kDialFailedText));
}

BOOL CDUPrgr::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeDialog(this, IDD);
        cancelled = 0;
        result = 0;
        attempt = 1;
        g_cancelled = &cancelled;
        g_dialWindow = m_hWnd;
        SetWindowText(m_params.szEntryName);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), FALSE);
        SetTimer(m_hWnd, kEnableCancelTimer, 4000, NULL);
        InterlockedExchange(&g_eventTime, static_cast<LONG>(Now()));
        StartDial();
    } catch (CException* e) {
        e->Delete();
        Log("CDUPrgr::onID() failed\r\n");
    } catch (...) {
        Log("CDUPrgr::onID() failed\r\n");
    }
    return TRUE;
}

void CDUPrgr::StartDial()
{
    m_dup.connection = NULL;
    const DWORD rc = m_dup.ras.Dial ? m_dup.ras.Dial(NULL, NULL, &m_params, 0, reinterpret_cast<LPVOID>(&RDF),
                                                      &m_dup.connection)
                                    : ERROR_CALL_NOT_IMPLEMENTED;
    if (rc == 0)
        return;
    SetDlgItemText(IDC_DP_STATUS, ErrorText(rc));
    // The watchdog gives up within about five seconds.
    InterlockedExchange(&g_eventTime, static_cast<LONG>(Now() - kStartFailedAgeMs));
}

// On a thread of the remote-access service.
VOID WINAPI CDUPrgr::RDF(UINT, int state, DWORD error)
{
    try {
        InterlockedExchange(&g_eventTime, static_cast<LONG>(Now()));
        HWND window = g_dialWindow;
        if (!window)
            return;
        if (error == 0)
            PostMessageA(window, WM_DIAL_STATE, static_cast<WPARAM>(state), 0);
        else if (!(g_cancelled && *g_cancelled))
            PostMessageA(window, WM_DIAL_ERROR, error, 0);
    } catch (...) {
        Log("CDUPrgr::RDF() failed\r\n");
    }
}

void CDUPrgr::onCS(int state)
{
    try {
        lastState = state;
        SetDlgItemText(IDC_DP_STATUS, StateText(state));
        if (state == kRasConnected) {
            result = 0;
            SetTimer(m_hWnd, kEndOkTimer, 500, NULL);
        } else if (state == kRasDisconnected) {
            // A call that ends without a connection has failed, whatever its error says.
            onDE(0, false);
        }
    } catch (CException* e) {
        e->Delete();
        Log("CDUPrgr::onCS() failed\r\n");
    } catch (...) {
        Log("CDUPrgr::onCS() failed\r\n");
    }
}

void CDUPrgr::HangUpCall()
{
    if (m_dup.connection && m_dup.ras.HangUp)
        m_dup.ras.HangUp(m_dup.connection);
    m_dup.connection = NULL;
}

void CDUPrgr::ShiftButtons(int dx)
{
    for (int id : {IDC_DP_REDIAL, IDCANCEL}) {
        HWND button = ::GetDlgItem(m_hWnd, id);
        RECT r;
        ::GetWindowRect(button, &r);
        ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        ::SetWindowPos(button, NULL, r.left + dx, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CDUPrgr::onDE(DWORD error, bool show)
{
    try {
        if (cancelled) {
            SetTimer(m_hWnd, kEndCancelTimer, 1000, NULL);
            return;
        }
        if (show)
            SetDlgItemText(IDC_DP_STATUS, ErrorText(error));
        HangUpCall();
        result = CDUP::kDialFailed;
        // The next call has a watchdog of its own.
        KillTimer(m_hWnd, kEnableCancelTimer);
        KillTimer(m_hWnd, kWatchTimer);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), TRUE);
        if (m_dup.attempts < 1 || attempt < m_dup.attempts) {
            countdown = 0;
            ++attempt;
            if (!m_shifted) {
                ShiftButtons(kButtonShift);
                m_shifted = true;
            }
            CString text;
            text.Format(GetFixedText(kRedialText), m_dup.redialTime);
            SetDlgItemText(IDC_DP_REDIAL, text);
            ::ShowWindow(::GetDlgItem(m_hWnd, IDC_DP_REDIAL), SW_SHOW);
            SetTimer(m_hWnd, kCountdownTimer, 1000, NULL);
        } else {
            SetTimer(m_hWnd, kEndCancelTimer, 1000, NULL);
        }
    } catch (CException* e) {
        e->Delete();
        Log("CDUPrgr::onDE() failed\r\n");
    } catch (...) {
        Log("CDUPrgr::onDE() failed\r\n");
    }
}

void CDUPrgr::EndCountdown()
{
    KillTimer(m_hWnd, kCountdownTimer);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_DP_REDIAL), SW_HIDE);
    if (m_shifted) {
        ShiftButtons(-kButtonShift);
        m_shifted = false;
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), FALSE);
}

void CDUPrgr::DialAgain()
{
    if (m_dup.iCntd(1)) {
        result = 0;
        SetTimer(m_hWnd, kEndOkTimer, 500, NULL);
        return;
    }
    SetTimer(m_hWnd, kEnableCancelTimer, 4000, NULL);
    InterlockedExchange(&g_eventTime, static_cast<LONG>(Now()));
    StartDial();
}

void CDUPrgr::onT(UINT_PTR timer)
{
    try {
        switch (timer) {
        case kEndCancelTimer:
            KillTimer(m_hWnd, timer);
            EndDialog(IDCANCEL);
            break;
        case kCountdownTimer: {
            ++countdown;
            if (cancelled) {
                KillTimer(m_hWnd, timer);
                EndDialog(IDCANCEL);
                break;
            }
            if (countdown < m_dup.redialTime) {
                CString text;
                text.Format(GetFixedText(kRedialText), m_dup.redialTime - countdown);
                SetDlgItemText(IDC_DP_REDIAL, text);
                break;
            }
            EndCountdown();
            DialAgain();
            break;
        }
        case kEndOkTimer:
            KillTimer(m_hWnd, timer);
            EndDialog(IDOK);
            break;
        case kEnableCancelTimer:
            KillTimer(m_hWnd, timer);
            ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), TRUE);
            SetTimer(m_hWnd, kWatchTimer, 2000, NULL);
            break;
        case kWatchTimer: {
            if (m_dup.iCntd(1)) {
                KillTimer(m_hWnd, timer);
                result = 0;
                SetTimer(m_hWnd, kEndOkTimer, 500, NULL);
                break;
            }
            const DWORD quiet = Now() - static_cast<DWORD>(g_eventTime);
            if (quiet < kWatchdogMs)
                break;
            KillTimer(m_hWnd, timer);
            // Only a call that reached the connected state is one.
            if (lastState == kRasConnected) {
                result = 0;
                SetTimer(m_hWnd, kEndOkTimer, 500, NULL);
            } else {
                onDE(0, false);
            }
            break;
        }
        }
    } catch (CException* e) {
        e->Delete();
        Log("CDUPrgr::onT() failed\r\n");
    } catch (...) {
        Log("CDUPrgr::onT() failed\r\n");
    }
}

void CDUPrgr::onRN()
{
    try {
        EndCountdown();
        DialAgain();
    } catch (CException* e) {
        e->Delete();
        Log("CDUPrgr::onRN() failed\r\n");
    } catch (...) {
        Log("CDUPrgr::onRN() failed\r\n");
    }
}

void CDUPrgr::onCl()
{
    try {
        InterlockedExchange(&cancelled, 1);
        HangUpCall();
        result = CDUP::kDialCancelled;
        EndDialog(IDCANCEL);
    } catch (CException* e) {
        e->Delete();
        Log("CDUPrgr::onCl() failed\r\n");
    } catch (...) {
        Log("CDUPrgr::onCl() failed\r\n");
    }
}

void CDUPrgr::OnCancel()
{
    // Escape and the close box are Cancel, and like it wait until the call has started.
    if (::IsWindowEnabled(::GetDlgItem(m_hWnd, IDCANCEL)))
        onCl();
}

BOOL CDUPrgr::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_TIMER:
        onT(wParam);
        *pResult = 0;
        return TRUE;
    case WM_DIAL_STATE:
        onCS(static_cast<int>(wParam));
        *pResult = 0;
        return TRUE;
    case WM_DIAL_ERROR:
        if (!cancelled)
            onDE(static_cast<DWORD>(wParam), true);
        *pResult = 0;
        return TRUE;
    case WM_CLOSE:
        OnCancel();
        *pResult = 0;
        return TRUE;
    case WM_DESTROY:
        if (g_dialWindow == m_hWnd)
            g_dialWindow = NULL;
        for (UINT timer = kEndCancelTimer; timer <= kWatchTimer; ++timer)
            KillTimer(m_hWnd, timer);
        break;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}
