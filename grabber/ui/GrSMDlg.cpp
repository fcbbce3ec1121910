// grabber/ui/GrSMDlg.cpp
#include "grabber/ui/GrSMDlg.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrItem.h"
#include "options/HelpViewer.h"
#include "platform/OrxMessageBox.h"
#include <shellapi.h>
#include <cmath>
#include <cstdio>

namespace {

const COLORREF kToolMask = RGB(192, 192, 192);
const int kToolImageCount = 10;


bool IsWindows95()
{
    OSVERSIONINFOA version = {sizeof(version)};
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS &&
           version.dwMajorVersion == 4 && version.dwMinorVersion == 0;
}

const int kCellIds[kGrBusyCellCount] = {IDC_GRS_CELL1, IDC_GRS_CELL2, IDC_GRS_CELL3, IDC_GRS_CELL4, IDC_GRS_CELL5};

// Commands the wizard takes: posted, but for the schedule, which is sent.
const UINT kPostedToWizard[] = {ID_GR_NEW, ID_GR_LOAD, ID_GR_SAVE, ID_GR_SAVE_AS, ID_GR_RECENT1, ID_GR_RECENT2,
                                ID_GR_RECENT3, ID_GR_RECENT4, ID_GR_SAVE_TEMPLATE, ID_GR_SETTINGS};

} // namespace

void GrSMDlg::LogFailure(const char* operation)
{
    char line[96];
    snprintf(line, sizeof line, "Unkerr GrSMDlg:%s\n", operation);
    GlobalErrorLog().Write(line, 1);
}

std::string GrSMDlg::Ansi(const wchar_t* text)
{
    if (!text || !*text)
        return std::string();
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    if (length <= 0)
        return std::string();
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], length, NULL, NULL);
    narrow.resize(static_cast<size_t>(length - 1));
    return narrow;
}

// The disabled strip's grey: the brightness's square root, so that dark marks stay readable.
BYTE GrToolbarGrey(BYTE r, BYTE g, BYTE b)
{
    const double l = 0.299 * r + 0.587 * g + 0.114 * b;
    return static_cast<BYTE>(255.0 * std::sqrt(l / 255.0));
}

GrSMDlg::GrSMDlg()
    : CDialog(IDD, NULL), m_engine(NULL), m_mainWindow(NULL), m_siteNode(NULL), m_otherSitesNode(NULL),
      m_viewMode(kViewAllFiles), m_selectedPage(-1), m_selectedFolder(-1), m_sortColumn(-1), m_sortForward(false),
      m_startPageInserted(false), m_siteNodeInserted(false), m_otherSitesInserted(false), m_siteNodeOpened(false),
      m_otherSitesOpened(false), m_holdingSelection(true), m_suppressEmptyMessage(false), m_busy(false),
      m_busyStep(-1), m_busyTimerArmed(false), m_layoutReady(false), m_placementLoaded(false), m_toolImages(NULL),
      m_toolDisabledImages(NULL), m_toolHotImages(NULL), m_treeImages(NULL), m_thumbImages(NULL), m_thumbDepth(24),
      m_headerImages(NULL), m_listRight(0), m_listBottom(0), m_splitterMin(0), m_splitterMax(0), m_dragging(false),
      m_dragRect(), m_dragDc(NULL), m_thumbWorkers(0), m_closing(0)
{
    for (HTREEITEM& root : m_roots)
        root = NULL;
    GrabberWindowSettings::DefaultColumnWidths(m_columnWidths);
}

GrSMDlg::~GrSMDlg()
{
    if (m_hWnd)
        DestroyWindow();
    WaitForThumbnailWorkers();
    for (HIMAGELIST list : {m_toolImages, m_toolDisabledImages, m_toolHotImages, m_treeImages, m_thumbImages,
                            m_headerImages})
        if (list)
            ImageList_Destroy(list);
}

