// app/CDownloaderDlgBalloon.cpp
// The one-time balloon tip that points at the list's "Q" column, and the label editing of the
// tree's nodes (only grabber projects may be renamed).
#include "app/CDownloaderDlg.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"

namespace {

const int kQueueColumn = 2;

// The "Q" column's header rectangle in screen coordinates; false when it cannot be had.
bool QueueColumnRect(HWND list, RECT& rect)
{
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    if (!header)
        return false;
    if (!SendMessageA(header, HDM_GETITEMRECT, kQueueColumn, reinterpret_cast<LPARAM>(&rect)))
        return false;
    MapWindowPoints(header, NULL, reinterpret_cast<POINT*>(&rect), 2);
    return true;
}

} // namespace

void CDownloaderDlg::ShowQueueBalloon()
{
    try {
        if (!g_orxRegKey || RegQueryValueExA(g_orxRegKey, "bShBTtFQCI", NULL, NULL, NULL, NULL) == ERROR_SUCCESS)
            return;
        if (!IsWindowVisible(m_hWnd) || GetForegroundWindow() != m_hWnd || initializing) {
            // Tried again once the window shows.
            if (!IsTimerArmed(QUEUE_BALLOON_TIMER))
                ArmTimer(QUEUE_BALLOON_TIMER, 500);
            return;
        }
        DisarmTimer(QUEUE_BALLOON_TIMER);
        RECT column, client;
        HWND listWindow = list.GetSafeHwnd();
        if (!listWindow || !QueueColumnRect(listWindow, column) || !GetClientRect(listWindow, &client))
            return;
        MapWindowPoints(listWindow, NULL, reinterpret_cast<POINT*>(&client), 2);
        if (column.right <= column.left || column.left < client.left || column.right > client.right)
            return;
        if (!WriteSettingDword("bShBTtFQCI", 1))
            return;
        POINT at = {column.right - 4, column.bottom - 4};
        queueBalloon = ShowBalloonTip(listWindow, GetFixedText(20780), GetFixedText(20781), FALSE, &at);
    } catch (...) {
    }
}

void CDownloaderDlg::PlaceQueueBalloon()
{
    if (!queueBalloon)
        return;
    if (!IsWindow(queueBalloon)) {
        queueBalloon = NULL;
        return;
    }
    RECT column, desktop;
    if (!QueueColumnRect(list.GetSafeHwnd(), column) || !GetWindowRect(GetDesktopWindow(), &desktop))
        return;
    if (column.right < desktop.right && column.bottom < desktop.bottom && column.right > desktop.left &&
        column.bottom > desktop.top)
        SendMessageA(queueBalloon, TTM_TRACKPOSITION, 0, MAKELPARAM(column.right - 4, column.bottom - 4));
}

void CDownloaderDlg::CloseQueueBalloon()
{
    if (queueBalloon && IsWindow(queueBalloon))
        SendMessageA(queueBalloon, WM_CLOSE, 0, 0);
    queueBalloon = NULL;
}

bool CDownloaderDlg::OnBalloonMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_MOVE:
        if (queueBalloon) {
            int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
            // Moved off the screen, as a minimised window is.
            if (x < -1000 && y < -1000)
                CloseQueueBalloon();
            else
                PlaceQueueBalloon();
        }
        return false;
    case WM_TIMER:
        if (wParam != QUEUE_BALLOON_TIMER)
            return false;
        DisarmTimer(QUEUE_BALLOON_TIMER);
        ShowQueueBalloon();
        *pResult = 0;
        return true;
    case WM_NOTIFY: {
        NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header || header->idFrom != IDC_CATEGORIES_TREE)
            return false;
        if (header->code == TVN_BEGINLABELEDITA || header->code == TVN_BEGINLABELEDITW) {
            HTREEITEM node = reinterpret_cast<NMTVDISPINFOA*>(lParam)->item.hItem;
            // Only a grabber project may be renamed; the grabber's catalogue takes the name.
            *pResult = tree.GetParentItem(node) == tree.grabberProjectsNode && IsCommandBuilt(10032) ? FALSE : TRUE;
            return true;
        }
        if (header->code == TVN_ENDLABELEDITA || header->code == TVN_ENDLABELEDITW) {
            *pResult = FALSE;
            return true;
        }
        return false;
    }
    }
    return false;
}
