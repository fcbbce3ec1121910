// scheduler/CQueueTab.h
#pragma once
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CPropertyPage.h"
#include "platform/mfc/CTreeCtrl.h"
#include "resources/OrxApp/CQueueTabRes.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/PageTooltips.h"
#include <vector>

// The download reports the Scheduler dialog passes on to its queue page.
enum QueuePageReport {
    kQueueReportStatus = 5010,     // ID_STATUS_CHANGED
    kQueueReportAssembled = 5011,  // ID_ASSEMBLE_PROGRESS
    kQueueReportTransfer = 5012,   // ID_TRANSFER_INFO
    kQueueReportChanged = 5013,    // ID_ADDRESS_CHANGED: lParam the download id
};

// The "Files in the queue" page of the Scheduler dialog: the downloads of the shown queue in queue
// order with their size, status and time left, kept current while they run; how many run at once;
// moving them up and down, out of the queue, by drag to another place or onto another queue of
// the dialog's tree.
class CQueueTab : public CPropertyPage {
public:
    enum { IDD = IDD_QUEUE_TAB };
    enum Column { kColName = 0, kColSize, kColStatus, kColTimeLeft };

    CQueueTab();
    ~CQueueTab() override;

    // The queue shown and the dialog's tree (for drops); Refill shows the queue once the page exists.
    void SetQueue(CDownloadQueue* queue) { m_queue = queue; }
    void SetTree(CTreeCtrl* tree) { m_tree = tree; }
    void Refill();
    // The files-at-the-same-time edit into the queue's schedule (1 for 0).
    void Apply();
    // The reports and queue notices the Scheduler dialog passes on; true when taken.
    bool OnQueueCommand(WPARAM id, LPARAM lParam);

    // Gets ID_SCHED_PAGE_CHANGED, ID_SCHED_DROP_HIGHLIGHT and ID_SCHED_QUEUES_CHANGED.
    HWND notifyWindow;

    // The row texts, with the user's decimal separator given.
    static CString SizeText(__int64 size, const char* separator);
    static CString StatusText(const QueueRowFacts& facts, const char* separator);
    static CString PercentText(__int64 part, __int64 whole, const char* separator);
    static CString TimeLeftText(__int64 seconds);
    // The row of a download, -1 when it has none.
    int FindRow(long downloadId) const;
    // The queue item of the tree under a drag, or null.
    HTREEITEM DropTarget() const { return m_dropItem; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void FillRow(int row, long downloadId);
    int AppendRow(long downloadId);
    int InsertRow(int row, long downloadId);
    void DeleteRow(int row);
    std::vector<int> SelectedRows() const;
    long RowDownload(int row) const { return static_cast<long>(m_list.GetItemData(row)); }
    void SelectRow(int row, bool selected);
    bool NoSelection(int captionText);

    void OnMoveDown();
    void OnMoveUp();
    void OnDeleteItem();
    void OnFilesChange();
    void OnStatusReport(const QueueReport& report);
    void OnTransferReport(const QueueReport& report);

    // Dragging rows (CQueueTabDrag.cpp).
    void OnBeginDrag(const NMLISTVIEW* view);
    void OnMouseMove(POINT screen);
    void OnLButtonUp(POINT screen);
    void EndDrag();
    HIMAGELIST CreateDragImage(POINT* origin);
    HTREEITEM TreeTargetAt(POINT screen) const;
    void ReorderByDrop(int dropRow);
    void MoveToQueue(HTREEITEM item);

    CDownloadQueue* m_queue;
    CTreeCtrl* m_tree;
    CListCtrl m_list;
    HBITMAP m_bitmaps[3];
    HCURSOR m_arrow;
    HCURSOR m_noDrop;
    HIMAGELIST m_dragImage;
    bool m_dragging;
    int m_dragStartRow;
    int m_dropRow;
    HTREEITEM m_dropItem;
    bool m_overList;
    bool m_filling;
    PageTooltips m_tooltips;

    DECLARE_MESSAGE_MAP()
};
