// scheduler/CQueueTabDrag.cpp
// Rows of the queue page dragged to another place in the queue, or onto another queue of the
// Scheduler dialog's tree.
#include "scheduler/CQueueTab.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/QueueCommand.h"
#include <commctrl.h>

namespace {

const COLORREF kDragBackground = RGB(0, 255, 0);
const int kHotSpot = 8;

struct RowImage {
    HIMAGELIST image;
    POINT at;
    SIZE size;
};

} // namespace

// The drag images of the selected rows in view, drawn on one bitmap whose pure green is clear.
HIMAGELIST CQueueTab::CreateDragImage(POINT* origin)
{
    HWND list = m_list.GetSafeHwnd();
    RECT client;
    ::GetClientRect(list, &client);
    std::vector<RowImage> parts;
    RECT all = {0, 0, 0, 0};
    for (int row : SelectedRows()) {
        RECT bounds = {};
        bounds.left = LVIR_BOUNDS;
        RECT visible;
        if (!::SendMessageA(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds)) ||
            !::IntersectRect(&visible, &bounds, &client))
            continue;
        RowImage part = {};
        part.image = reinterpret_cast<HIMAGELIST>(
            ::SendMessageA(list, LVM_CREATEDRAGIMAGE, row, reinterpret_cast<LPARAM>(&part.at)));
        int cx = 0, cy = 0;
        if (!part.image || !ImageList_GetIconSize(part.image, &cx, &cy)) {
            if (part.image)
                ImageList_Destroy(part.image);
            continue;
        }
        part.size.cx = cx, part.size.cy = cy;
        RECT r = {part.at.x, part.at.y, part.at.x + cx, part.at.y + cy};
        if (parts.empty())
            all = r;
        else
            ::UnionRect(&all, &all, &r);
        parts.push_back(part);
    }
    HIMAGELIST result = NULL;
    const int width = all.right - all.left, height = all.bottom - all.top;
    if (!parts.empty() && width > 0 && height > 0) {
        HDC screen = ::GetDC(NULL);
        HDC dc = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ old = ::SelectObject(dc, bitmap);
        HBRUSH green = ::CreateSolidBrush(kDragBackground);
        RECT fill = {0, 0, width, height};
        ::FillRect(dc, &fill, green);
        ::DeleteObject(green);
        for (const RowImage& part : parts)
            ImageList_Draw(part.image, 0, dc, part.at.x - all.left, part.at.y - all.top, ILD_NORMAL);
        ::SelectObject(dc, old);
        result = ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, 1, 0);
        if (result && ImageList_AddMasked(result, bitmap, kDragBackground) < 0) {
            ImageList_Destroy(result);
            result = NULL;
        }
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
        ::ReleaseDC(NULL, screen);
        origin->x = all.left, origin->y = all.top;
    }
    for (const RowImage& part : parts)
        ImageList_Destroy(part.image);
    return result;
}

void CQueueTab::OnBeginDrag(const NMLISTVIEW* view)
{
    if (m_dragging || !view || view->iItem < 0)
        return;
    m_dragStartRow = view->iItem;
    POINT origin = {};
    m_dragImage = CreateDragImage(&origin);
    if (!m_dragImage)
        m_dragImage = reinterpret_cast<HIMAGELIST>(::SendMessageA(m_list.GetSafeHwnd(), LVM_CREATEDRAGIMAGE,
                                                                  view->iItem, reinterpret_cast<LPARAM>(&origin)));
    POINT at;
    ::GetCursorPos(&at);
    if (m_dragImage && ImageList_BeginDrag(m_dragImage, 0, kHotSpot, kHotSpot))
        ImageList_DragEnter(NULL, at.x, at.y);
    m_dragging = true;
    m_dropRow = -1;
    m_dropItem = NULL;
    m_overList = false;
    ::SetCapture(m_hWnd);
}

HTREEITEM CQueueTab::TreeTargetAt(POINT screen) const
{
    if (!m_tree || !m_tree->GetSafeHwnd())
        return NULL;
    POINT client = screen;
    ::ScreenToClient(m_tree->GetSafeHwnd(), &client);
    UINT flags = 0;
    HTREEITEM item = m_tree->HitTest(client, &flags);
    // "Download limits" carries no queue id; the shown queue is no target of its own files.
    if (!item || !(flags & TVHT_ONITEM) || m_tree->GetItemData(item) == 0 || item == m_tree->GetSelectedItem())
        return NULL;
    return item;
}

