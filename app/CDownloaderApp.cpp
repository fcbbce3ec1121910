// app/CDownloaderApp.cpp
#include "app/CDownloaderApp.h"
#include "app/AppPointers.h"
#include "app/CDownloaderDlg.h"
#include "app/CEndSessionWnd.h"
#include "app/DownloaderCmdLine.h"
#include "app/MainWndCommands.h"
#include "app/OleMessageFilter.h"
#include "app/ServiceSetup.h"
#include "app/ShellIntegration.h"
#include "app/SingleInstance.h"
#include "app/ProgramIntakeDialogs.h"
#include "dialogs/DialogDownloadUi.h"
#include "dialogs/MainWndPayloads.h"
#include "dialogs/StartImmediatelySetting.h"
#include "engine/CSessionsArray.h"
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/ShellFolders.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "grabber/ui/CDeleteTempFilesDlg.h"
#include "integration/BrowserDialogs.h"
#include "integration/COrxLinkTransmitter.h"
#include "integration/MenuExtRegistrar.h"
#include "options/BrowserSettingsSheets.h"
#include "options/CLanguageDlg.h"
#include "options/FirstRunSettingsCheck.h"
#include "options/HelpViewer.h"
#include "protocols/FtpDriver.h"
#include "protocols/RtmpDriver.h"
#include "protocols/MmsDriver.h"
#include "platform/SystemLibrary.h"
#include "platform/mfc/CException.h"
#include <ole2.h>
#include <oleauto.h>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {
// A check after a reboot was due when this start began.
bool g_rebootCheckDue = false;
} // namespace

namespace {

// The Internet Explorer menu page of the browser sheets registers the menu again through this.
void RegisterIEMenu()
{
    MenuExtRegistrar().Register();
}

// The grabber's wait dialog, registered where the main window looks for it.
void OpenGrabberWaitDialog(int kind, HWND)
{
    RunGrabberWaitDialog(kind, &WaitDialogWindow);
}

// A second start waits this long for the first instance to finish starting.
const DWORD kReadyWaitMs = 30000;

// The updater starts a new instance when it is done: the mutex goes before the exit.  Closed
// from the update check's thread, the last handle takes the mutex with it.
void ReleaseInstanceForUpdater()
{
    CDownloaderApp* app = static_cast<CDownloaderApp*>(AfxGetApp());
    HANDLE mutex = app ? InterlockedExchangePointer(&app->instanceMutex, NULL) : NULL;
    if (mutex)
        CloseHandle(mutex);
}

void LogWithError(const char* format)
{
    char text[160];
    wsprintfA(text, format, GetLastError());
    GlobalErrorLog().Write(text, 1);
}

} // namespace

CDownloaderApp::CDownloaderApp()
    : mainWindow(NULL), instanceMutex(NULL), isActiveEvent(NULL), watcherThread(NULL), watcherThreadId(0),
      mainDialog(nullptr), m_linkLockReady(false)
{
    try {
        int exitCode = 0;
        if (!TakeInstance(exitCode))
            std::exit(exitCode);
        isActiveEvent = CreateEventA(NULL, TRUE, FALSE, kIsActiveEventName);
        if (!isActiveEvent) {
            LogWithError("CreateEvent() failed during CDownloaderApp::CDownloaderApp(), errCode = %ld\n");
            std::exit(0);
        }
        StartWatcher();
        // Opening the settings may tell of their recovery: an unattended start puts that in the log.
        DownloaderCmdLine cmdLine;
        ParseCommandLine(cmdLine);
        SetUnattendedStart(cmdLine.quiet || cmdLine.exitWhenDone);
        if (!OpenGlobalOrxRegKey())
            std::exit(0);
    } catch (CException* e) {
        e->Delete();
        GlobalErrorLog().Write("Unknown error during CDownloaderApp::CDownloaderApp()\n", 1);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CDownloaderApp::CDownloaderApp()\n", 1);
    }
}

