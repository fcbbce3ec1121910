// dialogs/CLoginPromptDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CLoginPromptDlgRes.h"

class SiteLoginStore;

// "Connecting to the site": the login a server asks for, stored in the site logins on request.
class CLoginPromptDlg : public CDialog {
public:
    enum { IDD = IDD_LOGIN_PROMPT };
    // schemePrefix with its "://", e.g. "https://".
    CLoginPromptDlg(const char* schemePrefix, const char* site, const char* realm, CWnd* parent = NULL);

    CString userName;  // results after IDOK
    CString password;
    SiteLoginStore* logins;  // the site logins; SiteLoginsPtr unless a caller sets another

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void FillUserNames();
    CString StoreKey() const { return m_prefix + m_site; }

    CString m_prefix;
    CString m_site;
    CString m_realm;
    DialogFont m_font;
};
