// scheduler/CRebootDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CRebootDlgRes.h"

// The 20-second countdown "Rebooting computer" before a reboot the program needs.  "Reboot now"
// and the end of the countdown close it with IDOK; "Stop" freezes the countdown.  Its caller
// reboots however it closed.
class CRebootDlg : public CDialog {
public:
    enum { IDD = IDD_REBOOT };
    enum { kTimerId = 2, kStepMs = 200, kCountdownMs = 20000, kRange = 1024 };

    explicit CRebootDlg(CWnd* pParent = NULL);

    // The options sheet that switched the browser integration: the countdown hides it with the
    // main window (null: none).
    static void SetOptionsWindow(HWND window);

    int elapsed;
    BOOL stopped;

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void OnStop();
    void OnTimer(UINT_PTR id);
    void ShowSecondsLeft();

    DECLARE_MESSAGE_MAP()
};
