// app/CDownloaderDlgTimers.cpp
// The main window's timers: each is one-shot, with an armed flag set whenever SetTimer succeeds,
// so that KillAllTimers kills exactly the armed ones; and the periodic work of the queue timer
// (schedules, the resumption after the volume limit, the queue check) and of the queue check one
// second after a queue's download completed.
#include "app/CDownloaderDlg.h"
#include "platform/mfc/CException.h"
#include "scheduler/QueueCollection.h"

namespace {

const UINT kTimerIds[] = {
    CDownloaderDlg::QUEUE_TIMER,        CDownloaderDlg::UPDATE_TIMER,
    CDownloaderDlg::CHECK_LNG_TIMER,    CDownloaderDlg::UPDATE_IE_DLL_TIMER,
    CDownloaderDlg::TIPOFTHEDAY_TIMER,  CDownloaderDlg::QUEUE_BALLOON_TIMER,
    CDownloaderDlg::QUEUE_CHECK_TIMER,  CDownloaderDlg::LOAD_ICONS_TIMER,
    CDownloaderDlg::EXIT_WAIT_TIMER,    CDownloaderDlg::PENDING_DELETE_TIMER,
    CDownloaderDlg::DELETESPIDERDLG_TIMER,
};

} // namespace

bool CDownloaderDlg::ArmTimer(UINT id, UINT ms)
{
    if (!m_hWnd || id >= sizeof(timerArmed))
        return false;
    if (!SetTimer(m_hWnd, id, ms, NULL))
        return false;
    timerArmed[id] = 1;
    return true;
}

void CDownloaderDlg::DisarmTimer(UINT id)
{
    if (m_hWnd)
        KillTimer(m_hWnd, id);
    if (id < sizeof(timerArmed))
        timerArmed[id] = 0;
}

bool CDownloaderDlg::IsTimerArmed(UINT id) const
{
    return id < sizeof(timerArmed) && timerArmed[id];
}

void CDownloaderDlg::KillAllTimers()
{
    for (UINT id : kTimerIds)
        if (timerArmed[id])
            DisarmTimer(id);
}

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
