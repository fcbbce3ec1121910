// tests/app/ListSortOrdersTest.cpp
#include "app/CDownloaderDlg.h"
#include "app/ListSortOrders.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Fake {
    long id;
    int status;
    __int64 size;
    __int64 done;
    int speed;
    const char* lastTry;
};

class SortTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        ResetFixedTextsToEnglish();
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        m_parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 900, 300, NULL, NULL, NULL, NULL);
        HWND window = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 900, 300, m_parent, NULL,
                                      NULL, NULL);
        ASSERT_TRUE(window != NULL);
        m_dlg.list.Attach(window);
        m_dlg.list.CreateColumns();
        m_dlg.downloads = &m_array;
    }
    void TearDown() override
    {
        m_dlg.list.Detach();
        DestroyWindow(m_parent);
        if (m_menu)
            DestroyMenu(m_menu);
    }
    SessionManager* AddDownload(const Fake& f)
    {
        m_owned.emplace_back(new SessionManager);
        SessionManager* d = m_owned.back().get();
        d->id = f.id;
        d->status = f.status;
        d->fileSize = f.size;
        d->downloaded = f.done;
        d->speed = f.speed;
        if (f.lastTry)
            std::strncpy(d->url.lastTryDate, f.lastTry, sizeof(d->url.lastTryDate) - 1);
        m_array.Add(d);
        m_dlg.list.InsertItemW(m_dlg.list.GetItemCount(), L"", f.id);
        return d;
    }
    void AddRow(long id, int column, const wchar_t* text)
    {
        int row = m_dlg.list.InsertItemW(m_dlg.list.GetItemCount(), column == 0 ? text : L"", id);
        if (column)
            m_dlg.list.SetItemTextW(row, column, text);
    }
    std::vector<long> Rows()
    {
        std::vector<long> ids;
        for (int i = 0; i < m_dlg.list.GetItemCount(); ++i)
            ids.push_back(static_cast<long>(m_dlg.list.GetItemData(i)));
        return ids;
    }
    // The header image of each column: -1 none, else the image index.
    std::vector<int> HeaderImages()
    {
        std::vector<int> images;
        HWND header = m_dlg.list.GetHeaderCtrl();
        for (int i = 0; i < 11; ++i) {
            HDITEMA item = {};
            item.mask = HDI_FORMAT | HDI_IMAGE;
            SendMessageA(header, HDM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
            images.push_back((item.fmt & HDF_IMAGE) && (item.fmt & HDF_BITMAP_ON_RIGHT) ? item.iImage : -1);
        }
        return images;
    }
    void MakeMenu()
    {
        m_menu = CreatePopupMenu();
        for (UINT id : {32828u, 32830u, 32832u, 32834u, 32836u, 32838u, 32840u, 33004u, 33005u, 33006u})
            AppendMenuA(m_menu, MF_STRING, id, "order");
        m_dlg.mainMenu = m_menu;
    }
    UINT CheckedCommand()
    {
        for (UINT id : {32828u, 32830u, 32832u, 32834u, 32836u, 32838u, 32840u, 33004u, 33005u, 33006u})
            if (GetMenuState(m_menu, id, MF_BYCOMMAND) & MF_CHECKED)
                return id;
        return 0;
    }
    static std::vector<int> OnlyImage(int column, int image)
    {
        std::vector<int> images(11, -1);
        images[column] = image;
        return images;
    }

    orxtest::ScratchRegistry m_registry;
    HWND m_parent = NULL;
    HMENU m_menu = NULL;
    CDownloaderDlg m_dlg;
    CSessionsArray m_array;
    std::vector<std::unique_ptr<SessionManager>> m_owned;
};

