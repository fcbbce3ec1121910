// tests/scheduler/CLimitsExceededDlgTest.cpp
#include "scheduler/CLimitsExceededDlg.h"
#include "scheduler/DownloadQuota.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ModalDialogDriver.h"
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(CLimitsExceededDlgTest, ShowsItsTextAndOkAsksTheMainWindowToCloseIt)
{
    orxtest::MessageRecorder main;
    CLimitsExceededDlg notice(main.Handle(), "From 1:00 to 6:02 you downloaded 200 MB.");
    ASSERT_TRUE(notice.Create(CLimitsExceededDlg::IDD));
    HWND hwnd = notice.GetSafeHwnd();
    ShowWindow(hwnd, SW_SHOWNA);
    char caption[64] = "";
    GetWindowTextA(hwnd, caption, sizeof(caption));
    EXPECT_STREQ("Download limits exceeded!", caption);
    EXPECT_EQ("From 1:00 to 6:02 you downloaded 200 MB.", orxtest::ControlText(hwnd, IDC_LE_TEXT));

    SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsWindow(hwnd));  // the main window destroys it
    ASSERT_TRUE(main.PumpUntil([&] { return !main.CommandIds().empty(); }, 2000));
    EXPECT_EQ((std::vector<WPARAM>{ID_CLOSE_LIMITS_NOTICE}), main.CommandIds());
    EXPECT_EQ(0, main.Messages()[0].lParam);

    EXPECT_TRUE(notice.DestroyWindow());
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(NULL, notice.GetSafeHwnd());
}

TEST(CLimitsExceededDlgTest, WithoutItsTemplateNoWindow)
{
    CLimitsExceededDlg notice(NULL, "text");
    EXPECT_FALSE(notice.Create(4321));
    EXPECT_EQ(NULL, notice.GetSafeHwnd());
}

} // namespace
