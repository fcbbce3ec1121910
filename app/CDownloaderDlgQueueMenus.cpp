// app/CDownloaderDlgQueueMenus.cpp
// The "Start queue" and "Stop queue" menus of the main menu and of the toolbar's queue buttons.
#include "app/CDownloaderDlg.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"

namespace {

const UINT kStartQueueBase = 10247;
const UINT kStopQueueBase = 10450;
const UINT kStartPlaceholder = 34026;
const UINT kStopPlaceholder = 34028;
// Menus list at most this many queues.
const INT_PTR kMenuQueues = 200;

} // namespace

void CDownloaderDlg::FindQueueMenus(HMENU menu)
{
    if (!menu)
        return;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (!sub)
            continue;
        FindQueueMenus(sub);
        const UINT first = GetMenuItemID(sub, 0);
        if (first == kStartPlaceholder) {
            startQueueMenu = sub;
            FillStartQueueMenu();
        } else if (first == kStopPlaceholder) {
            stopQueueMenu = sub;
            FillStopQueueMenu();
        }
    }
}

void CDownloaderDlg::FillQueueMenu(HMENU menu, UINT firstId, int formatText, bool greyWhenRunning)
{
    try {
        if (!menu)
            return;
        for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i)
            RemoveMenu(menu, i, MF_BYPOSITION);
        if (!QueueCollectionPtr)
            return;
        for (INT_PTR n = 0; n < QueueCollectionPtr->GetCount() && n < kMenuQueues; ++n) {
            CDownloadQueue* queue = QueueCollectionPtr->GetAt(n);
            if (!queue)
                continue;
            CString text;
            text.Format(GetFixedText(formatText), queue->schedule.queueName.GetString());
            const bool running = queue->running != 0;
            const UINT grey = running == greyWhenRunning ? MF_GRAYED : 0;
            AppendMenuA(menu, MF_STRING | grey, firstId + static_cast<UINT>(n), text);
        }
    } catch (...) {
    }
}

void CDownloaderDlg::FillStartQueueMenu()
{
    FillQueueMenu(startQueueMenu, kStartQueueBase, 20778, true);
}

void CDownloaderDlg::FillStopQueueMenu()
{
    FillQueueMenu(stopQueueMenu, kStopQueueBase, 20779, false);
}

void CDownloaderDlg::OnMenuSelect(HMENU menu)
{
    if (menu && menu == ::GetMenu(m_hWnd)) {
        FillStartQueueMenu();
        FillStopQueueMenu();
    }
}

void CDownloaderDlg::EnableQueueMenuItems(long queueId)
{
    try {
        if (!QueueCollectionPtr)
            return;
        for (INT_PTR n = 0; n < QueueCollectionPtr->GetCount() && n < kMenuQueues; ++n) {
            CDownloadQueue* queue = QueueCollectionPtr->GetAt(n);
            if (!queue || queue->id != queueId)
                continue;
            const bool running = queue->running != 0;
            if (startQueueMenu)
                EnableMenuItem(startQueueMenu, kStartQueueBase + static_cast<UINT>(n),
                               MF_BYCOMMAND | (running ? MF_GRAYED : MF_ENABLED));
            if (stopQueueMenu)
                EnableMenuItem(stopQueueMenu, kStopQueueBase + static_cast<UINT>(n),
                               MF_BYCOMMAND | (running ? MF_ENABLED : MF_GRAYED));
            return;
        }
    } catch (...) {
    }
}

POINT CDownloaderDlg::QueueMenuPoint(UINT buttonId) const
{
    POINT at = {0, 0};
    const int index = toolbar.m_hWnd ? toolbar.CommandToIndex(buttonId) : -1;
    RECT r;
    if (index < 0 || !toolbar.GetItemRect(index, &r)) {
        GetCursorPos(&at);
        return at;
    }
    MapWindowPoints(toolbar.m_hWnd, NULL, reinterpret_cast<POINT*>(&r), 2);
    at.x = r.left;
    at.y = r.bottom + 1;
    return at;
}

void CDownloaderDlg::DropDownStartQueueMenu()
{
    try {
        if (!QueueCollectionPtr || !startQueueMenu)
            return;
        FillStartQueueMenu();
        POINT at = QueueMenuPoint(34030);
        TrackTrayPopupMenu(m_hWnd, at.x, at.y, startQueueMenu);
    } catch (...) {
    }
}

void CDownloaderDlg::DropDownStopQueueMenu()
{
    try {
        if (!QueueCollectionPtr || !stopQueueMenu)
            return;
        FillStopQueueMenu();
        POINT at = QueueMenuPoint(34031);
        TrackTrayPopupMenu(m_hWnd, at.x, at.y, stopQueueMenu);
    } catch (...) {
    }
}
