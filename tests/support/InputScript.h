// tests/support/InputScript.h
#pragma once
// Real mouse clicks and key strokes (xdotool) on the program's windows, run by a thread of their
// own while the test's thread serves the windows, their menus and their dialogs.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

namespace orxtest {

// Each step waits for what it needs on the screen, within a bound; the first failure is kept and
// ends the script.
class InputScript {
public:
    explicit InputScript(std::function<void(InputScript&)> steps);
    ~InputScript();
    InputScript(const InputScript&) = delete;
    InputScript& operator=(const InputScript&) = delete;

    bool Done() const;
    const std::string& Failure() const { return m_failure; }

    // Waits (within the bound) until the condition holds; false ends the script.
    bool WaitFor(const std::function<bool()>& condition, const char* what, DWORD ms = 10000);
    bool Xdotool(const std::vector<std::string>& args);
    bool Click(POINT at, const char* button = "1");
    bool Move(POINT at);
    bool Key(const char* key);
    void Fail(const std::string& why);

private:
    static DWORD WINAPI Run(LPVOID self);
    std::function<void(InputScript&)> m_steps;
    std::string m_failure;
    HANDLE m_thread;
};

POINT Centre(const RECT& r);
// The visible popup menu window of this process, or null.
HWND ShownMenu();
// Whether a visible popup menu window of this process covers the point: a menu's item rectangle
// is known as soon as its window exists, before the window shows there.
bool MenuShowsAt(POINT at);
int PositionOf(HMENU menu, UINT command);
// Clicks an item of a popup menu once the menu shows it.
bool ClickMenuItem(InputScript& s, HMENU menu, UINT command);
// A visible dialog of this process with the caption, other than the main window.
HWND ShownDialog(const char* caption, HWND mainWindow);

} // namespace orxtest
