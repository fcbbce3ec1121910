// app/CDownloaderDlg.cpp
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "app/DownloaderCmdLine.h"
#include "app/MainWndCommands.h"
#include "app/SingleInstance.h"
#include "integration/CBrowsersIntegrator.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/RegValueSnapshot.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "app/CAdminWarningDlg.h"
#include "app/LanguageOffer.h"
#include "platform/mfc/CException.h"
#include "options/EventSounds.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include <shellapi.h>
#include <cstdlib>
#include <cstring>

namespace {

const char kPlacementValue[] = "windowPlacementV5";
// Posted to itself at the end of the initialisation; not one of the program's messages.
const UINT kReadyMessage = WM_MAIN_WINDOW_READY;

void ShowUnknownError(HWND owner)
{
    MessageBoxA(owner, GetFixedText(20217), "OnInitDialog()", MB_ICONWARNING | MB_SETFOREGROUND);
}

} // namespace

CDownloaderDlg::CDownloaderDlg(CWnd* pParent)
    : CDialog(IDD_MAIN_DIALOG, pParent), downloads(nullptr), cmdLine(nullptr), watcher(nullptr),
      startedForDownload(0), startHidden(0), initializing(1), m_icon(NULL)
{
    try {
        m_icon = LoadIconA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(128));
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CDownloaderDlg::CDownloaderDlg()\n", 1);
    }
}

CDownloaderDlg::~CDownloaderDlg()
{
    if (GetLinkReceiverHost() == this)
        SetLinkReceiverHost(nullptr);
    EndStartupServices();
    list.Detach();
    delete m_sounds;
}

long CDownloaderDlg::DownloadIdOfKeyName(const char* name)
{
    if (!name || !*name || std::strlen(name) > 10)
        return 0;
    for (const char* c = name; *c; ++c)
        if (*c < '0' || *c > '9')
            return 0;
    long long value = std::atoll(name);
    return value >= 1 && value <= 0x7FFFFFFF ? static_cast<long>(value) : 0;
}

bool CDownloaderDlg::IsPlacementUsable(const WINDOWPLACEMENT& placement, DWORD storedSize, const RECT& desktop)
{
    if (storedSize != sizeof(WINDOWPLACEMENT) || placement.length != sizeof(WINDOWPLACEMENT))
        return false;
    const RECT& r = placement.rcNormalPosition;
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    bool offScreen = r.left > desktop.right - 10 || r.top > desktop.bottom - 20;
    return !(r.right < 10 || r.top < 0 || offScreen);
}

BOOL CDownloaderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeDialog(this, IDD_MAIN_DIALOG);
        if (m_icon) {
            SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
            SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
        }
        LoadMainMenu();
        InitList();
        CreateQueues();
        StartListLoad();
        InitMainWindowParts();
        BuildPopupMenus();
        BuildListMenu();
        BuildTrayMenu();
        DisableItemCommands();
        EnableDownloadCommands(FALSE, FALSE, FALSE);
        if (mainMenu)
            for (UINT id : {32779u, 32778u})
                EnableMenuItem(mainMenu, id, MF_BYCOMMAND | MF_GRAYED);
        if (listMenu)
            EnableMenuItem(listMenu, 10014, MF_BYCOMMAND | MF_GRAYED);
        MainWindowHandle = m_hWnd;
        SetLinkReceiverHost(this);
        UiThreadId = GetCurrentThreadId();
        TrayControllerPtr = &trayController;
        ProgressTrayPtr = &trayController;
        InitStartupServices();
        ArmTimer(QUEUE_TIMER, kQueueTimerFirstMs);
        ArmStartupTimers();
        StartQueuesWithProgram();
        TakeCommandLine();
        // The duplicate box needs every stored download; the quiet road decides against the
        // stored records as they load, and the list fills behind its download.
        if (cmdLine && cmdLine->urlGiven && !cmdLine->quiet)
            FinishListLoad();
        TakeCommandLineAddress();
        RecordLayout();
        RestoreTreeWidth();
        if (!categories.Visiblity)
            ShowCategoryPane(SW_HIDE, false);
        ApplyStoredPlacement();
        if (!TakeForcedReboot() && !TakeInstallerRun() && CAdminWarningDlg::IsDue(g_isVistaOrLater, IsProcessElevated())) {
            CAdminWarningDlg warning(this);
            warning.DoModal();
        }
        RECT client;
        GetClientRect(m_hWnd, &client);
        OnSize(SIZE_RESTORED, client.right, client.bottom);
        WriteSettingDword("isSSW_OK", 0);
        if (browsersIntegrator)
            browsersIntegrator->StartClickAgent();
        ArmTimer(PENDING_DELETE_TIMER, 30000);
    } catch (CException* e) {
        e->Delete();
        GlobalErrorLog().Write("Unknown error during CDownloaderDlg::OnInitDialog()\n", 1);
        ShowUnknownError(m_hWnd);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CDownloaderDlg::OnInitDialog()\n", 1);
        ShowUnknownError(m_hWnd);
    }
    initializing = 0;
    // Ready once the modal loop runs (the window shown, or kept hidden): a second start then
    // finds a window that answers.
    PostMessageA(m_hWnd, kReadyMessage, 0, 0);
    return (startHidden || startedForDownload) ? FALSE : TRUE;
}

