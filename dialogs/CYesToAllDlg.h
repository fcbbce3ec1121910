// dialogs/CYesToAllDlg.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"
#include "urlmodel/SiteLoginStore.h"

// The question asked per item of a list (dialog 147): Yes, Yes to all, No, No to all.
class CYesToAllDlg {
public:
    enum Answer { kClosed = 0, kYes = 1, kYesToAll = 2, kNo = 3, kNoToAll = 4 };

    explicit CYesToAllDlg(HWND parent = NULL);

    // IDOK when a button ended the dialog; the choice is then in answer.
    INT_PTR DoModal();

    CString text;     // the question (static control 1203)
    CString caption;  // the window caption
    int answer;       // Answer

    HWND GetOwner() const { return m_parent; }

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_parent;
};

// The site logins' question (YesToAllQuestion), asked with this dialog; the program installs it.
class YesToAllDialogQuestion : public YesToAllQuestion {
public:
    int Ask(HWND owner, const char* text, const char* caption) override;
};
