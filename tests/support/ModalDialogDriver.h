// tests/support/ModalDialogDriver.h
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

namespace orxtest {

// Runs the modal call and, from a timer inside its modal loop, hands the first visible dialog of
// this thread to the script once; the script ends the dialog (post IDOK, IDCANCEL...).  When no
// dialog shows up within the time, the timer stops and the script never runs.  The result of
// the modal call.
INT_PTR RunModalDialog(const std::function<INT_PTR()>& modal, const std::function<void(HWND dialog)>& script,
                       DWORD timeoutMs = 5000);

// The same for dialogs that show one after the other inside the modal call: each script gets the
// next visible dialog of this thread that no earlier script had (ignore: a dialog that is never
// handed out, such as a visible main window).  The number of scripts that ran is in *ran.
INT_PTR RunModalDialogs(const std::function<INT_PTR()>& modal, const std::vector<std::function<void(HWND)>>& scripts,
                        size_t* ran = nullptr, DWORD timeoutMs = 5000, HWND ignore = NULL);

// Text of a control of a dialog.
std::string ControlText(HWND dialog, int id);

} // namespace orxtest
