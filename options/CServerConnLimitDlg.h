// options/CServerConnLimitDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"
#include "resources/OrxApp/CServerConnLimitDlgRes.h"

// A server pattern and the most connections a download opens to it.  On IDOK the members hold
// the scheme code (UrlScheme), the pattern without scheme (a host typed in Unicode in its ASCII
// "xn--" form) and the maximum.
class CServerConnLimitDlg : public CDialog {
public:
    enum { IDD = IDD_SERVER_CONN_LIMIT, kUnicodeServerId = 1619 };

    // New mode: "http://" and 1.
    explicit CServerConnLimitDlg(CWnd* parent);
    // Edit mode: key is the scheme text, "//" and the pattern, as the key under MCN is named.
    CServerConnLimitDlg(const char* key, int maximum, CWnd* parent);
    ~CServerConnLimitDlg() override;

    CString schemeText;
    CString pattern;
    int maximum;
    int scheme;

    // The field the server is typed in: the Unicode edit, or the template's edit without one.
    HWND ServerField() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    bool ReadServer(CString& server) const;

    bool m_editMode;
    HWND m_unicodeEdit;
    HFONT m_font;
};