TEST_F(SortTest, ColumnClicksTakeTheFirstOrderThenTheSecond)
{
    const struct {
        int current;
        int column;
        int next;
    } cases[] = {
        {0, 3, 4}, {4, 3, 5}, {5, 3, 4}, {0, 1, 1}, {1, 1, 0}, {5, 0, 2}, {2, 0, 3}, {3, 0, 2}, {0, 2, -1},
        {0, 7, 18}, {18, 7, 19}, {0, 8, 12}, {0, 9, 14}, {0, 10, 16}, {25, 4, 6}, {0, 11, -1}, {0, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " column " << c.column);
        EXPECT_EQ(c.next, NextSortOrder(c.current, c.column));
    }
    // The menu commands name the columns of the table.
    const UINT commands[] = {32828, 32830, 32832, 32834, 32836, 32838, 32840, 33004, 33005, 33006};
    const int columns[] = {1, 0, 3, 4, 5, 6, 8, 9, 10, 7};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(columns[i], ColumnOfSortCommand(commands[i])) << commands[i];
    EXPECT_EQ(-1, ColumnOfSortCommand(32829));
    // Every odd order is its even order reversed, on the same column and command.
    for (int order = 0; order < 20; order += 2) {
        SCOPED_TRACE(order);
        const ListSortOrder* even = GetListSortOrder(order);
        const ListSortOrder* odd = GetListSortOrder(order + 1);
        EXPECT_EQ(even->column, odd->column);
        EXPECT_EQ(even->menuCommand, odd->menuCommand);
        EXPECT_EQ(1 - even->ascendingImage, odd->ascendingImage);
    }
    EXPECT_EQ(nullptr, GetListSortOrder(20));
    EXPECT_EQ(nullptr, GetListSortOrder(-1));
}

TEST_F(SortTest, SizeClicksFlipTheOrderTheArrowAndTheMenuMark)
{
    MakeMenu();
    AddDownload({1, 0, 300, 0, 0, nullptr});
    AddDownload({2, 0, 0, 0, 0, nullptr});
    AddDownload({3, 0, 5000000000LL, 0, 0, nullptr});
    AddDownload({4, 0, 300, 0, 0, nullptr});
    m_dlg.OnColumnClick(3);
    EXPECT_EQ(4, m_dlg.sortOrder);
    std::vector<long> rows = Rows();
    EXPECT_EQ(3, rows[0]);
    EXPECT_EQ(2, rows[3]);  // unknown size last
    EXPECT_EQ(OnlyImage(3, 0), HeaderImages());
    EXPECT_EQ(32832u, CheckedCommand());
    m_dlg.OnColumnClick(3);
    EXPECT_EQ(5, m_dlg.sortOrder);
    rows = Rows();
    EXPECT_EQ(2, rows[0]);
    EXPECT_EQ(3, rows[3]);
    EXPECT_EQ(OnlyImage(3, 1), HeaderImages());
    m_dlg.OnColumnClick(3);
    EXPECT_EQ(4, m_dlg.sortOrder);
    EXPECT_EQ(3, Rows()[0]);
    m_dlg.OnColumnClick(1);
    EXPECT_EQ(std::vector<long>({1, 2, 3, 4}), Rows());
    EXPECT_EQ(OnlyImage(1, 1), HeaderImages());
    EXPECT_EQ(32828u, CheckedCommand());
    m_dlg.OnColumnClick(1);
    EXPECT_EQ(std::vector<long>({4, 3, 2, 1}), Rows());
    // The Q column has no order.
    m_dlg.OnColumnClick(2);
    EXPECT_EQ(1, m_dlg.sortOrder);
}

TEST_F(SortTest, StatusPutsCompleteFirstThenMostDoneThenKnownSizes)
{
    AddDownload({1, 0, 0, 0, 0, nullptr});        // 0 %, size unknown
    AddDownload({2, 2, 1000, 100, 0, nullptr});   // 10 %
    AddDownload({3, 0, 1000, 0, 0, nullptr});     // 0 %, size known
    AddDownload({4, 3, 1000, 1000, 0, nullptr});  // complete
    AddDownload({5, 1, 1000, 500, 0, nullptr});   // 50 %
    m_dlg.SortUrlList(6);
    EXPECT_EQ(std::vector<long>({4, 5, 2, 3, 1}), Rows());
    m_dlg.SortUrlList(7);
    EXPECT_EQ(std::vector<long>({1, 3, 2, 5, 4}), Rows());
}

