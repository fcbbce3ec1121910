// app/CDownloaderDlgScheduler.cpp
// The Scheduler dialog run from the main window, and the new-queue commands that lead to it.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "app/CQueueNameDlg.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "options/HelpViewer.h"
#include "platform/mfc/CException.h"
#include "scheduler/CSchedulerDlg.h"
#include "scheduler/QueueCollection.h"

namespace {

enum {
    ID_SCHEDULER_BUTTON = 32798,
    ID_SCHEDULER_MENU = 32801,
    ID_NEW_QUEUE_WITH_SELECTION = 10239,
    ID_NEW_QUEUE = 10245,
};

} // namespace

bool CDownloaderDlg::OnSchedulerCommand(UINT id)
{
    switch (id) {
    case ID_SCHEDULER_BUTTON:
    case ID_SCHEDULER_MENU:
        OpenScheduler(1, CSchedulerDlg::kPageSchedule);
        return true;
    case ID_NEW_QUEUE_WITH_SELECTION:
        CreateQueue(true);
        return true;
    case ID_NEW_QUEUE:
        CreateQueue(false);
        return true;
    }
    return false;
}

void CDownloaderDlg::OpenScheduler(long queueId, int page)
{
    try {
        CSchedulerDlg dialog(this);
        dialog.firstQueueId = queueId;
        dialog.firstPage = page;
        dialog.limitSettings = &limitSettings;
        dialog.askQueueName = &CQueueNameDlg::Ask;
        dialog.showHelp = [](HWND owner, const char* topic) { HelpViewer(owner).ShowSchedulerTopic(topic); };
        dialog.DoModal();
        SchedulerWindowHandle = NULL;
        // The limits page edits the settings in place: the tracker takes their hours.
        OnLimitsChanged();
        // The list shows a queue, or all queued downloads: it follows what the dialog moved.
        if (list.GetSafeHwnd() && list.GetItemCount() > 0 && tree.GetSafeHwnd()) {
            HTREEITEM shown = tree.GetSelectedItem();
            if (shown && shown == tree.queuesNode && dialog.queuesChanged)
                RefillQueueView(0);
            else if (shown && tree.GetParentItem(shown) == tree.queuesNode)
                RefillQueueView(static_cast<long>(tree.GetItemData(shown)));
            else
                InvalidateRect(list.GetSafeHwnd(), NULL, FALSE);
        }
        if (tree.GetSafeHwnd())
            tree.RefreshQueueImages();
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("e1015\n", 1);
    } catch (...) {
        errorLog.Write("e1015\n", 1);
    }
}

// queueId 0: every queued download.
void CDownloaderDlg::RefillQueueView(long queueId)
{
    SendMessageA(list.GetSafeHwnd(), LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; downloads && i < downloads->GetSize(); ++i) {
        SessionManager* d = downloads->GetDownload(i);
        if (d && (queueId ? d->queueId == queueId : d->queueId > 0))
            list.AddItem(d, TRUE, FALSE);
    }
    if (sortOrder)
        SortUrlList(sortOrder);
}

void CDownloaderDlg::CreateQueue(bool move)
{
    if (!QueueCollectionPtr)
        return;
    const long id = QueueCollectionPtr->GetNewQueueId();
    CString name;
    name.Format(GetFixedText(20767), id);
    if (!CQueueNameDlg::Ask(m_hWnd, name))
        return;
    if (!QueueCollectionPtr->AddQueue(id, name))
        return;
    if (move)
        MoveSelectedToQueue(id, true);
    OpenScheduler(id, move ? CSchedulerDlg::kPageFiles : CSchedulerDlg::kPageSchedule);
}
