// tests/app/COrxListCtrlViewTest.cpp
// The real download list in a window under Xvfb, driven by its messages: the tree's views, the
// header's rules, the queue marks and the icon thread.
#include "app/AppPointers.h"
#include "app/COrxFoldersTree.h"
#include "app/COrxListCtrl.h"
#include "app/COrxMainDlgTree.h"
#include "app/MainWndCommands.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "tests/support/ProgramSettings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shellapi.h>
#include <memory>
#include <string>
#include <vector>

namespace {

COrxListCtrl* g_list;
std::vector<MSG> g_posted;

// The main window's part: it reflects the list's custom draw and records what it is sent.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY && g_list && reinterpret_cast<NMHDR*>(lParam)->hwndFrom == g_list->m_hWnd &&
        reinterpret_cast<NMHDR*>(lParam)->code == NM_CUSTOMDRAW)
        return g_list->OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
    if (message == WM_COMMAND || message == WM_SET_ITEM_ICON) {
        MSG m = {window, message, wParam, lParam, 0, {0, 0}};
        g_posted.push_back(m);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class ListViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        ResetFixedTextsToEnglish();
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenProgramSettings(m_downloads.Path()));
        OleInitialize(NULL);
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "OrxListViewHost";
        RegisterClassA(&wc);
        m_host = CreateWindowExA(WS_EX_TOPMOST, "OrxListViewHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 900, 500, NULL,
                                 NULL, wc.hInstance, NULL);
        HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_SHOWSELALWAYS, 0,
                                    0, 200, 500, m_host, NULL, NULL, NULL);
        HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 210, 0, 680, 500, m_host,
                                    reinterpret_cast<HMENU>(1002), NULL, NULL);
        ASSERT_TRUE(m_host && tree && list);
        m_queues = std::make_unique<QueueCollection>();
        m_queues->AddQueue(1, "Main");
        m_queues->AddQueue(7, "Nightly")->schedule.isStartEnabled = 1;
        m_queues->FindQueue(7)->schedule.oneTime = 0;
        m_queues->AddQueue(8, "Once")->schedule.oneTime = 1;
        QueueCollectionPtr = m_queues.get();
        m_list.mainWindow = m_host;
        m_list.downloads = &m_array;
        m_list.Attach(list);
        m_list.Initialize();
        m_list.CreateColumns();
        m_tree = std::make_unique<COrxMainDlgTree>();
        m_tree->Attach(tree);
        m_store = std::make_unique<COrxFoldersTree>();
        m_tree->Initialize(m_store.get());
        m_tree->AddProjectItem(5, "Site");
        m_list.tree = m_tree.get();
        g_list = &m_list;
        g_posted.clear();
    }
    void TearDown() override
    {
        g_list = nullptr;
        m_tree.reset();
        DestroyWindow(m_host);
        QueueCollectionPtr = nullptr;
        OleUninitialize();
        CloseGlobalOrxRegKeyForTests();
    }
    SessionManager* Download(long id, int status = kStatusStopped)
    {
        m_owned.emplace_back(new SessionManager);
        SessionManager* d = m_owned.back().get();
        d->id = id;
        d->status = status;
        d->url.set_fileName("file.zip");
        m_array.Add(d);
        return d;
    }
    void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    // Waits for a message posted to the host, with a deadline.
    bool WaitForPosted(UINT message, DWORD ms)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            Pump();
            for (const MSG& m : g_posted)
                if (m.message == message)
                    return true;
            if (GetTickCount() - start > ms)
                return false;
            MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
        }
    }

    orxtest::ScratchRegistry m_registry;
    orxtest::ScratchFolder m_downloads{"dl"};
    HWND m_host = NULL;
    COrxListCtrl m_list;
    CSessionsArray m_array;
    std::vector<std::unique_ptr<SessionManager>> m_owned;
    std::unique_ptr<COrxFoldersTree> m_store;
    std::unique_ptr<QueueCollection> m_queues;
    std::unique_ptr<COrxMainDlgTree> m_tree;
};