bool CDownloaderApp::TakeInstance(int& exitCode)
{
    // Owned for the whole run: a second start that gets it knows that this instance is gone.
    instanceMutex = CreateMutexA(NULL, TRUE, kInstanceMutexName);
    if (!instanceMutex) {
        LogWithError("CreateMutex() failed during CDownloaderApp::CDownloaderApp(), errCode = %ld\n");
        return false;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        ResetInstanceMarks();
        return true;
    }
    DownloaderCmdLine cmdLine;
    ParseCommandLine(cmdLine);
    cmdLine.TakeWideArguments();
    // With /q this start is for its download: an address the running instance would refuse is
    // not handed over (nothing would tell this start's caller), and the start fails at once.
    if (cmdLine.exitWhenDone && cmdLine.urlGiven &&
        (cmdLine.url.GetLength() <= 6 || !SameDownloadRule::IsDownloadAddress(cmdLine.url, CP_ACP))) {
        cmdLine.TellRefusedAddress();
        CloseHandle(instanceMutex);
        instanceMutex = NULL;
        exitCode = 1;
        return false;
    }
    SecondStartOutcome outcome = RunSecondStart(cmdLine, instanceMutex, kReadyWaitMs);
    if (outcome == kGoOnAsFirstStart) {
        ResetInstanceMarks();
        return true;
    }
    // exit() skips this object's destructor.
    CloseHandle(instanceMutex);
    instanceMutex = NULL;
    exitCode = outcome == kHandedOver ? 0 : 1;
    return false;
}

void CDownloaderApp::StartWatcher()
{
    m_watcher.isActiveEvent = isActiveEvent;
    if (!m_watcher.Init())
        return;
    watcherThread = CreateThread(NULL, 0, &IsActiveWatcherProc, &m_watcher, 0, &watcherThreadId);
    if (!watcherThread)
        LogWithError("CreateThread() failed during CDownloaderApp::CDownloaderApp(), errCode = %ld\n");
}

CDownloaderApp::~CDownloaderApp()
{
    try {
        if (watcherThread) {
            TerminateThread(watcherThread, 0);
            CloseHandle(watcherThread);
        }
        m_watcher.Close();
        HANDLE mutex = InterlockedExchangePointer(&instanceMutex, NULL);
        if (mutex) {
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        }
        if (isActiveEvent)
            CloseHandle(isActiveEvent);
        // A window waiting in the end of the session lets the session end now.
        SignalEndSession();
        for (int i = 0; i < downloads.GetSize(); ++i) {
            try {
                SessionManager* download = downloads.GetDownload(i);
                // A download whose worker still runs is left to the process's end.
                if (download && !download->IsBusy())
                    delete download;
            } catch (...) {
            }
        }
        while (downloads.GetSize() > 0)
            downloads.RemoveAt(downloads.GetSize() - 1);
        if (g_orxRegKey) {
            RegCloseKey(g_orxRegKey);
            g_orxRegKey = NULL;
        }
    } catch (...) {
    }
}

// The main help file's start page.
void CDownloaderApp::OnHelp()
{
    try {
        HelpViewer(mainWindow).ShowTopic(1, NULL);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CDownloaderApp::OnHelp()\n", 1);
    }
}

