// tests/integration/DialogScript.h
#pragma once
// Real input on a modal dialog: the steps run on a thread of their own while the test's thread
// runs the dialog.
#include "tests/support/InputScript.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <string>

namespace orxtest {

// Runs the modal call while the steps drive the dialog of the caption; a dialog the steps leave
// open is cancelled.
inline void DriveDialog(const char* caption, const std::function<void()>& modal,
                        const std::function<void(InputScript&, HWND)>& steps)
{
    InputScript script([&](InputScript& s) {
        HWND window = NULL;
        if (s.WaitFor([&] { return (window = ShownDialog(caption, NULL)) != NULL; }, caption))
            steps(s, window);
        if (window && !s.WaitFor([&] { return !IsWindow(window); }, "the dialog to close"))
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    });
    modal();
    EXPECT_EQ("", script.Failure());
}

// Clicks the control at its centre once nothing covers it there.
inline bool ClickShownControl(InputScript& s, HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    RECT r = {};
    if (!control || !GetWindowRect(control, &r)) {
        s.Fail("no control " + std::to_string(id));
        return false;
    }
    const POINT at = Centre(r);
    return s.WaitFor([&] { return WindowFromPoint(at) == control; }, "the control on top") && s.Click(at);
}

} // namespace orxtest
