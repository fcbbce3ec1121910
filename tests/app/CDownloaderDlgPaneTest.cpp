// tests/app/CDownloaderDlgPaneTest.cpp
// The category pane and the list in the program's own window (its template, menu bar and
// toolbar): both end inside the window, the splitter's place is kept for the next start, and the
// list's rows are drawn again when the pane comes back.
#include "app/CDownloaderDlg.h"
#include "app/COrxListCtrl.h"
#include "engine/CSessionsArray.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include "tests/support/ProgramSettings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const UINT ID_TOGGLE_CATEGORIES = 32825;

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

class PaneTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        ResetFixedTextsToEnglish();
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenProgramSettings(m_downloads.Path()));
        SetShellNotifyIconFunctionForTests([](DWORD, NOTIFYICONDATAA*) { return TRUE; });
    }
    void TearDown() override
    {
        Close();
        SetShellNotifyIconFunctionForTests(nullptr);
        CloseGlobalOrxRegKeyForTests();
    }
    void Open()
    {
        m_dlg = std::make_unique<CDownloaderDlg>();
        m_dlg->downloads = &m_array;
        ASSERT_TRUE(m_dlg->Create(IDD_MAIN_DIALOG));
    }
    void Show()
    {
        ShowWindow(m_dlg->m_hWnd, SW_SHOWNORMAL);
        SetWindowPos(m_dlg->m_hWnd, HWND_TOP, 30, 30, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(m_dlg->m_hWnd);
        UpdateWindow(m_dlg->m_hWnd);
    }
    void Close()
    {
        if (m_dlg && m_dlg->m_hWnd)
            m_dlg->DestroyWindow();
        m_dlg.reset();
    }
    RECT ChildRect(int id)
    {
        RECT r = {};
        GetWindowRect(GetDlgItem(m_dlg->m_hWnd, id), &r);
        MapWindowPoints(NULL, m_dlg->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    RECT Client()
    {
        RECT r = {};
        GetClientRect(m_dlg->m_hWnd, &r);
        return r;
    }
    // The template's margin below the list and the pane, in pixels of this window's font.
    int BottomMargin()
    {
        RECT r = {0, 0, 4, 4};
        MapDialogRect(m_dlg->m_hWnd, &r);
        return r.bottom;
    }
    void DragSplitterTo(int x)
    {
        RECT strip;
        ASSERT_TRUE(m_dlg->GetSplitterStrip(strip));
        const int y = (strip.top + strip.bottom) / 2, from = (strip.left + strip.right) / 2;
        SendMessageA(m_dlg->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, y));
        SendMessageA(m_dlg->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(m_dlg->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }

    orxtest::ScratchRegistry m_registry;
    orxtest::ScratchFolder m_downloads{"panedl"};
    CSessionsArray m_array;
    std::unique_ptr<CDownloaderDlg> m_dlg;
};

// The menu bar comes after the template has sized the window: the list, the tree and the pane's
// frame still end the template's margin above the window's bottom edge, at start and after a
// resize, whatever the toolbar's buttons.
TEST_F(PaneTest, TheListAndThePaneEndInsideTheWindow)
{
    Open();
    ASSERT_TRUE(GetMenu(m_dlg->m_hWnd) != NULL);
    const int margin = BottomMargin();
    ASSERT_GT(margin, 0);
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const RECT client = Client();
        EXPECT_EQ(client.bottom - margin, ChildRect(IDC_DOWNLOAD_LIST).bottom);
        EXPECT_EQ(client.bottom - margin, ChildRect(IDC_PANE_FRAME).bottom);
        EXPECT_LT(ChildRect(IDC_CATEGORIES_TREE).bottom, ChildRect(IDC_PANE_FRAME).bottom);
        EXPECT_LE(ChildRect(IDC_DOWNLOAD_LIST).right, client.right);
    };
    check("at start");
    RECT window;
    GetWindowRect(m_dlg->m_hWnd, &window);
    SetWindowPos(m_dlg->m_hWnd, NULL, 0, 0, window.right - window.left + 120, window.bottom - window.top + 90,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    check("larger");
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_SMALL_BUTTONS, 0);
    check("with small buttons");
    Close();
    Open();
    check("at the next start, in the stored placement");
}

// Where the user leaves the splitter, the next start puts it, within its bounds.
TEST_F(PaneTest, TheSplittersPlaceIsKeptForTheNextStart)
{
    Open();
    const RECT treeBefore = ChildRect(IDC_CATEGORIES_TREE), listBefore = ChildRect(IDC_DOWNLOAD_LIST);
    ASSERT_NO_FATAL_FAILURE(DragSplitterTo(treeBefore.right + 60));
    const RECT tree = ChildRect(IDC_CATEGORIES_TREE), list = ChildRect(IDC_DOWNLOAD_LIST);
    ASSERT_GT(tree.right, treeBefore.right + 40) << "the drag moved the splitter";
    const int paneWidth = m_dlg->paneWidth;
    Close();

    Open();
    EXPECT_EQ(tree.left, ChildRect(IDC_CATEGORIES_TREE).left);
    EXPECT_EQ(tree.right, ChildRect(IDC_CATEGORIES_TREE).right);
    EXPECT_EQ(list.left, ChildRect(IDC_DOWNLOAD_LIST).left);
    EXPECT_EQ(ChildRect(IDC_PANE_FRAME).right, ChildRect(IDC_PANE_CAPTION_FRAME).right);
    EXPECT_EQ(paneWidth, m_dlg->paneWidth);
    // Hidden and shown again, the pane keeps that width.
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_TOGGLE_CATEGORIES, 0);
    Close();
    Open();
    EXPECT_EQ(list.left - paneWidth, ChildRect(IDC_DOWNLOAD_LIST).left) << "hidden, the list takes the pane's place";
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_TOGGLE_CATEGORIES, 0);
    EXPECT_EQ(list.left, ChildRect(IDC_DOWNLOAD_LIST).left);
    EXPECT_EQ(tree.right, ChildRect(IDC_CATEGORIES_TREE).right);
    Close();

    // A stored width past the splitter's bounds (a smaller template, a damaged value) is held to them.
    const struct {
        DWORD stored;
        int treeRight;
    } cases[] = {
        {0xFFFFFFFFu, treeBefore.right},
        {0, treeBefore.right},
        {100000, treeBefore.right},
        {1, 0},     // the leftmost place
        {5000, -1},  // the rightmost place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteSettingDword("treeWidth", c.stored);
        Open();
        const RECT frame = ChildRect(IDC_PANE_FRAME), got = ChildRect(IDC_CATEGORIES_TREE);
        RECT strip;
        ASSERT_TRUE(m_dlg->GetSplitterStrip(strip));
        const int centre = (strip.left + strip.right) / 2;
        if (c.treeRight > 0)
            EXPECT_EQ(c.treeRight, got.right);
        else if (c.treeRight == 0)
            EXPECT_EQ(frame.left + 50, centre);
        else
            EXPECT_EQ(listBefore.right - 90, centre);
        EXPECT_EQ(ChildRect(IDC_DOWNLOAD_LIST).right, listBefore.right);
        Close();
    }
}

