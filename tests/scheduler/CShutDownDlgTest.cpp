// tests/scheduler/CShutDownDlgTest.cpp
// The when-done countdown in its five modes, its ticks sent by the test (the real timer is killed
// before this thread pumps), and the turn-off call going to a recording stand-in.
#include "scheduler/CShutDownDlg.h"
#include "foundation/FixedText.h"
#include "scheduler/SystemPower.h"
#include "tests/support/ModalDialogDriver.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<UINT> g_turnOffs;
void RecordTurnOff(UINT flags)
{
    g_turnOffs.push_back(flags);
}

class ShutDownDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        g_turnOffs.clear();
        SetExitWindowsForTests(&RecordTurnOff);
    }
    void TearDown() override
    {
        if (m_dlg)
            m_dlg->DestroyWindow();
        SetExitWindowsForTests(nullptr);
    }
    // The dialog made; which timer it started (0: none), killed so that only the test ticks.
    UINT Open(int mode, const char* text = "", BOOL force = FALSE)
    {
        m_dlg.reset(new CShutDownDlg(mode, text));
        m_dlg->force = force;
        EXPECT_TRUE(m_dlg->Create(CShutDownDlg::IDD));
        m_hwnd = m_dlg->GetSafeHwnd();
        UINT started = 0;
        for (UINT t : {CShutDownDlg::kTurnOffTimer, CShutDownDlg::kCountdownTimer})
            if (KillTimer(m_hwnd, t))
                started = t;
        return started;
    }
    // A tick that did not end the countdown arms its timer again.
    bool Running() { return KillTimer(m_hwnd, m_timer) != FALSE; }
    void Tick(int n)
    {
        UINT timer = m_timer;
        for (int i = 0; i < n; ++i)
            SendMessageA(m_hwnd, WM_TIMER, timer, 0);
    }
    int Bar() { return (int)SendDlgItemMessageA(m_hwnd, IDC_SD_PROGRESS, PBM_GETPOS, 0, 0); }
    std::string Caption()
    {
        char text[128] = "";
        GetWindowTextA(m_hwnd, text, sizeof(text));
        return text;
    }

    std::unique_ptr<CShutDownDlg> m_dlg;
    HWND m_hwnd = NULL;
    UINT m_timer = 0;
};

TEST_F(ShutDownDlgTest, EachModeHasItsTextsAndItsCountdown)
{
    const struct {
        int mode;
        const char* caption;
        const char* button;
        const char* message;
        UINT timer;
    } modes[] = {
        {0, "Shut down", "Shut down now",
         "Orvex has finished queue processing. According to scheduler settings your computer is shutting down.", 2},
        {1, "Hang up modem", "Hang up now",
         "Orvex has finished queue processing. According to scheduler settings Orx is going to hang up your modem.", 3},
        {2, "Download limits exceeded!", "Stop now", "The caller's text", 3},
        {3, "Shut down", "Shut down now",
         "Orvex has finished processing of grabber project. According to project scheduler settings your computer is "
         "shutting down.",
         2},
        {4, "Exit Orx", "Exit now",
         "Orvex has finished queue processing. According to scheduler settings Orx is going to exit. But you have other "
         "downloads in progress which will be stopped on exit. Press Cancel button not to exit.",
         3},
        // Any other mode keeps the template and counts nothing down.
        {7, "Shut down", "Shut down now",
         "Orvex has finished queue processing. According to scheduler settings your computer is shutting down.", 0},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        EXPECT_EQ(m.timer, Open(m.mode, "The caller's text"));
        EXPECT_EQ(m.caption, Caption());
        EXPECT_EQ(m.button, orxtest::ControlText(m_hwnd, IDC_SD_NOW));
        EXPECT_EQ(m.message, orxtest::ControlText(m_hwnd, IDC_SD_MESSAGE));
        EXPECT_EQ(1024, (int)SendDlgItemMessageA(m_hwnd, IDC_SD_PROGRESS, PBM_GETRANGE, FALSE, 0));
        EXPECT_EQ(NULL, GetWindow(m_hwnd, GW_OWNER)) << "it shows while the main window is hidden";
        m_dlg->DestroyWindow();
    }
}

