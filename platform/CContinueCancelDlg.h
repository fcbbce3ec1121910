// platform/CContinueCancelDlg.h
#pragma once
#include <windows.h>
#include <functional>

// The modal continue/cancel question (dialog 300): the product name as caption, the system's warning
// icon, the text, Continue with the elevation shield (ends with IDOK) and Cancel (IDCANCEL).  Tests
// answer it through a handler.
class CContinueCancelDlg {
public:
    enum { IDD = 300, IDC_CONTINUE_BUTTON = 1647, IDC_CONTINUE_ICON = 1648, IDC_CONTINUE_TEXT = 1649 };

    CContinueCancelDlg(const char* text, HWND parent);
    // IDOK when the user chose Continue, another value otherwise.
    INT_PTR DoModal();

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    const char* m_text;
    HWND m_parent;
};

typedef std::function<INT_PTR(const char* text, HWND owner)> ContinueCancelHandler;

// Install before the dialog can appear (read without a lock); an empty handler restores the
// dialog.  Returns the handler it replaced.
ContinueCancelHandler SetContinueCancelHandler(ContinueCancelHandler handler);

class ScopedContinueCancelHandler {
public:
    explicit ScopedContinueCancelHandler(ContinueCancelHandler handler)
        : m_previous(SetContinueCancelHandler(handler)) {}
    ~ScopedContinueCancelHandler() { SetContinueCancelHandler(m_previous); }
    ScopedContinueCancelHandler(const ScopedContinueCancelHandler&) = delete;
    ScopedContinueCancelHandler& operator=(const ScopedContinueCancelHandler&) = delete;

private:
    ContinueCancelHandler m_previous;
};
