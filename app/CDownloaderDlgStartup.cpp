// app/CDownloaderDlgStartup.cpp
// What the main window sets up for the rest of the program at start: the queues before the
// downloads are loaded, the interface table and host window of the elevated agent, the tray icon
// that brings a hidden window back, and the command line's hidden starts.
#include "app/CDownloaderDlg.h"
#include "urlmodel/SiteLoginStore.h"
#include "app/DownloaderCmdLine.h"
#include "app/QueueDownloadsView.h"
#include "engine/CSessionsArray.h"
#include "engine/DownloadUi.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "integration/CBrowsersIntegrator.h"
#include "integration/RebootComputer.h"
#include "platform/OrxMessageBox.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "platform/mfc/CException.h"
#include "scheduler/CDUP.h"
#include "scheduler/CDownloadQueue.h"
#include "options/FirstRunSettingsCheck.h"
#include "scheduler/DownloadQuota.h"
#include "scheduler/QueueCollection.h"
#include <objbase.h>

namespace {

const UINT kMainTrayIconId = 10002;
const UINT ID_START_QUEUE_1 = 34030;
// The end of a run that needs no window (the installer's start, a forced reboot): once the modal
// loop runs.
const UINT kExitCommand = 32772;
// The longest welcome page address the setting may give.
const DWORD kWelcomeAddressBytes = 2048;

// A web address as a whole: http or https, no blank, control character or DEL.
bool IsWebAddress(const char* text)
{
    if (_strnicmp(text, "http://", 7) != 0 && _strnicmp(text, "https://", 8) != 0)
        return false;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        if (*c <= 0x20 || *c == 0x7F)
            return false;
    return true;
}

// The welcome page: the text value `WelcomePage` when it holds a web address, else the maker's
// page built at start.
CString WelcomePageAddress()
{
    char text[kWelcomeAddressBytes + 1] = "";
    DWORD type = 0, size = kWelcomeAddressBytes;
    if (g_orxRegKey &&
        RegQueryValueExA(g_orxRegKey, "WelcomePage", NULL, &type, reinterpret_cast<BYTE*>(text), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ && size > 0 && text[size - 1] == '\0' && IsWebAddress(text))
        return CString(text);
    return g_welcomePageLink;
}

// Queue 1 as the record loader asks it: a download it lists and whose record names no queue
// belongs to it.
class MainQueueView : public QueueMembership {
public:
    explicit MainQueueView(CDownloadQueue* queue) : m_queue(queue) {}
    bool Contains(long id) override { return m_queue && m_queue->Contains(id); }

private:
    CDownloadQueue* m_queue;
};

} // namespace

QueueMembership* CDownloaderDlg::CreateQueues()
{
    // The queues reach the downloads through this view; a view installed before (a test's) stays.
    if (!downloadsView) {
        downloadsView = new QueueDownloadsView(downloads);
        if (!GetQueueDownloadLookup())
            SetQueueDownloadLookup(downloadsView);
    }
    limitSettings.Load();
    if (limitSettings.IsTracking() && !volumeTracker)
        volumeTracker = new DownloadQuota(limitSettings.hours);
    if (!QueueCollectionPtr) {
        ownedQueues = new QueueCollection;
        QueueCollectionPtr = ownedQueues;
    }
    delete mainQueueView;
    mainQueueView = new MainQueueView(QueueCollectionPtr->FindQueue(1));
    return mainQueueView;
}

void CDownloaderDlg::InitStartupServices()
{
    try {
        // The elevated agent is created on this thread on a worker's request (5198) and reached by
        // every thread through the table.
        IGlobalInterfaceTable* table = NULL;
        if (SUCCEEDED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, NULL, CLSCTX_INPROC_SERVER,
                                       IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&table))))
            g_globalInterfaceTable = table;
        g_uiThreadId = GetCurrentThreadId();
        g_elevationHostWindow = m_hWnd;
        // The stored site logins: the add-address and batch dialogs fill them in, downloads apply them.
        if (!SiteLoginsPtr) {
            ownedSiteLogins = new SiteLoginStore;
            ownedSiteLogins->SetDownloads(downloads);
            SiteLoginsPtr = ownedSiteLogins;
        }
        // A cancelled dial stops the downloads through this window.
        if (CDUP* dialUp = GetDialUpManager())
            dialUp->mainWindow = m_hWnd;
        bool installerRun = cmdLine && cmdLine->installerRun && g_isVistaOrLater;
        trayIconMode = static_cast<int>(ReadSettingDword("TrayIcon", 1));
        if (!installerRun)
            AddTrayIcon();
        InitLinkCapture();
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("Unknown error during CDownloaderDlg::InitStartupServices()\n", 1);
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::InitStartupServices()\n", 1);
    }
}