void CQueueTab::OnMouseMove(POINT screen)
{
    if (m_dragImage)
        ImageList_DragMove(screen.x, screen.y);
    HWND under = ::WindowFromPoint(screen);
    HWND list = m_list.GetSafeHwnd();
    m_overList = under && (under == list || ::IsChild(list, under));
    HTREEITEM target = NULL;
    if (m_overList) {
        LVHITTESTINFO hit = {};
        hit.pt = screen;
        ::ScreenToClient(list, &hit.pt);
        m_dropRow = static_cast<int>(::SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    } else if (m_tree && under == m_tree->GetSafeHwnd()) {
        target = TreeTargetAt(screen);
    }
    if (target != m_dropItem) {
        if (m_dropItem)
            SendCommandIfWindow(notifyWindow, ID_SCHED_DROP_HIGHLIGHT, 0);
        m_dropItem = target;
        if (target)
            SendCommandIfWindow(notifyWindow, ID_SCHED_DROP_HIGHLIGHT, 1);
    }
    ::SetCursor(m_overList || target ? m_arrow : m_noDrop);
}

void CQueueTab::OnLButtonUp(POINT screen)
{
    OnMouseMove(screen);
    const bool overList = m_overList;
    const int dropRow = m_dropRow;
    const HTREEITEM target = m_dropItem;
    EndDrag();
    if (overList)
        ReorderByDrop(dropRow);
    else if (target)
        MoveToQueue(target);
}

void CQueueTab::EndDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    ::ReleaseCapture();
    if (m_dragImage) {
        ImageList_DragLeave(NULL);
        ImageList_EndDrag();
        ImageList_Destroy(m_dragImage);
        m_dragImage = NULL;
    }
    m_dropItem = NULL;
    SendCommandIfWindow(notifyWindow, ID_SCHED_DROP_HIGHLIGHT, 0);
}

void CQueueTab::ReorderByDrop(int dropRow)
{
    const int count = m_list.GetItemCount();
    if (!m_queue || m_dragStartRow < 0 || m_dragStartRow >= count || dropRow == m_dragStartRow)
        return;
    const int target = dropRow >= 0 ? dropRow : count - 1;
    long anchor = RowDownload(target);
    const std::vector<int> rows = SelectedRows();
    if (rows.size() <= 1) {
        const long moved = RowDownload(m_dragStartRow);
        if (!m_queue->MoveItem(moved, anchor, m_dragStartRow < target))
            return;
        DeleteRow(m_dragStartRow);
        const int row = InsertRow(target, moved);
        if (row >= 0)
            SelectRow(row, true);
        return;
    }
    if (rows.front() == target)
        return;
    const bool down = rows.front() < target;
    std::vector<long> moved;
    for (int row : rows)
        moved.push_back(RowDownload(row));
    // Moving down, each entry goes after the one before it, so the block keeps its order.
    for (long id : moved)
        if (m_queue->MoveItem(id, anchor, down) && down)
            anchor = id;
    Refill();
    for (long id : moved) {
        const int row = FindRow(id);
        if (row >= 0)
            SelectRow(row, true);
    }
}

void CQueueTab::MoveToQueue(HTREEITEM item)
{
    CDownloadQueue* target = QueueCollectionPtr && m_tree
                                 ? QueueCollectionPtr->FindQueue(static_cast<long>(m_tree->GetItemData(item)))
                                 : nullptr;
    if (!target || target == m_queue)
        return;
    std::vector<long> ids;
    for (int row : SelectedRows())
        ids.push_back(RowDownload(row));
    QueueDownloadLookup* lookup = GetQueueDownloadLookup();
    for (long id : ids) {
        QueueRowFacts facts = {};
        if (!lookup || !lookup->GetRowFacts(id, &facts))
            continue;
        // A one-time queue runs once through its files: a complete one has nothing to do there.
        if (target->schedule.oneTime && facts.status == 3)
            continue;
        QueueCollectionPtr->RemoveDownloadFromQueues(id, 1);
        target->AddDownload(id);
    }
    SendCommandIfWindow(notifyWindow, ID_SCHED_QUEUES_CHANGED, 0);
}