BOOL CDownloaderApp::InitInstance()
{
    // The foundation and the engine ask their questions through these: the real dialogs.
    // A quiet start (/n, /q) asks nothing: the language and the first start's questions wait for
    // a start that someone sees.
    DownloaderCmdLine startLine;
    ParseCommandLine(startLine);
    FirstRunSettingsCheck::SetQuietStart(startLine.quiet || startLine.exitWhenDone);
    static CLanguageDlgChooser languageChooser;
    if (!FirstRunSettingsCheck::IsQuietStart())
        SetLanguageChooser(&languageChooser);
    static DialogDownloadUi downloadDialogs(GetDownloadUi());
    SetDownloadUi(InstallServiceDownloads(downloadDialogs, &ReleaseInstanceForUpdater));
    static ProgramIntakeDialogs intakeDialogs;
    SetIntakeDialogs(&intakeDialogs);
    SetWaitDialogOpener(&OpenGrabberWaitDialog);
    // The engine reaches the main window's keyed records and the dialogs' start-immediately
    // setting through these (engine/EngineServices.h).
    SetKeyedRecords(PayloadTableRecords());
    SetStartImmediatelySource(StartImmediatelySettingSource());
    InstallFtpDriver();
    InstallRtmpDriver();
    InstallMmsDriver();
    DownloaderCmdLine cmdLine;
    OleMessageFilter messageFilter;
    COrxLinkTransmitterFactory linkFactory(&linkLock);
    DWORD linkFactoryCookie = 0;
    bool linkFactoryRegistered = false;
    try {
        LoadSystemLibrary("riched32.dll");
        InitWindowsVersionFlags();
        InitUserDataFolder();
        g_languageManager.Init();
        if (FAILED(OleInitialize(NULL)))
            GlobalErrorLog().Write("OleInitialize() failed during CDownloaderApp::InitInstance()\n", 1);
        messageFilter.SetMessagePendingDelay(20000);
        messageFilter.Register();
        ParseCommandLine(cmdLine);
        cmdLine.TakeWideArguments();
        downloadDialogs.SetQuietCompletion(cmdLine.exitWhenDone != 0);
        InitializeCriticalSection(&linkLock);
        m_linkLockReady = true;
        InitProgramFolder();
        RegisterServer();
        RegisterTypeLibrary();
        linkFactoryRegistered = SUCCEEDED(CoRegisterClassObject(CLSID_OrxLinkTransmitter, &linkFactory,
                                                                CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                                                &linkFactoryCookie));
        RegisterOwnModules();
        LoadDocumentsFolder();
        NoteProgramVersion();
        // The first start's dial-up offer asks the application's manager.
        SetDialUpManager(&dialUp);
        // The pass deletes it once it has checked; the window still shows for that start.
        g_rebootCheckDue = ReadSettingDword("NeedChAfRb", 0) != 0;
        // Runs the first-run prompts too.
        browsersIntegrator.IntegrateOnStart();
        speedLimiter.Load();
        SpeedLimiterSettingsPtr = &speedLimiter;
        RunShellIntegration(cmdLine.installerRun != 0);
        if (FR()) {
            WriteDownloadPanelDefaults();
            WriteStartStamps();
            RunMainDialog(cmdLine);
        }
    } catch (CException* e) {
        e->Delete();
        GlobalErrorLog().Write("Unknown error during CDownloaderApp::InitInstance()\n", 1);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CDownloaderApp::InitInstance()\n", 1);
    }
    if (linkFactoryRegistered)
        CoRevokeClassObject(linkFactoryCookie);
    SpeedLimiterSettingsPtr = nullptr;
    SetDialUpManager(nullptr);
    DownloadsArrayPtr = nullptr;
    messageFilter.Revoke();
    if (m_linkLockReady)
        DeleteCriticalSection(&linkLock);
    m_linkLockReady = false;
    OleUninitialize();
    return FALSE;
}

void CDownloaderApp::RunMainDialog(DownloaderCmdLine& cmdLine)
{
    CDownloaderDlg dialog;
    mainDialog = &dialog;
    if (cmdLine.download)
        dialog.startedForDownload = 1;
    if (cmdLine.onBoot && !g_rebootCheckDue)
        dialog.startHidden = 1;
    DownloadsArrayPtr = &downloads;
    dialog.downloads = &downloads;
    dialog.cmdLine = &cmdLine;
    dialog.watcher = &m_watcher;
    dialog.browsersIntegrator = &browsersIntegrator;
    SetBrowserDialogsIntegrator(&browsersIntegrator);
    SetIEMenuRegistrar(&RegisterIEMenu);
    try {
        dialog.DoModal();
    } catch (CException* e) {
        e->Delete();
        GlobalErrorLog().Write("Unknown error during CDownloaderApp::InitInstance(), downloaderDlg.DoModal()\n", 1);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CDownloaderApp::InitInstance(), downloaderDlg.DoModal()\n", 1);
    }
    SignalInstanceExiting();
    m_watcher.PublishMainWindow(NULL);
    mainDialog = nullptr;
    if (dialog.exitWhenDoneFailed)
        exitCode = 1;
    // The language chosen in the menu: the new run starts once this one has stopped everything.
    if (dialog.restartAfterExit)
        StartAgain();
}

