// tests/grabber/ui/GrSMDlgTest.cpp
// The site grabber window over a model project: its layout and splitter, the run's commands, the
// statistics window, and the file list sorted by each column both ways.
#include "grabber/ui/GrSMDlg.h"
#include "foundation/SettingsKey.h"
#include "grabber/engine/GrItem.h"
#include "grabber/ui/GrDisplayText.h"
#include "tests/grabber/engine/GrCrawlTestSupport.h"
#include "tests/support/MessageRecorder.h"
#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

struct Row {
    const char* name;
    const char* typeFile;  // the name whose type the item gets, null for none
    __int64 size;
    int status;
    const char* linkText;
    const char* url;
    const char* saveTo;  // below the output folder, null for none
};

// Ties in every column, empty names, link texts and save paths, an item of an unknown status.
const Row kRows[] = {
    {"index.html", "x.html", 100, 1, "Home", "http://s/index.html", "index.html"},
    {"A.jpg", "x.jpg", 5000, 5, "", "http://s/A.jpg", "a.jpg"},
    {"c.zip", "x.zip", 5000, 4, "zip file", "http://s/c.zip", "C.zip"},
    {"a.JPG", "x.jpg", 0, 0, "photo", "http://s/a2.jpg", "a2.jpg"},
    {"", nullptr, 70, 2, "", "http://s/d", nullptr},
    {"e.txt", "x.txt", 10, 3, "notes", "http://s/e.txt", "e.txt"},
    {"f.bin", nullptr, 1536, 9, "Zebra", "http://s/f.bin", "f.bin"},
    {"b.html", "x.html", 1000, 1, "home", "http://s/B.html", "b.html"},
};

long FakeFileType(const char* name, CString* typeName)
{
    const char* dot = strrchr(name, '.');
    *typeName = dot ? (std::string(dot + 1) + " file").c_str() : "";
    return 3;
}

