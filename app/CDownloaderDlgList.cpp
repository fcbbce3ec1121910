// app/CDownloaderDlgList.cpp
// The main window's download list: the stored downloads are added after the window shows, in
// batches on the window's thread; the tree's view, the queue marks and the list's own commands.
#include "app/CDownloaderDlg.h"
#include "app/CListColumnsDlg.h"
#include "app/UiWorkerThreads.h"
#include "engine/CSessionsArray.h"
#include "engine/RecordReadAhead.h"
#include "engine/SessionManager.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/RegValueSnapshot.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include <memory>
#include <unordered_set>

namespace {

// How long one batch may hold the window's thread.
const DWORD kBatchMs = 80;
const UINT ID_CUSTOMIZE_URL_LIST = 33002;
// The main menu's and the tray menu's exit.
const UINT ID_EXIT_COMMAND = 32772;
const UINT ID_TRAY_EXIT_COMMAND = 10003;

// Messages that only show the window or the rows already listed; every other message (commands,
// the engine's reports, the intake, timers, the tree's views, sorting, closing) waits for the
// whole list.
bool OnlyShowsTheWindow(UINT message, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: case WM_NCPAINT: case WM_ERASEBKGND: case WM_PRINTCLIENT: case WM_SETCURSOR:
    case WM_NCHITTEST: case WM_MOUSEACTIVATE: case WM_ACTIVATE: case WM_ACTIVATEAPP: case WM_NCACTIVATE:
    case WM_SETFOCUS: case WM_KILLFOCUS: case WM_SIZE: case WM_MOVE: case WM_SIZING: case WM_MOVING:
    case WM_WINDOWPOSCHANGING: case WM_WINDOWPOSCHANGED: case WM_GETMINMAXINFO: case WM_NCCALCSIZE:
    case WM_SHOWWINDOW: case WM_GETICON: case WM_GETTEXT: case WM_GETTEXTLENGTH: case WM_GETDLGCODE:
    case WM_ENTERIDLE: case WM_DRAWITEM: case WM_MEASUREITEM: case WM_SETFONT: case WM_GETFONT:
    case WM_CHANGEUISTATE: case WM_UPDATEUISTATE: case WM_QUERYUISTATE: case WM_SYSCOMMAND:
    case WM_ENTERSIZEMOVE: case WM_EXITSIZEMOVE: case WM_CAPTURECHANGED: case WM_NULL:
    case WM_QUERYNEWPALETTE: case WM_PALETTECHANGED: case WM_PALETTEISCHANGING: case DM_GETDEFID:
    case DM_SETDEFID: case DM_REPOSITION: case WM_NEXTDLGCTL: case WM_INPUTLANGCHANGE: case WM_CANCELMODE:
    case WM_ENABLE: case WM_CHILDACTIVATE: case WM_PARENTNOTIFY: case WM_STYLECHANGING: case WM_STYLECHANGED:
    case WM_GETOBJECT: case WM_SETICON: case WM_DISPLAYCHANGE: case WM_THEMECHANGED: case WM_SETTINGCHANGE:
    case WM_SYNCPAINT: case WM_CONTEXTMENU: case WM_INITMENU: case WM_INITMENUPOPUP: case WM_MENUSELECT:
    case WM_ENTERMENULOOP: case WM_EXITMENULOOP: case WM_UNINITMENUPOPUP: case WM_QUERYENDSESSION: case WM_CLOSE:
        return true;
    case WM_NOTIFY: {
        const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
        return code == NM_CUSTOMDRAW || code == LVN_ITEMCHANGING || code == LVN_ITEMCHANGED ||
               code == LVN_INSERTITEM || code == LVN_DELETEITEM || code == LVN_HOTTRACK || code == NM_CLICK ||
               code == NM_SETFOCUS || code == NM_KILLFOCUS || code == NM_HOVER || code == NM_RELEASEDCAPTURE ||
               code == NM_TOOLTIPSCREATED || code == TBN_HOTITEMCHANGE || code == LVN_GETINFOTIPA ||
               code == LVN_GETINFOTIPW || code == LVN_GETDISPINFOA || code == LVN_GETDISPINFOW ||
               code == LVN_ODCACHEHINT || (code <= TTN_FIRST && code >= TTN_LAST) ||
               (code <= HDN_FIRST && code >= HDN_LAST);
    }
    }
    return (message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_KEYLAST) ||
           (message >= WM_IME_SETCONTEXT && message <= WM_IME_KEYUP) || (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_CTLCOLORMSGBOX &&
                                                                      message <= WM_CTLCOLORSTATIC);
}

} // namespace

struct CDownloaderDlg::ListLoad {
    HKEY programKey = NULL;
    std::unique_ptr<RecordReadAhead> readAhead;
    DWORD index = 0;
    int listed = 0;
    bool inBatch = false;
};

int CDownloaderDlg::LoadDownloads()
{
    StartListLoad();
    FinishListLoad();
    return listedAtStart;
}

