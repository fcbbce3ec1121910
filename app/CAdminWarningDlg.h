// app/CAdminWarningDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CAdminWarningDlgRes.h"

// The warning that a program running with administrator rights cannot take over downloads from
// browsers; its box stops it for good (bShVistaAsAdmWarn).
class CAdminWarningDlg : public CDialog {
public:
    enum { IDD = IDD_ADMIN_WARNING };
    explicit CAdminWarningDlg(CWnd* parent = NULL);

    // Whether the start-up shows it: an elevated process on Vista or later with the user account
    // control on (EnableLUA) and the box never checked.
    static bool IsDue(bool vistaOrLater, bool elevated);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    DialogFont m_font;
};
