// integration/CCancelAutoDownloadDlg.h
#pragma once
#include "integration/TakeOverReport.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CaptureDialogsRes.h"

struct CancelledAutoDownload;

// "Canceling an automatically started download": after a repeated cancel of a handed-over
// download, offers to stop catching the site and the address (mode 0) or a pattern of similar
// addresses (mode 1).  OK writes what is checked and posts the report record to notify.
class CCancelAutoDownloadDlg : public CDialog {
public:
    enum { IDD = IDD_CANCEL_AUTO_DOWNLOAD };
    CCancelAutoDownloadDlg(const char* site, const char* address, const CancelledAutoDownload& download, int mode,
                           HWND notify, CWnd* parent = NULL);
    ~CCancelAutoDownloadDlg() override;

    // A site the exception-server list can take as one pattern: not empty, no blank or control
    // character (a blank would add further patterns).
    static bool IsListableSite(const char* site);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void PostReport();

    CString m_site;
    CString m_address;
    TakeOverReportRecord m_report;
    int m_mode;
    HWND m_notify;
    HFONT m_font;
};

// The dialog, modal on the desktop; while it is open, links of its site are not caught.
void RunCancelAutoDownloadDialog(const char* site, const char* address, const CancelledAutoDownload& download,
                                 int mode, HWND notify);
