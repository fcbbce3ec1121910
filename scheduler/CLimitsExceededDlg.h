// scheduler/CLimitsExceededDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CLimitsExceededDlgRes.h"

// The modeless notice "Download limits exceeded!": its text, and OK, after which the main
// window destroys it (ID_CLOSE_LIMITS_NOTICE).
class CLimitsExceededDlg : public CDialog {
public:
    enum { IDD = IDD_LIMITS_EXCEEDED };

    CLimitsExceededDlg(HWND mainWindow, const char* text, CWnd* pParent = NULL);

private:
    BOOL OnInitDialog() override;
    void OnOK() override;

    HWND m_mainWindow;
    CString m_text;
};
