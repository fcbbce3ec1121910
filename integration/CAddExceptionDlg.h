// integration/CAddExceptionDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CaptureDialogsRes.h"

// "Add an address to exceptions list": one address, offered from the clipboard when it holds one.
class CAddExceptionDlg : public CDialog {
public:
    enum { IDD = IDD_ADD_EXCEPTION };
    explicit CAddExceptionDlg(CWnd* parent = NULL);
    ~CAddExceptionDlg() override;

    CString address;  // read after IDOK

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    HFONT m_font;
};
