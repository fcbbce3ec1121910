// dialogs/CTakeOverFailedDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CTakeOverFailedDlgRes.h"

// The notice that a download handed over by a browser could not be taken over, with its
// "Don't show this dialog again" box.
class CTakeOverFailedDlg : public CDialog {
public:
    enum { IDD = IDD_TAKE_OVER_FAILED };
    CTakeOverFailedDlg(const char* text, CWnd* parent = NULL);

    CString text;
    bool dontShowAgain;  // the box, read on OK

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    DialogFont m_font;
};
