// app/CDownloaderDlgTimers.cpp
// The periodic work of the queue timer (schedules, the resumption after the volume limit, the
// queue check), of the queue check one second after a queue's download completed, of the notice
// about a cleaner program soon after the start, and of the language-file check once connected;
// all are one-shot timers with their armed flags (CDownloaderDlgExit.cpp).
#include "app/CDownloaderDlg.h"
#include "app/LanguageOffer.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "scheduler/CDUP.h"
#include "scheduler/QueueCollection.h"
#include <ctime>

namespace {

const char kCleanerNotice[] =
    "Orvex found out that you had Spyhunter software installed. This is a low quality spyware remover that mixes "
    "registry keys, and may screw up installations of spyware clean products. For example, Spyhunter misidentifies "
    "one of Orx registry keys as SideSearch, and deletes it. It doesn't affect Orx work in any way, nor its "
    "installation, but may damage Orx downloads. We tried to contact creators of Spyhunter, but couldn\x92t reach "
    "them. \r\n\r\nWould you like to see more information about this problem?";
const char kDamagedKeysPage[] = "https://www.orvex.com/support/damaged-settings.html";

} // namespace

void CDownloaderDlg::ArmStartupTimers()
{
    ArmTimer(LOAD_ICONS_TIMER, kLoadIconsDelayMs);
    if (NeedCheckLngFile())
        ArmTimer(CHECK_LNG_TIMER, kLanguageCheckFirstMs);
    ArmServiceTimers();
}

bool CDownloaderDlg::OnPeriodicTimer(WPARAM id)
{
    struct Work {
        UINT id;
        void (CDownloaderDlg::*run)();
        const char* error;
    };
    static const Work kWork[] = {
        {QUEUE_TIMER, &CDownloaderDlg::OnQueueTimerTick,
         "Unknown error during CDownloaderDlg::OnTimer(nIDEvent = QUEUE_TIMER)\n"},
        {QUEUE_CHECK_TIMER, &CDownloaderDlg::CheckRunningQueues,
         "Unknown error during CDownloaderDlg::OnTimer(nIDEvent = 14)\r\n"},
        {LOAD_ICONS_TIMER, &CDownloaderDlg::OnLoadIconsTimer,
         "Unknown error during CDownloaderDlg::OnTimer(nIDEvent = LOAD_ICONS_TIMER)\n"},
        {CHECK_LNG_TIMER, &CDownloaderDlg::OnLanguageCheckTimer,
         "Unknown error during CDownloaderDlg::OnTimer(nIDEvent = CHECK_LNG_TIMER)\n"},
        {UPDATE_TIMER, &CDownloaderDlg::OnUpdateTimer,
         "Unknown error during CDownloaderDlg::OnTimer(nIDEvent = UPDATE_TIMER)\n"},
        {TIPOFTHEDAY_TIMER, &CDownloaderDlg::OnTipTimer,
         "Unknown error during CDownloaderDlg::OnTimer(nIDEvent = TIPOFTHEDAY_TIMER)\n"},
    };
    for (const Work& work : kWork) {
        if (work.id != id)
            continue;
        // One shot: the work arms the timer again when it wants to come back.
        DisarmTimer(work.id);
        try {
            (this->*work.run)();
        } catch (CException* e) {
            e->Delete();
            errorLog.Write(work.error, 1);
        } catch (...) {
            errorLog.Write(work.error, 1);
        }
        return true;
    }
    return false;
}

// A tick that fails leaves the timer un-armed.
void CDownloaderDlg::OnQueueTimerTick()
{
    OnQueueTimer();
    ArmTimer(QUEUE_TIMER, kQueueTimerPeriodMs);
}

// The list's icons come from the pass its load starts once it holds every row; this tick keeps
// the notice about the cleaner program that damages the settings, asked once.
void CDownloaderDlg::OnLoadIconsTimer()
{
    if (!CheckSpyHunter())
        return;
    if (OrxMessageBox(m_hWnd, kCleanerNotice, "Warning!", MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND) == IDYES)
        OpenUrlInBrowser(m_hWnd, kDamagedKeysPage);
    WriteSettingDword("SPChecked", 1);
}

// Once connected, the language-file thread runs once in this run; until then every two minutes.
void CDownloaderDlg::OnLanguageCheckTimer()
{
    CDUP* dialUp = GetDialUpManager();
    if (!dialUp || !dialUp->iCntd(1)) {
        ArmTimer(CHECK_LNG_TIMER, kLanguageCheckRetryMs);
        return;
    }
    HANDLE thread = CreateThread(NULL, 0, LanguageFileThreadProc, m_hWnd, 0, NULL);
    if (!thread)
        return;
    CloseHandle(thread);
    if (g_orxRegKey) {
        const DWORD now = static_cast<DWORD>(time(NULL));
        RegSetValueExA(g_orxRegKey, "LastCheckLNG3", 0, REG_NONE, reinterpret_cast<const BYTE*>(&now), sizeof(now));
    }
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