BOOL GrSMDlg::Create(Gr* engine, HWND mainWindow)
{
    m_engine = engine;
    m_mainWindow = mainWindow;
    return CDialog::Create(IDD, NULL);
}

BOOL GrSMDlg::OnInitDialog()
{
    try {
        if (g_languageManager.languageFileInUse) {
            g_languageManager.LocalizeDialog(this, IDD);
            CMenu* menu = CMenu::FromHandle(::GetMenu(m_hWnd));
            if (menu)
                g_languageManager.LocalizeMenu(menu);
        }
        HICON icon = LoadIconA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDI_GR_SITE));
        ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        ::SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        RECT window = {}, desktop = {};
        ::GetWindowRect(m_hWnd, &window);
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
        ::SetWindowPos(m_hWnd, NULL, desktop.left + (desktop.right - desktop.left - (window.right - window.left)) / 2,
                       desktop.top + (desktop.bottom - desktop.top - (window.bottom - window.top)) / 2, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        for (int i = 0; i < kGrBusyCellCount; ++i)
            m_cells[i].Attach(::GetDlgItem(m_hWnd, kCellIds[i]));
        m_tree.Attach(::GetDlgItem(m_hWnd, IDC_GRS_TREE));
        m_list.Attach(::GetDlgItem(m_hWnd, IDC_GRS_LIST));
        InitToolBar();
        InitList();
        MakeThumbnailPlaceholders();
        InitTr();
        m_headerImages = ImageList_LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(206), 16, 0,
                                              RGB(192, 192, 192), IMAGE_BITMAP, LR_CREATEDIBSECTION);
        if (m_headerImages)
            ::SendMessageA(m_list.GetHeaderCtrl(), HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_headerImages));
        RecordLayout();
        ::EnableMenuItem(::GetMenu(m_hWnd), ID_GR_SAVE_TEMPLATE, MF_BYCOMMAND | MF_ENABLED);
        if (m_stats.Create()) {
            m_stats.SetGrabberWindow(m_hWnd);
            PlaceStats();
            ::ShowWindow(m_stats.m_hWnd, SW_HIDE);
        }
    } catch (...) {
        LogFailure("OnInit");
    }
    m_layoutReady = true;
    return TRUE;
}

