// tests/integration/RebootComputerTest.cpp
// The reboot with and without its countdown.  The system's restart never runs here: the test's
// function stands in for it and records the call.
#include "integration/RebootComputer.h"
#include "foundation/FixedText.h"
#include "scheduler/CRebootDlg.h"
#include "tests/support/ModalDialogDriver.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

struct RestartCall {
    UINT flags;
    bool privilegeEnabled;
};
std::vector<RestartCall> g_restarts;

bool ShutdownPrivilegeEnabled()
{
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    PRIVILEGE_SET set = {};
    set.PrivilegeCount = 1;
    set.Control = PRIVILEGE_SET_ALL_NECESSARY;
    BOOL held = FALSE;
    bool ok = LookupPrivilegeValueA(NULL, "SeShutdownPrivilege", &set.Privilege[0].Luid) &&
              PrivilegeCheck(token, &set, &held);
    CloseHandle(token);
    return ok && held;
}

void SetShutdownPrivilege(bool on)
{
    HANDLE token = NULL;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES p = {};
    p.PrivilegeCount = 1;
    p.Privileges[0].Attributes = on ? SE_PRIVILEGE_ENABLED : 0;
    ASSERT_TRUE(LookupPrivilegeValueA(NULL, "SeShutdownPrivilege", &p.Privileges[0].Luid));
    AdjustTokenPrivileges(token, FALSE, &p, 0, NULL, NULL);
    CloseHandle(token);
}

void RecordRestart(UINT flags)
{
    g_restarts.push_back({flags, ShutdownPrivilegeEnabled()});
}

class RebootComputerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        SetSystemRestartForTests(&RecordRestart);
        g_restarts.clear();
        ASSERT_NO_FATAL_FAILURE(SetShutdownPrivilege(false));
        ASSERT_FALSE(ShutdownPrivilegeEnabled());
    }
    void TearDown() override { SetSystemRestartForTests(nullptr); }
};

// However the countdown ends, the computer restarts (EWX_REBOOT, nothing forced) with the shut-down
// privilege on.
TEST_F(RebootComputerTest, RestartsHoweverTheCountdownEnds)
{
    const struct {
        const char* why;
        bool stopFirst;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {"Reboot now", false, WM_COMMAND, IDOK},
        {"close box", false, WM_CLOSE, 0},
        {"Stop, then the close box", true, WM_CLOSE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        g_restarts.clear();
        SetShutdownPrivilege(false);
        bool countdownShown = false;
        orxtest::RunModalDialog(
            [] {
                RebootComputer(true);
                return (INT_PTR)0;
            },
            [&](HWND dialog) {
                char caption[64] = "";
                GetWindowTextA(dialog, caption, sizeof(caption));
                countdownShown = std::string(caption) == "Rebooting computer";
                EXPECT_TRUE(g_restarts.empty()) << "nothing restarts while the countdown shows";
                if (c.stopFirst)
                    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_RB_STOP, BN_CLICKED), 0);
                PostMessageA(dialog, c.message, c.wParam, 0);
            });
        EXPECT_TRUE(countdownShown);
        ASSERT_EQ(1u, g_restarts.size());
        EXPECT_EQ((UINT)EWX_REBOOT, g_restarts[0].flags);
        EXPECT_TRUE(g_restarts[0].privilegeEnabled);
    }
}

TEST_F(RebootComputerTest, WithoutTheCountdownRestartsAtOnce)
{
    bool dialogShown = false;
    orxtest::RunModalDialog(
        [] {
            RebootComputer(false);
            return (INT_PTR)0;
        },
        [&](HWND dialog) {
            dialogShown = true;
            PostMessageA(dialog, WM_CLOSE, 0, 0);
        },
        500);
    EXPECT_FALSE(dialogShown);
    ASSERT_EQ(1u, g_restarts.size());
    EXPECT_EQ((UINT)EWX_REBOOT, g_restarts[0].flags);
    EXPECT_TRUE(g_restarts[0].privilegeEnabled);
}

} // namespace
