// integration/CReportForDevelopersDlg.h
#pragma once
#include "integration/VendorReports.h"
#include "options/CServiceDialog.h"
#include "resources/OrxApp/CReportForDevelopersDlgRes.h"
#include <memory>

class VendorReportPost;
struct TakeOverReportRecord;

// "Report for Orx developers": a download taken over by mistake, after the user excepted it.
// Shows the exception, the page (or the referrer) and the whole body; Send posts it and the
// dialog closes when the post has gone through.  A failed post is told in the dialog, which stays
// until Cancel.
class CReportForDevelopersDlg : public CServiceDialog {
public:
    enum { IDD = IDD_REPORT_FOR_DEVELOPERS, kTimer = 1, kPollMs = 200 };
    explicit CReportForDevelopersDlg(const TakeoverReportFields& fields, CWnd* parent = NULL);
    ~CReportForDevelopersDlg() override;

    const CString& Body() const { return m_body; }
    bool Sent() const { return m_sent; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void Send();
    void OnPoll();

    TakeoverReportFields m_fields;
    CString m_body;
    std::unique_ptr<VendorReportPost> m_post;
    bool m_timerArmed = false;
    bool m_sent = false;
};

// The text a report dialog shows when its post failed.
CString ReportFailedText(int result);

// The program's sender of the take-over report (TakeOverReportSender): the dialog on a thread of
// its own, owner the desktop, with a copy of the record.
void ShowTakeOverReport(const TakeOverReportRecord& record);
// Test builds only: waits at most ms for the dialog threads ShowTakeOverReport started to end.
bool WaitForTakeOverReportThreads(DWORD ms);

// Installs the take-over report's sender and the configuration report behind the switch's
// offer; the program calls it once at start.
void InstallVendorReports();