void GrSMDlg::InitToolBar()
{
    if (!m_toolBar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP | CCS_NODIVIDER, WS_VISIBLE,
                            IDR_GR_TOOLBAR) ||
        !m_toolBar.LoadToolBar(IDR_GR_TOOLBAR))
        return;
    if (!IsWindows95())
        ATBIs();
    m_toolBar.AutoSize();
    RECT bar = {};
    ::GetWindowRect(m_toolBar.m_hWnd, &bar);
    const int height = bar.bottom - bar.top;
    // Everything moves down by the toolbar's height and the window grows by it.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (child == m_toolBar.m_hWnd)
            continue;
        RECT rect = {};
        ::GetWindowRect(child, &rect);
        ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        ::SetWindowPos(child, NULL, rect.left, rect.top + height, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT window = {};
    ::GetWindowRect(m_hWnd, &window);
    ::SetWindowPos(m_hWnd, NULL, 0, 0, window.right - window.left, window.bottom - window.top + height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_toolBar.AutoSize();
    EnableButton(ID_GR_START_EXPLORE, false);
    EnableButton(ID_GR_STOP_DOWNLOAD, false);
    EnableButton(ID_GR_SHOW_STATS, !GrabberWindowSettings::StatisticsShown());
}

void GrSMDlg::ATBIs()
{
    try {
        MTBIL(IDB_GR_TOOLBAR, &m_toolImages, false);
        MTBIL(IDB_GR_TOOLBAR, &m_toolDisabledImages, true);
        MTBIL(IDB_GR_TOOLBAR_HOT, &m_toolHotImages, false);
        if (m_toolImages)
            m_toolBar.SetImageList(m_toolImages);
        if (m_toolDisabledImages)
            m_toolBar.SetDisabledImageList(m_toolDisabledImages);
        if (m_toolHotImages)
            m_toolBar.SetHotImageList(m_toolHotImages);
    } catch (...) {
        LogFailure("ATBIs");
    }
}

void GrSMDlg::MTBIL(UINT resource, HIMAGELIST* list, bool grey)
{
    try {
        HBITMAP bitmap = static_cast<HBITMAP>(
            LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(resource), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        if (!bitmap)
            return;
        BITMAP info = {};
        GetObjectA(bitmap, sizeof(info), &info);
        const int width = info.bmWidth, height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
        // 32-bit images keep their alpha with common controls 6 or later.
        const bool alpha = ::SendMessageA(m_toolBar.m_hWnd, CCM_GETVERSION, 0, 0) >= 6 && info.bmBitsPixel == 32;
        const int bits = alpha ? 32 : 24;
        if (width < kToolImageCount || height <= 0 || height > 256 || width > 256 * kToolImageCount) {
            DeleteObject(bitmap);
            return;
        }
        BITMAPINFO header = {};
        header.bmiHeader.biSize = sizeof(header.bmiHeader);
        header.bmiHeader.biWidth = width;
        header.bmiHeader.biHeight = height;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = static_cast<WORD>(bits);
        header.bmiHeader.biCompression = BI_RGB;
        void* pixels = NULL;
        HDC screen = ::GetDC(NULL);
        HBITMAP copy = CreateDIBSection(screen, &header, DIB_RGB_COLORS, &pixels, NULL, 0);
        const bool read = copy && GetDIBits(screen, bitmap, 0, height, pixels, &header, DIB_RGB_COLORS) == height;
        ::ReleaseDC(NULL, screen);
        DeleteObject(bitmap);
        if (!read) {
            if (copy)
                DeleteObject(copy);
            return;
        }
        if (grey) {
            const int stride = ((width * bits / 8) + 3) & ~3;
            BYTE* row = static_cast<BYTE*>(pixels);
            for (int y = 0; y < height; ++y, row += stride)
                for (int x = 0; x < width; ++x) {
                    BYTE* p = row + x * (bits / 8);
                    if (!alpha && RGB(p[2], p[1], p[0]) == kToolMask)
                        continue;
                    p[0] = p[1] = p[2] = GrToolbarGrey(p[2], p[1], p[0]);
                }
        }
        *list = ImageList_Create(width / kToolImageCount, height, (alpha ? ILC_COLOR32 : ILC_COLOR24) | ILC_MASK,
                                 kToolImageCount, 0);
        if (*list) {
            if (alpha)
                ImageList_Add(*list, copy, NULL);
            else
                ImageList_AddMasked(*list, copy, kToolMask);
        }
        DeleteObject(copy);
    } catch (...) {
        LogFailure("MTBIL");
    }
}

void GrSMDlg::EnableButton(UINT command, bool enable)
{
    if (m_toolBar.m_hWnd)
        m_toolBar.EnableButton(command, enable ? TRUE : FALSE);
}

void GrSMDlg::PlaceStats()
{
    if (!m_stats.m_hWnd)
        return;
    RECT mine = {}, stats = {};
    ::GetWindowRect(m_hWnd, &mine);
    ::GetWindowRect(m_stats.m_hWnd, &stats);
    ::SetWindowPos(m_stats.m_hWnd, NULL, mine.right - 35 - (stats.right - stats.left),
                   mine.bottom - 85 - (stats.bottom - stats.top), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GrSMDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    try {
        if (CommandToEngine(id))
            return TRUE;
        switch (id) {
        case 0:
        case IDOK:
        case IDCANCEL:
            return TRUE;
        case Gr::ID_GR_ITEM_CHANGED: OnItemChanged(static_cast<long>(lParam)); return TRUE;
        case Gr::ID_GR_ITEM_REMOVED: OnItemRemoved(static_cast<long>(lParam)); return TRUE;
        case Gr::ID_GR_FOLDER_ADDED: OnFolderAdded(static_cast<long>(lParam)); return TRUE;
        case Gr::ID_GR_SHOW_STAT: ::PostMessageA(m_stats.m_hWnd, WM_COMMAND, ID_GR_STAT_MATCHED, lParam); return TRUE;
        case Gr::ID_GR_ITEM_MATCHED: OnItemMatched(static_cast<long>(lParam)); return TRUE;
        case Gr::ID_GR_ITEM_STATE: OnItemState(static_cast<long>(lParam)); return TRUE;
        case Gr::ID_GR_ITEM_DESCRIPTION: OnItemDescription(static_cast<long>(lParam)); return TRUE;
        case Gr::ID_GR_ITEM_MOVED: OnItemMoved(static_cast<long>(lParam)); return TRUE;
        case Gr::ID_GR_SHOW_FP:
            ::PostMessageA(m_stats.m_hWnd, WM_COMMAND, ID_GR_STAT_SIMPLE_PAGES, m_engine ? m_engine->fp : 0);
            return TRUE;
        case Gr::ID_GR_SHOW_FE:
            ::PostMessageA(m_stats.m_hWnd, WM_COMMAND, ID_GR_STAT_EXPLORED, m_engine ? m_engine->fe : 0);
            return TRUE;
        case ID_GR_STATS_CLOSED: EnableButton(ID_GR_SHOW_STATS, true); return TRUE;
        case Gr::ID_GR_FOLDER_HAS_CHILDREN: OnFolderHasChildren(static_cast<long>(lParam)); return TRUE;
        case Gr::ID_GR_SAVE_TREE: OnSaveTree(reinterpret_cast<const char*>(lParam)); return TRUE;
        case Gr::ID_GR_DISK_FULL: Stop(); return TRUE;
        case ID_GR_BRING_TO_FRONT: ::SetForegroundWindow(m_hWnd); return TRUE;
        case FileTypeIconCache::ID_GR_ICONS_READY: RepaintCell(-1, 0); return TRUE;
        case ID_GR_START_EXPLORE: OnSSBtn(); return TRUE;
        case ID_GR_STOP_EXPLORE: OnSExpS(); return TRUE;
        case ID_GR_START_DOWNLOAD: OnSttDSCh(); return TRUE;
        case ID_GR_STOP_DOWNLOAD: OnStpDSCh(); return TRUE;
        case ID_GR_ADD_TO_MAIN: OnGATQ(); return TRUE;
        case ID_GR_CHECK_ALL: OnCheckAll(true); return TRUE;
        case ID_GR_UNCHECK_ALL: OnCheckAll(false); return TRUE;
        case ID_GRL_CHECK_SELECTED: OnCheckSelected(true); return TRUE;
        case ID_GRL_UNCHECK_SELECTED: OnCheckSelected(false); return TRUE;
        case ID_GRL_OPEN: OnCmplR(); return TRUE;
        case ID_GRL_OPEN_FOLDER: OnOpF(); return TRUE;
        case ID_GRL_PROPERTIES: OnProperties(); return TRUE;
        case ID_GR_SHOW_STATS: OnShowStats(); return TRUE;
        case ID_GR_UPDATE: OnUpdateProject(); return TRUE;
        case IDC_GRS_BACK: OnBack(); return TRUE;
        case IDC_GRS_CLOSE: ::SendMessageA(m_hWnd, WM_CLOSE, 0, 0); return TRUE;
        case ID_GR_HELP: WHelp(); return TRUE;
        default: break;
        }
    } catch (...) {
        char line[96];
        snprintf(line, sizeof line, "Unk err in GrSMDlg:OnCommand, wParam=%ld, lParam=%ld\n", (long)wParam,
                 (long)lParam);
        GlobalErrorLog().Write(line, 1);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

bool GrSMDlg::CommandToEngine(UINT id)
{
    HWND wizard = m_engine ? m_engine->wizardWnd : NULL;
    for (UINT posted : kPostedToWizard)
        if (posted == id) {
            if (wizard)
                ::PostMessageA(wizard, WM_COMMAND, id, 0);
            return true;
        }
    if (id != ID_GR_SCHEDULE)
        return false;
    if (wizard)
        ::SendMessageA(wizard, WM_COMMAND, id, 0);
    return true;
}

BOOL GrSMDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lParam), pResult);
    case Gr::PAGE_COMPLETE:
        OnNPCompl(static_cast<long>(wParam), static_cast<long>(lParam));
        *pResult = 0;
        return TRUE;
    case WM_GR_THUMBNAIL_READY:
        if (m_viewMode == kViewThumbnails)
            RepaintRow(RowOf(static_cast<long>(lParam)));
        return TRUE;
    case WM_TIMER:
        if (wParam != kBusyTimer)
            return FALSE;
        OnBusyTick();
        return TRUE;
    case WM_CTLCOLORSTATIC:
        for (int i = 0; i < kGrBusyCellCount; ++i)
            if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_hWnd, kCellIds[i]) && m_cells[i].Brush()) {
                *pResult = reinterpret_cast<LRESULT>(m_cells[i].Brush());
                return TRUE;
            }
        return FALSE;
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return FALSE;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        return FALSE;
    case WM_SIZING:
        OnSizing(static_cast<UINT>(wParam), reinterpret_cast<RECT*>(lParam));
        *pResult = TRUE;
        return TRUE;
    case WM_SETCURSOR:
        if (!OnSetCursor())
            return FALSE;
        *pResult = TRUE;
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        OnSplitterMouse(message, lParam);
        return FALSE;
    case WM_CLOSE:
        BefCl();
        if (m_engine && m_engine->wizardWnd)
            ::PostMessageA(m_engine->wizardWnd, WM_CLOSE, 0, 0);
        *pResult = 0;
        return TRUE;
    case WM_DESTROY:
        OnDestr();
        return FALSE;
    default:
        return FALSE;
    }
}