void CDownloaderDlg::StartListLoad()
{
    listedAtStart = 0;
    if (!downloads || listLoad)
        return;
    HKEY programKey = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOrxSettingsKeyPath, 0, KEY_READ, &programKey) != ERROR_SUCCESS)
        return;
    DWORD subkeys = 0;
    RegQueryInfoKeyA(programKey, NULL, NULL, NULL, &subkeys, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    SendMessageA(list.m_hWnd, LVM_SETITEMCOUNT, subkeys, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    listLoad = new ListLoad;
    listLoad->programKey = programKey;
    listLoad->readAhead = std::make_unique<RecordReadAhead>(programKey, subkeys);
    // One shot each batch: timers come after input and painting, so the window stays live between
    // batches.
    ArmTimer(kListLoadTimer, 1);
}

bool CDownloaderDlg::LoadListBatch(DWORD budgetMs)
{
    ListLoad& load = *listLoad;
    load.inBatch = true;
    SendMessageA(list.m_hWnd, WM_SETREDRAW, FALSE, 0);
    list.CacheDecimalSeparator(true);
    const DWORD start = GetTickCount();
    // A download added or handed in since the window opened is in the array and keeps its row.
    std::unordered_set<long> present;
    for (int i = 0; i < downloads->GetSize(); ++i)
        if (SessionManager* d = downloads->GetDownload(i))
            present.insert(d->id);
    bool more = true;
    char name[32];
    while (more && GetTickCount() - start < budgetMs) {
        DWORD length = sizeof(name);
        const DWORD index = load.index++;
        LONG rc = RegEnumKeyExA(load.programKey, index, name, &length, NULL, NULL, NULL, NULL);
        if (rc == ERROR_MORE_DATA)
            continue;
        if (rc != ERROR_SUCCESS) {
            more = false;
            break;
        }
        long id = DownloadIdOfKeyName(name);
        if (!id || present.count(id))
            continue;
        SessionManager* download = new SessionManager;
        if (download->LoadUrlFromReg(id, mainQueueView, load.readAhead->Take(index, name, id)) != 0 ||
            downloads->Add(download) < 0) {
            delete download;
            continue;
        }
        list.AddItem(download, FALSE, FALSE);
        ++load.listed;
    }
    list.CacheDecimalSeparator(false);
    SendMessageA(list.m_hWnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list.m_hWnd, NULL, TRUE);
    load.inBatch = false;
    if (!more)
        EndListLoad(true);
    return more;
}

void CDownloaderDlg::EndListLoad(bool complete)
{
    if (!listLoad)
        return;
    DisarmTimer(kListLoadTimer);
    listedAtStart = listLoad->listed;
    listLoad->readAhead.reset();
    RegCloseKey(listLoad->programKey);
    delete listLoad;
    listLoad = nullptr;
    // Rows came in the registry's order; the stored order applies to the whole list.
    if (complete && !initializing && list.m_hWnd)
        SortUrlList(sortOrder);
    // Queued downloads: the column that shows their queues is explained once.
    for (int i = 0; complete && downloads && i < downloads->GetSize(); ++i)
        if (downloads->GetDownload(i)->queueId > 0) {
            ShowQueueBalloon();
            break;
        }
}

void CDownloaderDlg::FinishListLoad()
{
    while (listLoad && !listLoad->inBatch)
        LoadListBatch(INFINITE);
}

bool CDownloaderDlg::OnListWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_TIMER && wParam == kListLoadTimer) {
        DisarmTimer(kListLoadTimer);
        if (listLoad && !listLoad->inBatch && LoadListBatch(kBatchMs))
            ArmTimer(kListLoadTimer, 1);
        *pResult = 0;
        return true;
    }
    if (message == WM_DESTROY || (message == WM_ENDSESSION && wParam)) {
        // Downloads not listed yet were never loaded: nothing of theirs runs or needs saving.  (The
        // close box only hides the window: the load goes on.)
        EndListLoad(false);
        return false;
    }
    if (listLoad && !initializing && !OnlyShowsTheWindow(message, lParam))
        FinishListLoad();
    if (message != WM_NOTIFY)
        return false;
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->idFrom == IDC_DOWNLOAD_LIST && header->code == NM_CUSTOMDRAW) {
        *pResult = list.OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
        return true;
    }
    if (header->idFrom == IDC_CATEGORIES_TREE && (header->code == TVN_SELCHANGEDA || header->code == TVN_SELCHANGEDW)) {
        OnTreeSelChanged(reinterpret_cast<NMTREEVIEWA*>(lParam)->itemNew.hItem);
        *pResult = 0;
        return true;
    }
    return false;
}

bool CDownloaderDlg::OnListCommand(WPARAM wParam)
{
    // The program ends: what is not listed yet stays unloaded rather than holding the exit.
    if (HIWORD(wParam) <= 1 && (LOWORD(wParam) == ID_EXIT_COMMAND || LOWORD(wParam) == ID_TRAY_EXIT_COMMAND)) {
        EndListLoad(false);
        return false;
    }
    if (listLoad && !initializing)
        FinishListLoad();
    switch (LOWORD(wParam)) {
    case ID_CUSTOMIZE_URL_LIST:
        OnColumns();
        return true;
    }
    return false;
}

void CDownloaderDlg::OnColumns()
{
    try {
        CListColumnsDlg dialog(&list, this);
        dialog.DoModal();
    } catch (CException* e) {
        e->Delete();
        list.updating = 0;
    } catch (...) {
        list.updating = 0;
    }
}

// The rows of the view the tree shows now.
void CDownloaderDlg::OnTreeSelChanged(HTREEITEM node)
{
    if (initializing && node == tree.allDownloadsNode)
        return;
    try {
        SendMessageA(list.m_hWnd, WM_SETREDRAW, FALSE, 0);
        list.DeleteAllItems();
        OfferCategoriesOfOldDownloads();
        list.CacheDecimalSeparator(true);
        for (int i = 0; downloads && i < downloads->GetSize(); ++i)
            if (SessionManager* d = downloads->GetDownload(i))
                list.AddItem(d, FALSE, TRUE);
        list.CacheDecimalSeparator(false);
        SendMessageA(list.m_hWnd, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list.m_hWnd, NULL, TRUE);
        SortUrlList(sortOrder);
        if (downloads)
            StartIconPass(m_hWnd, *downloads, 0);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}