TEST_F(ListViewTest, TheSelectedViewDecidesWhichDownloadsGetARow)
{
    const HTREEITEM videoInAll = m_tree->FindChildByData(m_tree->allDownloadsNode, 3);
    const HTREEITEM videoUnfinished = m_tree->FindChildByData(m_tree->unfinishedNode, 3);
    const HTREEITEM videoFinished = m_tree->FindChildByData(m_tree->finishedNode, 3);
    const HTREEITEM project = m_tree->FindChildByData(m_tree->grabberProjectsNode, 5);
    const HTREEITEM nightly = m_tree->FindChildByData(m_tree->queuesNode, 7);
    ASSERT_TRUE(videoInAll && videoUnfinished && videoFinished && project && nightly);
    struct Kind {
        int status;
        DWORD category;
        long queue;
        long project;
    };
    const Kind running = {kStatusDownloading, 0, 0, 0}, done = {kStatusComplete, 0, 0, 0},
                   runningVideo = {kStatusDownloading, 3, 0, 0}, doneVideo = {kStatusComplete, 3, 0, 0},
                   queued = {kStatusStopped, 0, 7, 0}, otherQueue = {kStatusStopped, 0, 8, 0},
                   fromProject = {kStatusStopped, 0, 0, 5}, otherProject = {kStatusStopped, 0, 0, 6};
    struct Case {
        const char* view;
        HTREEITEM node;
        Kind download;
        bool shown;
    } cases[] = {
        {"All Downloads", m_tree->allDownloadsNode, done, true},
        {"Unfinished", m_tree->unfinishedNode, running, true},
        {"Unfinished", m_tree->unfinishedNode, done, false},
        {"Finished", m_tree->finishedNode, running, false},
        {"Finished", m_tree->finishedNode, done, true},
        {"Video under All", videoInAll, runningVideo, true},
        {"Video under All", videoInAll, running, false},
        {"Video under Unfinished", videoUnfinished, runningVideo, true},
        {"Video under Unfinished", videoUnfinished, doneVideo, false},
        {"Video under Unfinished", videoUnfinished, running, false},
        {"Video under Finished", videoFinished, doneVideo, true},
        {"Video under Finished", videoFinished, runningVideo, false},
        {"Grabber projects", m_tree->grabberProjectsNode, fromProject, true},
        {"Grabber projects", m_tree->grabberProjectsNode, running, false},
        {"a project", project, fromProject, true},
        {"a project", project, otherProject, false},
        {"Queues", m_tree->queuesNode, otherQueue, true},
        {"Queues", m_tree->queuesNode, running, false},
        {"a queue", nightly, queued, true},
        {"a queue", nightly, otherQueue, false},
    };
    long id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) + " / status " + std::to_string(c.download.status));
        m_tree->SelectItem(c.node);
        SessionManager* d = Download(id++, c.download.status);
        d->url.categoryID = c.download.category;
        d->queueId = c.download.queue;
        d->grabberProject = c.download.project;
        const int before = m_list.GetItemCount();
        const int row = m_list.AddItem(d, FALSE, TRUE);
        EXPECT_EQ(c.shown, row >= 0);
        EXPECT_EQ(before + (c.shown ? 1 : 0), m_list.GetItemCount());
        // Without the filter flag every download gets its row.
        m_list.DeleteAllItems();
        EXPECT_GE(m_list.AddItem(d, FALSE, FALSE), 0);
        m_list.DeleteAllItems();
    }
}

TEST_F(ListViewTest, HiddenColumnsCanNeitherBeResizedNorDraggedAndTheLastVisibleOneKeepsItsDivider)
{
    // Default layout: Date Added (1), Save To (9) and Referer (10) hidden; Description (8) is last visible.
    ASSERT_EQ(0, m_list.GetColumnWidth(1));
    m_list.SetColumnWidth(1, 80);
    EXPECT_EQ(0, m_list.GetColumnWidth(1));
    HWND header = m_list.GetHeaderCtrl();
    // A divider dragged with the mouse: button down on it, a move, button up.
    auto dragDivider = [&](int column, int width) {
        RECT item;
        SendMessageA(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&item));
        const int y = (item.top + item.bottom) / 2;
        // Just inside the column: right of it lie the zero-width dividers of the hidden columns.
        SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(item.right - 1, y));
        SendMessageA(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(item.left + width - 1, y));
        SendMessageA(header, WM_LBUTTONUP, 0, MAKELPARAM(item.left + width - 1, y));
        return m_list.GetColumnWidth(column);
    };
    struct Case {
        int column;
        int width;
        int expected;
    } cases[] = {
        {8, 40, 40},
        {8, 3, 15},  // the last visible column keeps a divider one can reach
        {3, 60, 60},
        {3, 3, 3},   // followed by a visible column it may become narrow
    };
    // Every divider within the window.
    m_list.SetColumnWidth(0, 60);
    for (int column : {4, 5, 6, 7})
        m_list.SetColumnWidth(column, 65);
    m_list.SetColumnWidth(8, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " to " + std::to_string(c.width));
        EXPECT_EQ(c.expected, dragDivider(c.column, c.width));
    }
    // While the Columns dialog applies its result nothing is checked.
    m_list.updating = 1;
    m_list.SetColumnWidth(1, 80);
    EXPECT_EQ(80, m_list.GetColumnWidth(1));
    m_list.SetColumnWidth(1, 0);
    m_list.updating = 0;

    // A drag of a hidden header is refused; the end of a drag tells the main window.
    NMHEADERA drag = {};
    drag.hdr.hwndFrom = header;
    drag.hdr.idFrom = GetDlgCtrlID(header);
    drag.hdr.code = HDN_BEGINDRAG;
    drag.iItem = 10;
    EXPECT_EQ(1, SendMessageA(m_list.m_hWnd, WM_NOTIFY, drag.hdr.idFrom, reinterpret_cast<LPARAM>(&drag)));
    drag.hdr.code = HDN_ENDDRAG;
    drag.iItem = 3;
    SendMessageA(m_list.m_hWnd, WM_NOTIFY, drag.hdr.idFrom, reinterpret_cast<LPARAM>(&drag));
    ASSERT_TRUE(WaitForPosted(WM_COMMAND, 5000));
    EXPECT_EQ(5072u, g_posted.back().wParam);
}