void GrSMDlg::SetStatus(int textId)
{
    m_stats.SetStatusText(WideString(GetFixedText(textId)).GetText());
}

void GrSMDlg::StartBusy()
{
    m_busy = true;
    if (!m_busyTimerArmed && m_hWnd) {
        m_busyTimerArmed = true;
        ::SetTimer(m_hWnd, kBusyTimer, kBusyFirstMs, NULL);
    }
}

void GrSMDlg::StopBusy()
{
    m_busy = false;
}

void GrSMDlg::OnBusyTick()
{
    ::KillTimer(m_hWnd, kBusyTimer);
    if (!m_busy) {
        for (AnimatedProgressBar& cell : m_cells)
            cell.SetPos(0);
        m_busyTimerArmed = false;
        return;
    }
    m_busyStep = NextGrBusyStep(m_busyStep);
    int levels[kGrBusyCellCount];
    GetGrBusyLevels(m_busyStep, levels);
    for (int i = 0; i < kGrBusyCellCount; ++i)
        m_cells[i].SetPos(levels[i]);
    ::SetTimer(m_hWnd, kBusyTimer, kBusyTickMs, NULL);
}

void GrSMDlg::OnSSBtn()
{
    try {
        EnableButton(ID_GR_START_EXPLORE, false);
        EnableButton(ID_GR_STOP_EXPLORE, true);
        if (m_engine) {
            InterlockedExchange(&m_engine->exploreQueueActive, 1);
            m_engine->paused = 0;
            m_engine->passSuspended = 0;
            m_engine->PostQueueProc();
        }
        StartBusy();
        SetStatus(20611);
    } catch (...) {
        LogFailure("OnSSBtn");
    }
}

