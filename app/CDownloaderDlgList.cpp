// app/CDownloaderDlgList.cpp
// The main window's download list: the stored downloads are loaded on threads of their own after
// the window shows and added in batches on the window's thread; the tree's view, the queue marks and
// the list's own commands.
#include "app/CDownloaderDlg.h"
#include "app/CListColumnsDlg.h"
#include "app/IntakeRecords.h"
#include "app/MainWndCommands.h"
#include "app/UiWorkerThreads.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "engine/StoredDownloadLoader.h"
#include "dialogs/MainWndPayloads.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include <deque>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// How long one batch may hold the window's thread: the window answers within a tenth of a second.
const DWORD kBatchMs = 25;
// Posted messages held for the whole list; more make the window finish the list first.
const size_t kMostHeld = 4096;
// While the list fills it is drawn this often: under Wine turning the list view's drawing back on
// costs some 50 ms (its scroll bar is drawn again), and rows added while it draws cost as much each.
const DWORD kRedrawEveryMs = 500;
const UINT ID_CUSTOMIZE_URL_LIST = 33002;
// The main menu's and the tray menu's exit.
const UINT ID_EXIT_COMMAND = 32772;
const UINT ID_TRAY_EXIT_COMMAND = 10003;

// Messages that only show the window or the rows already listed; every other posted message
// (commands, the engine's reports, the intake, timers) waits for the whole list.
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

// The main queue's members for the loader's threads, which may not ask the queue itself.
std::unique_ptr<QueueMembersCopy> CopyOfMainQueue()
{
    std::vector<long> ids;
    CDownloadQueue* queue = QueueCollectionPtr ? QueueCollectionPtr->FindQueue(1) : nullptr;
    for (POSITION pos = queue ? queue->GetHeadPosition() : NULL; pos;)
        ids.push_back(queue->GetNext(pos).downloadId);
    return std::make_unique<QueueMembersCopy>(std::move(ids));
}

bool IsExitCommand(UINT message, WPARAM wParam)
{
    return message == WM_COMMAND && HIWORD(wParam) <= 1 &&
           (LOWORD(wParam) == ID_EXIT_COMMAND || LOWORD(wParam) == ID_TRAY_EXIT_COMMAND);
}

// Timers that act on listed downloads alone: the list's own, and the one that ends the program once
// the command line's download is done (that download is listed before it starts).
bool IsListedOnlyTimer(UINT message, WPARAM wParam)
{
    return message == WM_TIMER && (wParam == CDownloaderDlg::kListLoadTimer || wParam == CDownloaderDlg::kExitWhenDoneTimer);
}

// A second start's quiet address: decided as the command line's, against the stored downloads not
// listed yet as well.
bool IsQuietHandOver(UINT message, LPARAM lParam)
{
    if (message != WM_HANDED_OVER_ADDRESS)
        return false;
    const HandedOverAddress* handed =
        static_cast<const HandedOverAddress*>(PayloadTable::Peek(kPayloadHandedOverAddress, lParam));
    return handed && handed->link.quiet;
}

// A posted message for the window that needs the whole list: one the window would take on part of it
// (a queue's timer would drop the entries of downloads not listed yet, a command would miss them).
bool NeedsTheWholeList(const MSG& msg)
{
    if (msg.message == WM_NOTIFY || msg.message == WM_MAIN_WINDOW_READY || msg.message == WM_TRAY_NOTIFY ||
        IsExitCommand(msg.message, msg.wParam) || IsListedOnlyTimer(msg.message, msg.wParam) ||
        IsQuietHandOver(msg.message, msg.lParam))
        return false;
    return !OnlyShowsTheWindow(msg.message, msg.lParam);
}

} // namespace

// While the list fills, the posted messages that need it whole are kept, and posted again in their
// order once it is there (a timer once): the window answers meanwhile.  They are taken from the
// thread's queue by a hook before they are dispatched, as only there a posted message is told from
// one sent.
struct CDownloaderDlg::ListLoad {
    explicit ListLoad(CDownloaderDlg* window) : dlg(window)
    {
        if (!t_current) {
            t_current = this;
            hook = SetWindowsHookExA(WH_GETMESSAGE, &ListLoad::OnQueuedMessage, NULL, GetCurrentThreadId());
        }
    }
    ~ListLoad()
    {
        if (hook)
            UnhookWindowsHookEx(hook);
        if (t_current == this)
            t_current = nullptr;
    }
    ListLoad(const ListLoad&) = delete;
    ListLoad& operator=(const ListLoad&) = delete;

    // Posts the kept messages again; a load cut short leaves the timers out: they come again, and
    // would act on a part of the list.
    void PostHeld(bool complete)
    {
        if (hook)
            UnhookWindowsHookEx(hook);
        hook = NULL;
        for (const MSG& one : held)
            if (complete || one.message != WM_TIMER)
                PostMessageA(one.hwnd, one.message, one.wParam, one.lParam);
        held.clear();
    }

    CDownloaderDlg* dlg;
    std::unique_ptr<StoredDownloadLoader> loader;
    int listed = 0;
    bool queued = false;  // a listed download belongs to a queue
    bool inBatch = false;
    bool drawingOff = false;
    DWORD drawnAt = 0;

private:
    bool Hold(const MSG& msg)
    {
        if (held.size() >= kMostHeld || dlg->initializing || !dlg->m_hWnd || msg.hwnd != dlg->m_hWnd ||
            !NeedsTheWholeList(msg))
            return false;
        if (msg.message == WM_TIMER)
            for (const MSG& one : held)
                if (one.message == WM_TIMER && one.wParam == msg.wParam)
                    return true;
        held.push_back(msg);
        return true;
    }
    static LRESULT CALLBACK OnQueuedMessage(int code, WPARAM removal, LPARAM lParam)
    {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        if (code == HC_ACTION && removal == PM_REMOVE && t_current && t_current->Hold(*msg)) {
            msg->message = WM_NULL;
            msg->wParam = 0;
            msg->lParam = 0;
        }
        return CallNextHookEx(NULL, code, removal, lParam);
    }