TEST_F(SortTest, ComparatorsOfTheDownloadsAsATable)
{
    ListSortContext context;
    std::vector<std::unique_ptr<SessionManager>> owned;
    auto add = [&](const Fake& f) {
        owned.emplace_back(new SessionManager);
        SessionManager* d = owned.back().get();
        d->id = f.id;
        d->status = f.status;
        d->fileSize = f.size;
        d->downloaded = f.done;
        d->speed = f.speed;
        if (f.lastTry)
            std::strncpy(d->url.lastTryDate, f.lastTry, sizeof(d->url.lastTryDate) - 1);
        context.downloads[f.id] = d;
    };
    add({1, 3, 100, 100, 0, "Mar 05 10:00:00 2024"});
    add({2, 3, 200, 200, 0, "Mar 05 10:00:01 2024"});
    add({3, 0, 1000, 500, 10, ""});                      // 50 s left
    add({4, 0, 1000, 0, 100, "xyz 05 10:00:00 2024"});   // 10 s left, unknown month
    add({5, 0, 1000, 1000, 5, "Jan 01 00:00:00 2025"});  // nothing left: no time
    add({6, 0, 0, 0, 0, "jan 01 00:00:00 2023"});        // no rate, no size
    add({7, 0, 1000, 100, 0, "Mar 05 10"});              // too few fields
    add({8, 0, 1000, 100, 0, "Mar 05 10:00:00 2024"});
    const LPARAM ctx = reinterpret_cast<LPARAM>(&context);
    const struct {
        PFNLVCOMPARE compare;
        const char* name;
        LPARAM a, b;
        int sign;
    } cases[] = {
        {CompareItemsByDownloadId, "id", 1, 2, -1},
        {CompareItemsByDownloadId, "id", 9, 2, 1},
        {CompareItemsBySize, "size", 1, 2, 1},
        {CompareItemsBySize, "size", 6, 1, 1},
        {CompareItemsBySize, "size", 3, 4, 0},
        {CompareItemsBySize, "missing row", 1, 99, 0},
        {CompareItemsByStatus, "two complete", 1, 2, 0},
        {CompareItemsByStatus, "complete first", 3, 1, 1},
        {CompareItemsByStatus, "known size before unknown", 4, 6, -1},
        {CompareItemsByTimeLeft, "shorter first", 4, 3, -1},
        {CompareItemsByTimeLeft, "undefined is equal", 5, 3, 0},
        {CompareItemsByTimeLeft, "no rate is equal", 6, 3, 0},
        {CompareItemsByRate, "slower first", 3, 4, -1},
        {CompareItemsByRate, "equal", 7, 8, 0},
        {CompareItemsByLastTry, "earlier first", 1, 2, -1},
        {CompareItemsByLastTry, "later after", 2, 1, 1},
        {CompareItemsByLastTry, "equal", 1, 8, 0},
        {CompareItemsByLastTry, "empty row 1 first", 3, 1, -1},
        {CompareItemsByLastTry, "empty row 1 first also against empty", 3, 3, -1},
        {CompareItemsByLastTry, "empty row 2 first", 1, 3, 1},
        {CompareItemsByLastTry, "unknown month first", 4, 1, -1},
        {CompareItemsByLastTry, "unknown month of row 2", 1, 4, 1},
        {CompareItemsByLastTry, "too few fields first", 7, 1, -1},
        {CompareItemsByLastTry, "month without case", 6, 1, -1},
        {CompareItemsByLastTry, "missing row", 1, 42, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.a << " " << c.b);
        int result = c.compare(c.a, c.b, ctx);
        EXPECT_EQ(c.sign, result < 0 ? -1 : result > 0 ? 1 : 0);
    }
    // Every reversed order negates its base.
    for (int order = 0; order < 20; order += 2) {
        if (GetListSortOrder(order)->textKind)
            continue;
        SCOPED_TRACE(order);
        EXPECT_EQ(-GetListSortOrder(order)->compare(3, 4, ctx), GetListSortOrder(order + 1)->compare(3, 4, ctx));
    }
}