void GrSMDlg::StopExploringDownloads()
{
    CSingleLock store(&m_engine->storeLock, TRUE);
    for (const std::pair<long, SessionManager*>& entry : m_engine->runningDownloads) {
        SessionManager* download = entry.second;
        if (!download || !download->IsBusy() || download->status == kStatusCancelled ||
            download->status == kStatusAssembling)
            continue;
        GrItem item;
        if (m_engine->itemStore.ReadItem(entry.first, item, true) && item.fetchStarted)
            download->StopDownload();
    }
}

void GrSMDlg::OnSExpS()
{
    try {
        StopBusy();
        SetStatus(20614);
        EnableButton(ID_GR_STOP_EXPLORE, false);
        EnableButton(ID_GR_START_EXPLORE, true);
        if (m_engine) {
            InterlockedExchange(&m_engine->exploreQueueActive, 0);
            StopExploringDownloads();
        }
    } catch (...) {
        LogFailure("OnSExpS");
    }
}

void GrSMDlg::OnSttDSCh()
{
    try {
        EnableButton(ID_GR_START_DOWNLOAD, false);
        EnableButton(ID_GR_STOP_DOWNLOAD, true);
        if (m_engine) {
            m_engine->paused = 0;
            m_engine->passSuspended = 0;
            m_engine->StartDownloadChecked();
        }
        StartBusy();
        SetStatus(20612);
    } catch (...) {
        LogFailure("OnSttDSCh");
    }
}

