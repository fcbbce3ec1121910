// app/COrxListCtrlHeader.cpp
// The header's rules and the queue marks of the download list.
#include "app/COrxListCtrl.h"
#include "app/MainWndCommands.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/GlobalErrorLog.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "app/AppPointers.h"
#include "platform/WindowHook.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/OwnNotifications.h"
#include "resources/OrxApp/MainWindowImagesRes.h"

namespace {

const UINT_PTR kSubclassId = 0x4F4C;
// The narrowest the last visible column may become: its divider must stay reachable.
const int kLastColumnMinWidth = 15;

bool IsHeaderItemCode(UINT code)
{
    return code <= HDN_FIRST && code >= HDN_LAST;
}

} // namespace

COrxListCtrl::~COrxListCtrl()
{
    if (m_hWnd && IsWindow(m_hWnd)) {
        RemoveWindowHook(m_hWnd, ListSubclassProc, kSubclassId);
        if (header.m_hWnd)
            RemoveWindowHook(header.m_hWnd, HeaderSubclassProc, kSubclassId);
    }
    header.Detach();
    if (headerImages)
        ImageList_Destroy(headerImages);
}

void COrxListCtrl::InitHeaderImages()
{
    HWND headerWindow = GetHeaderCtrl();
    if (!headerWindow || headerImages)
        return;
    headerImages = ImageList_Create(16, 14, ILC_COLOR32 | ILC_MASK, 2, 2);
    if (!headerImages)
        return;
    HBITMAP arrows = LoadBitmapA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDB_HEADER_SORT));
    if (arrows) {
        ImageList_AddMasked(headerImages, arrows, RGB(192, 192, 192));
        DeleteObject(arrows);
    }
    ::SendMessageA(headerWindow, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(headerImages));
}

// Not comctl32's subclassing: under Wine it costs three server round trips per message, and
// filling a row takes a dozen messages to the list and its header.
void COrxListCtrl::SubclassWindows()
{
    OwnNotifications::WatchThisThread();
    SetWindowHook(m_hWnd, ListSubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    HWND headerWindow = GetHeaderCtrl();
    if (headerWindow && !header.m_hWnd && header.Attach(headerWindow)) {
        header.notifyWindow = mainWindow;
        SetWindowHook(headerWindow, HeaderSubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(&header));
    }
}

LRESULT CALLBACK COrxListCtrl::ListSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR data)
{
    COrxListCtrl* self = reinterpret_cast<COrxListCtrl*>(data);
    // Not even the list's own procedure reads a foreign notification.
    if (OwnNotifications::IsForeign(message, lParam))
        return 0;
    if (self->m_hWnd == window) {
        if (message == WM_NOTIFY && self->header.m_hWnd &&
            reinterpret_cast<NMHDR*>(lParam)->hwndFrom == self->header.m_hWnd) {
            NMHDR* notify = reinterpret_cast<NMHDR*>(lParam);
            LRESULT result = 0;
            if (self->OnHeaderNotify(notify, &result))
                return result;
            result = DefWindowHookProc(window, message, wParam, lParam);
            // Wine's header drops a width changed in its notification: the width is mended after.
            if (!self->updating && (notify->code == HDN_ITEMCHANGEDA || notify->code == HDN_ITEMCHANGEDW))
                self->KeepLastColumnReachable(reinterpret_cast<NMHEADERA*>(lParam)->iItem);
            return result;
        } else if (message == WM_DESTROY) {
            self->SaveSettings();
        }
    }
    return DefWindowHookProc(window, message, wParam, lParam);
}

LRESULT CALLBACK COrxListCtrl::HeaderSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                  DWORD_PTR data)
{
    COrxHeaderCtrl* self = reinterpret_cast<COrxHeaderCtrl*>(data);
    if (OwnNotifications::IsForeign(message, lParam))
        return 0;
    if (message == WM_NCDESTROY) {
        if (self->m_hWnd == window)
            self->Detach();
    } else if (self->m_hWnd == window) {
        LRESULT result = 0;
        if (self->OnMessage(message, wParam, lParam, &result))
            return result;
    }
    return DefWindowHookProc(window, message, wParam, lParam);
}

bool COrxListCtrl::OnHeaderNotify(NMHDR* notify, LRESULT* result)
{
    if (updating || !IsHeaderItemCode(notify->code))
        return false;
    try {
        NMHEADERA* item = reinterpret_cast<NMHEADERA*>(notify);
        if (item->iItem >= 0 && item->iItem < kColumnCount && !columns[item->iItem].visible) {
            *result = 1;
            return true;
        }
        if (notify->code == HDN_ENDDRAG && mainWindow)
            PostMessageA(mainWindow, WM_COMMAND, ID_LIST_COLUMNS_REORDERED, 0);
        // HDITEMA and HDITEMW agree up to the width.
        if ((notify->code == HDN_ITEMCHANGINGA || notify->code == HDN_ITEMCHANGINGW) && item->pitem &&
            (item->pitem->mask & HDI_WIDTH) && item->pitem->cxy >= 0 && item->pitem->cxy < kLastColumnMinWidth &&
            item->iItem >= 0 && item->iItem < kColumnCount) {
            if (IsLastVisibleColumn(item->iItem))
                item->pitem->cxy = kLastColumnMinWidth;
        }
    } catch (CException* e) {
        e->Delete();
        GlobalErrorLog().Write("Unk err in COrxLC::DSA", 1);
    } catch (...) {
        GlobalErrorLog().Write("Unk err in COrxLC::DSA", 1);
    }
    return false;
}

