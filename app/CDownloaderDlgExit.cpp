// app/CDownloaderDlgExit.cpp
// Closing the window to the tray, the exit with its wait for the running downloads, restoring
// the window, the timers' armed flags and the end of the Windows session.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "app/CDownloaderApp.h"
#include "app/CEndSessionWnd.h"
#include "app/SingleInstance.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/SettingsKey.h"
#include "options/ServiceDownload.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/ModelessDialogKeys.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include <string>

namespace {

const char kPlacementValue[] = "windowPlacementV5";
const UINT kMainTrayIconId = 10002;
// The exit waits this long at most for the running downloads to stop.
const int kExitWaitLimitMs = 35000;
const UINT kExitWaitStepMs = 200;
// The end of the session waits 20 times 50 ms at most.
const int kSessionEndSteps = 20;
const DWORD kSessionEndStepMs = 50;

const UINT kTimerIds[] = {
    CDownloaderDlg::QUEUE_TIMER,        CDownloaderDlg::UPDATE_TIMER,
    CDownloaderDlg::CHECK_LNG_TIMER,    CDownloaderDlg::UPDATE_IE_DLL_TIMER,
    CDownloaderDlg::TIPOFTHEDAY_TIMER,  CDownloaderDlg::QUEUE_BALLOON_TIMER,
    CDownloaderDlg::QUEUE_CHECK_TIMER,  CDownloaderDlg::LOAD_ICONS_TIMER,
    CDownloaderDlg::EXIT_WAIT_TIMER,    CDownloaderDlg::PENDING_DELETE_TIMER,
    CDownloaderDlg::DELETESPIDERDLG_TIMER, CDownloaderDlg::CLOSE_EXCLUDED_DLGS_TIMER,
    CDownloaderDlg::kExitWhenDoneTimer,
};

struct ModalSearch {
    HWND mainWindow;
    HWND found;
};

bool IsOwnedBy(HWND window, HWND mainWindow)
{
    for (int depth = 0; depth < 16 && window; ++depth) {
        window = GetWindow(window, GW_OWNER);
        if (window == mainWindow)
            return true;
    }
    return false;
}

// A dialog that holds its owner disabled is modal; of a nest of them only the innermost is enabled.
// The modeless ones of the class library (a Download File Info dialog) are no part of the nest.
BOOL CALLBACK FindInnermostModal(HWND window, LPARAM data)
{
    ModalSearch* search = reinterpret_cast<ModalSearch*>(data);
    char className[16] = "";
    GetClassNameA(window, className, sizeof(className));
    HWND owner = GetWindow(window, GW_OWNER);
    if (window == search->mainWindow || lstrcmpA(className, "#32770") != 0 || !IsWindowEnabled(window) || !owner ||
        IsWindowEnabled(owner) || !IsOwnedBy(window, search->mainWindow) || ModelessDialogKeys::Contains(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

// Dispatches this thread's messages for the time (window handlers run meanwhile).
void PumpMessagesFor(DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        DWORD passed = GetTickCount() - start;
        if (passed >= ms)
            return;
        MsgWaitForMultipleObjects(0, NULL, FALSE, ms - passed, QS_ALLINPUT);
    }
}

} // namespace

int CDownloaderDlg::TimerSlot(WPARAM id)
{
    if (id < 32)
        return static_cast<int>(id);
    if (id == kListLoadTimer)
        return 32;
    if (id == kExitWhenDoneTimer)
        return 33;
    return -1;
}

bool CDownloaderDlg::ArmTimer(UINT id, UINT ms)
{
    const int slot = TimerSlot(id);
    if (!m_hWnd || slot < 0)
        return false;
    if (!SetTimer(m_hWnd, id, ms, NULL))
        return false;
    timerArmed[slot] = 1;
    return true;
}

void CDownloaderDlg::DisarmTimer(UINT id)
{
    if (m_hWnd)
        KillTimer(m_hWnd, id);
    const int slot = TimerSlot(id);
    if (slot >= 0)
        timerArmed[slot] = 0;
}

bool CDownloaderDlg::IsTimerArmed(UINT id) const
{
    const int slot = TimerSlot(id);
    return slot >= 0 && timerArmed[slot];
}

bool CDownloaderDlg::TakeTimerTick(WPARAM id)
{
    if (!IsTimerArmed(static_cast<UINT>(id)))
        return false;
    if (id == CLOSE_EXCLUDED_DLGS_TIMER)
        timerArmed[id] = 0;
    return true;
}

void CDownloaderDlg::KillAllTimers()
{
    for (UINT id : kTimerIds)
        if (IsTimerArmed(id))
            DisarmTimer(id);
}

bool CDownloaderDlg::AnyDownloadActive() const
{
    for (int i = 0; downloads && i < downloads->GetSize(); ++i) {
        SessionManager* d = downloads->GetDownload(i);
        // A thread that still runs may still be writing what the next start resumes from.
        if (d && (d->status == kStatusDownloading || d->status == kStatusAssembling || d->IsBusy()))
            return true;
    }
    // The update check's and component dialogs' own downloads.
    return ServiceRunsActive();
}

// The close box: the window goes to the tray and the downloads go on.
void CDownloaderDlg::OnClose()
{
    try {
        SavePlacement();
    } catch (...) {
        errorLog.Write("CDwnlDlg err4588\n", 1);
    }
}

// The placement taken last, the sort order, the tree's width, the list's columns and the settings
// backup.
void CDownloaderDlg::SaveState()
{
    if (g_orxRegKey && savedPlacement.length == sizeof(savedPlacement))
        RegSetValueExA(g_orxRegKey, kPlacementValue, 0, REG_NONE, reinterpret_cast<const BYTE*>(&savedPlacement),
                       sizeof(savedPlacement));
    WriteSettingDword("sortOrder", static_cast<DWORD>(sortOrder));
    SaveTreeWidth();
    list.SaveSettings();
    BackupSettings();
}

void CDownloaderDlg::SavePlacement()
{
    try {
        CloseQueueBalloon();
        savedPlacement.length = sizeof(savedPlacement);
        GetWindowPlacement(m_hWnd, &savedPlacement);
        ShowWindow(m_hWnd, SW_HIDE);
        SaveState();
    } catch (...) {
    }
}

int CDownloaderDlg::OnExit()
{
    try {
        // A second start from now on waits for this run to end instead of handing anything over.
        SignalInstanceExiting();
        // What is not listed yet stays unloaded rather than holding the exit.
        EndListLoad(false);
        DisarmTimer(kExitWhenDoneTimer);
        OnStopAll();
        StopServiceRuns();
        ShowWindow(m_hWnd, SW_HIDE);
        if (trayIconAdded)
            TrayIconNotify(m_hWnd, NIM_DELETE, kMainTrayIconId, NULL, NULL);
        trayIconAdded = false;
        // A links list still open would hold the run in its own loop: closed, it drops its links.
        if (LinksListDialogPtr && LinksListDialogPtr->m_hWnd && IsWindow(LinksListDialogPtr->m_hWnd))
            SendMessageA(LinksListDialogPtr->m_hWnd, WM_CLOSE, 0, 0);
        // So would the Scheduler, the properties and any other dialog open over the window.
        EndOwnModalDialogs();
        ReleaseElevatedAgent();
        wchar_t path[MAX_PATH] = L"";
        DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
        if (length && length < MAX_PATH) {
            std::wstring helper(path, length);
            helper.erase(helper.rfind(L'\\') + 1);
            helper += L"OrxGrHlp.exe";
            CDownloaderApp::TerminateProcesses(helper.c_str());
        }
        SavePlacement();
        if (sessionEnding)
            return 0;
        exitWaitElapsed = 0;
        if (!ArmTimer(EXIT_WAIT_TIMER, kExitWaitStepMs)) {
            KillAllTimers();
            EndRun(0);
        }
        return 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    errorLog.Write("Unknown error during CDownloaderDlg::OnExit()\n", 1);
    return 0;
}

void CDownloaderDlg::EndOwnModalDialogs()
{
    for (int ended = 0; ended < 32 && m_hWnd && !IsWindowEnabled(m_hWnd); ++ended) {
        ModalSearch search = {m_hWnd, NULL};
        EnumThreadWindows(GetCurrentThreadId(), FindInnermostModal, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            return;
        // The owner is enabled again at once; the dialog's loop ends when it next looks.
        ::EndDialog(search.found, IDCANCEL);
    }
}

void CDownloaderDlg::EndRun(int result)
{
    endResult = result;
    EndDialog(result);
}

// Every 200 ms until nothing runs any more, at most 35 seconds.
void CDownloaderDlg::OnExitWaitTimer()
{
    DisarmTimer(EXIT_WAIT_TIMER);
    if (exitWaitElapsed >= kExitWaitLimitMs) {
        TrayIconNotify(m_hWnd, NIM_DELETE, kMainTrayIconId, NULL, NULL);
        KillAllTimers();
        EndRun(0);
        return;
    }
    if (!AnyDownloadActive()) {
        KillAllTimers();
        EndRun(0);
        return;
    }
    if (!ArmTimer(EXIT_WAIT_TIMER, kExitWaitStepMs)) {
        EndRun(0);
        return;
    }
    exitWaitElapsed += kExitWaitStepMs;
}

void CDownloaderDlg::OnRestore()
{
    try {
        startedForDownload = 0;
        startHidden = 0;
        ShowWindow(m_hWnd, savedPlacement.length && savedPlacement.showCmd == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED
                                                                                            : SW_RESTORE);
        SetForegroundWindow(m_hWnd);
        ArmPendingTip();
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::OnRestore()\n", 1);
    }
}

// The query only saves: another program may still refuse the end of the session, and then this
// one goes on as before.  The end-session window keeps the process alive for the clean-up once
// the session really ends.
LRESULT CDownloaderDlg::OnQueryEndSession()
{
    try {
        savedPlacement.length = sizeof(savedPlacement);
        GetWindowPlacement(m_hWnd, &savedPlacement);
        SaveState();
        SaveToolbarState();
        if (!endSessionThread || WaitForSingleObject(endSessionThread, 0) == WAIT_OBJECT_0) {
            if (endSessionThread)
                CloseHandle(endSessionThread);
            endSessionThread = StartEndSessionWindow();
        }
    } catch (...) {
    }
    return TRUE;
}

void CDownloaderDlg::OnEndSession(BOOL ending)
{
    try {
        if (!ending) {
            CloseEndSessionWindow();
            return;
        }
        if (!sessionEnding) {
            sessionEnding = 1;
            OnExit();
        }
        KillAllTimers();
        for (int i = 0; i < kSessionEndSteps; ++i) {
            bool running = false;
            for (int k = 0; downloads && k < downloads->GetSize(); ++k) {
                int status = downloads->GetDownload(k)->status;
                running = running || status == kStatusDownloading || status == kStatusAssembling;
            }
            if (!running)
                break;
            PumpMessagesFor(kSessionEndStepMs);
        }
        EndRun(IDOK);
    } catch (...) {
    }
}

bool CDownloaderDlg::OnExitMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_CLOSE:
        OnClose();
        *pResult = 0;
        return true;
    case WM_QUERYENDSESSION:
        *pResult = OnQueryEndSession();
        return true;
    case WM_ENDSESSION:
        OnEndSession(static_cast<BOOL>(wParam));
        *pResult = 0;
        return true;
    case WM_TIMER:
        if (wParam == EXIT_WAIT_TIMER) {
            OnExitWaitTimer();
        } else if (wParam == PENDING_DELETE_TIMER) {
            DisarmTimer(PENDING_DELETE_TIMER);
            GetPendingDeleteList().DeleteFinished();
            ArmTimer(PENDING_DELETE_TIMER, 10000);
        } else {
            return false;
        }
        *pResult = 0;
        return true;
    }
    (void)lParam;
    return false;
}