void GrSMDlg::OnStpDSCh()
{
    try {
        StopBusy();
        SetStatus(20614);
        EnableButton(ID_GR_STOP_DOWNLOAD, false);
        EnableButton(ID_GR_START_DOWNLOAD, true);
        if (!m_engine)
            return;
        m_engine->StopDownloadChecked();
        if (m_engine->settings.replHtmlLnk && m_engine->downloadsEnded > 0)
            m_engine->ConvHtmlLnk();
        if (m_sortColumn == kColStatus)
            SortList(m_sortColumn);
    } catch (...) {
        LogFailure("OnStpDSCh");
    }
}

void GrSMDlg::Stop()
{
    if (!m_engine)
        return;
    if (m_engine->settings.dwnlAO)
        OnStpDSCh();
    else
        OnSExpS();
    if (m_engine->downloadQueueActive)
        OnStpDSCh();
}

void GrSMDlg::OnShOnN()
{
    try {
        StartBusy();
        if (m_engine && m_engine->settings.dwnlAO) {
            EnableButton(ID_GR_STOP_EXPLORE, false);
            EnableButton(ID_GR_START_DOWNLOAD, false);
            EnableButton(ID_GR_STOP_DOWNLOAD, true);
            SetStatus(20612);
        } else {
            SetStatus(20611);
        }
        ::SetForegroundWindow(m_hWnd);
    } catch (...) {
        LogFailure("OnShOnN");
    }
}

void GrSMDlg::OnGATQ()
{
    try {
        if (!m_engine)
            return;
        const long count = m_engine->itemStore.GetItemCount();
        long checked = 0;
        for (long i = 0; i < count && checked <= kMaxAddedToMain; ++i) {
            GrItem item;
            if (ReadItem(i, item) && item.checked)
                ++checked;
        }
        if (checked == 0) {
            if (!m_suppressEmptyMessage)
                OrxMessageBox(m_hWnd, GetFixedText(20598), GetFixedText(20592), MB_OK | MB_ICONWARNING);
            return;
        }
        if (checked > kMaxAddedToMain) {
            OrxMessageBox(m_hWnd, GetFixedText(20600), GetFixedText(20592), MB_OK | MB_ICONWARNING);
            return;
        }
        if (m_mainWindow)
            ::SendMessageA(m_mainWindow, WM_COMMAND, GRM_ADD_TO_LIST, reinterpret_cast<LPARAM>(m_engine));
    } catch (...) {
        LogFailure("OnGATQ");
    }
}

