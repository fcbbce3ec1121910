// app/CDownloaderDlgQueues.cpp
// Queues run from the main window: a start, the check that starts the next downloads of a
// running queue up to its number at a time (and requeues those that failed), the stop with its
// when-done actions, and the commands that lead to them.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "engine/SetQvProxy.h"
#include "options/EventSounds.h"
#include "platform/mfc/CException.h"
#include "scheduler/CDUP.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/CShutDownDlg.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/QueueCommand.h"
#include <shellapi.h>
#include <vector>

namespace {

enum {
    ID_START_MAIN_QUEUE_BUTTON = 34030,
    ID_STOP_MAIN_QUEUE_BUTTON = 34031,
};

BOOL OpenFileWithShell(const char* path)
{
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof(info);
    info.lpFile = path;
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExA(&info);
}

} // namespace

#ifdef ORX_TEST_SEAMS
BOOL (*CDownloaderDlg::openFileWhenDone)(const char* path) = OpenFileWithShell;
#endif

bool CDownloaderDlg::OnQueueRunCommand(WPARAM id, LPARAM lParam)
{
    switch (id) {
    case ID_START_MAIN_QUEUE:
        StartQueue(1);
        return true;
    case ID_STOP_MAIN_QUEUE:
        StopQueue(1, TRUE);
        return true;
    case ID_QUEUE_START_BY_SCHEDULE:
    case ID_START_QUEUE:
        StartQueue((long)lParam);
        return true;
    case ID_QUEUE_STOP_BY_SCHEDULE:
        StopQueue((long)lParam, FALSE);
        return true;
    case ID_STOP_QUEUE:
        StopQueue((long)lParam, TRUE);
        return true;
    }
    return false;
}

bool CDownloaderDlg::OnMainQueueButton(UINT id)
{
    if (id == ID_START_MAIN_QUEUE_BUTTON) {
        StartQueue(1);
        return true;
    }
    if (id != ID_STOP_MAIN_QUEUE_BUTTON)
        return false;
    CDownloadQueue* first = QueueCollectionPtr && QueueCollectionPtr->GetCount() > 0 ? QueueCollectionPtr->GetAt(0)
                                                                                     : nullptr;
    if (first && first->id == 1 && first->running)
        StopQueue(1, TRUE);
    else
        DropDownStopQueueMenu();
    return true;
}

void CDownloaderDlg::StartQueueAtIndex(int index, bool start)
{
    if (!QueueCollectionPtr || index < 0 || index >= QueueCollectionPtr->GetCount())
        return;
    const long id = QueueCollectionPtr->GetAt(index)->id;
    if (start)
        StartQueue(id);
    else
        StopQueue(id, TRUE);
}

void CDownloaderDlg::StartQueue(long queueId)
{
    CDownloadQueue* queue = QueueCollectionPtr ? QueueCollectionPtr->FindQueue(queueId) : nullptr;
    if (!queue || queue->running)
        return;
    // A queue the volume limit stopped goes on where it was.
    if (!queue->stoppedByLimit)
        for (POSITION pos = queue->GetHeadPosition(); pos;) {
            QueueItem& item = queue->GetNext(pos);
            item.attempts = 0;
            item.done = 0;
        }
    queue->running = 1;
    queue->stoppedByLimit = 0;
    if (SchedulerWindowHandle && IsWindow(SchedulerWindowHandle))
        SendMessageA(SchedulerWindowHandle, WM_COMMAND, ID_START_MAIN_QUEUE, queueId);
    EnableQueueMenuItems(queueId);
    CheckQueueState2(queueId);
    // The check may have emptied the queue (a one-time queue of complete downloads).
    queue = QueueCollectionPtr->FindQueue(queueId);
    if (!queue || queue->IsEmpty())
        return;
    GetEventSounds().Play(EventSounds::kQueueStarted);
    queueStartedSoundPlayed = 1;
}