// The column that follows in display order is hidden, or there is none; true as well when the
// order cannot be read.
bool COrxListCtrl::IsLastVisibleColumn(int column) const
{
    INT32 shown[kColumnCount];
    if (!GetColumnOrderArray(shown, kColumnCount) || !IsColumnOrder(shown))
        return true;
    for (int p = 0; p < kColumnCount; ++p)
        if (shown[p] == column)
            return p + 1 == kColumnCount || !columns[shown[p + 1]].visible;
    return true;
}

void COrxListCtrl::KeepLastColumnReachable(int column)
{
    if (column < 0 || column >= kColumnCount || !columns[column].visible || !IsLastVisibleColumn(column))
        return;
    const int width = GetColumnWidth(column);
    if (width >= 0 && width < kLastColumnMinWidth)
        SetColumnWidth(column, kLastColumnMinWidth);
}

bool COrxHeaderCtrl::CanResizeAt(POINT client) const
{
    int total = 0;
    for (int i = 0; i < 11; ++i) {
        HDITEMA item = {};
        item.mask = HDI_WIDTH;
        if (::SendMessageA(m_hWnd, HDM_GETITEMA, i, reinterpret_cast<LPARAM>(&item)))
            total += item.cxy;
    }
    return !(client.x >= total && client.x < total + GetSystemMetrics(SM_CXCURSOR) / 2);
}

bool COrxHeaderCtrl::OnMessage(UINT message, WPARAM, LPARAM lParam, LRESULT* result)
{
    POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_NCHITTEST:
        ScreenToClient(m_hWnd, &at);
        canResize = CanResizeAt(at);
        return false;
    case WM_SETCURSOR:
        if (canResize)
            return false;
        SetCursor(LoadCursor(NULL, IDC_ARROW));
        *result = TRUE;
        return true;
    case WM_LBUTTONDBLCLK:
        if (CanResizeAt(at))
            return false;
        *result = 0;
        return true;
    case WM_RBUTTONUP:
        if (notifyWindow)
            PostMessageA(notifyWindow, WM_COMMAND, ID_LIST_HEADER_MENU, 0);
        return false;
    }
    return false;
}

// Only rows of a queue ask for their sub-items, and only the queue column for its post-paint:
// every notification is a round of the dialog's message result, which Wine keeps in its server.
LRESULT COrxListCtrl::OnCustomDraw(NMLVCUSTOMDRAW* draw)
{
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return QueueOfRow(draw->nmcd.lItemlParam) ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        return draw->iSubItem == 2 ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
    case CDDS_ITEMPOSTPAINT | CDDS_SUBITEM:
        break;
    default:
        return 0;
    }
    CDownloadQueue* queue = draw->iSubItem == 2 ? QueueOfRow(draw->nmcd.lItemlParam) : nullptr;
    if (!queue)
        return 0;
    const UINT bitmapId = QueueMarkBitmap(queue->id, queue->schedule.oneTime != 0, queue->schedule.isStartEnabled != 0);
    RECT cell = {LVIR_BOUNDS, 2, 0, 0};  // flags in left, the sub-item in top
    ::SendMessageA(m_hWnd, LVM_GETSUBITEMRECT, draw->nmcd.dwItemSpec, reinterpret_cast<LPARAM>(&cell));
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, 0));
    if (bitmap) {
        HDC memory = CreateCompatibleDC(draw->nmcd.hdc);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(draw->nmcd.hdc, cell.left + 1, cell.top + 2, 16, 13, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(bitmap);
    }
    return CDRF_SKIPDEFAULT;
}

CDownloadQueue* COrxListCtrl::QueueOfRow(LPARAM itemData) const
{
    SessionManager* download = FindDownload(static_cast<long>(itemData));
    return download && download->queueId && QueueCollectionPtr ? QueueCollectionPtr->FindQueue(download->queueId)
                                                               : nullptr;
}

UINT COrxListCtrl::QueueMarkBitmap(long queueId, bool oneTime, bool startEnabled)
{
    UINT base = 323;
    if (queueId == 1)
        base = 311;
    else if (queueId == 2)
        base = 315;
    else if (oneTime)
        base = 319;
    return base + (startEnabled ? 1 : 0);
}