    static thread_local ListLoad* t_current;
    HHOOK hook = NULL;
    std::deque<MSG> held;
};

thread_local CDownloaderDlg::ListLoad* CDownloaderDlg::ListLoad::t_current = nullptr;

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
    listLoad = new ListLoad(this);
    listLoad->loader = std::make_unique<StoredDownloadLoader>(programKey, &CDownloaderDlg::DownloadIdOfKeyName,
                                                              mainQueueView ? CopyOfMainQueue() : nullptr);
    RegCloseKey(programKey);
    // A new download's name stays clear of the stored downloads not listed yet.
    downloads->SetUnlisted(listLoad->loader.get());
    // One shot each batch: timers come after input and painting, so the window stays live between
    // batches.
    ArmTimer(kListLoadTimer, 1);
}

bool CDownloaderDlg::LoadListBatch(DWORD budgetMs)
{
    ListLoad& load = *listLoad;
    load.inBatch = true;
    const DWORD start = GetTickCount();
    // A download added or handed in since the window opened is in the array and keeps its row.
    std::unordered_set<long> present;
    for (int i = 0; i < downloads->GetSize(); ++i)
        if (SessionManager* d = downloads->GetDownload(i))
            present.insert(d->id);
    // The tree's view asked once: each ask is a message to the tree.
    const HTREEITEM view = tree.m_hWnd ? tree.GetSelectedItem() : NULL;
    const BOOL filter = view && view != tree.allDownloadsNode;
    bool added = false, more = true;
    while (GetTickCount() - start < budgetMs) {
        std::unique_ptr<SessionManager> download;
        if (!load.loader->TakeNext(download)) {
            more = !load.loader->Done();
            break;
        }
        if (!download || present.count(download->id) || downloads->Add(download.get()) < 0)
            continue;
        SessionManager* listed = download.release();
        if (!added) {
            // Whatever turned the drawing on since (a refill of the tree's view) is undone too.
            SendMessageA(list.m_hWnd, WM_SETREDRAW, FALSE, 0);
            load.drawingOff = true;
            list.CacheDecimalSeparator(true);
            added = true;
        }
        list.AddItem(listed, FALSE, filter);
        load.queued = load.queued || listed->queueId > 0;
        ++load.listed;
    }
    if (added)
        list.CacheDecimalSeparator(false);
    if (load.drawingOff && more && GetTickCount() - load.drawnAt >= kRedrawEveryMs) {
        SendMessageA(list.m_hWnd, WM_SETREDRAW, TRUE, 0);
        load.drawingOff = false;
        load.drawnAt = GetTickCount();
    }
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
    ListLoad* load = listLoad;
    listLoad = nullptr;
    listedAtStart = load->listed;
    if (downloads)
        downloads->SetUnlisted(nullptr);
    load->loader.reset();
    if (load->drawingOff && list.m_hWnd)
        SendMessageA(list.m_hWnd, WM_SETREDRAW, TRUE, 0);
    // Rows came in the registry's order; the stored order applies to the whole list.
    if (complete && !initializing && list.m_hWnd)
        SortUrlList(sortOrder);
    // Queued downloads: the column that shows their queues is explained once.
    if (complete && load->queued)
        ShowQueueBalloon();
    load->PostHeld(complete);
    delete load;
}

int CDownloaderDlg::ListSameStored(const IncomingLink& link, long listedId)
{
    if (!listLoad || !listLoad->loader)
        return -1;
    SameDownloadRule rule;
    if (!rule.Set(link.address, link.codePage, link.folder.GetText(), link.fileName.GetText()))
        return -1;
    // A record the rule takes may still give no download (its load refuses it): the next one then.
    std::unique_ptr<SessionManager> download;
    while (!download) {
        const long id = listLoad->loader->FindSame(rule);
        if (!id || (listedId > 0 && listedId < id))
            return -1;
        download = listLoad->loader->TakeById(id);
    }
    const int index = downloads->Add(download.get());
    if (index < 0)
        return -1;
    SessionManager* listed = download.release();
    const HTREEITEM view = tree.m_hWnd ? tree.GetSelectedItem() : NULL;
    list.AddItem(listed, FALSE, view && view != tree.allDownloadsNode);
    listLoad->queued = listLoad->queued || listed->queueId > 0;
    ++listLoad->listed;
    return index;
}

void CDownloaderDlg::FinishListLoad()
{
    if (!listLoad || listLoad->inBatch)
        return;
    listLoad->loader->WaitUntilLoaded();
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
        // Downloads not listed yet were never loaded into the list: nothing of theirs runs or needs
        // saving.  (The close box only hides the window: the load goes on.)
        EndListLoad(false);
        return false;
    }
    // A posted message that needs the whole list was kept for it (ListLoad); one sent by this
    // thread (a control's notification, the window's own commands) has it first; one another thread
    // or program waits for (a download's report, a second start's command) is answered at once, on
    // the downloads listed so far.
    if (listLoad && !initializing && !InSendMessage() && !OnlyShowsTheWindow(message, lParam) &&
        !IsListedOnlyTimer(message, wParam) && !IsQuietHandOver(message, lParam))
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
    if (IsExitCommand(WM_COMMAND, wParam)) {
        EndListLoad(false);
        return false;
    }
    if (listLoad && !initializing && !InSendMessage())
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