// The run of a download that a queue (or the volume limit's resumption) starts.
void CDownloaderDlg::RunForQueue(SessionManager* d)
{
    d->set_ownerWnd(m_hWnd);
    SetQvProxy(*d);
    d->context = GetDialUpManager();
    // A start from the main window is a whole run, not the Download File Info dialog's look.
    d->url.infoRequest = 0;
    d->DoDownload(1);
    d->ShowProgressDlg();
}

void CDownloaderDlg::CheckQueueState2(long queueId)
{
    try {
        CDownloadQueue* queue = QueueCollectionPtr ? QueueCollectionPtr->FindQueue(queueId) : nullptr;
        if (!queue || !queue->running)
            return;
        const bool periodic = !queue->schedule.oneTime;
        const long atOnce = queue->GetFilesAtTheSameTime();
        long count = 0;
        POSITION pos = queue->GetHeadPosition();
        while (pos) {
            // The next entry first: handling this one may remove it or move it to the end.
            const QueueItem item = queue->GetNext(pos);
            if (periodic && item.done)
                continue;
            const int index = FindDownloadIndex(item.downloadId);
            if (index < 0) {
                // The download was deleted; no record is made for it.
                queue->RemoveDownload(item.downloadId, 0);
                continue;
            }
            SessionManager* d = downloads->GetDownload(index);
            bool wasComplete = false;
            if (periodic && d->status == kStatusComplete) {
                d->startedByQueue = 0;
                if (d->result == kResultCachedCopyCurrent)
                    d->result = 0;
                d->set_ownerWnd(m_hWnd);
                d->SetStatus(kStatusStopped);
                wasComplete = true;
            }
            const int status = d->status;
            if (status == kStatusStopped || status == kStatusStoppedByUser) {
                if (d->startedByQueue) {
                    // This run of the queue ended without success: to the end, one attempt more.
                    d->startedByQueue = 0;
                    queue->RequeueAfterFailure(item.downloadId);
                    d->url.checkForChange = 0;
                    d->url.periodicRun = 0;
                    continue;
                }
                if (queue->schedule.retries != 0 && item.attempts >= queue->schedule.retries)
                    continue;
                d->url.checkForChange = 0;
                d->url.periodicRun = 0;
                if (periodic) {
                    d->url.periodicRun = 1;
                    if (wasComplete && d->url.lastModified && *d->url.lastModified &&
                        !d->url.localFileNameW.IsEmpty() &&
                        GetFileAttributesW(d->url.localFileNameW.GetText()) != INVALID_FILE_ATTRIBUTES)
                        d->url.checkForChange = 1;
                }
                d->startedByQueue = 1;
                RunForQueue(d);
            } else if (status == kStatusComplete) {
                if (!periodic)
                    queue->RemoveDownload(item.downloadId, 1);
                continue;
            }
            if (++count >= atOnce)
                break;
        }
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("Unkerr in CDwnlDlg::CheckQueueState2\n", 1);
    } catch (...) {
        errorLog.Write("Unkerr in CDwnlDlg::CheckQueueState2\n", 1);
    }
}

void CDownloaderDlg::CheckRunningQueues()
{
    if (!QueueCollectionPtr)
        return;
    // By id: a stop's when-done actions may change the collection.
    std::vector<long> ids;
    for (INT_PTR i = 0; i < QueueCollectionPtr->GetCount(); ++i)
        ids.push_back(QueueCollectionPtr->GetAt(i)->id);
    for (long id : ids) {
        CDownloadQueue* queue = QueueCollectionPtr ? QueueCollectionPtr->FindQueue(id) : nullptr;
        if (!queue || !queue->running)
            continue;
        CheckQueueState2(id);
        queue = QueueCollectionPtr ? QueueCollectionPtr->FindQueue(id) : nullptr;
        if (queue && queue->IsProcessed())
            StopQueue(id, FALSE);
    }
}

