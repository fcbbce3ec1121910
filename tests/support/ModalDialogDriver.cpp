// tests/support/ModalDialogDriver.cpp
#include "tests/support/ModalDialogDriver.h"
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
        if (GetTickCount() - g_driver->started > g_driver->timeoutMs)
            KillTimer(NULL, timer);
        return;
    }
    KillTimer(NULL, timer);
    g_driver->ran = true;
    (*g_driver->script)(dialog);
}

} // namespace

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
