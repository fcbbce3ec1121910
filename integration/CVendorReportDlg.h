// integration/CVendorReportDlg.h
#pragma once
#include "options/CServiceDialog.h"
#include <memory>

class VendorReportPost;

// A dialog that sends one report to the vendor: its Send button posts the body, a 200 ms timer
// polls the post, and the dialog ends with OK once it has gone through.  A failed post is told in
// the dialog (never by a box), Send stays off, and the dialog stays until Cancel, which stops a
// post that still goes.
class CVendorReportDlg : public CServiceDialog {
public:
    enum { kTimer = 1, kPollMs = 200 };
    CVendorReportDlg(UINT templateId, int sendId, CWnd* parent);
    ~CVendorReportDlg() override;

    // True when the post completed.
    bool sent = false;

protected:
    // The body to post, made when Send is pressed.
    virtual CString MakeBody() = 0;
    // Shows the dialog's state (sending, failed) where the dialog tells it.
    virtual void ShowState(const char* text) = 0;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    const char* m_folder = "/";
    const char* m_page = "";

private:
    void Send();
    void OnPoll();

    int m_sendId;
    std::unique_ptr<VendorReportPost> m_post;
    bool m_timerArmed = false;
};

// The text a report dialog shows when its post failed.
CString ReportFailedText(int result);
