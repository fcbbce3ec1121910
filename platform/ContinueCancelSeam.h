// platform/ContinueCancelSeam.h
#pragma once
#include <windows.h>
#include <functional>

// For tests: a handler that answers CContinueCancelDlg::DoModal in place of the user, given the
// text and the owner.  Only the test build (ORX_TEST_SEAMS) defines it.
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
