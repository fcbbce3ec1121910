// tests/support/ModalDialogDriver.cpp
#include "tests/support/ModalDialogDriver.h"
#include <cstdio>
#include <vector>

namespace orxtest {

namespace {

struct Driver {
    const std::function<void(HWND)>* script;
    DWORD started;
    DWORD timeoutMs;
    bool ran;
};
Driver* g_driver = nullptr;

BOOL CALLBACK FindDialog(HWND window, LPARAM result)
{
    char className[16] = "";
    GetClassNameA(window, className, sizeof(className));
    if (lstrcmpA(className, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (!g_driver || g_driver->ran) {
        KillTimer(NULL, timer);
        return;
    }
    HWND dialog = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) {
        if (GetTickCount() - g_driver->started > g_driver->timeoutMs) {
            // The modal loop then runs until something else ends it: say why in the log.
            std::fprintf(stderr, "RunModalDialog: no dialog showed within %lu ms; the script does not run\n",
                         (unsigned long)g_driver->timeoutMs);
            KillTimer(NULL, timer);
        }
        return;
    }
    KillTimer(NULL, timer);
    g_driver->ran = true;
    (*g_driver->script)(dialog);
}

struct SequenceDriver {
    const std::vector<std::function<void(HWND)>>* scripts;
    std::vector<HWND> handled;
    HWND ignore;
    DWORD started;
    DWORD timeoutMs;
};
SequenceDriver* g_sequence = nullptr;

BOOL CALLBACK FindNewDialog(HWND window, LPARAM result)
{
    char className[16] = "";
    GetClassNameA(window, className, sizeof(className));
    if (lstrcmpA(className, "#32770") != 0 || !IsWindowVisible(window) || window == g_sequence->ignore)
        return TRUE;
    for (HWND h : g_sequence->handled)
        if (h == window)
            return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

void CALLBACK OnSequenceTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (!g_sequence || g_sequence->handled.size() >= g_sequence->scripts->size()) {
        KillTimer(NULL, timer);
        return;
    }
    if (GetTickCount() - g_sequence->started > g_sequence->timeoutMs) {
        std::fprintf(stderr, "RunModalDialogs: dialog %u did not show within %lu ms; the rest of the scripts do not run\n",
                     (unsigned)g_sequence->handled.size() + 1, (unsigned long)g_sequence->timeoutMs);
        KillTimer(NULL, timer);
        return;
    }
    HWND dialog = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindNewDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog)
        return;
    size_t step = g_sequence->handled.size();
    g_sequence->handled.push_back(dialog);
    g_sequence->started = GetTickCount();
    (*g_sequence->scripts)[step](dialog);
}

} // namespace

INT_PTR RunModalDialogs(const std::function<INT_PTR()>& modal, const std::vector<std::function<void(HWND)>>& scripts,
                        size_t* ran, DWORD timeoutMs, HWND ignore)
{
    SequenceDriver driver = {&scripts, {}, ignore, GetTickCount(), timeoutMs};
    SequenceDriver* previous = g_sequence;
    g_sequence = &driver;
    UINT_PTR timer = SetTimer(NULL, 0, 20, OnSequenceTimer);
    INT_PTR result = modal();
    KillTimer(NULL, timer);
    g_sequence = previous;
    if (ran)
        *ran = driver.handled.size();
    return result;
}

INT_PTR RunModalDialog(const std::function<INT_PTR()>& modal, const std::function<void(HWND)>& script,
                       DWORD timeoutMs)
{
    Driver driver = {&script, GetTickCount(), timeoutMs, false};
    Driver* previous = g_driver;
    g_driver = &driver;
    UINT_PTR timer = SetTimer(NULL, 0, 20, OnTimer);
    INT_PTR result = modal();
    if (!driver.ran)
        KillTimer(NULL, timer);
    g_driver = previous;
    return result;
}

std::string ControlText(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    int length = GetWindowTextLengthA(control);
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(control, text.data(), length + 1);
    return text.data();
}

} // namespace orxtest
