// platform/mfc/ModelessDialogKeys.cpp
#include "platform/mfc/ModelessDialogKeys.h"
#include <algorithm>
#include <vector>

namespace {

struct ThreadDialogs {
    HHOOK hook = NULL;
    std::vector<HWND> dialogs;
};

thread_local ThreadDialogs t_dialogs;

bool IsKeyboardMessage(UINT message)
{
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

LRESULT CALLBACK OnGetMessage(int code, WPARAM removal, LPARAM lParam)
{
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && removal == PM_REMOVE && msg->hwnd && IsKeyboardMessage(msg->message)) {
        HWND root = ::GetAncestor(msg->hwnd, GA_ROOT);
        const std::vector<HWND>& dialogs = t_dialogs.dialogs;
        // The loop's own IsDialogMessage then sees a WM_NULL and dispatches nothing.
        if (root && std::find(dialogs.begin(), dialogs.end(), root) != dialogs.end() &&
            ::IsDialogMessageW(root, msg)) {
            msg->message = WM_NULL;
            msg->wParam = 0;
            msg->lParam = 0;
        }
    }
    return ::CallNextHookEx(NULL, code, removal, lParam);
}

} // namespace

namespace ModelessDialogKeys {

void Add(HWND dialog)
{
    ThreadDialogs& t = t_dialogs;
    if (!dialog || std::find(t.dialogs.begin(), t.dialogs.end(), dialog) != t.dialogs.end())
        return;
    if (!t.hook)
        t.hook = ::SetWindowsHookExW(WH_GETMESSAGE, OnGetMessage, NULL, ::GetCurrentThreadId());
    if (t.hook)
        t.dialogs.push_back(dialog);
}

bool Contains(HWND dialog)
{
    const std::vector<HWND>& dialogs = t_dialogs.dialogs;
    return dialog && std::find(dialogs.begin(), dialogs.end(), dialog) != dialogs.end();
}

void Remove(HWND dialog)
{
    ThreadDialogs& t = t_dialogs;
    t.dialogs.erase(std::remove(t.dialogs.begin(), t.dialogs.end(), dialog), t.dialogs.end());
    if (t.dialogs.empty() && t.hook) {
        ::UnhookWindowsHookEx(t.hook);
        t.hook = NULL;
    }
}

} // namespace ModelessDialogKeys