void CDownloaderDlg::InitList()
{
    list.Attach(GetDlgItem(m_hWnd, IDC_DOWNLOAD_LIST));
    list.mainWindow = m_hWnd;
    list.downloads = downloads;
    list.Initialize();
    SHFILEINFOA info = {};
    HIMAGELIST system = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA(".txt", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                       SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON));
    if (system)
        list.SetImageList(system, LVSIL_SMALL);
    list.CreateColumns();
}

void CDownloaderDlg::ApplyStoredPlacement()
{
    WINDOWPLACEMENT placement = {};
    DWORD size = sizeof(placement), type = 0;
    if (!g_orxRegKey || RegQueryValueExA(g_orxRegKey, kPlacementValue, NULL, &type, reinterpret_cast<BYTE*>(&placement),
                                         &size) != ERROR_SUCCESS)
        return;
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    if (!IsPlacementUsable(placement, size, desktop)) {
        RegDeleteValueA(g_orxRegKey, kPlacementValue);
        return;
    }
    const RECT& r = placement.rcNormalPosition;
    SetWindowPos(m_hWnd, NULL, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (placement.showCmd == SW_SHOWMAXIMIZED && !startHidden)
        ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
}

BOOL CDownloaderDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A second start waits for the answer: it comes before the list is complete.
    if (IsCrossProcessCommand(wParam)) {
        SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, OnSecondStartCommand(wParam, lParam) ? (LONG_PTR)wParam : 0);
        return TRUE;
    }
    // Return in the list: the dialog manager makes it IDOK, which no later filter may take first.
    if (wParam == IDOK && list.GetSafeHwnd() && GetFocus() == list.GetSafeHwnd()) {
        OnProperties();
        return TRUE;
    }
    if (OnListCommand(wParam))
        return TRUE;
    if (HIWORD(wParam) <= 1 && OnMainWindowPartsCommand(LOWORD(wParam)))
        return TRUE;
    if (HIWORD(wParam) <= 1 && OnSchedulerCommand(LOWORD(wParam)))
        return TRUE;
    if (HIWORD(wParam) <= 1 && (OnMainQueueButton(LOWORD(wParam)) || OnReloadLA(LOWORD(wParam))))
        return TRUE;
    BOOL dispatched = FALSE;
    if (DispatchMainCommand(wParam, lParam, dispatched))
        return dispatched;
    if ((HIWORD(wParam) <= 1 || wParam == 5020) && (OnDownloadCommand(LOWORD(wParam)) || OnMenuCommand(LOWORD(wParam))))
        return TRUE;
    if (HIWORD(wParam) <= 1 && OnServiceMenuCommand(LOWORD(wParam)))
        return TRUE;
    switch (LOWORD(wParam)) {
    case ID_LANGUAGE_FILE_ARRIVED:
        SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, OnLanguageFileArrived(lParam));
        return TRUE;
    case IDCANCEL:
        // Escape does not end the program.
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

bool CDownloaderDlg::OnSecondStartCommand(WPARAM id, LPARAM lParam)
{
    // An instance on its way out takes nothing: the second start waits for it to be gone.
    if (IsInstanceExiting() || !m_hWnd)
        return false;
    switch (id) {
    case ID_RESTORE_CMD:
        OnRestore();
        return true;
    case ID_URL_FROM_SECOND_INSTANCE_CMD:
        return OnUrlFromSecondInstanceFull(lParam);
    case ID_START_MAIN_QUEUE_CMD:
        // Answered at once; the start needs the whole list, which a posted command loads first.
        if (IsListLoading())
            PostMessageA(m_hWnd, WM_COMMAND, 5204, 1);  // start the queue of the id
        else
            StartQueue(1);
        return true;
    }
    return false;
}

