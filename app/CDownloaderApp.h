// app/CDownloaderApp.h
#pragma once
#include <windows.h>
#include "engine/CSessionsArray.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/GlobalErrorLog.h"
#include "integration/CBrowsersIntegrator.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWinApp.h"
#include "scheduler/CDUP.h"
#include "scheduler/SpeedLimiterSettings.h"

class CDownloaderDlg;
class DownloaderCmdLine;

// This build's version text, as the first-run defaults store it ("orxvers").
const char kProgramVersionText[] = "d6.05u8 Full";

// The program: one instance per session, whose InitInstance runs the main dialog.
class CDownloaderApp : public CWinApp {
public:
    CDownloaderApp();
    ~CDownloaderApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override { return exitCode; }
    void OnHelp() override;
    // 1 when the download given with /q failed.
    int exitCode = 0;

    // The first-run defaults (a method of the application): false only when the program file lies
    // on the user's desktop.
    static BOOL FR();
    static BOOL RegisterServer();
    // Sets ProgramVersionChanged: the stored version text is missing or not this build's.
    static void NoteProgramVersion();
    // Null: the first other process of this program of this user and session; a path: every
    // process of this session and user running that file.  True when the list could be walked.
    static BOOL TerminateProcesses(const wchar_t* fullPath);

    SpeedLimiterSettings speedLimiter;
    // Dial-up networking: every connect asks it when the computer is offline.
    CDUP dialUp;
    HWND mainWindow;
    HANDLE instanceMutex;
    CRITICAL_SECTION linkLock;
    HANDLE isActiveEvent;
    HANDLE watcherThread;
    DWORD watcherThreadId;
    CSessionsArray downloads;
    CDownloaderDlg* mainDialog;
    GlobalErrorLog errorLog;
    CBrowsersIntegrator browsersIntegrator;

private:
    // The single-instance steps of the constructor; false ends the process with exitCode.
    bool TakeInstance(int& exitCode);
    void StartWatcher();
    void LoadDocumentsFolder();
    void RegisterTypeLibrary();
    void RegisterOwnModules();
    void WriteStartStamps();
    void RunMainDialog(DownloaderCmdLine& cmdLine);
    static void StartAgain();

    IsActiveWatcherState m_watcher;
    bool m_linkLockReady;
};

// The media types of the browser download panel, set to 1 under DwnlPanel when missing.
void WriteDownloadPanelDefaults();
