// tests/support/InputScript.cpp
#include "tests/support/InputScript.h"
#include "tests/support/LoopbackPeers.h"
#include <cstring>

namespace orxtest {

InputScript::InputScript(std::function<void(InputScript&)> steps) : m_steps(std::move(steps))
{
    m_thread = CreateThread(NULL, 0, Run, this, 0, NULL);
}

InputScript::~InputScript()
{
    WaitForSingleObject(m_thread, 60000);
    CloseHandle(m_thread);
}

bool InputScript::Done() const
{
    return WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0;
}

bool InputScript::WaitFor(const std::function<bool()>& condition, const char* what, DWORD ms)
{
    for (DWORD start = GetTickCount(); !condition();) {
        if (GetTickCount() - start > ms) {
            Fail(std::string("timed out waiting for ") + what);
            return false;
        }
        WaitForSingleObject(GetCurrentThread(), 20);
    }
    return true;
}

bool InputScript::Xdotool(const std::vector<std::string>& args)
{
    std::string error;
    if (RunXdotool(args, &error))
        return true;
    Fail("xdotool: " + error);
    return false;
}

bool InputScript::Click(POINT at, const char* button)
{
    return Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", button});
}

bool InputScript::Move(POINT at)
{
    return Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)});
}

bool InputScript::Key(const char* key)
{
    return Xdotool({"key", key});
}

void InputScript::Fail(const std::string& why)
{
    if (m_failure.empty())
        m_failure = why;
}

DWORD WINAPI InputScript::Run(LPVOID self)
{
    InputScript* script = static_cast<InputScript*>(self);
    script->m_steps(*script);
    return 0;
}

POINT Centre(const RECT& r)
{
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

HWND ShownMenu()
{
    for (HWND w = FindWindowExA(NULL, NULL, "#32768", NULL); w; w = FindWindowExA(NULL, w, "#32768", NULL)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (IsWindowVisible(w) && process == GetCurrentProcessId())
            return w;
    }
    return NULL;
}

bool MenuShowsAt(POINT at)
{
    for (HWND w = FindWindowExA(NULL, NULL, "#32768", NULL); w; w = FindWindowExA(NULL, w, "#32768", NULL)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        RECT r;
        if (IsWindowVisible(w) && process == GetCurrentProcessId() && GetWindowRect(w, &r) && PtInRect(&r, at))
            return true;
    }
    return false;
}

int PositionOf(HMENU menu, UINT command)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        if (GetMenuItemID(menu, i) == command)
            return i;
    return -1;
}

bool ClickMenuItem(InputScript& s, HMENU menu, UINT command)
{
    const int position = PositionOf(menu, command);
    RECT item = {};
    if (position < 0 || !s.WaitFor(
                            [&] {
                                return ShownMenu() && GetMenuItemRect(NULL, menu, position, &item) &&
                                       MenuShowsAt(Centre(item));
                            },
                            "the menu"))
        return false;
    return s.Click(Centre(item));
}

HWND ShownDialog(const char* caption, HWND mainWindow)
{
    for (HWND w = FindWindowExA(NULL, NULL, "#32770", NULL); w; w = FindWindowExA(NULL, w, "#32770", NULL)) {
        char text[256] = "";
        GetWindowTextA(w, text, sizeof(text));
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (w != mainWindow && IsWindowVisible(w) && process == GetCurrentProcessId() && !std::strcmp(text, caption))
            return w;
    }
    return NULL;
}

} // namespace orxtest