void CDownloaderDlg::OnDestroy()
{
    // The placement taken last while the window was shown: a hidden window's own would say hidden.
    if (g_orxRegKey && savedPlacement.length == sizeof(savedPlacement))
        RegSetValueExA(g_orxRegKey, kPlacementValue, 0, REG_NONE, reinterpret_cast<const BYTE*>(&savedPlacement),
                       sizeof(savedPlacement));
    SaveTreeWidth();
    if (MainWindowHandle == m_hWnd)
        MainWindowHandle = NULL;
    if (GetLinkReceiverHost() == this)
        SetLinkReceiverHost(nullptr);
}

BOOL CDownloaderDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Any process may post a WM_TIMER: only the tick of a timer this window armed acts.
    if (message == WM_TIMER && !TakeTimerTick(wParam)) {
        *pResult = 0;
        return TRUE;
    }
    if (message != kReadyMessage && OnListWndMsg(message, wParam, lParam, pResult))
        return TRUE;
    if (OnIntakeWndMsg(message, wParam, lParam, pResult))
        return TRUE;
    if (message == WM_TIMER && OnPeriodicTimer(wParam)) {
        *pResult = 0;
        return TRUE;
    }
    if (OnExitMessage(message, wParam, lParam, pResult) || OnPaneMessage(message, wParam, lParam, pResult) ||
        OnBalloonMessage(message, wParam, lParam, pResult))
        return TRUE;
    switch (message) {
    case WM_WINDOWPOSCHANGING: {
        // A start for a hand-over or at log-on runs hidden until the restore command.
        WINDOWPOS* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if ((startHidden || startedForDownload) && (pos->flags & SWP_SHOWWINDOW))
            pos->flags = (pos->flags & ~SWP_SHOWWINDOW) | SWP_NOACTIVATE;
        return FALSE;
    }
    case WM_SIZE:
        OnSize((UINT)wParam, LOWORD(lParam), HIWORD(lParam));
        *pResult = 0;
        return TRUE;
    case WM_TRAY_NOTIFY:
        *pResult = OnNotifyIcon(wParam, lParam) ? 1 : 0;
        return TRUE;
    case WM_DESTROY:
        KillAllTimers();
        if (TrayControllerPtr == &trayController)
            TrayControllerPtr = nullptr;
        if (ProgressTrayPtr == &trayController)
            ProgressTrayPtr = nullptr;
        EndStartupServices();
        OnDestroy();
        SaveMainWindowParts();
        DestroyMenus();
        return FALSE;
    case WM_NOTIFY:
        if (OnListNotify(reinterpret_cast<NMHDR*>(lParam), pResult))
            return TRUE;
        return OnNotifyMainWindowParts(wParam, lParam, pResult) ? TRUE : FALSE;
    case WM_CONTEXTMENU: {
        POINT at = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        OnContextMenu(reinterpret_cast<HWND>(wParam), at);
        *pResult = 0;
        return TRUE;
    }
    case WM_MENUSELECT:
        OnMenuSelect(reinterpret_cast<HMENU>(lParam));
        return FALSE;
    case WM_INITMENUPOPUP:
        UpdateAvailableCommands(reinterpret_cast<HMENU>(wParam));
        return FALSE;
    case WM_DRAWITEM:
        *pResult = TRUE;
        return OnDrawItemMainWindowParts(wParam, lParam) ? TRUE : FALSE;
    }
    if (IsTaskbarCreatedMessage(message)) {
        // Explorer started again: its new tray knows no icon.
        AddTrayIcon();
        return FALSE;
    }
    if (message == kReadyMessage) {
        // The dialog manager shows a modal dialog only once its queue is empty.
        if (!startHidden && !startedForDownload && !IsWindowVisible(m_hWnd))
            ShowWindow(m_hWnd, SW_SHOWNORMAL);
        if (watcher)
            watcher->PublishMainWindow(m_hWnd);
        SignalInstanceReady(true);
        *pResult = 0;
        return TRUE;
    }
    (void)wParam;
    return FALSE;
}