class GrSMDlgTest : public grtest::CrawlFixture {
protected:
    void SetUp() override
    {
        grtest::CrawlFixture::SetUp();
        m_lookup = SetFileTypeLookup(&FakeFileType);
        ASSERT_TRUE(OpenGlobalOrxRegKey());
    }
    void TearDown() override
    {
        window.reset();
        SetFileTypeLookup(m_lookup);
        grtest::CrawlFixture::TearDown();
    }
    void OpenWindow()
    {
        window.reset(new GrSMDlg);
        ASSERT_TRUE(window->Create(gr.get(), mainWindow.Handle()));
        gr->siteWnd = window->m_hWnd;
    }
    void PutModel()
    {
        for (const Row& row : kRows) {
            GrItem item;
            item.url = row.url;
            item.fileName = row.name;
            item.size = row.size;
            item.status = (BYTE)row.status;
            item.description = row.linkText;
            item.inScope = 1;
            item.parentIndex = 0;
            if (row.saveTo) {
                const std::string path = save + row.saveTo;
                item.savePath = WideString(std::wstring(path.begin(), path.end()).c_str());
            }
            const long index = gr->itemStore.GetItemCount();
            long position = 0;
            ASSERT_FALSE(gr->itemStore.FindByUrl(row.url, position));
            ASSERT_EQ(index, gr->itemStore.AddItem(index, position, item));
            if (row.typeFile) {
                CString typeName;
                item.fileTypeId = gr->itemStore.fileTypes.Add(row.typeFile, typeName);
                ASSERT_TRUE(gr->itemStore.WriteItem(index, item));
                gr->itemStore.SetTypeIndex(item.fileTypeId, index, true);
            }
        }
    }
    void Notify(UINT code, int column = 0)
    {
        NMLISTVIEW view = {};
        view.hdr.hwndFrom = window->ListWindow();
        view.hdr.idFrom = IDC_GRS_LIST;
        view.hdr.code = code;
        view.iItem = -1;
        view.iSubItem = column;
        SendMessageA(window->m_hWnd, WM_NOTIFY, IDC_GRS_LIST, reinterpret_cast<LPARAM>(&view));
    }
    std::string Cell(int row, int column)
    {
        wchar_t text[300] = L"";
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 300;
        SendMessageW(window->ListWindow(), LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return GrSMDlg::Ansi(text);
    }
    int ListCount() { return (int)SendMessageA(window->ListWindow(), LVM_GETITEMCOUNT, 0, 0); }
    bool ButtonEnabled(UINT command)
    {
        return SendMessageA(window->ToolBarWindow(), TB_ISBUTTONENABLED, command, 0) != 0;
    }
    RECT Child(int id)
    {
        RECT rect = {};
        GetWindowRect(GetDlgItem(window->m_hWnd, id), &rect);
        MapWindowPoints(NULL, window->m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    void Mouse(UINT message, int x, int y)
    {
        SendMessageA(window->m_hWnd, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    }

    orxtest::MessageRecorder mainWindow;
    std::unique_ptr<GrSMDlg> window;

private:
    FileTypeLookup m_lookup = nullptr;
};

TEST_F(GrSMDlgTest, EachColumnSortsBothWaysAsAFreshSortWithTheSelectedItemKept)
{
    PutModel();
    OpenWindow();
    window->OnInsRP();
    window->SelectNode(window->Root(1));
    ASSERT_EQ((int)(sizeof kRows / sizeof kRows[0]), ListCount());
    // The selected item stays selected through every sort.
    const long chosen = 5;
    ListView_SetItemState(window->ListWindow(), 5, LVIS_SELECTED, LVIS_SELECTED);
    for (int column = 0; column < kColCount; ++column) {
        for (bool forward : {true, false}) {
            SCOPED_TRACE(testing::Message() << "column " << column << (forward ? " forward" : " reverse"));
            Notify(LVN_COLUMNCLICK, column);
            if (!forward && window->SortForward())
                Notify(LVN_COLUMNCLICK, column);
            ASSERT_EQ(column, window->SortColumn());
            ASSERT_EQ(forward, window->SortForward());
            const std::vector<long>& visible = window->VisibleItems();
            ASSERT_EQ(sizeof kRows / sizeof kRows[0], visible.size());
            EXPECT_EQ(std::set<long>({0, 1, 2, 3, 4, 5, 6, 7}), std::set<long>(visible.begin(), visible.end()));
            GrItemOrder order(column, forward, &gr->itemStore.fileTypes);
            std::vector<long> fresh(visible.size());
            for (size_t i = 0; i < fresh.size(); ++i)
                fresh[i] = (long)i;
            std::stable_sort(fresh.begin(), fresh.end(), [&](long a, long b) {
                const GrItem x = Item(a), y = Item(b);
                if (order.GoesFirst(x) != order.GoesFirst(y))
                    return order.GoesFirst(x);
                return order.Compare(x, y) < 0;
            });
            for (size_t i = 0; i < fresh.size(); ++i) {
                const GrItem x = Item(fresh[i]), y = Item(visible[i]);
                EXPECT_TRUE(order.Compare(x, y) == 0 || (order.GoesFirst(x) && order.GoesFirst(y)))
                    << "row " << i << ": " << visible[i] << " where " << fresh[i] << " sorts";
            }
            const int selected = ListView_GetNextItem(window->ListWindow(), -1, LVNI_SELECTED);
            ASSERT_GE(selected, 0);
            EXPECT_EQ(chosen, visible[selected]);
        }
    }
}

TEST_F(GrSMDlgTest, RowsShowEachColumnsTextAndAnUnreadableRowShowsNothing)
{
    PutModel();
    OpenWindow();
    window->OnInsRP();
    window->SelectNode(window->Root(1));
    Notify(LVN_COLUMNCLICK, kColUrl);
    // By address: index 0 http://s/A.jpg, then a2.jpg, B.html, c.zip, d, e.txt, f.bin, index.html.
    struct Case {
        int row;
        int column;
        std::string shown;
    };
    const std::string out = save;
    const Case cases[] = {
        {0, kColFileName, "A.jpg"},       {0, kColFileType, "jpg file"},   {0, kColSize, "4,88  KB"},
        {0, kColStatus, "0,00%"},         {0, kColLinkText, ""},           {0, kColUrl, "http://s/A.jpg"},
        {0, kColSaveTo, out + "a.jpg"},   {4, kColFileName, ""},           {4, kColFileType, ""},
        {4, kColSize, "70  Bytes"},       {4, kColStatus, "Not Found"},    {4, kColSaveTo, ""},
        {6, kColSize, "1,50  KB"},        {6, kColStatus, ""},             {2, kColSize, "1000  Bytes"},
        {2, kColStatus, "Complete"},      {3, kColStatus, "Error"},        {5, kColStatus, "Forbidden"},
        {1, kColSize, ""},                {1, kColLinkText, "photo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        std::string expected = c.shown;
        // The user's decimal separator stands where the table has a comma.
        const std::string separator = GrSMDlg::Ansi(GrDecimalSeparator().c_str());
        for (size_t at = expected.find(','); at != std::string::npos; at = expected.find(',', at + separator.size()))
            expected.replace(at, 1, separator);
        EXPECT_EQ(expected, Cell(c.row, c.column));
    }
    EXPECT_EQ("", Cell(99, kColFileName));
}

TEST_F(GrSMDlgTest, NoCheckedFilesThousandAndThousandAndOne)
{
    OpenWindow();
    struct Case {
        long checked;
        bool handedOver;
        const char* box;
    };
    const Case cases[] = {
        {0, false, "Orx Grabber|No checked files!"},
        {1000, true, nullptr},
        {1001, false, "Orx Grabber|Cannot add files. Too many files are checked."},
    };
    long count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checked);
        for (; count < c.checked; ++count)
            PutItem("http://s/" + std::to_string(count), ("f" + std::to_string(count)).c_str(), 1);
        boxes.clear();
        mainWindow.PumpPending();
        const size_t before = mainWindow.CommandIds().size();
        SendMessageA(window->m_hWnd, WM_COMMAND, ID_GR_ADD_TO_MAIN, 0);
        mainWindow.PumpPending();
        const std::vector<orxtest::RecordedMessage> seen = mainWindow.Messages();
        if (c.handedOver) {
            ASSERT_EQ(before + 1, mainWindow.CommandIds().size());
            EXPECT_EQ((WPARAM)GrSMDlg::GRM_ADD_TO_LIST, mainWindow.CommandIds().back());
            EXPECT_EQ(reinterpret_cast<LPARAM>(gr.get()), seen.back().lParam);
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(before, mainWindow.CommandIds().size());
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ(0u, boxes[0].find(c.box)) << boxes[0];
        }
    }
}

TEST_F(GrSMDlgTest, ClosingWithNothingCheckedShowsNoBox)
{
    OpenWindow();
    gr->settings.autoAdd = 1;
    PutItem("http://s/a", "a", 0);
    window->BefCl();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(mainWindow.CommandIds().empty());
}

TEST_F(GrSMDlgTest, TheSmallestSizeHoldsOnceTheStartPageShowsAndTheSplitterStaysWithinItsLimits)
{
    PutItem("http://s/index.html", "index.html", 0);
    OpenWindow();
    MINMAXINFO info = {};
    SendMessageA(window->m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_NE(600, info.ptMinTrackSize.x);
    window->OnInsRP();
    SendMessageA(window->m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(600, info.ptMinTrackSize.x);
    EXPECT_EQ(330, info.ptMinTrackSize.y);
    struct SizingCase {
        UINT edge;
        RECT dragged;
        RECT corrected;
    };
    const SizingCase sizing[] = {
        {WMSZ_RIGHT, {100, 100, 300, 500}, {100, 100, 700, 500}},
        {WMSZ_LEFT, {100, 100, 300, 500}, {-300, 100, 300, 500}},
        {WMSZ_BOTTOM, {100, 100, 800, 200}, {100, 100, 800, 430}},
        {WMSZ_TOPLEFT, {100, 100, 200, 200}, {-400, -130, 200, 200}},
        {WMSZ_BOTTOMRIGHT, {0, 0, 650, 340}, {0, 0, 650, 340}},
    };
    for (const SizingCase& c : sizing) {
        SCOPED_TRACE(c.edge);
        RECT rect = c.dragged;
        SendMessageA(window->m_hWnd, WM_SIZING, c.edge, reinterpret_cast<LPARAM>(&rect));
        EXPECT_EQ(c.corrected.left, rect.left);
        EXPECT_EQ(c.corrected.top, rect.top);
        EXPECT_EQ(c.corrected.right, rect.right);
        EXPECT_EQ(c.corrected.bottom, rect.bottom);
    }
    ShowWindow(window->m_hWnd, SW_SHOWNOACTIVATE);
    SetWindowPos(window->m_hWnd, NULL, 0, 0, 1100, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT tree = Child(IDC_GRS_TREE), list = Child(IDC_GRS_LIST);
    RECT client = {};
    GetClientRect(window->m_hWnd, &client);
    EXPECT_EQ(tree.bottom, list.bottom);
    EXPECT_EQ(window->SplitterMin(), tree.left + 50);
    EXPECT_EQ(window->SplitterMax(), tree.right + 350);
    const int gap = list.left - tree.right;
    ASSERT_GT(gap, 0);
    struct DragCase {
        int to;
        int centre;
    };
    const DragCase drags[] = {{0, window->SplitterMin()}, {5000, window->SplitterMax()}, {tree.right + 100, tree.right + 100}};
    for (const DragCase& d : drags) {
        SCOPED_TRACE(d.to);
        const RECT before = Child(IDC_GRS_TREE), beforeList = Child(IDC_GRS_LIST);
        const int y = (beforeList.top + beforeList.bottom) / 2;
        Mouse(WM_LBUTTONDOWN, before.right + gap / 2, y);
        Mouse(WM_MOUSEMOVE, d.to, y);
        Mouse(WM_LBUTTONUP, d.to, y);
        const RECT afterTree = Child(IDC_GRS_TREE), afterList = Child(IDC_GRS_LIST);
        EXPECT_EQ(d.centre - gap / 2, afterTree.right);
        EXPECT_EQ(afterTree.right + gap, afterList.left);
        EXPECT_EQ(beforeList.right, afterList.right);
    }
    // The list keeps its distance from the right and bottom edges, the buttons theirs from the list.
    const RECT closeBefore = Child(IDC_GRS_CLOSE), listBefore = Child(IDC_GRS_LIST);
    SetWindowPos(window->m_hWnd, NULL, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT clientAfter = {};
    GetClientRect(window->m_hWnd, &clientAfter);
    const RECT closeAfter = Child(IDC_GRS_CLOSE), listAfter = Child(IDC_GRS_LIST);
    EXPECT_EQ(client.right - listBefore.right, clientAfter.right - listAfter.right);
    EXPECT_EQ(client.bottom - listBefore.bottom, clientAfter.bottom - listAfter.bottom);
    EXPECT_EQ(closeBefore.top - listBefore.bottom, closeAfter.top - listAfter.bottom);
    EXPECT_EQ(client.right - closeBefore.left, clientAfter.right - closeAfter.left);
}

TEST_F(GrSMDlgTest, StatisticsClosedStaysHiddenAndItsButtonShowsItAgain)
{
    ASSERT_TRUE(WriteSettingDword("GrStVsbt", 1));
    OpenWindow();
    EXPECT_FALSE(ButtonEnabled(ID_GR_SHOW_STATS));
    ShowWindow(window->Stats().m_hWnd, SW_SHOWNOACTIVATE);
    SendMessageA(window->Stats().m_hWnd, WM_CLOSE, 0, 0);
    mainWindow.PumpPending();
    EXPECT_FALSE(IsWindowVisible(window->Stats().m_hWnd));
    EXPECT_TRUE(ButtonEnabled(ID_GR_SHOW_STATS));
    // A new window (the program started again) keeps it hidden with its button usable.
    window.reset();
    OpenWindow();
    EXPECT_FALSE(IsWindowVisible(window->Stats().m_hWnd));
    EXPECT_TRUE(ButtonEnabled(ID_GR_SHOW_STATS));
    SendMessageA(window->m_hWnd, WM_COMMAND, ID_GR_SHOW_STATS, 0);
    EXPECT_TRUE(IsWindowVisible(window->Stats().m_hWnd));
    EXPECT_FALSE(ButtonEnabled(ID_GR_SHOW_STATS));
    EXPECT_EQ(1u, ReadSettingDword("GrStVsbt", 7));
}

TEST_F(GrSMDlgTest, StartAndStopSetTheToolbarTheEngineAndTheStatus)
{
    OpenWindow();
    auto status = [&] {
        char text[64] = "";
        GetDlgItemTextA(window->Stats().m_hWnd, IDC_GRST_STATUS, text, sizeof text);
        return std::string(text);
    };
    struct Case {
        UINT command;
        const char* status;
        std::vector<UINT> enabled;
        std::vector<UINT> disabled;
        long exploring;
    };
    const Case cases[] = {
        {ID_GR_START_EXPLORE, "Exploring site", {ID_GR_STOP_EXPLORE}, {ID_GR_START_EXPLORE}, 1},
        {ID_GR_STOP_EXPLORE, "Stopped", {ID_GR_START_EXPLORE}, {ID_GR_STOP_EXPLORE}, 0},
        {ID_GR_START_DOWNLOAD, "Downloading", {ID_GR_STOP_DOWNLOAD}, {ID_GR_START_DOWNLOAD}, 0},
        {ID_GR_STOP_DOWNLOAD, "Stopped", {ID_GR_START_DOWNLOAD}, {ID_GR_STOP_DOWNLOAD}, 0},
    };
    EXPECT_FALSE(ButtonEnabled(ID_GR_START_EXPLORE));
    EXPECT_FALSE(ButtonEnabled(ID_GR_STOP_DOWNLOAD));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SendMessageA(window->m_hWnd, WM_COMMAND, c.command, 0);
        EXPECT_EQ(c.status, status());
        for (UINT id : c.enabled)
            EXPECT_TRUE(ButtonEnabled(id)) << id;
        for (UINT id : c.disabled)
            EXPECT_FALSE(ButtonEnabled(id)) << id;
        EXPECT_EQ(c.exploring, gr->exploreQueueActive);
        EndRun();
    }
}

} // namespace

namespace {

TEST_F(GrSMDlgTest, NotificationsMoveRemoveAndCheckRowsAndKeepTheSelectedItem)
{
    PutModel();
    OpenWindow();
    window->OnInsRP();
    window->SelectNode(window->Root(1));
    Notify(LVN_COLUMNCLICK, kColSize);  // largest first
    auto rows = [&] { return window->VisibleItems(); };
    const std::vector<long> bySize = rows();
    ASSERT_EQ(8u, bySize.size());
    // Item 5 (10 bytes) selected; item 3 (0 bytes, last) grows to the largest.
    const int selected = (int)(std::find(bySize.begin(), bySize.end(), 5) - bySize.begin());
    ListView_SetItemState(window->ListWindow(), selected, LVIS_SELECTED, LVIS_SELECTED);
    GrItem grown = Item(3);
    grown.size = 9000000;
    ASSERT_TRUE(gr->itemStore.WriteItem(3, grown));
    gr->itemStore.SetSizeIndex(grown.size, 3, true);
    SendMessageA(window->m_hWnd, WM_COMMAND, Gr::ID_GR_ITEM_CHANGED, 3);
    std::vector<long> expected = bySize;
    expected.erase(std::find(expected.begin(), expected.end(), 3));
    expected.insert(expected.begin(), 3);
    EXPECT_EQ(expected, rows());
    auto selectedItem = [&] {
        const int row = ListView_GetNextItem(window->ListWindow(), -1, LVNI_SELECTED);
        return row < 0 ? -1L : rows()[row];
    };
    EXPECT_EQ(5, selectedItem());
    // Removed: gone from the list, the selection stays on its item.
    SendMessageA(window->m_hWnd, WM_COMMAND, Gr::ID_GR_ITEM_REMOVED, 3);
    expected.erase(expected.begin());
    EXPECT_EQ(expected, rows());
    EXPECT_EQ(7, ListCount());
    EXPECT_EQ(5, selectedItem());
    // Matched: checked and written back.
    EXPECT_EQ(0, Item(6).checked);
    SendMessageA(window->m_hWnd, WM_COMMAND, Gr::ID_GR_ITEM_MATCHED, 6);
    EXPECT_EQ(1, Item(6).checked);
    // Out of range or unknown items change nothing.
    for (LPARAM bad : {(LPARAM)-1, (LPARAM)99, (LPARAM)0x7FFFFFFF})
        for (UINT id : {Gr::ID_GR_ITEM_CHANGED, Gr::ID_GR_ITEM_REMOVED, Gr::ID_GR_ITEM_MATCHED, Gr::ID_GR_ITEM_STATE,
                        Gr::ID_GR_ITEM_DESCRIPTION, Gr::ID_GR_ITEM_MOVED})
            SendMessageA(window->m_hWnd, WM_COMMAND, id, bad);
    EXPECT_EQ(expected, rows());
}

TEST_F(GrSMDlgTest, ThumbnailsShowOneRowUntilAFileIsDownloadedAndClosingWaitsForTheWorkers)
{
    PutModel();
    OpenWindow();
    window->OnInsRP();
    window->SelectNode(window->Root(0));
    EXPECT_EQ(kViewThumbnails, window->ViewMode());
    ASSERT_EQ(1, ListCount());
    EXPECT_EQ("No downloaded files", Cell(0, 0));
    LVITEMW image = {};
    image.mask = LVIF_IMAGE;
    image.iItem = 0;
    SendMessageW(window->ListWindow(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&image));
    EXPECT_EQ(1, image.iImage);
    // Item 2 downloaded to its own file: it takes the only row, and its picture is made.
    GrItem item = Item(2);
    item.downloadState = kItemDownloaded;
    ASSERT_TRUE(gr->itemStore.WriteItem(2, item));
    const std::string path = GrSMDlg::Ansi(item.savePath.GetText());
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    SendMessageA(window->m_hWnd, WM_COMMAND, Gr::ID_GR_ITEM_STATE, 2);
    EXPECT_EQ(std::vector<long>({2}), window->VisibleItems());
    EXPECT_EQ(1, ListCount());
    EXPECT_EQ("c.zip", Cell(0, 0));
    const DWORD start = GetTickCount();
    while (window->ThumbnailWorkers() > 0 && GetTickCount() - start < 10000)
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    EXPECT_EQ(0, window->ThumbnailWorkers());
    SendMessageW(window->ListWindow(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&image));
    EXPECT_EQ(2, image.iImage);  // after the two placeholders
    // A view change starts a worker for all rows; closing at once waits for it.
    window->SelectNode(window->Root(1));
    window->SelectNode(window->Root(0));
    window.reset();
}

} // namespace

namespace {

TEST_F(GrSMDlgTest, TheBusyLightStepsThroughItsWaveWhileRunningAndGoesDarkWhenStopped)
{
    OpenWindow();
    auto levels = [&] {
        std::vector<int> shown;
        for (int cell = 0; cell < kGrBusyCellCount; ++cell)
            shown.push_back(window->CellLevel(cell));
        return shown;
    };
    auto dark = [&] {
        for (int level : levels())
            if (level > 0)
                return false;
        return true;
    };
    EXPECT_TRUE(dark());
    SendMessageA(window->m_hWnd, WM_COMMAND, ID_GR_START_EXPLORE, 0);
    EndRun();
    // Two rounds of the wave: it wraps after its last step.
    for (int tick = 0; tick < 2 * kGrBusyStepCount; ++tick) {
        SCOPED_TRACE(tick);
        SendMessageA(window->m_hWnd, WM_TIMER, GrSMDlg::kBusyTimer, 0);
        int wave[kGrBusyCellCount];
        GetGrBusyLevels(tick % kGrBusyStepCount, wave);
        EXPECT_EQ(std::vector<int>(wave, wave + kGrBusyCellCount), levels());
    }
    SendMessageA(window->m_hWnd, WM_COMMAND, ID_GR_STOP_EXPLORE, 0);
    SendMessageA(window->m_hWnd, WM_TIMER, GrSMDlg::kBusyTimer, 0);
    EXPECT_TRUE(dark());
    // Started again: the wave goes on where it was, the timer armed anew.
    SendMessageA(window->m_hWnd, WM_COMMAND, ID_GR_START_EXPLORE, 0);
    EndRun();
    SendMessageA(window->m_hWnd, WM_TIMER, GrSMDlg::kBusyTimer, 0);
    EXPECT_FALSE(dark());
}

TEST_F(GrSMDlgTest, ColumnWidthsAreKeptAndAllZeroBringsTheDefaultsBack)
{
    OpenWindow();
    HWND list = window->ListWindow();
    const int defaults[] = {150, 80, 80, 80, 100, 250, 250};
    for (int i = 0; i < kColCount; ++i)
        EXPECT_EQ(defaults[i], ListView_GetColumnWidth(list, i)) << i;
    ListView_SetColumnWidth(list, 2, 123);
    window.reset();
    OpenWindow();
    EXPECT_EQ(123, ListView_GetColumnWidth(window->ListWindow(), 2));
    window.reset();
    const int zeros[GrabberWindowSettings::kColumnCount] = {};
    GrabberWindowSettings::WriteColumnWidths(zeros);
    OpenWindow();
    for (int i = 0; i < kColCount; ++i)
        EXPECT_EQ(defaults[i], ListView_GetColumnWidth(window->ListWindow(), i)) << i;
}

} // namespace

namespace {

TEST_F(GrSMDlgTest, MenuCommandsGoToTheWizardAndEnterAndEscapeKeepTheWindow)
{
    OpenWindow();
    ScopedMessageBoxHandler yes([](HWND, const char*, const char*, UINT) { return IDYES; });
    struct Case {
        UINT command;
        UINT wizardGets;
    };
    const Case cases[] = {
        {ID_GR_NEW, ID_GR_NEW},           {ID_GR_LOAD, ID_GR_LOAD},
        {ID_GR_SAVE, ID_GR_SAVE},         {ID_GR_SAVE_AS, ID_GR_SAVE_AS},
        {ID_GR_RECENT1, ID_GR_RECENT1},   {ID_GR_RECENT4, ID_GR_RECENT4},
        {ID_GR_SAVE_TEMPLATE, ID_GR_SAVE_TEMPLATE}, {ID_GR_SETTINGS, ID_GR_SETTINGS},
        {ID_GR_SCHEDULE, ID_GR_SCHEDULE}, {IDC_GRS_BACK, GrSMDlg::ID_GR_BACK},
        {ID_GR_UPDATE, GrSMDlg::ID_GR_RESTART_ITEMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const int before = driver.seen[c.wizardGets];
        SendMessageA(window->m_hWnd, WM_COMMAND, c.command, 0);
        EXPECT_TRUE(driver.WaitFor(c.wizardGets, before + 1, 5000));
    }
    for (WPARAM id : {(WPARAM)0, (WPARAM)IDOK, (WPARAM)IDCANCEL}) {
        ShowWindow(window->m_hWnd, SW_SHOWNOACTIVATE);
        SendMessageA(window->m_hWnd, WM_COMMAND, id, 0);
        EXPECT_TRUE(IsWindowVisible(window->m_hWnd)) << id;
    }
}

TEST_F(GrSMDlgTest, TheEnginesCountersReachTheStatisticsWindow)
{
    OpenWindow();
    HWND stats = window->Stats().m_hWnd;
    auto shown = [&](int id) {
        char text[32] = "";
        GetDlgItemTextA(stats, id, text, sizeof text);
        return std::string(text);
    };
    gr->fp = 12;
    gr->fe = 34;
    struct Case {
        UINT notification;
        LPARAM value;
        int control;
        const char* text;
    };
    const Case cases[] = {
        {Gr::ID_GR_SHOW_STAT, 56, IDC_GRST_MATCHED, "56"},
        {Gr::ID_GR_SHOW_FP, 0, IDC_GRST_SIMPLE, "12"},
        {Gr::ID_GR_SHOW_FE, 0, IDC_GRST_EXPLORED, "34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notification);
        SendMessageA(window->m_hWnd, WM_COMMAND, c.notification, c.value);
        mainWindow.PumpUntil([&] { return shown(c.control) == c.text; }, 5000);
        EXPECT_EQ(c.text, shown(c.control));
    }
}

TEST_F(GrSMDlgTest, TheTreeFileIsWrittenOnSaveAndGivesTheStartPageItsButtonWhenLoaded)
{
    PutItem("http://s/index.html", "index.html", 0);
    PutItem("http://s/a.html", "a.html", 0);
    GrItem a = Item(1);
    a.parentIndex = 0;
    ASSERT_TRUE(gr->itemStore.WriteItem(1, a));
    OpenWindow();
    window->OnInsRP();
    window->LinkTree().Add({0, -1, 1, {0, 0}, 1});
    window->LinkTree().Add({1, 0, 1, {0, 0}, 0});
    const std::string base = folder.File("saved");
    SendMessageA(window->m_hWnd, WM_COMMAND, Gr::ID_GR_SAVE_TREE, reinterpret_cast<LPARAM>(base.c_str()));
    SendMessageA(window->m_hWnd, WM_COMMAND, Gr::ID_GR_SAVE_TREE, 0);
    EXPECT_EQ(24u, grtest::ReadAll(base + "_tvlda.pdb").size());
    // A loaded project: the tree anew, the table read, the start page's node with its button.
    window->ResetTree();
    window->LinkTree().RemoveAll();
    window->OnInsRP();
    HWND tree = window->TreeWindow();
    HTREEITEM start = TreeView_GetChild(tree, window->Root(2));
    ASSERT_NE((HTREEITEM)NULL, start);
    EXPECT_EQ((HTREEITEM)NULL, TreeView_GetChild(tree, start));
    ASSERT_TRUE(window->LoadLinkTree(base.c_str()));
    EXPECT_EQ(2, window->LinkTree().GetCount());
    ASSERT_NE((HTREEITEM)NULL, TreeView_GetChild(tree, start));
    TreeView_Expand(tree, start, TVE_EXPAND);
    char text[64] = "";
    TVITEMA item = {};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = TreeView_GetChild(tree, start);
    item.pszText = text;
    item.cchTextMax = sizeof text;
    TreeView_GetItem(tree, &item);
    EXPECT_EQ(std::string("a.html"), text);
}

TEST_F(GrSMDlgTest, ThePlacementIsWrittenWhenTheWindowGoesAndAppliedOnce)
{
    OpenWindow();
    SetWindowPos(window->m_hWnd, NULL, 30, 40, 700, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    window.reset();
    WINDOWPLACEMENT stored = {};
    ASSERT_TRUE(GrabberWindowSettings::ReadPlacement(&stored));
    EXPECT_EQ(30, stored.rcNormalPosition.left);
    EXPECT_EQ(700, stored.rcNormalPosition.right - stored.rcNormalPosition.left);
    OpenWindow();
    window->LoadSWPS();
    RECT rect = {};
    GetWindowRect(window->m_hWnd, &rect);
    EXPECT_EQ(30, rect.left);
    EXPECT_EQ(400, rect.bottom - rect.top);
    // Only the first time.
    SetWindowPos(window->m_hWnd, NULL, 100, 100, 650, 350, SWP_NOZORDER | SWP_NOACTIVATE);
    window->LoadSWPS();
    GetWindowRect(window->m_hWnd, &rect);
    EXPECT_EQ(100, rect.left);
}

} // namespace

namespace {

TEST_F(GrSMDlgTest, CheckAndUncheckAllAndTheSelectedRows)
{
    PutModel();
    OpenWindow();
    window->OnInsRP();
    window->SelectNode(window->Root(1));
    auto checked = [&] {
        std::vector<int> flags;
        for (long i = 0; i < (long)(sizeof kRows / sizeof kRows[0]); ++i)
            flags.push_back(Item(i).checked);
        return flags;
    };
    SendMessageA(window->m_hWnd, WM_COMMAND, ID_GR_CHECK_ALL, 0);
    EXPECT_EQ(std::vector<int>(8, 1), checked());
    // Rows 2 and 5 (items 2 and 5 while unsorted) unchecked, then all unchecked, then row 3 checked.
    ListView_SetItemState(window->ListWindow(), 2, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(window->ListWindow(), 5, LVIS_SELECTED, LVIS_SELECTED);
    SendMessageA(window->m_hWnd, WM_COMMAND, ID_GRL_UNCHECK_SELECTED, 0);
    EXPECT_EQ(std::vector<int>({1, 1, 0, 1, 1, 0, 1, 1}), checked());
    SendMessageA(window->m_hWnd, WM_COMMAND, ID_GR_UNCHECK_ALL, 0);
    EXPECT_EQ(std::vector<int>(8, 0), checked());
    ListView_SetItemState(window->ListWindow(), -1, 0, LVIS_SELECTED);
    ListView_SetItemState(window->ListWindow(), 3, LVIS_SELECTED, LVIS_SELECTED);
    SendMessageA(window->m_hWnd, WM_COMMAND, ID_GRL_CHECK_SELECTED, 0);
    EXPECT_EQ(std::vector<int>({0, 0, 0, 1, 0, 0, 0, 0}), checked());
    // The check box shows the flag.
    EXPECT_EQ(2u, (ListView_GetItemState(window->ListWindow(), 3, LVIS_STATEIMAGEMASK) >> 12));
    EXPECT_EQ(1u, (ListView_GetItemState(window->ListWindow(), 2, LVIS_STATEIMAGEMASK) >> 12));
}

} // namespace

namespace {

TEST_F(GrSMDlgTest, AHostileTreeFileIsTakenAsFarAsItReadsRightAndItsLoopsOpenOneLevelAtATime)
{
    for (const char* name : {"index.html", "a.html", "b.html"})
        PutItem(std::string("http://s/") + name, name, 0);
    OpenWindow();
    window->OnInsRP();
    // 0 <- 1 <- 2 <- 1 (a loop), 1 its own parent, then a page out of range and one after it.
    const long records[][2] = {{0, -1}, {1, 0}, {2, 1}, {1, 2}, {1, 1}, {99, 0}, {2, 0}};
    std::string bytes;
    for (const auto& r : records) {
        char record[12] = {};
        memcpy(record, &r[0], 4);
        memcpy(record + 4, &r[1], 4);
        record[8] = 1;
        record[11] = 1;
        bytes.append(record, 12);
    }
    bytes += "x";  // a last byte that makes no record
    const std::string base = folder.File("hostile");
    {
        std::ofstream file(base + "_tvlda.pdb", std::ios::binary);
        file << bytes;
    }
    ASSERT_TRUE(window->LoadLinkTree(base.c_str()));
    EXPECT_EQ(5, window->LinkTree().GetCount());
    HWND tree = window->TreeWindow();
    auto children = [&](HTREEITEM node) {
        std::vector<long> pages;
        for (HTREEITEM child = TreeView_GetChild(tree, node); child; child = TreeView_GetNextSibling(tree, child)) {
            TVITEMA item = {};
            item.mask = TVIF_PARAM | TVIF_HANDLE;
            item.hItem = child;
            TreeView_GetItem(tree, &item);
            pages.push_back((long)item.lParam);
        }
        return pages;
    };
    HTREEITEM node = TreeView_GetChild(tree, window->Root(2));
    const std::vector<std::vector<long>> levels = {{1}, {2}, {1}, {2}};
    for (const std::vector<long>& level : levels) {
        TreeView_Expand(tree, node, TVE_EXPAND);
        ASSERT_EQ(level, children(node));
        node = TreeView_GetChild(tree, node);
        // Below: only the button, until it is opened.
        EXPECT_EQ(std::vector<long>({GrSMDlg::kDataPlaceholder}), children(node));
    }
}

} // namespace

namespace {

TEST_F(GrSMDlgTest, ToolbarTooltipsComeFromTheStringsOfTheirCommands)
{
    OpenWindow();
    const std::pair<UINT, const char*> cases[] = {
        {ID_GR_START_EXPLORE, "Start exploring"}, {ID_GR_START_DOWNLOAD, "Download checked"},
        {ID_GR_SHOW_STATS, "Show statistics"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        NMTTDISPINFOA tip = {};
        tip.hdr.hwndFrom = window->ToolBarWindow();
        tip.hdr.idFrom = c.first;
        tip.hdr.code = TTN_GETDISPINFOA;
        SendMessageA(window->m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
        char text[128] = "";
        if (IS_INTRESOURCE(tip.lpszText))
            LoadStringA(tip.hinst, (UINT)(UINT_PTR)tip.lpszText, text, sizeof text);
        else if (tip.lpszText)
            lstrcpynA(text, tip.lpszText, sizeof text);
        EXPECT_EQ(std::string(c.second), text);
    }
}

} // namespace
