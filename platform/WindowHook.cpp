// platform/WindowHook.cpp
#include "platform/WindowHook.h"
#include <vector>

namespace {

struct Hook {
    HWND window = NULL;
    SUBCLASSPROC proc = nullptr;  // null once taken out while another procedure stands in front
    UINT_PTR id = 0;
    DWORD_PTR data = 0;
    WNDPROC previous = nullptr;
};

class HookTable {
public:
    HookTable() { InitializeCriticalSection(&m_lock); }
    HookTable(const HookTable&) = delete;
    HookTable& operator=(const HookTable&) = delete;

    bool Find(HWND window, Hook& hook)
    {
        EnterCriticalSection(&m_lock);
        bool found = false;
        for (const Hook& one : m_hooks)
            if (one.window == window) {
                hook = one;
                found = true;
                break;
            }
        LeaveCriticalSection(&m_lock);
        return found;
    }
    bool Add(const Hook& hook)
    {
        EnterCriticalSection(&m_lock);
        bool taken = false;
        for (const Hook& one : m_hooks)
            taken = taken || one.window == hook.window;
        if (!taken)
            m_hooks.push_back(hook);
        LeaveCriticalSection(&m_lock);
        return !taken;
    }
    void SetPrevious(HWND window, WNDPROC previous)
    {
        EnterCriticalSection(&m_lock);
        for (Hook& one : m_hooks)
            if (one.window == window)
                one.previous = previous;
        LeaveCriticalSection(&m_lock);
    }
    void Disable(HWND window)
    {
        EnterCriticalSection(&m_lock);
        for (Hook& one : m_hooks)
            if (one.window == window)
                one.proc = nullptr;
        LeaveCriticalSection(&m_lock);
    }
    void Erase(HWND window)
    {
        EnterCriticalSection(&m_lock);
        for (size_t i = 0; i < m_hooks.size(); ++i)
            if (m_hooks[i].window == window) {
                m_hooks.erase(m_hooks.begin() + i);
                break;
            }
        LeaveCriticalSection(&m_lock);
    }

private:
    CRITICAL_SECTION m_lock;
    std::vector<Hook> m_hooks;
};

// Never destroyed: windows may still get messages while the process's statics go.
HookTable& Table()
{
    static HookTable* table = new HookTable;
    return *table;
}

LRESULT CALLBACK HookedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Hook hook;
    if (!Table().Find(window, hook))
        return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = hook.proc ? hook.proc(window, message, wParam, lParam, hook.id, hook.data)
                               : CallWindowProcW(hook.previous, window, message, wParam, lParam);
    // The window's last message: its handle may soon name another window.
    if (message == WM_NCDESTROY)
        Table().Erase(window);
    return result;
}

} // namespace

bool SetWindowHook(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data)
{
    if (!window || !proc || !IsWindow(window))
        return false;
    Hook hook;
    hook.window = window;
    hook.proc = proc;
    hook.id = id;
    hook.data = data;
    if (!Table().Add(hook))
        return false;
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HookedWindowProc)));
    if (!previous) {
        Table().Erase(window);
        return false;
    }
    Table().SetPrevious(window, previous);
    return true;
}

void RemoveWindowHook(HWND window, SUBCLASSPROC proc, UINT_PTR id)
{
    Hook hook;
    if (!Table().Find(window, hook) || hook.proc != proc || hook.id != id)
        return;
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == &HookedWindowProc) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook.previous));
        Table().Erase(window);
    } else {
        Table().Disable(window);
    }
}

LRESULT DefWindowHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Hook hook;
    if (!Table().Find(window, hook) || !hook.previous)
        return DefWindowProcW(window, message, wParam, lParam);
    return CallWindowProcW(hook.previous, window, message, wParam, lParam);
}
