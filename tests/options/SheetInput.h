// tests/options/SheetInput.h
#pragma once
// Real clicks (xdotool) on the options sheet: a click is sent only once the control is what the
// pointer's place shows, so that another test's window on the shared display cannot take it.
#include "tests/support/InputScript.h"
#include "tests/support/UpdateHost.h"
#include <commctrl.h>
#include <cstring>
#include <string>
#include <vector>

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

// A click once the pointer is seen at the point: a press that comes with the move can reach the
// window the pointer left (seen on a check box below another one).
inline bool ClickWhenThere(InputScript& s, POINT at)
{
    return s.Move(at) &&
           s.WaitFor(
               [&] {
                   POINT now = {};
                   return GetCursorPos(&now) && now.x == at.x && now.y == at.y;
               },
               "the pointer there") &&
           s.Xdotool({"click", "1"});
}

// A click in the middle of a control of the sheet or of one of its pages.
inline bool ClickSheetControl(InputScript& s, HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    POINT at = {};
    if (!s.WaitFor([&] { return ControlOnTop(control, at); }, ("control " + std::to_string(id) + " on top").c_str()))
        return false;
    return ClickWhenThere(s, at);
}

// Clicks a check box until it shows the state: a box just enabled may drop the first click that
// comes before its window took the pointer's move (seen under Wine); a click that counted shows
// within the wait, so a retry never undoes one.
inline bool ClickBoxTo(InputScript& s, HWND dialog, int id, UINT state)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!ClickSheetControl(s, dialog, id))
            return false;
        for (DWORD start = GetTickCount(); GetTickCount() - start < 2000;) {
            if (IsDlgButtonChecked(dialog, id) == state)
                return true;
            WaitForSingleObject(GetCurrentThread(), 20);
        }
    }
    s.Fail("box " + std::to_string(id) + " never showed its state");
    return false;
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

// Picks the entry of a drop-down list by keys: the list opened by a click, Home, Down index times,
// Return; waits until the list closed on that entry.  An entry already picked is left so: the
// wait could not tell the keys' end from their start.
inline bool PickInSheet(InputScript& s, HWND dialog, int id, int index)
{
    HWND list = GetDlgItem(dialog, id);
    if (SendMessageA(list, CB_GETCURSEL, 0, 0) == index)
        return true;
    if (!ClickSheetControl(s, dialog, id) ||
        !s.WaitFor([&] { return SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0) != 0; }, "the list opened"))
        return false;
    std::vector<std::string> keys = {"key", "Home"};
    for (int i = 0; i < index; ++i)
        keys.push_back("Down");
    keys.push_back("Return");
    return s.Xdotool(keys) && s.WaitFor(
                                  [&] {
                                      return SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0) == 0 &&
                                             SendMessageA(list, CB_GETCURSEL, 0, 0) == index;
                                  },
                                  "the entry picked");
}

// Clicks the tab with the text and waits until its page shows; the page, or null.
inline HWND OpenTabNamed(InputScript& s, HWND sheet, const char* text)
{
    HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
    const int count = tabs ? static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0)) : 0;
    for (int i = 0; i < count; ++i) {
        char name[64] = "";
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = name;
        item.cchTextMax = sizeof(name);
        if (!SendMessageA(tabs, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&item)) || strcmp(name, text) != 0)
            continue;
        RECT r = {};
        SendMessageA(tabs, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
        MapWindowPoints(tabs, NULL, reinterpret_cast<POINT*>(&r), 2);
        POINT at = Centre(r);
        if (!s.WaitFor([&] { return ShowsAt(tabs, at); }, "the tabs on top") || !s.Click(at) ||
            !s.WaitFor([&] { return SendMessageA(tabs, TCM_GETCURSEL, 0, 0) == i; }, "the tab"))
            return NULL;
        return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    s.Fail(std::string("no tab ") + text);
    return NULL;
}

// Clicks the row of a list view and waits until it is the selected one.
inline bool ClickListRow(InputScript& s, HWND dialog, int id, int row)
{
    HWND list = GetDlgItem(dialog, id);
    RECT r = {};
    r.left = LVIR_LABEL;
    if (!SendMessageA(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r))) {
        s.Fail("no row " + std::to_string(row));
        return false;
    }
    MapWindowPoints(list, NULL, reinterpret_cast<POINT*>(&r), 2);
    POINT at = {r.left + 8, (r.top + r.bottom) / 2};
    return s.WaitFor([&] { return ShowsAt(list, at); }, "the list on top") && ClickWhenThere(s, at) &&
           s.WaitFor([&] { return SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) == row; },
                     "the row selected");
}

// Clicks the button of a window once it shows on top (found on the display by the window's
// caption).
inline bool ClickControlOnTop(InputScript& s, HWND window, int id)
{
    POINT at = {};
    if (!s.WaitFor([&] { return ControlOnTop(GetDlgItem(window, id), at); }, "the button on top"))
        return false;
    std::string error;
    if (ClickControl(window, id, &error))
        return true;
    s.Fail("button " + std::to_string(id) + ": " + error);
    return false;
}

// The visible dialog of this process with the caption, waited for; null when none showed.
inline HWND WaitShownDialog(InputScript& s, const char* caption)
{
    HWND dialog = NULL;
    s.WaitFor([&] { return (dialog = ShownDialog(caption, NULL)) != NULL; }, caption);
    return dialog;
}

// A cell of a list view as UTF-16.
inline std::wstring ListCell(HWND dialog, int listId, int row, int column)
{
    wchar_t text[300] = L"";
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 300;
    SendDlgItemMessageW(dialog, listId, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

} // namespace orxtest
