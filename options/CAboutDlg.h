// options/CAboutDlg.h
#pragma once
#include "options/CServiceDialog.h"
#include "platform/mfc/CString.h"
#include "resources/OrxApp/CAboutDlgRes.h"

class CDUP;

// "About Orvex": the product's name, version and legal notice, the home and support links and
// the update check.
class CAboutDlg : public CServiceDialog {
public:
    enum { IDD = IDD_ABOUT };
    explicit CAboutDlg(CWnd* parent);
    ~CAboutDlg() override;

    // Set by the caller before DoModal; the update check dials through it.
    CDUP* dialUp = nullptr;

    // "Version: 6.05 Build 8 (Dec/28/2026) ": the label's text, the version, the build and the
    // release date of buildDate ("MM/DD/YY").
    static CString VersionText(const char* label, const char* buildDate);
    // The vendor's contact page with the version query.
    static const char* ContactPageAddress();
    // What the support link opens after a check that did not reach the vendor: the language's
    // text 20444 when it is a "mailto:" or "https:" address, else the support mail address.
    static CString SupportMailAddress();
    // Opens the contact page, or the mail address after a check result of -1.
    static void OpenSupport(HWND owner, int checkResult, const char* mailAddress);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void SetFonts();
    void AddTooltips();
    bool OnTooltipText(NMHDR* header);
    void OnSite();
    void OnEmail();
    void OnUpdate();

    HFONT m_bold = NULL;
    HFONT m_link = NULL;
    HBRUSH m_face = NULL;
    HICON m_icon = NULL;
    HWND m_tooltips = NULL;
    char m_tip[256] = "";
};