void GrSMDlg::OnUpdateProject()
{
    if (!m_engine)
        return;
    std::string text = GetFixedText(m_engine->settings.dwnlAO ? 20682 : 20683);
    text += " ";
    text += GetFixedText(20684);
    if (OrxMessageBox(m_hWnd, text.c_str(), GetFixedText(20592), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (m_engine->exploreQueueActive || m_engine->downloadQueueActive)
        Stop();
    if (m_engine->wizardWnd)
        ::PostMessageA(m_engine->wizardWnd, WM_COMMAND, ID_GR_RESTART_ITEMS, 0);
}

void GrSMDlg::OnBack()
{
    Stop();
    if (m_engine && m_engine->wizardWnd)
        ::SendMessageA(m_engine->wizardWnd, WM_COMMAND, ID_GR_BACK, 0);
}

void GrSMDlg::OnShowStats()
{
    WriteSettingDword("GrStVsbt", 1);
    if (m_stats.m_hWnd)
        ::ShowWindow(m_stats.m_hWnd, SW_SHOWNOACTIVATE);
    EnableButton(ID_GR_SHOW_STATS, false);
}

void GrSMDlg::WHelp()
{
    try {
        HelpViewer(m_hWnd).ShowGrabberTopic("action.html");
    } catch (...) {
        LogFailure("WHelp");
    }
}

void GrSMDlg::BefCl()
{
    try {
        ::KillTimer(m_hWnd, kBusyTimer);
        m_busyTimerArmed = false;
        Stop();
        m_suppressEmptyMessage = true;
        if (m_engine && m_engine->settings.autoAdd)
            OnGATQ();
        m_contextMenu.DestroyMenu();
        m_visible.clear();
        if (m_list.m_hWnd)
            ::SendMessageA(m_list.m_hWnd, LVM_SETITEMCOUNT, 0, LVSICF_NOSCROLL);
        if (m_stats.m_hWnd)
            ::ShowWindow(m_stats.m_hWnd, SW_HIDE);
        EnableButton(ID_GR_SHOW_STATS, true);
    } catch (...) {
        LogFailure("BefCl");
    }
}

void GrSMDlg::LoadSWPS()
{
    try {
        if (m_placementLoaded || !m_hWnd)
            return;
        m_placementLoaded = true;
        WINDOWPLACEMENT placement = {};
        if (!GrabberWindowSettings::ReadPlacement(&placement))
            return;
        if (placement.showCmd == SW_SHOWMAXIMIZED) {
            ::ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
        } else {
            const RECT& r = placement.rcNormalPosition;
            if (r.right > r.left && r.bottom > r.top)
                ::SetWindowPos(m_hWnd, NULL, r.left, r.top, r.right - r.left, r.bottom - r.top,
                               SWP_NOZORDER | SWP_NOACTIVATE);
        }
        PlaceStats();
    } catch (...) {
        LogFailure("LoadSWPS");
    }
}

void GrSMDlg::SaveLSts()
{
    try {
        if (m_viewMode == kViewThumbnails || !m_list.m_hWnd)
            return;
        int widths[GrabberWindowSettings::kColumnCount];
        for (int i = 0; i < GrabberWindowSettings::kColumnCount; ++i)
            widths[i] = m_list.GetColumnWidth(i);
        GrabberWindowSettings::WriteColumnWidths(widths);
    } catch (...) {
        LogFailure("SaveLSts");
    }
}

void GrSMDlg::OnDestr()
{
    try {
        InterlockedExchange(&m_closing, 1);
        WaitForThumbnailWorkers();
        SaveLSts();
        WINDOWPLACEMENT placement = {sizeof(placement)};
        if (::GetWindowPlacement(m_hWnd, &placement))
            GrabberWindowSettings::WritePlacement(placement);
        if (m_stats.m_hWnd)
            m_stats.DestroyWindow();
        m_contextMenu.DestroyMenu();
    } catch (...) {
        LogFailure("OnDestr");
    }
}
