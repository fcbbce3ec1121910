// tests/dialogs/CStopWaitingDlgTest.cpp
#include "dialogs/CStopWaitingDlg.h"
#include "foundation/FixedText.h"
#include "tests/support/MessageRecorder.h"
#include <gtest/gtest.h>
#include <string>

namespace {

class CStopWaitingDlgTest : public testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }
    HWND Open()
    {
        CStopWaitingDlg* notice = new CStopWaitingDlg(m_main.Handle(), L"movie.avi");
        if (!notice->Create()) {
            delete notice;
            return NULL;
        }
        return notice->m_hWnd;
    }
    orxtest::MessageRecorder m_main;
};

std::wstring WideText(HWND window)
{
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

TEST_F(CStopWaitingDlgTest, EnterAndEscapeKeepTheNoticeAndTheButtonEndsTheWait)
{
    HWND notice = Open();
    ASSERT_TRUE(notice);
    EXPECT_EQ(L"Orx is waiting for the new address to resume the file:\r\nmovie.avi",
              WideText(GetDlgItem(notice, IDC_STOP_WAITING_TEXT)));
    SendMessageA(notice, WM_COMMAND, IDOK, 0);
    SendMessageA(notice, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindow(notice));
    EXPECT_TRUE(m_main.CommandIds().empty());
    SendMessageA(notice, WM_COMMAND, MAKEWPARAM(IDC_STOP_WAITING, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(notice));
    EXPECT_EQ((std::vector<WPARAM>{ID_STOP_WAITING}), m_main.CommandIds());
}

TEST_F(CStopWaitingDlgTest, PlacedFivePixelsAboveTheGivenRectangle)
{
    HWND notice = Open();
    ASSERT_TRUE(notice);
    RECT before;
    GetWindowRect(notice, &before);
    RECT info = {100, 400, 500, 600};
    SendMessageA(notice, WM_COMMAND, ID_PLACE_WAIT_DLG, reinterpret_cast<LPARAM>(&info));
    RECT after;
    GetWindowRect(notice, &after);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(395, after.bottom);
    EXPECT_EQ(before.bottom - before.top, after.bottom - after.top);
    // The close box destroys the window and the object.
    SendMessageA(notice, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(notice));
    EXPECT_TRUE(m_main.CommandIds().empty());
}

} // namespace
