// options/COptProxy.h
#pragma once
#include "options/COptionsPage.h"
#include "platform/mfc/CString.h"
#include "urlmodel/HostPatternList.h"
#include "resources/OrxApp/COptProxyRes.h"

// The Proxy page: a proxy each for HTTP, HTTPS and FTP with its login, FTP passive mode (written
// at once) and the addresses reached without a proxy.  The rest is written by the sheet's OK.
class COptProxy : public COptionsPage {
public:
    enum { IDD = IDD_OPT_PROXY };

    COptProxy();
    ~COptProxy() override;

    // False when a used proxy's password differs from its confirmation (the user is told);
    // nothing is written then.
    bool Apply() override;
    bool CheckPasswords();

    // The proxy Internet Explorer's settings name for the protocol prefix ("http=", "https=",
    // "ftp="); the key is only read.  enable, when given, gets ProxyEnable (0 when missing).
    static bool ReadIEProxy(const char* prefix, CString& host, CString& port, DWORD* enable);

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnUseHttp() { EnableGroup(1); }
    void OnUseHttps() { EnableGroup(0); }
    void OnUseFtp() { EnableGroup(2); }
    void OnPassive();
    void OnHttpFromIe() { FillFromIe(1); }
    void OnHttpsFromIe() { FillFromIe(0); }
    void OnFtpFromIe() { FillFromIe(2); }

    DECLARE_MESSAGE_MAP()

private:
    void EnableGroup(int protocol);
    void FillFromIe(int protocol);
    void ShowStored(int protocol);
    void WriteProtocol(int protocol);
    CString Text(int id) const;

    HostPatternList m_exceptions;
    HFONT m_boldFont;
    HFONT m_languageFont;
};