// Counts the pixels of the rectangle (client coordinates of the window) that are neither the
// list's background nor its grid lines: the text drawn there.
int TextPixels(HWND window, const RECT& r, COLORREF background)
{
    HDC dc = GetDC(window);
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            if (c != background && c != CLR_INVALID && GetRValue(c) < 128)
                ++count;
        }
    ReleaseDC(window, dc);
    return count;
}

// Hidden with its "x" and shown again from the View menu, the pane gives the list its place back
// and the rows' names are drawn there again.
TEST_F(PaneTest, TheRowsAreDrawnAgainWhenThePaneComesBack)
{
    Open();
    Show();
    HWND list = m_dlg->list.GetSafeHwnd();
    for (int i = 0; i < 6; ++i)
        m_dlg->list.InsertItemW(i, L"WWWWWWWW.bin", 100 + i);
    RECT name = {LVIR_LABEL, 0, 0, 0};
    ASSERT_TRUE(SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&name)));
    const COLORREF background = static_cast<COLORREF>(SendMessageA(list, LVM_GETTEXTBKCOLOR, 0, 0));
    auto drawn = [&] {
        UpdateWindow(m_dlg->m_hWnd);
        return TextPixels(list, name, background) > 10;
    };
    ASSERT_TRUE(PumpUntil(drawn, 5000)) << "the name is drawn at first";

    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_CLOSE_PANE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(m_dlg->m_hWnd, IDC_CLOSE_PANE)));
    ASSERT_TRUE(PumpUntil(drawn, 5000)) << "the name is drawn with the pane hidden";
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_TOGGLE_CATEGORIES, 0);
    ASSERT_TRUE(IsWindowVisible(GetDlgItem(m_dlg->m_hWnd, IDC_CATEGORIES_TREE)));
    EXPECT_TRUE(PumpUntil(drawn, 5000)) << "the name is drawn again with the pane shown";
}

// With no stored layout each column's width holds its title and the texts the program writes
// into it, in the list's font with the cell's margins: no "Rebuildin..." or "Last Try ...".
TEST_F(PaneTest, TheColumnsDefaultWidthsHoldTheirTexts)
{
    Open();
    HWND list = m_dlg->list.GetSafeHwnd();
    const struct {
        int column;
        std::vector<std::string> texts;
    } cases[] = {
        {0, {"File Name"}},
        {2, {"Q"}},
        {3, {"Size", "1023  Bytes", "999,99  MB"}},
        {4, {"Status", "Complete", "Rebuilding...", "Disconnecting...", "Not Found", "Not modified", "100,00%"}},
        {5, {"Time left", "59 min 59 sec", "99 hour(s) 59 min"}},
        {6, {"Transfer rate", "999,99  KB/sec", "(Limited) 999,99  KB/sec"}},
        {7, {"Last Try Date", "Dec 28 00:33:12 2025", "May 31 23:59:59 2026"}},
        {8, {"Description"}},
    };
    for (const auto& c : cases) {
        const int width = m_dlg->list.GetColumnWidth(c.column);
        EXPECT_GE(width, COrxListCtrl::DefaultColumn(c.column).width) << c.column << ": no narrower than the standard";
        for (const std::string& text : c.texts) {
            SCOPED_TRACE(text);
            EXPECT_LE(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text.c_str())) + 12, width);
        }
    }
    // A width the user left stays as it is.
    m_dlg->list.SetColumnWidth(4, 40);
    Close();
    Open();
    EXPECT_EQ(40, m_dlg->list.GetColumnWidth(4));
}

} // namespace
