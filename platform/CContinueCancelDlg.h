// platform/CContinueCancelDlg.h
#pragma once
#include <windows.h>

// The modal continue/cancel question (dialog 300): the product name as caption, the system's warning
// icon, the text, Continue with the elevation shield (ends with IDOK) and Cancel (IDCANCEL).  Tests
// answer it through a handler (platform/ContinueCancelSeam.h).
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
