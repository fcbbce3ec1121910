// app/CDownloaderDlgQueueCommands.cpp
// The commands that move the selected downloads between queues and keep the tree's queue nodes.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "app/MainWndCommands.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "platform/mfc/CException.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include <vector>

namespace {

enum {
    ID_MOVE_TO_MAIN_QUEUE = 10036,
    ID_REMOVE_FROM_QUEUES = 10020,
    kQueueCreated = 5207,  // QueueCollection::AddQueue
    kQueueDeleted = 5211,  // QueueCollection::DeleteQueue
};

// The download ids of the selected rows, collected before any of them moves.
std::vector<long> SelectedIds(COrxListCtrl& list)
{
    std::vector<long> ids;
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED)) {
        long id = (long)list.GetItemData(row);
        if (id > 0)
            ids.push_back(id);
    }
    return ids;
}

} // namespace

bool CDownloaderDlg::OnQueueCommand(WPARAM id, LPARAM lParam)
{
    switch (id) {
    case ID_MOVE_TO_MAIN_QUEUE:
        MoveSelectedToQueue(1, false);
        return true;
    case ID_REMOVE_FROM_QUEUES:
        RemoveSelectedFromQueues();
        return true;
    case ID_MOVE_TO_QUEUE:
        MoveSelectedToQueue((long)lParam, false);
        return true;
    case kQueueCreated:
        if (tree.GetSafeHwnd() && !tree.FindChildByData(tree.queuesNode, (DWORD_PTR)lParam))
            tree.AddQueueItem((long)lParam);
        return true;
    case kQueueDeleted:
        if (tree.GetSafeHwnd())
            tree.contextQueueNode = NULL;
        if (HTREEITEM node = tree.GetSafeHwnd() ? tree.FindChildByData(tree.queuesNode, (DWORD_PTR)lParam) : NULL)
            tree.DeleteItem(node);
        return true;
    }
    return false;
}

void CDownloaderDlg::MoveSelectedToQueue(long queueId, bool acceptCompleted)
{
    try {
        CDownloadQueue* queue = QueueCollectionPtr ? QueueCollectionPtr->FindQueue(queueId) : nullptr;
        if (!queue)
            return;
        std::vector<long> ids = SelectedIds(list);
        for (long id : ids) {
            int index = FindDownloadIndex(id);
            bool complete = index >= 0 && downloads->GetDownload(index)->status == kStatusComplete;
            if (acceptCompleted && complete && queue->schedule.oneTime) {
                queue->schedule.oneTime = 0;
                queue->SaveSchedule();
            }
            // A one-time queue runs once through its downloads: a finished one has nothing to do there.
            if (queue->schedule.oneTime && complete)
                continue;
            QueueCollectionPtr->RemoveDownloadFromQueues(id, 1);
            queue->AddDownload(id);
        }
        if (tree.GetSafeHwnd() && tree.GetSelectedItem() == tree.queuesNode)
            ShowQueuedRows(ids);
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("e1011\n", 1);
    } catch (...) {
        errorLog.Write("e1011\n", 1);
    }
}

void CDownloaderDlg::RemoveSelectedFromQueues()
{
    try {
        if (!QueueCollectionPtr)
            return;
        for (long id : SelectedIds(list))
            QueueCollectionPtr->RemoveDownloadFromQueues(id, 1);
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("e1012\n", 1);
    } catch (...) {
        errorLog.Write("e1012\n", 1);
    }
}

// The "Queues" view lists every queued download; the moved ones stay selected.
void CDownloaderDlg::ShowQueuedRows(const std::vector<long>& selected)
{
    SendMessageA(list.GetSafeHwnd(), LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; downloads && i < downloads->GetSize(); ++i)
        if (downloads->GetDownload(i)->queueId > 0)
            list.AddItem(downloads->GetDownload(i), FALSE, FALSE);
    if (sortOrder)
        SortUrlList(sortOrder);
    for (long id : selected) {
        int row = FindRow(id);
        if (row < 0)
            continue;
        LVITEMA item = {};
        item.stateMask = item.state = LVIS_SELECTED;
        SendMessageA(list.GetSafeHwnd(), LVM_SETITEMSTATE, row, (LPARAM)&item);
    }
}

// 5019: in a queue view the row leaves the list; elsewhere it is only repainted.
void CDownloaderDlg::OnQueueDownloadRemoved(long id)
{
    HTREEITEM shown = tree.GetSafeHwnd() ? tree.GetSelectedItem() : NULL;
    bool queueView = shown && (shown == tree.queuesNode || tree.GetParentItem(shown) == tree.queuesNode);
    int row = FindRow(id);
    if (queueView && row >= 0)
        SendMessageA(list.GetSafeHwnd(), LVM_DELETEITEM, row, 0);
    else
        RepaintRowIfVisible(id);
}
