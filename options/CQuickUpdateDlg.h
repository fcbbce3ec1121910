// options/CQuickUpdateDlg.h
#pragma once
#include "options/CServiceDialog.h"
#include "resources/OrxApp/CQuickUpdateDlgRes.h"

class QuickUpdateProgress;

// The small progress dialog of an update check the user asked for: its bar fills in 60 seconds
// and stays full while the check goes on.
class CQuickUpdateDlg : public CServiceDialog {
public:
    enum { IDD = IDD_QUICK_UPDATE, kTimer = 1, kTickMs = 200, kFullMs = 60000, kRange = 1024 };
    explicit CQuickUpdateDlg(QuickUpdateProgress* runner) : CServiceDialog(IDD, NULL), m_runner(runner) {}

    // The bar's position after elapsedMs.
    static int BarPosition(__int64 elapsedMs);
    // Test builds only: the milliseconds the bar follows (null: the program's clock).
    typedef __int64 (*Clock)();
    static void SetClockForTests(Clock clock);

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void OnTick();

    QuickUpdateProgress* m_runner;
    __int64 m_start = 0;
    bool m_timerArmed = false;
};

// Runs CQuickUpdateDlg modally on a thread of its own; End closes it by a message and waits for
// its thread (bounded).  A dialog that comes up after End closes itself at once.
class QuickUpdateProgress {
public:
    QuickUpdateProgress() = default;
    ~QuickUpdateProgress() { End(); }
    QuickUpdateProgress(const QuickUpdateProgress&) = delete;
    QuickUpdateProgress& operator=(const QuickUpdateProgress&) = delete;

    bool Start();
    void End();
    // The dialog's window while it exists (null before and after).
    HWND Window() const { return m_window; }

    // For the dialog: it is up (window) or gone (null).
    void Publish(HWND window);
    bool Ended() const { return m_ended != 0; }

    enum { kEndMessage = WM_APP + 182 };

private:
    static DWORD WINAPI ThreadProc(LPVOID self);

    HANDLE m_thread = NULL;
    HANDLE m_ready = NULL;
    volatile HWND m_window = NULL;
    volatile LONG m_ended = 0;
};