void CDownloaderDlg::StopQueue(long queueId, BOOL noActions)
{
    try {
        CDownloadQueue* queue = QueueCollectionPtr ? QueueCollectionPtr->FindQueue(queueId) : nullptr;
        if (queue) {
            queue->running = 0;
            queue->stoppedByLimit = 0;
            if (SchedulerWindowHandle && IsWindow(SchedulerWindowHandle))
                SendMessageA(SchedulerWindowHandle, WM_COMMAND, ID_STOP_MAIN_QUEUE, queueId);
            EnableQueueMenuItems(queueId);
        }
        bool othersRunning = false;
        // Ids first: a stop reports its status change, and the handler may change the array.
        std::vector<long> ids;
        for (int i = 0; downloads && i < downloads->GetSize(); ++i)
            ids.push_back(downloads->GetDownload(i)->id);
        for (long id : ids) {
            const int index = FindDownloadIndex(id);
            if (index < 0)
                continue;
            SessionManager* d = downloads->GetDownload(index);
            const bool ours = d->startedByQueue && d->queueId == queueId;
            if (d->status == kStatusDownloading) {
                if (ours)
                    d->StopAndCloseProgress();
                else
                    othersRunning = true;
            }
            if (ours)
                d->startedByQueue = 0;
            // Another queue's running download keeps its run's flags.
            if (ours || d->status != kStatusDownloading) {
                d->url.checkForChange = 0;
                d->url.periodicRun = 0;
            }
        }
        if (!noActions && queue) {
            // A copy: the countdowns run message loops.
            const QueueSchedule schedule = queue->schedule;
            RunWhenDoneActions(schedule, othersRunning);
        }
        ArmTimer(QUEUE_TIMER, kQueueTimerFirstMs);
    } catch (...) {
    }
}

// What a queue's schedule asks for once the queue is finished or its stop time came.
void CDownloaderDlg::RunWhenDoneActions(const QueueSchedule& schedule, bool othersRunning)
{
    if (queueStartedSoundPlayed) {
        GetEventSounds().Play(EventSounds::kQueueFinished);
        queueStartedSoundPlayed = 0;
    }
    if (schedule.openFileWhenDone && !schedule.fileToOpen.IsEmpty() &&
        GetFileAttributesA(schedule.fileToOpen) != INVALID_FILE_ATTRIBUTES) {
#ifdef ORX_TEST_SEAMS
        openFileWhenDone(schedule.fileToOpen);
#else
        OpenFileWithShell(schedule.fileToOpen);
#endif
    }
    if (schedule.isHangUpModem) {
        OnStopAll();
        CShutDownDlg countdown(kShutDownHangUp, "");
        if (countdown.DoModal() == IDOK)
            if (CDUP* dialUp = GetDialUpManager())
                dialUp->HangUp();
    }
    if (schedule.isTurnOffComputer) {
        OnStopAll();
        ShowWindow(m_hWnd, SW_HIDE);
        if (SchedulerWindowHandle && IsWindow(SchedulerWindowHandle))
            SendMessageA(SchedulerWindowHandle, WM_CLOSE, 0, 0);
        // The countdown turns the computer off itself.
        CShutDownDlg countdown(kShutDownTurnOff, "");
        countdown.force = schedule.isForceTurnOff;
        countdown.DoModal();
    }
    if (schedule.exitWhenDone) {
        bool exit = true;
        if (othersRunning) {
            CShutDownDlg countdown(kShutDownExitProgram, "");
            exit = countdown.DoModal() == IDOK;
        }
        if (exit)
            OnExit();
    }
}

// The queues whose schedule starts them with the program, when they have downloads.  Posted:
// the start needs every stored download, which the list loads once the window runs.
void CDownloaderDlg::StartQueuesWithProgram()
{
    if (!QueueCollectionPtr)
        return;
    for (INT_PTR i = 0; i < QueueCollectionPtr->GetCount(); ++i) {
        CDownloadQueue* queue = QueueCollectionPtr->GetAt(i);
        if (queue->schedule.startWithProgram && !queue->IsEmpty())
            PostMessageA(m_hWnd, WM_COMMAND, ID_START_QUEUE, queue->id);
    }
}
