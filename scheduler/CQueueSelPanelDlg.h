// scheduler/CQueueSelPanelDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CQueueSelPanelDlgRes.h"

// The panel that drops from a button to ask which queue new downloads go to and whether that
// queue starts at once.  The answers are remembered per calling context, and the caller reads
// queueId and startQueue after IDOK.
class CQueueSelPanelDlg : public CDialog {
public:
    enum { IDD = IDD_QUEUE_SEL_PANEL };
    enum Context { kContextLinksList = 1, kContextDownloadLater = 2 };
    enum { ID_CREATE_QUEUE = 10245 };  // to the main window: name, make and show a new queue

    // The screen rectangle of the button it drops from.
    CQueueSelPanelDlg(long left, long top, long right, long bottom, int context, CWnd* pParent = NULL);
    ~CQueueSelPanelDlg() override;

    long queueId;  // 0: no queue
    BOOL startQueue;

    // The registry names of a context: queue, start, show and hint values.
    static const char* QueueValue(int context);
    static const char* StartValue(int context);
    static const char* ShowValue(int context);
    static const char* HintValue(int context);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void OnQueueChosen();
    void OnNewQueue();
    void OnDontAsk();
    void PlaceBelowButton();
    long SelectedQueue(long otherwise) const;

    RECT m_button;
    int m_context;
    HWND m_tooltip;

    DECLARE_MESSAGE_MAP()
};
