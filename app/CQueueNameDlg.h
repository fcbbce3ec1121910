// app/CQueueNameDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CQueueNameDlgRes.h"

// The name of a new queue: the edit shows `name` at first and OK copies it back.
class CQueueNameDlg : public CDialog {
public:
    enum { IDD = IDD_QUEUE_NAME };
    explicit CQueueNameDlg(CWnd* parent = NULL);

    CString name;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    DialogFont m_font;
};
