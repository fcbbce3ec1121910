// app/CFirstCatchTipDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CFirstCatchTipDlgRes.h"

// The tip shown the first time a link is taken over from another program.
class CFirstCatchTipDlg : public CDialog {
public:
    enum { IDD = IDD_FIRST_CATCH_TIP };
    explicit CFirstCatchTipDlg(CWnd* parent = NULL);

    bool dontShowAgain;  // the box, checked at first; read after OK

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()

private:
    void OnReadMore();
    DialogFont m_font;
};
