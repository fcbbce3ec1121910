// integration/CProblemReportDlg.h
#pragma once
#include "options/CServiceDialog.h"
#include "resources/OrxApp/CProblemReportDlgRes.h"
#include <memory>

class VendorReportPost;

// "Orvex Problem Report": the configuration report of this computer, shown whole, with the
// user's comments and e-mail address; Send posts it and the dialog closes when the post has gone
// through.  A failed post is told in the dialog, which stays until Cancel.
class CProblemReportDlg : public CServiceDialog {
public:
    enum { IDD = IDD_PROBLEM_REPORT, kTimer = 1, kPollMs = 200 };
    explicit CProblemReportDlg(CWnd* parent = NULL);
    ~CProblemReportDlg() override;

    // True when the post completed.
    bool sent = false;
    const CString& Report() const { return m_report; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void Send();
    void OnPoll();

    CString m_report;
    CString m_reportId;
    std::unique_ptr<VendorReportPost> m_post;
    bool m_timerArmed = false;
};

// The configuration report, modal to the owner (ProblemReportRunner); a quiet start shows none.
void RunProblemReportDialog(HWND owner);
