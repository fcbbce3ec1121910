// tests/app/CDropTargetDlgTest.cpp
// The drop-target window of a real main window: where it opens, the keys that leave it open, its
// caption's close button, clicked on the display, and links dropped on it by the system's drag loop.
#include "app/CDropTargetDlg.h"
#include "app/CDownloaderDlg.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "platform/mfc/COleDataSource.h"
#include "foundation/SettingsKey.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

TEST(DropTargetPlaceTest, TheWindowSitsNearTheLowerRightCorner)
{
    const struct {
        int width, height;
        RECT window;
        POINT at;
    } cases[] = {
        {1024, 768, {0, 0, 53, 35}, {946, 703}},
        {1024, 768, {500, 400, 553, 435}, {946, 703}},  // only the size counts
        {1280, 1024, {0, 0, 60, 40}, {1195, 954}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const POINT at = CDropTargetDlg::PlaceOnScreen(c.width, c.height, c.window);
        EXPECT_EQ(c.at.x, at.x);
        EXPECT_EQ(c.at.y, at.y);
    }
}

class CDropTargetDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(NULL)));  // as the program's start does, for the drop targets
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), &dialogs, &ui));
        menu = CreateMenu();
        HMENU tasks = CreatePopupMenu();
        AppendMenuA(tasks, MF_STRING, 32809, "Show drop target");
        AppendMenuA(menu, MF_POPUP, (UINT_PTR)tasks, "Tasks");
        SetMenu(dlg.m_hWnd, menu);
    }
    void TearDown() override
    {
        SetMenu(dlg.m_hWnd, NULL);
        DestroyMenu(menu);
        orxtest::CloseMainWindowForTest(dlg, array);
        OleUninitialize();
    }
    HWND DropTarget() { return FindWindowA(NULL, "Orx drop target. Drop web-links for downloading here"); }
    bool Checked() { return (GetMenuState(menu, 32809, MF_BYCOMMAND) & MF_CHECKED) != 0; }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"droptarget"};
    orxtest::NoIntakeDialogs dialogs;
    orxtest::QuietDownloadUi ui;
    CSessionsArray array;
    CDownloaderDlg dlg;
    HMENU menu = NULL;
};

TEST_F(CDropTargetDlgTest, TheToggleShowsItInTheCornerAndEnterOrEscapeLeaveItOpen)
{
    // Made with the main window, hidden while the setting says so.
    HWND window = DropTarget();
    ASSERT_TRUE(window != NULL);
    EXPECT_FALSE(IsWindowVisible(window));
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 32809, 0);
    EXPECT_EQ(window, DropTarget());
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(Checked());
    EXPECT_EQ(1u, ReadSettingDword("ShowDropTarget", 7));
    RECT r = {};
    GetWindowRect(window, &r);
    const POINT at = CDropTargetDlg::PlaceOnScreen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), r);
    EXPECT_EQ(at.x, r.left);
    EXPECT_EQ(at.y, r.top);
    EXPECT_TRUE(GetDlgItem(window, 1250) != NULL);
    // Enter and Escape reach a dialog as IDOK and IDCANCEL: neither closes this one.
    for (WPARAM command : {(WPARAM)IDOK, (WPARAM)IDCANCEL}) {
        SendMessageA(window, WM_COMMAND, command, 0);
        EXPECT_TRUE(IsWindowVisible(window)) << command;
    }
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 32809, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(Checked());
    EXPECT_EQ(0u, ReadSettingDword("ShowDropTarget", 7));
}

// The caption's close button, clicked: the window hides, the main window's menu item is unchecked
// and the setting is 0.
TEST_F(CDropTargetDlgTest, ItsCloseButtonHidesItAndTellsTheMainWindow)
{
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 32809, 0);
    HWND window = DropTarget();
    ASSERT_TRUE(window != NULL);
    ASSERT_TRUE(Checked());
    // The close button's point, as the window's own hit test finds it along the caption.
    RECT r = {};
    GetWindowRect(window, &r);
    POINT close = {-1, -1};
    for (LONG y = r.top; y < r.bottom && close.x < 0; ++y)
        for (LONG x = r.right - 1; x >= r.left && close.x < 0; --x)
            if (SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE)
                close = {x - 2, y + 2};
    ASSERT_GE(close.x, 0) << "no close button on the caption";
    ASSERT_EQ(HTCLOSE, SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(close.x, close.y)));
    std::string error;
    ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string(close.x), std::to_string(close.y), "click", "1"},
                                    &error))
        << error;
    EXPECT_TRUE(orxtest::PumpUntil([&] { return !IsWindowVisible(window); }, 10000)) << "the click did not close it";
    EXPECT_FALSE(Checked());
    EXPECT_EQ(0u, ReadSettingDword("ShowDropTarget", 7));
    EXPECT_TRUE(IsWindow(window));  // hidden, kept for the next toggle
}

// Links dragged onto the picture through the system's drag loop, without the mouse: with no button
// held the loop drops at once where the cursor is.  A link becomes a download of the main list;
// what is no link is refused.
TEST_F(CDropTargetDlgTest, ALinkDroppedOnItBecomesADownload)
{
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 32809, 0);
    HWND window = DropTarget();
    ASSERT_TRUE(window != NULL && IsWindowVisible(window));
    HWND picture = GetDlgItem(window, 1250);
    ASSERT_TRUE(picture != NULL);
    RECT r = {};
    GetWindowRect(picture, &r);
    const POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ASSERT_TRUE(SetCursorPos(at.x, at.y));
    ASSERT_EQ(picture, WindowFromPoint(at)) << "another window covers the drop target";
    const CLIPFORMAT urlFormat = (CLIPFORMAT)RegisterClipboardFormatA("UniformResourceLocator");
    const CLIPFORMAT hyperlinkFormat = (CLIPFORMAT)RegisterClipboardFormatA("Hyperlink");
    const struct {
        CLIPFORMAT format;
        const char* text;
        bool taken;
    } cases[] = {
        {urlFormat, "http://127.0.0.1:1/dropped.zip", true},
        {CF_TEXT, "ftp://127.0.0.1:1/dropped.iso", true},
        {hyperlinkFormat, "https://127.0.0.1:1/h.bin", true},
        {urlFormat, "javascript:alert(1)", false},
        {CF_TEXT, "just words", false},
        {CF_TEXT, "file:///c:/windows/win.ini", false},
    };
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        COleDataSource source;
        const size_t size = std::strlen(c.text) + 1;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        ASSERT_TRUE(block != NULL);
        std::memcpy(GlobalLock(block), c.text, size);
        GlobalUnlock(block);
        source.CacheGlobalData(c.format, block);
        EXPECT_EQ(c.taken ? (DROPEFFECT)DROPEFFECT_COPY : (DROPEFFECT)DROPEFFECT_NONE,
                  source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_LINK));
        expected += c.taken;
        EXPECT_TRUE(orxtest::PumpUntil([&] { return array.GetSize() == expected; }, 5000));
        ASSERT_EQ(expected, array.GetSize());
        if (c.taken) {
            SessionManager* download = array.GetDownload(expected - 1);
            CString address;
            download->url.ToString(address, FALSE);
            EXPECT_STREQ(c.text, (const char*)address);
            EXPECT_GE(dlg.FindRow(download->id), 0);
        }
    }
    EXPECT_TRUE(IsWindowVisible(window));  // a drop leaves it where it is
}

} // namespace