TEST_F(ShutDownDlgTest, TheTurnOffComesAtTheEndOfThirtyFiveSecondsWithTheForceFlagAsSet)
{
    const struct {
        int mode;
        BOOL force;
        UINT flags;
    } cases[] = {{0, FALSE, 9}, {0, TRUE, 13}, {3, FALSE, 9}, {3, TRUE, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.force ? " forced" : ""));
        g_turnOffs.clear();
        m_timer = Open(c.mode, "", c.force);
        ASSERT_EQ((UINT)CShutDownDlg::kTurnOffTimer, m_timer);
        Tick(1);
        EXPECT_EQ(200 * 1024 / 35000, Bar());
        Tick(86);
        EXPECT_EQ(87 * 200 * 1024 / 35000, Bar());
        Tick(88);  // 35 seconds in all
        EXPECT_EQ(1024, Bar());
        EXPECT_TRUE(g_turnOffs.empty());
        EXPECT_TRUE(Running());
        Tick(1);
        EXPECT_EQ(std::vector<UINT>{c.flags}, g_turnOffs);
        EXPECT_FALSE(Running());
        m_dlg->DestroyWindow();
    }
}

TEST_F(ShutDownDlgTest, ShutDownNowTurnsOffAtTheNextTick)
{
    m_timer = Open(0, "", TRUE);
    Tick(3);
    SendMessageA(m_hwnd, WM_COMMAND, MAKEWPARAM(IDC_SD_NOW, BN_CLICKED), (LPARAM)GetDlgItem(m_hwnd, IDC_SD_NOW));
    EXPECT_TRUE(g_turnOffs.empty());
    Tick(1);
    EXPECT_EQ(std::vector<UINT>{13}, g_turnOffs);
}

TEST_F(ShutDownDlgTest, TheOtherModesCloseWithOkAfterTwentySecondsOrAtOnce)
{
    for (int mode : {1, 2, 4}) {
        SCOPED_TRACE(mode);
        m_timer = Open(mode, "text");
        ASSERT_EQ((UINT)CShutDownDlg::kCountdownTimer, m_timer);
        Tick(50);
        EXPECT_EQ(512, Bar());
        Tick(50);
        EXPECT_TRUE(Running());
        Tick(1);
        EXPECT_FALSE(Running());
        m_dlg->DestroyWindow();
    }
    EXPECT_TRUE(g_turnOffs.empty()) << "they leave the action to their caller";
}

// Run modally: the answer the caller acts on.  Only OK means: do it.
TEST_F(ShutDownDlgTest, TheCallerGetsOkOnlyFromTheEndOrTheNowButton)
{
    const struct {
        const char* why;
        int mode;
        UINT message;
        WPARAM wParam;
        INT_PTR result;
    } cases[] = {
        {"hang up now", 1, WM_COMMAND, MAKEWPARAM(IDC_SD_NOW, BN_CLICKED), IDOK},
        {"stop now", 2, WM_COMMAND, MAKEWPARAM(IDC_SD_NOW, BN_CLICKED), IDOK},
        {"cancel the turn-off", 0, WM_COMMAND, IDCANCEL, IDCANCEL},
        {"close box", 4, WM_CLOSE, 0, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CShutDownDlg dlg(c.mode, "text");
        INT_PTR result = orxtest::RunModalDialog([&] { return dlg.DoModal(); },
                                                 [&](HWND dialog) { PostMessageA(dialog, c.message, c.wParam, 0); });
        EXPECT_EQ(c.result, result);
    }
    EXPECT_TRUE(g_turnOffs.empty()) << "Cancel turns nothing off";
}

} // namespace
