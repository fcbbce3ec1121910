// integration/CReportForDevelopersDlg.h
#pragma once
#include "integration/CVendorReportDlg.h"
#include "integration/VendorReports.h"
#include "resources/OrxApp/CReportForDevelopersDlgRes.h"

struct TakeOverReportRecord;

// "Report for Orx developers": a download taken over by mistake, after the user excepted it.
// Shows the exception, the page (or the referrer) and the whole body before Send.
class CReportForDevelopersDlg : public CVendorReportDlg {
public:
    enum { IDD = IDD_REPORT_FOR_DEVELOPERS };
    explicit CReportForDevelopersDlg(const TakeoverReportFields& fields, CWnd* parent = NULL);

    const CString& Body() const { return m_body; }

protected:
    BOOL OnInitDialog() override;
    CString MakeBody() override { return m_body; }
    void ShowState(const char* text) override { SetDlgItemText(IDC_RFD_TEXT, text); }

private:
    TakeoverReportFields m_fields;
    CString m_body;
};

// The program's sender of the take-over report (TakeOverReportSender): the dialog on a thread of
// its own, owner the desktop, with a copy of the record.
void ShowTakeOverReport(const TakeOverReportRecord& record);
// Test builds only: waits at most ms for the dialog threads ShowTakeOverReport started to end.
bool WaitForTakeOverReportThreads(DWORD ms);

// Installs the take-over report's sender and the configuration report behind the switch's
// offer; the program calls it once at start.
void InstallVendorReports();
