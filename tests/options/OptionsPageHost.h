// tests/options/OptionsPageHost.h
#pragma once
// A small modal sheet of the system's own property sheet that hosts options pages for a test, and
// real input on it: the script runs on a thread of its own while the test's thread runs the sheet.
#include "platform/mfc/CPropertyPage.h"
#include "tests/support/InputScript.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/UpdateHost.h"
#include <commctrl.h>
#include <functional>
#include <string>
#include <vector>

namespace orxtest {

const char kPageHostCaption[] = "Page host";

inline HWND ShownPageHost()
{
    return ShownDialog(kPageHostCaption, NULL);
}

// Clicks the control of the window at its centre (screen coordinates of the real display).
inline bool ClickItem(InputScript& s, HWND parent, int id)
{
    RECT r = {};
    HWND item = GetDlgItem(parent, id);
    if (!item || !GetWindowRect(item, &r)) {
        s.Fail("no control " + std::to_string(id));
        return false;
    }
    return s.Click(Centre(r));
}

// Picks the entry of a drop-down list by keys: the list opened by a click, Home, Down index times,
// Return.
inline bool PickListEntry(InputScript& s, HWND parent, int id, int index)
{
    if (!ClickItem(s, parent, id) ||
        !s.WaitFor([&] { return SendDlgItemMessageA(parent, id, CB_GETDROPPEDSTATE, 0, 0) != 0; }, "the list opened"))
        return false;
    std::vector<std::string> keys = {"key", "Home"};
    for (int i = 0; i < index; ++i)
        keys.push_back("Down");
    keys.push_back("Return");
    return s.Xdotool(keys) &&
           s.WaitFor([&] { return SendDlgItemMessageA(parent, id, CB_GETDROPPEDSTATE, 0, 0) == 0; }, "the list closed");
}

// Replaces the text of an edit by typing: a click, the old text selected by the keys and erased,
// the new one typed.
// The keys go where the focus is: the click must have moved it to the edit first (an edit already
// empty would not show a click that came too late), and the typed text must have arrived before the
// next step reads or clicks.
inline bool ReplaceText(InputScript& s, HWND parent, int id, const std::string& text, const char* fromKey,
                        const char* selectKey)
{
    HWND edit = GetDlgItem(parent, id);
    auto focused = [&] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof(info);
        return GetGUIThreadInfo(GetWindowThreadProcessId(edit, NULL), &info) && info.hwndFocus == edit;
    };
    if (!ClickItem(s, parent, id) || !s.WaitFor(focused, "the edit focused") ||
        !s.Xdotool({"key", fromKey, selectKey, "BackSpace"}))
        return false;
    if (!s.WaitFor([&] { return GetWindowTextLengthA(edit) == 0; }, "the edit emptied"))
        return false;
    if (text.empty())
        return true;
    return s.Xdotool({"type", "--delay", "5", text}) &&
           s.WaitFor([&] { return ControlText(parent, id) == text; }, "the typed text");
}

// An edit of one line.
inline bool TypeInto(InputScript& s, HWND parent, int id, const std::string& text)
{
    return ReplaceText(s, parent, id, text, "End", "shift+Home");
}

// An edit of several lines: everything from the end to the start.
inline bool TypeIntoAll(InputScript& s, HWND parent, int id, const std::string& text)
{
    return ReplaceText(s, parent, id, text, "ctrl+End", "ctrl+shift+Home");
}

// Runs the sheet with the pages (the first one shown) until the script closes it; the script gets
// the sheet once it shows on the display.  The script's failure, empty when it ran through.
inline std::string RunPageHost(const std::vector<CPropertyPage*>& pages,
                               const std::function<void(InputScript&, HWND sheet)>& steps)
{
    std::vector<PROPSHEETPAGEA> sheets;
    for (CPropertyPage* page : pages)
        sheets.push_back(page->m_psp);
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hInstance = GetModuleHandleA(NULL);
    header.pszCaption = kPageHostCaption;
    header.nPages = static_cast<UINT>(sheets.size());
    header.ppsp = sheets.data();
    std::string failure;
    {
        InputScript script([&](InputScript& s) {
            HWND sheet = NULL;
            if (!s.WaitFor([&] { return (sheet = ShownPageHost()) != NULL; }, "the sheet") ||
                !s.Xdotool({"search", "--sync", "--onlyvisible", "--name", std::string("^") + kPageHostCaption + "$"}))
                return;
            steps(s, sheet);
            // A script that failed leaves the sheet open: close it so the test's thread goes on.
            if (!s.Failure().empty() && IsWindow(sheet))
                PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        });
        PropertySheetA(&header);
        // The script may still wait on a window of this thread: serve it until the script ends.
        while (!script.Done()) {
            MSG msg;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
        }
        failure = script.Failure();
    }
    return failure;
}

// Clicks OK of the sheet and waits until the sheet is gone; false (with the failure) when it stays.
inline bool ClickOkAndWaitClosed(InputScript& s, HWND sheet)
{
    std::string error;
    if (!ClickControl(sheet, IDOK, &error)) {
        s.Fail(error);
        return false;
    }
    return s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
}

// Clicks the tab of the page with the index.
inline bool ClickTab(InputScript& s, HWND sheet, int index)
{
    HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
    RECT r = {};
    if (!tabs || !TabCtrl_GetItemRect(tabs, index, &r)) {
        s.Fail("no tab " + std::to_string(index));
        return false;
    }
    MapWindowPoints(tabs, NULL, reinterpret_cast<POINT*>(&r), 2);
    return s.Click(Centre(r));
}

} // namespace orxtest

