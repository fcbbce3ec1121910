// tests/grabber_helper/GrHlpDialogGuardTest.cpp
// The dialog guard on the main thread of a fresh process, as the helper has it.
#include "grabber_helper/CPumpDlg.h"
#include "grabber_helper/GrHlpDialogGuard.h"
#include "tests/support/ChildProcess.h"
#include <gtest/gtest.h>
#include <string>

namespace {

const int kOwnDialogRefused = 2, kFocusTaken = 4;

ORX_TEST_CHILD(GuardedRun)
{
    InstallDialogGuard();
    SetDialogGuardMode(std::stoi(orxtest::ChildArgument()));
    int faults = 0;
    // A box of the browser: closed while it is being made, so that nothing waits on it (a box that
    // waited would hold the child until its bound).
    ::MessageBoxA(NULL, "script error", "Error", MB_OK);
    // The helper's own dialog is made and runs to its end.
    CPumpDlg pump;
    if (pump.DoModal() != IDOK)
        faults |= kOwnDialogRefused;
    HWND window = ::CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ::SetFocus(window);
    if (::GetFocus() == window)
        faults |= kFocusTaken;
    ::DestroyWindow(window);
    RemoveDialogGuard();
    return faults;
}

TEST(GrHlpDialogGuard, ForeignBoxesEndAtOnceOwnDialogsRunNothingTakesTheFocus)
{
    for (const char* mode : {"1", "2"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(0, orxtest::RunChild("GuardedRun", mode, 20000));
    }
}

} // namespace
