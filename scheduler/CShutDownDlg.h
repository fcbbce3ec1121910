// scheduler/CShutDownDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"
#include "resources/OrxApp/CShutDownDlgRes.h"

// What a countdown is for.
enum ShutDownMode {
    kShutDownTurnOff = 0,         // a queue is done: turn the computer off
    kShutDownHangUp = 1,          // a queue is done: hang up the modem
    kShutDownLimitExceeded = 2,   // the download limit is reached: stop the downloads
    kShutDownAfterProject = 3,    // a grabber project is done: turn the computer off
    kShutDownExitProgram = 4,     // a queue is done: exit while other downloads run
};

// The countdown before a when-done action, with a "now" button and Cancel.  In the two turn-off
// modes it turns the computer off itself at the end; the others close with IDOK and leave the
// action to the caller.  Any other close means: do not do it.
class CShutDownDlg : public CDialog {
public:
    enum { IDD = IDD_SHUT_DOWN };
    enum { kTurnOffTimer = 2, kCountdownTimer = 3, kStepMs = 200, kTurnOffMs = 35000, kCountdownMs = 20000,
           kRange = 1024 };

    CShutDownDlg(int mode, const char* text, CWnd* pParent = NULL);

    int mode;
    CString text;   // the message of mode 2
    BOOL force;     // set by the caller: EWX_FORCE with the turn-off
    int elapsed;    // milliseconds

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void OnTimer(UINT_PTR id);
    void OnNow();
    bool TurnsOff() const { return mode == kShutDownTurnOff || mode == kShutDownAfterProject; }

    DECLARE_MESSAGE_MAP()
};
