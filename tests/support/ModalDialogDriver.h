// tests/support/ModalDialogDriver.h
#pragma once
#include <windows.h>
#include <functional>
#include <string>

namespace orxtest {

// Runs the modal call and, from a timer inside its modal loop, hands the first visible dialog of
// this thread to the script once; the script ends the dialog (post IDOK, IDCANCEL...).  When no
// dialog shows up within the time, the timer stops and the script never runs.  The result of
// the modal call.
INT_PTR RunModalDialog(const std::function<INT_PTR()>& modal, const std::function<void(HWND dialog)>& script,
                       DWORD timeoutMs = 5000);

// Text of a control of a dialog.
std::string ControlText(HWND dialog, int id);

} // namespace orxtest
