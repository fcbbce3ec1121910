// scheduler/CSchedulerDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CPropertySheet.h"
#include "platform/mfc/CTreeCtrl.h"
#include "resources/OrxApp/CSchedulerDlgRes.h"
#include "scheduler/CDownloadLimitsDlg.h"
#include "scheduler/CQueueTab.h"
#include "scheduler/CScheduleTab.h"
#include "scheduler/DownloadLimitSettings.h"
#include <commctrl.h>
#include <functional>
#include <memory>

class CDownloadQueue;

// The Scheduler dialog: a tree of every queue and, last, "Download limits"; for a queue a sheet
// with its "Schedule" and "Files in the queue" pages, for the limits their page.  The user makes,
// deletes, starts and stops queues here and applies the pages' changes.  While it is open its
// window is SchedulerWindowHandle, through which the queues and the main window reach it.
class CSchedulerDlg : public CDialog {
public:
    enum { IDD = IDD_SCHEDULER };
    enum { kPageSchedule = 0, kPageFiles = 1 };

    explicit CSchedulerDlg(CWnd* pParent = NULL);
    ~CSchedulerDlg() override;

    // Set by the caller before DoModal.
    DownloadLimitSettings* limitSettings;  // null: the dialog reads its own
    long firstQueueId;
    int firstPage;
    // The prompt for a new queue's name, filled with the suggested name; false when cancelled.
    std::function<bool(HWND owner, CString& name)> askQueueName;
    // Opens a topic of the scheduler's help file.
    std::function<void(HWND owner, const char* topic)> showHelp;

    // Read by the caller after DoModal: downloads were moved to another queue.
    BOOL queuesChanged;

    // Applies the shown page; false when the page refuses its values (it stays in view, with
    // Apply on).  notice: the first applied start time may show the queues notice.
    bool ApplyChanges(bool notice);

    // The queue shown, or null while "Download limits" is.
    CDownloadQueue* ShownQueue() const { return m_queue; }
    CTreeCtrl& Tree() { return m_tree; }
    CPropertySheet& Sheet() { return m_sheet; }
    CScheduleTab& SchedulePage() { return m_scheduleTab; }
    CQueueTab& QueuePage() { return m_queueTab; }
    CDownloadLimitsDlg* LimitsPage() { return m_limitsPage.get(); }
    HTREEITEM LimitsItem() const { return m_limitsItem; }
    bool IsModified() const { return m_modified; }

    // The image and selected image of a queue's tree item.
    static void QueueImages(const CDownloadQueue& queue, int* image, int* selected);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // Escape closes as the close box does.
    void OnCancel() override;

private:
    void BuildTree();
    HTREEITEM InsertLimitsItem();
    HTREEITEM FindQueueItem(long queueId) const;
    void CreatePages();
    void ShowQueue(CDownloadQueue* queue);
    void ShowLimits();
    void UpdateQueueButtons();
    void EnableApply(bool enable);
    void RefreshTreeIcons();
    void ShowQueuesNoticeOnce();
    void OnSelChanged(HTREEITEM item);
    void OnNewQueue();
    void OnDeleteQueue();
    void OnStartNow();
    void OnStop();
    void OnApply();
    void OnClose();
    void OnCloseButton();
    void OnHelp();
    void OnDropHighlight(bool on);

    CTreeCtrl m_tree;
    HIMAGELIST m_images;
    CScheduleTab m_scheduleTab;
    CQueueTab m_queueTab;
    CPropertySheet m_sheet;
    std::unique_ptr<CDownloadLimitsDlg> m_limitsPage;
    DownloadLimitSettings m_ownLimits;
    CDownloadQueue* m_queue;
    HTREEITEM m_limitsItem;
    // The item whose page is in view: the one a refused change goes back to.
    HTREEITEM m_shownItem;
    bool m_initializing;
    bool m_modified;
    bool m_ignoreNextSelection;
    bool m_deleting;  // the delete question is open

    DECLARE_MESSAGE_MAP()
};
