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

TEST_F(CStopWaitingDlgTest, PlacedFivePixelsAboveTheNamedWindow)
{
    HWND notice = Open();
    ASSERT_TRUE(notice);
    RECT before;
    GetWindowRect(notice, &before);
    HWND info = CreateWindowExA(0, "STATIC", "info", WS_POPUP, 100, 400, 400, 200, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(info != NULL);
    // What any process on the desktop could send: a number that names no window moves nothing.
    RECT stack = {100, 400, 500, 600};
    for (LPARAM other : {(LPARAM)0, (LPARAM)1, (LPARAM)0x7FFF0000, reinterpret_cast<LPARAM>(&stack),
                         reinterpret_cast<LPARAM>(notice)}) {
        SendMessageA(notice, WM_COMMAND, ID_PLACE_WAIT_DLG, other);
        RECT unmoved;
        GetWindowRect(notice, &unmoved);
        EXPECT_EQ(before.top, unmoved.top) << other;
    }
    SendMessageA(notice, WM_COMMAND, ID_PLACE_WAIT_DLG, reinterpret_cast<LPARAM>(info));
    RECT after;
    GetWindowRect(notice, &after);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(395, after.bottom);
    EXPECT_EQ(before.bottom - before.top, after.bottom - after.top);
    DestroyWindow(info);
    // The close box destroys the window and the object.
    SendMessageA(notice, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(notice));
    EXPECT_TRUE(m_main.CommandIds().empty());
}

} // namespace
