// dialogs/CAddUrlDlg.h
#pragma once
#include "dialogs/CUrlHistory.h"
#include "dialogs/DialogFont.h"
#include "dialogs/WideAddressBox.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CAddUrlDlgRes.h"

class SiteLoginStore;

// "Enter new address to download": one address typed or pasted by hand, with the addresses typed
// before, a stored site login filled in as soon as the address matches one, "http://" put in front
// of an address without a scheme, and schemes the program does not speak refused.
class CAddUrlDlg : public CDialog {
public:
    enum { IDD = IDD_ADD_URL };
    explicit CAddUrlDlg(CWnd* parent = NULL);

    // Results after IDOK: the address, and the login when useLogin is BST_CHECKED.
    CString address;
    CString user;
    CString password;
    int useLogin;
    CUrlHistory history;

    // Set by the caller before DoModal.
    SiteLoginStore* siteLogins;
    CString presetAddress;  // an address found in the clipboard, shorter than 2000 characters
    BYTE hasPresetAddress;

    // The combo box in use: the wide one made at run time, or the template's.
    HWND AddressBox() const { return m_address.Handle(); }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void CheckStoredLogin(const CString& text);
    void EnableLoginControls(bool enable);
    void OnVerify();
    void OnEditchangeUrl();
    void OnSelendokUrl();

    GlobalErrorLog m_errorLog;
    HICON m_icon;
    WideAddressBox m_address;
    int m_wideAddressBox;  // the platform's wide window functions, tried for the box
    DialogFont m_font;
};
