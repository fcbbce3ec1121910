// app/CEndSessionWnd.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CEndSessionWndRes.h"

// A window that never shows, run modally on a thread of its own from the shut-down query on: when
// the session really ends it holds the process (at most 3 seconds) until the application has
// finished its clean-up and set the end-session event.  A session that goes on closes it.
class CEndSessionWnd : public CDialog {
public:
    enum { IDD = IDD_END_SESSION };
    CEndSessionWnd();

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Starts the thread of the window (normal priority); its handle, or null.
HANDLE StartEndSessionWindow();
// The session goes on: the window closes and its thread ends.
void CloseEndSessionWindow();
// The application's clean-up is done: a window waiting in the end of the session lets it end.
void SignalEndSession();
// The window while its thread runs, else null.
HWND EndSessionWindow();