void CDownloaderDlg::EndStartupServices()
{
    EndLinkCapture();
    if (trayIconAdded)
        TrayIconNotify(m_hWnd, NIM_DELETE, kMainTrayIconId, NULL, NULL);
    trayIconAdded = false;
    if (CDUP* dialUp = GetDialUpManager())
        if (dialUp->mainWindow == m_hWnd)
            dialUp->mainWindow = NULL;
    if (m_hWnd && g_elevationHostWindow == m_hWnd) {
        // Workers still waiting for the agent are woken and get none; the table goes with it.
        ReleaseElevatedAgent();
        g_elevationHostWindow = NULL;
    }
    CloseLimitsNotice();
    delete volumeTracker;
    volumeTracker = nullptr;
    if (ownedQueues && QueueCollectionPtr == ownedQueues)
        QueueCollectionPtr = nullptr;
    delete ownedQueues;
    ownedQueues = nullptr;
    if (ownedSiteLogins && SiteLoginsPtr == ownedSiteLogins)
        SiteLoginsPtr = nullptr;
    delete ownedSiteLogins;
    ownedSiteLogins = nullptr;
    delete mainQueueView;
    mainQueueView = nullptr;
    if (downloadsView && GetQueueDownloadLookup() == downloadsView)
        SetQueueDownloadLookup(nullptr);
    delete downloadsView;
    downloadsView = nullptr;
}

void CDownloaderDlg::AddTrayIcon()
{
    if (trayIconMode < 1 || trayIconMode > 3)
        trayIconMode = 1;
    if (mainMenu)
        CheckMenuRadioItem(mainMenu, 34037, 34039, 34036 + static_cast<UINT>(trayIconMode), MF_BYCOMMAND);
    WriteSettingDword("TrayIcon", static_cast<DWORD>(trayIconMode));
    if (trayIconMode == 3) {
        trayIconAdded = false;
        return;
    }
    HINSTANCE module = GetModuleHandleA(NULL);
    HICON icon = LoadIconA(module, MAKEINTRESOURCEA(trayIconMode == 2 ? 346 : 128));
    if (!icon)
        icon = CopyIcon(LoadIconA(NULL, IDI_APPLICATION));
    else
        icon = CopyIcon(icon);  // the tray call destroys what it is given
    trayIconAdded = TrayIconNotify(m_hWnd, NIM_ADD, kMainTrayIconId, icon, "Orvex") != FALSE;
}

bool CDownloaderDlg::IsTaskbarCreatedMessage(UINT message)
{
    static const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    return taskbarCreated != 0 && message == taskbarCreated;
}

bool CDownloaderDlg::OnNotifyIcon(WPARAM iconId, LPARAM mouseMessage)
{
    try {
        if (mouseMessage == WM_LBUTTONDOWN && iconId == kMainTrayIconId) {
            OnRestore();
            return true;
        }
        if (mouseMessage == WM_RBUTTONDOWN && iconId == kMainTrayIconId && trayMenu) {
            POINT at;
            GetCursorPos(&at);
            TrackTrayPopupMenu(m_hWnd, at.x, at.y, trayMenu);
            return true;
        }
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("Unknown error during CDownloaderDlg::OnNotifyIcon()\n", 1);
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::OnNotifyIcon()\n", 1);
    }
    return false;
}

// /d with an address and /s run the window hidden (their work needs no window; the tray icon or
// a second start brings it back); a start by COM serves the link receiver hidden.
void CDownloaderDlg::TakeCommandLine()
{
    if (!cmdLine)
        return;
    if (cmdLine->urlGiven && cmdLine->url.GetLength() > 6)
        startHidden = 1;
    if (cmdLine->startQueue) {
        startHidden = 1;
        PostMessageA(m_hWnd, WM_COMMAND, ID_START_QUEUE_1, 0);
    }
    if (cmdLine->embedding)
        startHidden = 1;
}

// The installer starts the program once on Windows Vista and later (/rtr) to say that it is
// installed; the program then ends.  Any other start opens the welcome page when the integration
// pass asked for it.
bool CDownloaderDlg::TakeInstallerRun()
{
    // A quiet start opens no page.
    bool firstRunOffered = browsersIntegrator && browsersIntegrator->firstRunIntegrationOffered &&
                           !FirstRunSettingsCheck::IsQuietStart();
    if (!(cmdLine && cmdLine->installerRun && g_isVistaOrLater)) {
        if (firstRunOffered)
            OpenUrlInBrowser(m_hWnd, WelcomePageAddress());
        return false;
    }
    startHidden = 1;
    if (cmdLine->rebootPrompt &&
        OrxMessageBox(NULL, GetFixedText(20756), GetFixedText(20757),
                      MB_OKCANCEL | MB_ICONQUESTION | MB_TOPMOST | MB_SETFOREGROUND) == IDOK) {
        RebootComputer(true);
        PostMessageA(m_hWnd, WM_COMMAND, kExitCommand, 0);
        return true;
    }
    if (!cmdLine->installedIsUpdate) {
        CString text;
        text.Format("%s\r\n\r\n%s", GetFixedText(20758), GetFixedText(20759));
        OrxMessageBox(NULL, text, "Orvex", MB_OK | MB_ICONINFORMATION | MB_TOPMOST | MB_SETFOREGROUND);
        if (firstRunOffered)
            OpenUrlInBrowser(NULL, g_welcome2PageLink);
    }
    PostMessageA(m_hWnd, WM_COMMAND, kExitCommand, 0);
    return true;
}

// The installer's start after changing the network integration: the notice, the reboot, then the
// end of the run (reached only where a test's restart stands in for the system's).
bool CDownloaderDlg::TakeForcedReboot()
{
    if (!cmdLine || !cmdLine->forceReboot)
        return false;
    startHidden = 1;
    RebootAfterIntegrationChange();
    PostMessageA(m_hWnd, WM_COMMAND, kExitCommand, 0);
    return true;
}
