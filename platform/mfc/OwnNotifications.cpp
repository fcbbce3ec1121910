// platform/mfc/OwnNotifications.cpp
#include "platform/mfc/OwnNotifications.h"

namespace {

thread_local HHOOK t_hook = NULL;

// A notification taken from the queue was posted: it becomes a WM_NULL that nothing reads.
LRESULT CALLBACK OnGetMessage(int code, WPARAM removal, LPARAM lParam)
{
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && msg && msg->message == WM_NOTIFY) {
        msg->message = WM_NULL;
        msg->wParam = 0;
        msg->lParam = 0;
    }
    (void)removal;
    return ::CallNextHookEx(NULL, code, removal, lParam);
}

} // namespace

namespace OwnNotifications {

void WatchThisThread()
{
    if (!t_hook)
        t_hook = ::SetWindowsHookExW(WH_GETMESSAGE, OnGetMessage, NULL, ::GetCurrentThreadId());
}

bool IsForeign(UINT message)
{
    return message == WM_NOTIFY && ::InSendMessage();
}

} // namespace OwnNotifications
