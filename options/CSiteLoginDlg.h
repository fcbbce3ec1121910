// options/CSiteLoginDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"
#include "resources/OrxApp/CSiteLoginDlgRes.h"

// One site login.  The caller may preset key, user and password; on IDOK they hold the new key
// (canonical form, the host in its ASCII "xn--" form), user and password.
class CSiteLoginDlg : public CDialog {
public:
    enum { IDD = IDD_SITE_LOGIN, kUnicodeServerId = 1338 };

    explicit CSiteLoginDlg(CWnd* parent);
    ~CSiteLoginDlg() override;

    CString key;
    CString user;
    CString password;
    CString schemeText;

    // The key of a typed site: the scheme text put in front when it names none, then the address
    // rebuilt without login; one trailing '/' is cut unless the text ended with one.  The text as
    // it is when it does not parse.
    static CString CanonicalKey(const CString& typed, const CString& schemeText);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // Messages with the editor's caption and icon; questions answer IDYES or IDNO.
    void Warn(int text);
    bool AskYes(int text);
    bool CheckFields();
    void TrimSpaces(CString& text, int before, int after);

    HWND m_unicodeEdit;
    HFONT m_font;
};