TEST_F(ListViewTest, RightOfTheLastColumnTheHeaderNeitherResizesNorAsksForItsMenuElsewhere)
{
    int total = 0;
    for (int i = 0; i < COrxListCtrl::kColumnCount; ++i)
        total += m_list.GetColumnWidth(i);
    const int band = GetSystemMetrics(SM_CXCURSOR) / 2;
    ASSERT_GT(band, 1);
    struct Case {
        int x;
        bool canResize;
    } cases[] = {{total - 1, true}, {total, false}, {total + band - 1, false}, {total + band, true}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(c.canResize, m_list.header.CanResizeAt({c.x, 5}));
    }
    // The band's cursor is the plain arrow: the header answers WM_SETCURSOR itself there.
    HWND header = m_list.GetHeaderCtrl();
    POINT inBand = {total + 1, 5};
    ClientToScreen(header, &inBand);
    SendMessageA(header, WM_NCHITTEST, 0, MAKELPARAM(inBand.x, inBand.y));
    EXPECT_EQ(TRUE, SendMessageA(header, WM_SETCURSOR, reinterpret_cast<WPARAM>(header), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(LoadCursor(NULL, IDC_ARROW), GetCursor());
    // A double click there does not fit the column (the list's last visible column keeps its width).
    const int before = m_list.GetColumnWidth(8);
    SendMessageA(header, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(total + 1, 5));
    EXPECT_EQ(before, m_list.GetColumnWidth(8));
    // A right click asks the main window for the header menu.
    SendMessageA(header, WM_RBUTTONUP, 0, MAKELPARAM(10, 5));
    ASSERT_TRUE(WaitForPosted(WM_COMMAND, 5000));
    EXPECT_EQ(5071u, g_posted.back().wParam);
}

// The header carries the two sort marks; only the sorted column shows one, the up mark when
// ascending.
TEST_F(ListViewTest, TheSortedColumnAloneShowsItsArrow)
{
    HWND header = m_list.GetHeaderCtrl();
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(header, HDM_GETIMAGELIST, 0, 0));
    ASSERT_TRUE(images != NULL);
    EXPECT_EQ(2, ImageList_GetImageCount(images));
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
    EXPECT_EQ(16, cx);
    EXPECT_EQ(14, cy);
    const struct {
        int column;
        BOOL ascending;
    } cases[] = {{3, TRUE}, {0, FALSE}, {-1, TRUE}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.column);
        m_list.DrawSortArrow(k.column, k.ascending);
        for (int i = 0; i < 11; ++i) {
            HDITEMA item = {};
            item.mask = HDI_FORMAT | HDI_IMAGE;
            ASSERT_TRUE(SendMessageA(header, HDM_GETITEMA, i, reinterpret_cast<LPARAM>(&item)));
            EXPECT_EQ(i == k.column, (item.fmt & HDF_IMAGE) != 0) << i;
            if (i == k.column) {
                EXPECT_EQ(k.ascending ? 1 : 0, item.iImage);
            }
        }
    }
    // Image 1 points up: its top row is narrower than its bottom row of ink.
    HDC dc = CreateCompatibleDC(NULL);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -14, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all = {0, 0, 16, 14};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(images, 1, dc, 0, 0, ILD_TRANSPARENT);
    GdiFlush();
    auto inkInRow = [&](int y) {
        int n = 0;
        for (int x = 0; x < 16; ++x)
            n += (static_cast<DWORD*>(bits)[y * 16 + x] & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    EXPECT_GT(inkInRow(3), 0);
    EXPECT_LT(inkInRow(3), inkInRow(10));
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
}

TEST_F(ListViewTest, QueueMarksShowTheQueueKindAndItsSchedule)
{
    struct Case {
        long queue;
        bool oneTime;
        bool startEnabled;
        UINT bitmap;
    } cases[] = {{1, false, false, 311}, {1, true, true, 312}, {2, false, false, 315}, {2, false, true, 316},
                 {9, true, false, 319}, {9, true, true, 320}, {9, false, false, 323}, {9, false, true, 324}};
    for (const Case& c : cases)
        EXPECT_EQ(c.bitmap, COrxListCtrl::QueueMarkBitmap(c.queue, c.oneTime, c.startEnabled)) << c.queue;

    SessionManager* mainQueue = Download(1);
    mainQueue->queueId = 1;
    SessionManager* nightly = Download(2);
    nightly->queueId = 7;
    SessionManager* none = Download(3);
    SessionManager* gone = Download(4);
    gone->queueId = 99;  // its queue no longer exists
    for (SessionManager* d : {mainQueue, nightly, none, gone})
        ASSERT_GE(m_list.AddItem(d, FALSE, FALSE), 0);
    RedrawWindow(m_list.m_hWnd, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Pump();
    UpdateWindow(m_list.m_hWnd);

    HDC screen = GetDC(m_list.m_hWnd);
    HDC memory = CreateCompatibleDC(screen);
    // A pixel of the mark as the bitmap holds it, and as the row shows it.
    auto markPixel = [&](UINT bitmapId) {
        HBITMAP b = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0,
                                                    0, 0));
        HGDIOBJ old = SelectObject(memory, b);
        COLORREF c = GetPixel(memory, 8, 7);
        SelectObject(memory, old);
        DeleteObject(b);
        return c;
    };
    auto shownPixel = [&](int row) {
        RECT cell = {LVIR_BOUNDS, 2, 0, 0};
        SendMessageA(m_list.m_hWnd, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
        return GetPixel(screen, cell.left + 1 + 8, cell.top + 2 + 7);
    };
    const COLORREF mainMark = markPixel(311), nightlyMark = markPixel(324);
    ASSERT_NE(mainMark, nightlyMark);
    EXPECT_EQ(mainMark, shownPixel(0));
    EXPECT_EQ(nightlyMark, shownPixel(1));
    for (int row : {2, 3}) {
        SCOPED_TRACE(row);
        EXPECT_NE(mainMark, shownPixel(row));
        EXPECT_NE(nightlyMark, shownPixel(row));
    }
    DeleteDC(memory);
    ReleaseDC(m_list.m_hWnd, screen);
}

TEST_F(ListViewTest, AnAddedRowGetsTheShellsIconForItsTypeFromAThreadOfItsOwn)
{
    struct Case {
        const wchar_t* local;
        const char* file;
        const char* host;
        std::wstring asked;
    } cases[] = {
        {L"C:\\dl\\movie.avi", "movie.zip", "files.example", L"C:\\dl\\movie.avi"},
        {nullptr, "setup.exe", "files.example", L"setup.exe"},
        {nullptr, nullptr, "files.example", L"index.htm"},  // an address without a file name
    };
    for (const Case& c : cases) {
        SessionManager* d = Download(40);
        d->url.set_fileName(c.file);
        d->url.set_serverName(c.host);
        if (c.local)
            d->url.set_localFileNameW(c.local);
        EXPECT_EQ(c.asked, COrxListCtrl::IconQueryName(d));
    }

    SessionManager* d = Download(41);
    d->url.set_fileName("song.mp3");
    ASSERT_GE(m_list.AddItem(d, TRUE, FALSE), 0);
    ASSERT_TRUE(WaitForPosted(WM_SET_ITEM_ICON, 10000));
    SHFILEINFOW info = {};
    SHGetFileInfoW(L"song.mp3", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                   SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON);
    EXPECT_EQ(static_cast<WPARAM>(info.iIcon), g_posted.back().wParam);
    EXPECT_EQ(41, g_posted.back().lParam);

}

} // namespace
