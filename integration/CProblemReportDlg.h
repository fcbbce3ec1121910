// integration/CProblemReportDlg.h
#pragma once
#include "integration/CVendorReportDlg.h"
#include "resources/OrxApp/CProblemReportDlgRes.h"

// "Orvex Problem Report": the configuration report of this computer, shown whole, with the
// user's comments and e-mail address.
class CProblemReportDlg : public CVendorReportDlg {
public:
    enum { IDD = IDD_PROBLEM_REPORT };
    explicit CProblemReportDlg(CWnd* parent = NULL);

    const CString& Report() const { return m_report; }

protected:
    BOOL OnInitDialog() override;
    // The mail, the id, the comments and the report; the report edit shows it from then on.
    CString MakeBody() override;
    void ShowState(const char* text) override { SetDlgItemText(IDC_PRD_REPORT, text); }

private:
    CString m_report;
    CString m_reportId;
};

// The configuration report, modal to the owner (ProblemReportRunner); a quiet start shows none.
void RunProblemReportDialog(HWND owner);
