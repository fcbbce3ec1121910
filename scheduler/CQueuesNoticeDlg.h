// scheduler/CQueuesNoticeDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CQueuesNoticeDlgRes.h"

// The notice shown the first time a queue's start time is applied: the program must be running,
// at least in the tray, when the queue is to start.  OK only.
class CQueuesNoticeDlg : public CDialog {
public:
    enum { IDD = IDD_QUEUES_NOTICE };
    explicit CQueuesNoticeDlg(CWnd* pParent = NULL) : CDialog(IDD, pParent) {}

protected:
    BOOL OnInitDialog() override;
};
