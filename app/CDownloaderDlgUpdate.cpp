// app/CDownloaderDlgUpdate.cpp
// The main window's service work: the update check (command 32787 and UPDATE_TIMER) and the tip
// of the day (command 106 and TIPOFTHEDAY_TIMER).
#include "app/CDownloaderDlg.h"
#include "app/DownloaderCmdLine.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "options/CTipDlg.h"
#include "options/CheckUpdate.h"
#include "options/ServiceDownload.h"
#include "scheduler/CDUP.h"
#include <ctime>

namespace {

const char kLastCheckValue[] = "LastCheckQU";
const long kSecondsPerDay = 86400;
const long kDaysBetweenChecks = 6;

bool StartUpdateThread(LPTHREAD_START_ROUTINE proc)
{
    HANDLE thread = CreateThread(NULL, 0, proc, GetDialUpManager(), 0, NULL);
    if (!thread)
        return false;
    CloseHandle(thread);
    return true;
}

} // namespace

bool CDownloaderDlg::IsUpdateCheckDue()
{
    try {
        DWORD last = 0, size = sizeof(last);
        if (!g_orxRegKey ||
            RegQueryValueExA(g_orxRegKey, kLastCheckValue, NULL, NULL, reinterpret_cast<BYTE*>(&last), &size) !=
                ERROR_SUCCESS ||
            size != sizeof(last))
            return true;
        const __int64 now = static_cast<__int64>(time(NULL));
        // A time ahead of the clock is no recent check.
        if (last > now)
            return true;
        return (now - last) / kSecondsPerDay > kDaysBetweenChecks;
    } catch (...) {
        GlobalErrorLog().Write("CDwnlDlg err6780\n", 1);
        return false;
    }
}

void CDownloaderDlg::ArmServiceTimers()
{
    // An unattended run (/n, /q) shows no update window: it is checked at an ordinary start.
    bool unattended = cmdLine && (cmdLine->quiet || cmdLine->exitWhenDone);
    if (!unattended && IsUpdateCheckDue())
        ArmTimer(UPDATE_TIMER, kUpdateTimerFirstMs);
    if (ReadSettingDword("TipStartUp", 0) == 0)
        ArmTimer(TIPOFTHEDAY_TIMER, kTipTimerFirstMs);
}

// Once connected, the automatic check runs once in this run; until then every two minutes.
void CDownloaderDlg::OnUpdateTimer()
{
    CDUP* dialUp = GetDialUpManager();
    if (!dialUp || !dialUp->iCntd(1)) {
        ArmTimer(UPDATE_TIMER, kUpdateTimerRetryMs);
        return;
    }
    if (!StartUpdateThread(&AutoUpdateCheckThreadProc))
        return;
    if (g_orxRegKey) {
        const DWORD now = static_cast<DWORD>(time(NULL));
        RegSetValueExA(g_orxRegKey, kLastCheckValue, 0, REG_NONE, reinterpret_cast<const BYTE*>(&now), sizeof(now));
    }
}

// The start-up's tip waits for the window to be shown; a hidden start keeps it for the restore.
void CDownloaderDlg::OnTipTimer()
{
    bool installerRun = cmdLine && cmdLine->installerRun;
    if (startHidden || startedForDownload || installerRun) {
        tipPending = !installerRun;
        return;
    }
    if (!IsWindowVisible(m_hWnd)) {
        ArmTimer(TIPOFTHEDAY_TIMER, kTipTimerRetryMs);
        return;
    }
    ShowTipOfTheDay(true);
}

void CDownloaderDlg::ArmPendingTip()
{
    if (!tipPending)
        return;
    tipPending = 0;
    ArmTimer(TIPOFTHEDAY_TIMER, kTipTimerRestoreMs);
}

void CDownloaderDlg::ShowTipOfTheDay(bool atStartup)
{
    CTipDlg tip(this);
    if (!atStartup || tip.ShowAtStartup())
        tip.DoModal();
}

void CDownloaderDlg::OnUpdate()
{
    try {
        if (!ServiceRunsStopping())
            StartUpdateThread(&UpdateCheckThreadProc);
    } catch (...) {
        LogUnknownError("CDownloaderDlg::OnUpdate()");
    }
}

bool CDownloaderDlg::OnUpdateServiceCommand(UINT id)
{
    switch (id) {
    case ID_CHECK_FOR_UPDATES:
        OnUpdate();
        return true;
    case ID_TIP_OF_THE_DAY:
        try {
            ShowTipOfTheDay(false);
        } catch (...) {
            errorLog.Write("Unknown error during CDownloaderDlg::OnTipOfTheDay()\n", 1);
        }
        return true;
    }
    return false;
}
