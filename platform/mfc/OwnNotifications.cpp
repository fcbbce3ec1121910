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

// The n bytes at p are committed, readable memory of this process, in one region.
bool ReadableHere(const void* p, SIZE_T n)
{
    MEMORY_BASIC_INFORMATION region = {};
    if (!p || ::VirtualQuery(p, &region, sizeof(region)) != sizeof(region) || region.State != MEM_COMMIT)
        return false;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    if (!(region.Protect & readable) || (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)))
        return false;
    const BYTE* end = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize;
    return static_cast<const BYTE*>(p) + n <= end;
}

} // namespace

namespace OwnNotifications {

void WatchThisThread()
{
    if (!t_hook)
        t_hook = ::SetWindowsHookExW(WH_GETMESSAGE, OnGetMessage, NULL, ::GetCurrentThreadId());
}

bool IsForeign(UINT message, LPARAM lParam)
{
    if (message != WM_NOTIFY || !::InSendMessage())
        return false;
    const NMHDR* record = reinterpret_cast<const NMHDR*>(lParam);
    return !ReadableHere(record, sizeof(NMHDR)) || !::IsWindow(record->hwndFrom) ||
           ::GetWindowThreadProcessId(record->hwndFrom, NULL) != ::GetCurrentThreadId();
}

} // namespace OwnNotifications
