// tests/options/SheetInput.h
#pragma once
// Real clicks (xdotool) on the options sheet: a click is sent only once the control is what the
// pointer's place shows, so that another test's window on the shared display cannot take it.
#include "tests/support/InputScript.h"
#include <cstring>
#include <string>

namespace orxtest {

// Whether the point shows the control (or one of its children), its window raised first.
inline bool ShowsAt(HWND control, POINT at)
{
    HWND top = GetAncestor(control, GA_ROOT);
    SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HWND shown = WindowFromPoint(at);
    return shown == control || (shown && IsChild(control, shown));
}

inline bool ControlOnTop(HWND control, POINT& at)
{
    RECT r = {};
    if (!GetWindowRect(control, &r))
        return false;
    at = Centre(r);
    return ShowsAt(control, at);
}

// A click in the middle of a control of the sheet or of one of its pages.
inline bool ClickSheetControl(InputScript& s, HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    POINT at = {};
    if (!s.WaitFor([&] { return ControlOnTop(control, at); }, ("control " + std::to_string(id) + " on top").c_str()))
        return false;
    return s.Click(at);
}

// Replaces the edit's text by typing.
inline bool TypeInSheet(InputScript& s, HWND page, int id, const char* text)
{
    if (!ClickSheetControl(s, page, id) || !s.Key("End") || !s.Key("shift+Home") || !s.Key("BackSpace"))
        return false;
    if (*text && !s.Xdotool({"type", "--delay", "20", text}))
        return false;
    return s.WaitFor(
        [&] {
            char got[256] = "";
            GetDlgItemTextA(page, id, got, sizeof(got));
            return strcmp(got, text) == 0;
        },
        "the typed text");
}

} // namespace orxtest
