// app/CQueueNameDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CQueueNameDlgRes.h"

// "Enter queue name": the edit shows the name the caller set, and OK takes the edit's text back
// into it; Cancel leaves it as it was.
class CQueueNameDlg : public CDialog {
public:
    enum { IDD = IDD_QUEUE_NAME };
    explicit CQueueNameDlg(CWnd* pParent = NULL) : CDialog(IDD, pParent) {}

    CString name;

    // Runs the prompt over the owner with the name filled in; false when cancelled.
    static bool Ask(HWND owner, CString& name);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};
