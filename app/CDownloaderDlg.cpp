// app/CDownloaderDlg.cpp
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "app/DownloaderCmdLine.h"
#include "app/MainWndCommands.h"
#include "app/SingleInstance.h"
#include "engine/CSessionsArray.h"
#include "engine/RecordReadAhead.h"
#include "engine/SessionManager.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/RegValueSnapshot.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include "options/EventSounds.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include <shellapi.h>
#include <cstdlib>
#include <cstring>

namespace {

const char kPlacementValue[] = "windowPlacementV5";
// Posted to itself at the end of the initialisation; not one of the program's messages.
const UINT kReadyMessage = WM_APP + 0x3F0;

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
        InitList();
        CreateQueues();
        StartListLoad();
        InitMainWindowParts();
        if (!categories.Visiblity)
            ShowCategoryPane(false, false);
        MainWindowHandle = m_hWnd;
        UiThreadId = GetCurrentThreadId();
        InitStartupServices();
        TakeCommandLine();
        // A duplicate check needs every stored download.
        if (cmdLine && cmdLine->urlGiven)
            FinishListLoad();
        TakeCommandLineAddress();
        ApplyStoredPlacement();
        if (!TakeForcedReboot())
            TakeInstallerRun();
        RECT client;
        GetClientRect(m_hWnd, &client);
        LayOut(client.right, client.bottom);
        WriteSettingDword("isSSW_OK", 0);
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

void CDownloaderDlg::SavePlacement()
{
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    if (g_orxRegKey && GetWindowPlacement(m_hWnd, &placement))
        RegSetValueExA(g_orxRegKey, kPlacementValue, 0, REG_NONE, reinterpret_cast<const BYTE*>(&placement),
                       sizeof(placement));
}

// The pane and the list below the toolbar, placed from the template's dialog units every time (the
// toolbar's height may change between two layouts: nothing is kept that assumes the old one).  The
// pane keeps its width; the tree, the pane's frame and the list take the window's height.
void CDownloaderDlg::LayOut(int width, int height)
{
    HWND listWindow = list.GetSafeHwnd();
    HWND frame = GetDlgItem(m_hWnd, IDC_PANE_FRAME);
    if (!listWindow)
        return;
    // Dialog units across and down.
    auto dx = [this](int n) {
        RECT r = {0, 0, n, 0};
        MapDialogRect(m_hWnd, &r);
        return static_cast<int>(r.right);
    };
    auto dy = [this](int n) {
        RECT r = {0, 0, 0, n};
        MapDialogRect(m_hWnd, &r);
        return static_cast<int>(r.bottom);
    };
    auto place = [this](int id, int x, int y, int cx, int cy) {
        if (HWND w = GetDlgItem(m_hWnd, id))
            SetWindowPos(w, NULL, x, y, cx > 0 ? cx : 0, cy > 0 ? cy : 0, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    // The template's units count from just above the toolbar's bottom: the pane's frame (at 1 unit)
    // starts right below it, the list (at 5 units) a little lower, and the list's bottom is 4 units
    // above the window's.
    const int origin = ListTop() - 2 - dy(1);
    const int top = origin + dy(5);
    const int bottom = height - dy(4);
    int listLeft = dx(4);
    if (frame && (GetWindowLongA(frame, GWL_STYLE) & WS_VISIBLE)) {
        RECT f;
        GetWindowRect(frame, &f);
        MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&f), 2);
        const int left = f.left, right = f.right, frameTop = origin + dy(1);
        place(IDC_PANE_FRAME, left, frameTop, right - left, bottom - frameTop);
        place(IDC_PANE_CAPTION_FRAME, left, frameTop, right - left, dy(16));
        // The "x" at the frame's right; the caption ends before it.
        const int xLeft = right - dx(3) - dx(9);
        place(IDC_CLOSE_PANE, xLeft, origin + dy(8), dx(9), dy(8));
        place(IDC_CATEGORIES_TEXT, left + dx(4), origin + dy(7), xLeft - dx(1) - left - dx(4), dy(8));
        place(IDC_CATEGORIES_TREE, left + dx(1), origin + dy(16), right - left - dx(3), bottom - dy(3) - origin - dy(16));
        listLeft = right + dx(3);
    } else if (HWND tree = !frame ? GetDlgItem(m_hWnd, IDC_CATEGORIES_TREE) : NULL) {
        // A template without the pane's frame: the list beside the tree as it stands.
        RECT t;
        GetWindowRect(tree, &t);
        MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&t), 2);
        listLeft = t.right + 4;
    }
    if (width > listLeft + 4 && bottom > top + 4)
        MoveWindow(listWindow, listLeft, top, width - dx(4) - listLeft, bottom - top, TRUE);
}

BOOL CDownloaderDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A second start waits for the answer: it comes before the list is complete.
    if (IsCrossProcessCommand(wParam)) {
        SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, OnSecondStartCommand(wParam, lParam) ? (LONG_PTR)wParam : 0);
        return TRUE;
    }
    if (OnListCommand(wParam))
        return TRUE;
    if (HIWORD(wParam) <= 1 && OnMainWindowPartsCommand(LOWORD(wParam)))
        return TRUE;
    if (HIWORD(wParam) <= 1 && OnSchedulerCommand(LOWORD(wParam)))
        return TRUE;
    BOOL dispatched = FALSE;
    if (DispatchMainCommand(wParam, lParam, dispatched))
        return dispatched;
    if (HIWORD(wParam) <= 1 && OnServiceMenuCommand(LOWORD(wParam)))
        return TRUE;
    switch (LOWORD(wParam)) {
    case IDCANCEL:
        // Escape does not end the program.
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDownloaderDlg::OnRestore()
{
    startHidden = 0;
    startedForDownload = 0;
    ShowWindow(m_hWnd, IsIconic(m_hWnd) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(m_hWnd);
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
        // Taken; the main window's queue runs come with their own part.
        return true;
    }
    return false;
}

void CDownloaderDlg::OnClose()
{
    // The window ends: what is not listed yet stays unloaded rather than keeping it for the rest.
    EndListLoad(false);
    SignalInstanceExiting();
    SavePlacement();
    list.SaveSettings();
    ::EndDialog(m_hWnd, IDOK);
}

void CDownloaderDlg::OnDestroy()
{
    if (MainWindowHandle == m_hWnd)
        MainWindowHandle = NULL;
}

BOOL CDownloaderDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != kReadyMessage && OnListWndMsg(message, wParam, lParam, pResult))
        return TRUE;
    if (OnIntakeWndMsg(message, wParam, lParam, pResult))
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
        LayOut(LOWORD(lParam), HIWORD(lParam));
        *pResult = 0;
        return TRUE;
    case WM_CLOSE:
        OnClose();
        *pResult = 0;
        return TRUE;
    case WM_TRAY_NOTIFY:
        *pResult = OnNotifyIcon(wParam, lParam) ? 1 : 0;
        return TRUE;
    case WM_DESTROY:
        EndStartupServices();
        OnDestroy();
        SaveMainWindowParts();
        return FALSE;
    case WM_NOTIFY:
        return OnNotifyMainWindowParts(wParam, lParam, pResult) ? TRUE : FALSE;
    case WM_MENUSELECT:
        OnMenuSelect(reinterpret_cast<HMENU>(lParam));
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