TEST_F(SortTest, TextColumnsPutEmptyTextsLastAndIgnoreCase)
{
    const struct {
        int order;
        int column;
        std::vector<const wchar_t*> texts;  // rows 1, 2, ...
        std::vector<long> sorted;
    } cases[] = {
        {2, 0, {L"beta.zip", L"Alpha.zip", L"", L"alpha2.zip"}, {3, 2, 4, 1}},
        {3, 0, {L"beta.zip", L"Alpha.zip", L"", L"alpha2.zip"}, {1, 4, 2, 3}},
        {12, 8, {L"", L"zeta", L"Alpha", L""}, {3, 2, 1, 4}},
        {13, 8, {L"", L"zeta", L"Alpha", L""}, {1, 4, 2, 3}},
        {14, 9, {L"C:\\b\\", L"", L"c:\\A\\"}, {3, 1, 2}},
        {16, 10, {L"", L"http://b/", L"HTTP://a/"}, {3, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        m_dlg.list.DeleteAllItems();
        for (size_t i = 0; i < c.texts.size(); ++i)
            AddRow(static_cast<long>(i + 1), c.column, c.texts[i]);
        m_dlg.SortUrlList(c.order);
        EXPECT_EQ(c.sorted, Rows());
        EXPECT_EQ(OnlyImage(c.column, GetListSortOrder(c.order)->ascendingImage), HeaderImages());
    }
}

TEST_F(SortTest, LastTryOrderPutsNeverTriedRowsFirst)
{
    AddDownload({1, 0, 0, 0, 0, "Dec 24 18:00:00 2024"});
    AddDownload({2, 0, 0, 0, 0, nullptr});
    AddDownload({3, 0, 0, 0, 0, "Feb 29 08:30:00 2024"});
    AddDownload({4, 0, 0, 0, 0, "Jan 02 23:59:59 2025"});
    m_dlg.SortUrlList(18);
    EXPECT_EQ(std::vector<long>({2, 3, 1, 4}), Rows());
    EXPECT_EQ(OnlyImage(7, 1), HeaderImages());
}

TEST_F(SortTest, AnUnknownStoredOrderIsKeptButSortsNothing)
{
    MakeMenu();
    AddDownload({2, 0, 10, 0, 0, nullptr});
    AddDownload({1, 0, 20, 0, 0, nullptr});
    m_dlg.SortUrlList(4);
    EXPECT_EQ(std::vector<long>({1, 2}), Rows());
    m_dlg.SortUrlList(25);
    EXPECT_EQ(25, m_dlg.sortOrder);
    EXPECT_EQ(std::vector<long>({1, 2}), Rows());
    EXPECT_EQ(OnlyImage(3, 0), HeaderImages());
    EXPECT_EQ(32828u, CheckedCommand());
}

TEST(LastTryDateTest, TextsGiveLocalTimesOrNothing)
{
    struct tm expected = {};
    expected.tm_year = 124;
    expected.tm_mon = 2;
    expected.tm_mday = 5;
    expected.tm_hour = 10;
    expected.tm_min = 7;
    expected.tm_sec = 9;
    expected.tm_isdst = -1;
    EXPECT_EQ(mktime(&expected), ParseLastTryDate("Mar 05 10:07:09 2024"));
    EXPECT_EQ(mktime(&expected), ParseLastTryDate("MAR  5 10:07:09 2024"));
    for (const char* bad : {"", "Mar", "Mar 05", "Foo 05 10:07:09 2024", "Mar xx 10:07:09 2024", "Mar 05 10:07 2024"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(0, ParseLastTryDate(bad));
    }
    EXPECT_EQ(0, ParseLastTryDate(nullptr));
}

} // namespace