// The stored version text is read before the first-run defaults write this build's.
void CDownloaderApp::NoteProgramVersion()
{
    char stored[64] = "";
    DWORD type = 0, size = sizeof(stored) - 1;
    bool same = g_orxRegKey &&
                RegQueryValueExA(g_orxRegKey, "orxvers", NULL, &type, reinterpret_cast<BYTE*>(stored), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ && std::string(stored, strnlen(stored, size)) == kProgramVersionText;
    ProgramVersionChanged = same ? 0 : 1;
}

// The program file by its full path, quoted as the whole command line, in the program folder.
void CDownloaderApp::StartAgain()
{
    wchar_t path[MAX_PATH] = L"";
    DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (!length || length >= MAX_PATH)
        return;
    std::wstring folder(path);
    folder.resize(folder.rfind(L'\\') + 1);
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(path, &commandLine[0], NULL, NULL, FALSE, 0, NULL, folder.c_str(), &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

// The link receiver's type library, from the program's folder only.
void CDownloaderApp::RegisterTypeLibrary()
{
    if (!g_programFolderKnown)
        return;
    WideString path(g_programFolderW);
    path.Append(L"OrxAppTypeInfo.tlb");
    if (GetFileAttributesW(path.GetText()) == INVALID_FILE_ATTRIBUTES)
        return;
    ITypeLib* library = nullptr;
    if (SUCCEEDED(LoadTypeLibEx(path.GetText(), REGKIND_REGISTER, &library)) && library)
        library->Release();
}

// The browser and shell modules that ship beside the program, by their full path only.
void CDownloaderApp::RegisterOwnModules()
{
    const wchar_t* const modules[] = {L"OrxGetAll.dll", L"OrxIECC.dll", L"downlWithOrx.dll", L"orxfsa.dll"};
    for (const wchar_t* name : modules) {
        WideString path(g_programFolderW);
        path.Append(name);
        if (!g_programFolderKnown || GetFileAttributesW(path.GetText()) == INVALID_FILE_ATTRIBUTES)
            continue;
        HMODULE module = LoadLibraryFromFolder(path.GetText());
        if (!module)
            continue;
        typedef HRESULT(STDAPICALLTYPE * RegisterFunction)();
        RegisterFunction reg = reinterpret_cast<RegisterFunction>(GetProcAddress(module, "DllRegisterServer"));
        if (reg)
            reg();
        FreeLibrary(module);
    }
}

void CDownloaderApp::LoadDocumentsFolder()
{
    CString personal;
    if (!ReadShellFoldersValue("Personal", personal))
        return;
    g_documentsFolder.AssignMultiByte(personal, CP_ACP);
    int slash = personal.ReverseFind('\\');
    if (slash >= 0 && slash != personal.GetLength() - 1) {
        g_documentsFolderName.AssignMultiByte(personal.Mid(slash + 1), CP_ACP);
        DocumentsFolderKnown = 1;
    }
}

void WriteDownloadPanelDefaults()
{
    static const char* const kTypes[] = {"FLV", "MP3", "MP4", "M4V", "M4A", "MPG",  "MPEG", "AVI", "WMV", "WMA",
                                         "WAV", "ASF", "RM",  "OGG", "OGV", "MOV", "3GP", "QT",  "WEBM"};
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\DwnlPanel", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return;
    for (const char* name : kTypes) {
        if (RegQueryValueExA(key, name, NULL, NULL, NULL, NULL) == ERROR_FILE_NOT_FOUND) {
            DWORD one = 1;
            RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
        }
    }
    RegCloseKey(key);
}

void CDownloaderApp::WriteStartStamps()
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return;
    DWORD now = static_cast<DWORD>(std::time(nullptr));
    RegSetValueExA(key, NULL, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&now), sizeof(now));
    RegCloseKey(key);
}
