// tests/scheduler/CRebootDlgTest.cpp
// The reboot countdown, driven by its timer's messages: the real timer is killed before this
// thread ever pumps, so only the test's ticks count.
#include "scheduler/CRebootDlg.h"
#include "foundation/FixedText.h"
#include "tests/support/ModalDialogDriver.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <string>

namespace {

class CRebootDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        ASSERT_TRUE(dlg.Create(CRebootDlg::IDD));
        hwnd = dlg.GetSafeHwnd();
        KillTimer(hwnd, CRebootDlg::kTimerId);
        ShowWindow(hwnd, SW_SHOWNA);
    }
    void TearDown() override { dlg.DestroyWindow(); }
    void Tick(int n)
    {
        for (int i = 0; i < n; ++i)
            SendMessageA(hwnd, WM_TIMER, CRebootDlg::kTimerId, 0);
    }
    int Bar() { return (int)SendDlgItemMessageA(hwnd, IDC_RB_PROGRESS, PBM_GETPOS, 0, 0); }
    std::string Countdown() { return orxtest::ControlText(hwnd, IDC_RB_COUNTDOWN); }

    CRebootDlg dlg;
    HWND hwnd = NULL;
};

TEST_F(CRebootDlgTest, CountsTwentySecondsDownAndThenCloses)
{
    char caption[64] = "";
    GetWindowTextA(hwnd, caption, sizeof(caption));
    EXPECT_STREQ("Rebooting computer", caption);
    EXPECT_EQ("Reboot now", orxtest::ControlText(hwnd, IDOK));
    EXPECT_EQ("Rebooting in 20 seconds", Countdown());
    EXPECT_EQ(0, Bar());
    EXPECT_EQ(1024, (int)SendDlgItemMessageA(hwnd, IDC_RB_PROGRESS, PBM_GETRANGE, FALSE, 0));
    // Ticks of 200 ms; the whole seconds left are cut down.
    const struct {
        int ticks;  // in all
        const char* text;
        int bar;
    } steps[] = {
        {1, "Rebooting in 19 seconds", 10},
        {5, "Rebooting in 19 seconds", 51},
        {6, "Rebooting in 18 seconds", 61},
        {50, "Rebooting in 10 seconds", 512},
        {99, "Rebooting in 0 seconds", 1013},
        {100, "Rebooting in 0 seconds", 1024},
    };
    int done = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.ticks);
        Tick(s.ticks - done);
        done = s.ticks;
        EXPECT_EQ(s.text, Countdown());
        EXPECT_EQ(s.bar, Bar());
        EXPECT_TRUE(IsWindowVisible(hwnd));
    }
    Tick(1);
    EXPECT_FALSE(IsWindowVisible(hwnd)) << "the tick after the last step ends the dialog";
}

TEST_F(CRebootDlgTest, StopFreezesTheCountdownAndDisablesItself)
{
    Tick(3);
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_RB_STOP, BN_CLICKED), (LPARAM)GetDlgItem(hwnd, IDC_RB_STOP));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_RB_STOP)));
    Tick(200);
    EXPECT_EQ("Rebooting in 19 seconds", Countdown());
    EXPECT_EQ(30, Bar());
    EXPECT_TRUE(IsWindowVisible(hwnd)) << "stopped, it waits for Reboot now or a close";
}

// Before its countdown the dialog hides this process's main window, found by its caption.
// The main window and the options sheet recorded by the integration switch are hidden; with no
// sheet recorded (or one already gone) only the main window.
TEST(CRebootDlgMainWindowTest, HidesTheProgramsMainWindowAndTheRecordedOptionsSheet)
{
    ResetFixedTextsToEnglish();
    for (bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "options sheet recorded" : "none recorded");
        HWND main = CreateWindowExA(0, "STATIC", "Orvex 6.05", WS_POPUP, 0, 0, 40, 20, NULL, NULL, NULL, NULL);
        HWND sheet = CreateWindowExA(0, "STATIC", "Orvex options", WS_POPUP, 50, 0, 40, 20, NULL, NULL, NULL, NULL);
        ASSERT_TRUE(main != NULL && sheet != NULL);
        ShowWindow(main, SW_SHOWNA);
        ShowWindow(sheet, SW_SHOWNA);
        CRebootDlg::SetOptionsWindow(recorded ? sheet : NULL);
        CRebootDlg dlg;
        ASSERT_TRUE(dlg.Create(CRebootDlg::IDD));
        KillTimer(dlg.GetSafeHwnd(), CRebootDlg::kTimerId);
        EXPECT_FALSE(IsWindowVisible(main));
        EXPECT_EQ(!recorded, IsWindowVisible(sheet) != FALSE);
        EXPECT_EQ(NULL, GetWindow(dlg.GetSafeHwnd(), GW_OWNER)) << "it shows while the main window is hidden";
        dlg.DestroyWindow();
        DestroyWindow(main);
        DestroyWindow(sheet);
    }
    CRebootDlg::SetOptionsWindow(NULL);
}

// Reboot now ends the dialog at once, before the countdown has run out; the close box and Escape
// end it too (the caller reboots whichever way it ended).
TEST(CRebootDlgModalTest, EndsAtOnceByRebootNowOrByClosing)
{
    ResetFixedTextsToEnglish();
    const struct {
        const char* why;
        UINT message;
        WPARAM wParam;
        INT_PTR result;
    } cases[] = {
        {"Reboot now", WM_COMMAND, IDOK, IDOK},
        {"close box", WM_CLOSE, 0, IDCANCEL},
        {"Escape", WM_COMMAND, IDCANCEL, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CRebootDlg dlg;
        bool early = false;
        INT_PTR result = orxtest::RunModalDialog([&] { return dlg.DoModal(); },
                                                 [&](HWND dialog) {
                                                     early = dlg.elapsed < CRebootDlg::kCountdownMs;
                                                     PostMessageA(dialog, c.message, c.wParam, 0);
                                                 });
        EXPECT_EQ(c.result, result);
        EXPECT_TRUE(early);
    }
}

} // namespace
