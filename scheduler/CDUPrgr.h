// scheduler/CDUPrgr.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CDUPrgrRes.h"

class CDUP;
struct RasDialParams400;

// "Dial up": one call of a phone-book entry, with the states the remote-access service reports,
// the countdown to the next call after a failed one, and a watchdog for a call that reports
// nothing.  result: 0 connected, 30055 the calls failed, 30057 cancelled.  Modal on the thread
// that dials.
class CDUPrgr : public CDialog {
public:
    enum { IDD = IDD_DIAL_PROGRESS };
    enum Timer { kEndCancelTimer = 1, kCountdownTimer = 2, kEndOkTimer = 3, kEnableCancelTimer = 4,
                 kWatchTimer = 5 };
    enum { kWatchdogMs = 180000, kStartFailedAgeMs = 175000, kButtonShift = 40 };
    // The state and error a call reports, handed to the dialog's thread.
    enum { WM_DIAL_STATE = WM_APP + 0x41, WM_DIAL_ERROR = WM_APP + 0x42 };

    // The manager gives the redial time and count, the calls and the connection handle.
    CDUPrgr(CDUP& dup, RasDialParams400& params, CWnd* pParent = NULL);
    ~CDUPrgr() override;

    int result;
    int attempt;
    long countdown;
    int lastState;
    volatile LONG cancelled;

    // The string id of a connection state's text, 0 for a state without one.
    static int StateTextId(int state);
    // Its text: the language file's, else the program's string.
    static CString StateText(int state);

    // For tests (test builds only): the clock of the watchdog, in milliseconds.  Null restores GetTickCount.
    typedef DWORD (*Clock)();
    static void SetClockForTests(Clock clock);

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnCancel() override;

private:
    static VOID WINAPI RDF(UINT message, int state, DWORD error);
    void StartDial();
    void onCS(int state);
    void onDE(DWORD error, bool show);
    void onT(UINT_PTR timer);
    void onRN();
    void onCl();
    void EndCountdown();
    void DialAgain();
    void ShiftButtons(int dx);
    void HangUpCall();
    CString ErrorText(DWORD error) const;

    CDUP& m_dup;
    RasDialParams400& m_params;
    bool m_shifted;

    DECLARE_MESSAGE_MAP()
};
