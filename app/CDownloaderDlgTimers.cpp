// app/CDownloaderDlgTimers.cpp
// The periodic work of the queue timer (schedules, the resumption after the volume limit, the
// queue check) and of the queue check one second after a queue's download completed; both are
// one-shot timers with their armed flags (CDownloaderDlgExit.cpp).
#include "app/CDownloaderDlg.h"
#include "platform/mfc/CException.h"
#include "scheduler/QueueCollection.h"

bool CDownloaderDlg::OnPeriodicTimer(WPARAM id)
{
    if (id == QUEUE_TIMER) {
        DisarmTimer(QUEUE_TIMER);
        try {
            OnQueueTimer();
            ArmTimer(QUEUE_TIMER, kQueueTimerPeriodMs);
        } catch (CException* e) {
            e->Delete();
            errorLog.Write("Unknown error during CDownloaderDlg::OnTimer(nIDEvent = QUEUE_TIMER)\n", 1);
        } catch (...) {
            errorLog.Write("Unknown error during CDownloaderDlg::OnTimer(nIDEvent = QUEUE_TIMER)\n", 1);
        }
        return true;
    }
    if (id == QUEUE_CHECK_TIMER) {
        DisarmTimer(QUEUE_CHECK_TIMER);
        try {
            CheckRunningQueues();
        } catch (CException* e) {
            e->Delete();
            errorLog.Write("Unknown error during CDownloaderDlg::OnTimer(nIDEvent = 14)\r\n", 1);
        } catch (...) {
            errorLog.Write("Unknown error during CDownloaderDlg::OnTimer(nIDEvent = 14)\r\n", 1);
        }
        return true;
    }
    return false;
}

// Schedules first (they post their starts and stops), then the downloads the volume limit
// stopped, then the queues that run.
void CDownloaderDlg::OnQueueTimer()
{
    if (QueueCollectionPtr)
        QueueCollectionPtr->CheckSchedules(m_hWnd);
    if (IsResumeDue())
        ResumeAfterLimit();
    CheckRunningQueues();
}
