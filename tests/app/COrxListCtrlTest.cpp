// tests/app/COrxListCtrlTest.cpp
#include "app/COrxListCtrl.h"
#include "engine/SessionManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/WideString.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <string>
#include <vector>

namespace {

const char kListSettings[] = "Software\\OrvexData\\ListSettings";
const int kDefaultOrder[11] = {0, 2, 3, 4, 5, 6, 7, 8, 1, 9, 10};

class COrxListCtrlTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        ResetFixedTextsToEnglish();
    }

    void StoreColumn(const char* name, INT32 width, INT32 visible, DWORD size = 8)
    {
        INT32 pair[2] = {width, visible};
        Store(name, pair, size);
    }
    void StoreOrder(std::vector<INT32> order, DWORD size = 44)
    {
        order.resize(11);
        Store("Order", order.data(), size);
    }
    void Store(const char* name, const void* data, DWORD size)
    {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kListSettings, 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                 &key, NULL));
        RegSetValueExA(key, name, 0, REG_NONE, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    static std::vector<int> Order(const COrxListCtrl& list) { return std::vector<int>(list.order, list.order + 11); }

    orxtest::ScratchRegistry m_registry;
};

TEST_F(COrxListCtrlTest, WithoutStoredSettingsTheDefaultsHideThreeColumnsLast)
{
    COrxListCtrl list;
    const INT32 widths[11] = {150, 65, 20, 75, 65, 75, 95, 65, 200, 200, 200};
    const INT32 visible[11] = {1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(widths[i], list.columns[i].width);
        EXPECT_EQ(visible[i], list.columns[i].visible);
    }
    EXPECT_EQ(std::vector<int>(kDefaultOrder, kDefaultOrder + 11), Order(list));
}

TEST_F(COrxListCtrlTest, SettingsRoundTripByteForByte)
{
    {
        COrxListCtrl list;
        list.columns[1].visible = 1;
        list.columns[1].width = 80;
        list.columns[8].visible = 0;
        const INT32 order[11] = {3, 0, 1, 2, 4, 5, 6, 7, 9, 10, 8};
        std::copy(order, order + 11, list.order);
        list.SaveSettings();
    }
    std::string data;
    DWORD type = 0;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kListSettings, "DateAdded", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), type);
    EXPECT_EQ(std::string("\x50\0\0\0\x01\0\0\0", 8), data);
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kListSettings, "Order", &type, &data));
    EXPECT_EQ(44u, data.size());
    COrxListCtrl reloaded;
    EXPECT_EQ(80, reloaded.columns[1].width);
    EXPECT_EQ(1, reloaded.columns[1].visible);
    EXPECT_EQ(0, reloaded.columns[8].visible);
    // The hidden Description, Save To and Referer end after the visible columns.
    const int expected[11] = {3, 0, 1, 2, 4, 5, 6, 7, 10, 9, 8};
    std::vector<int> got = Order(reloaded);
    EXPECT_EQ(std::vector<int>(expected, expected + 8), std::vector<int>(got.begin(), got.begin() + 8));
    for (int p = 8; p < 11; ++p)
        EXPECT_EQ(0, reloaded.columns[got[p]].visible);
}

TEST_F(COrxListCtrlTest, DamagedOrdersAreNotUsed)
{
    const struct {
        const char* what;
        std::vector<INT32> order;
        DWORD size;
    } cases[] = {
        {"duplicate index", {0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 44},
        {"index past the last column", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, 44},
        {"negative index", {-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 44},
        {"short value", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreOrder(c.order, c.size);
        COrxListCtrl list;
        EXPECT_EQ(std::vector<int>(kDefaultOrder, kDefaultOrder + 11), Order(list));
    }
}

TEST_F(COrxListCtrlTest, StoredColumnsThatShowNothingBringBackTheDefaultsButKeepTheOrder)
{
    StoreOrder({10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    for (const char* name : {"FileName", "Queue", "Size", "Status", "Timeleft", "TransferRate", "LastTry", "Description"})
        StoreColumn(name, 0, 1);
    COrxListCtrl zeroWidths;
    EXPECT_EQ(150, zeroWidths.columns[0].width);
    EXPECT_EQ(0, zeroWidths.columns[1].visible);
    // Visible ones keep the stored order: Description, Last Try ... File Name.
    EXPECT_EQ(8, zeroWidths.order[0]);
    EXPECT_EQ(0, zeroWidths.order[7]);
}

TEST_F(COrxListCtrlTest, DamagedColumnValuesKeepTheDefaults)
{
    StoreColumn("FileName", 300, 1);
    StoreColumn("Size", -5, 1);
    StoreColumn("Status", 80, 7);
    StoreColumn("Timeleft", 90, 1, 4);
    StoreColumn("Referer", 1000000, 1);
    COrxListCtrl list;
    EXPECT_EQ(300, list.columns[0].width);
    EXPECT_EQ(75, list.columns[3].width);
    EXPECT_EQ(65, list.columns[4].width);
    EXPECT_EQ(1, list.columns[4].visible);
    EXPECT_EQ(75, list.columns[5].width);
    EXPECT_EQ(0, list.columns[10].visible);
}

TEST_F(COrxListCtrlTest, MovingHiddenColumnsLastKeepsTheVisibleOrder)
{
    COrxListCtrl::ColumnSetting columns[11];
    for (auto& c : columns)
        c = {10, 1};
    columns[4].visible = columns[0].visible = columns[9].visible = 0;
    INT32 order[11] = {4, 0, 1, 2, 3, 5, 9, 6, 7, 8, 10};
    COrxListCtrl::MoveHiddenLast(columns, order);
    const INT32 visibleFirst[8] = {1, 2, 3, 5, 6, 7, 8, 10};
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(visibleFirst[p], order[p]) << p;
    for (int p = 8; p < 11; ++p)
        EXPECT_EQ(0, columns[order[p]].visible) << p;
}

// The list as the main window builds it, in a real list view.
class ListWindowTest : public COrxListCtrlTest {
protected:
    void SetUp() override
    {
        COrxListCtrlTest::SetUp();
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        m_parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 900, 300, NULL, NULL, NULL, NULL);
        HWND window = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 900, 300, m_parent, NULL,
                                      NULL, NULL);
        ASSERT_TRUE(window != NULL);
        m_list.Attach(window);
        m_list.Initialize();
        m_list.CreateColumns();
    }
    void TearDown() override
    {
        m_list.Detach();
        DestroyWindow(m_parent);
    }
    std::wstring Cell(int row, int column)
    {
        wchar_t text[512] = L"";
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 512;
        SendMessageW(m_list.m_hWnd, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }

    HWND m_parent = NULL;
    COrxListCtrl m_list;
};

TEST_F(ListWindowTest, ColumnsTakeTheirWidthsAndHiddenOnesAreEmpty)
{
    // The standard widths, or wider where the column's texts need it in the list's font.
    const int widths[11] = {150, 0, 20, 75, 65, 75, 95, 65, 200, 0, 0};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(widths[i] ? m_list.FittedDefaultWidth(i) : 0, m_list.GetColumnWidth(i)) << i;
        EXPECT_GE(m_list.FittedDefaultWidth(i), widths[i]) << i;
    }
    int shown[11];
    ASSERT_TRUE(m_list.GetColumnOrderArray(shown, 11));
    EXPECT_EQ(std::vector<int>(kDefaultOrder, kDefaultOrder + 11), std::vector<int>(shown, shown + 11));
    // Widths changed in the control are what is saved.
    m_list.SetColumnWidth(0, 222);
    m_list.SaveSettings();
    COrxListCtrl reloaded;
    EXPECT_EQ(222, reloaded.columns[0].width);
}

TEST_F(ListWindowTest, RowsCarryTheirIdAndTheirTexts)
{
    SessionManager download;
    download.id = 12;
    download.SetURL(1, "files.example", "/pub/", "setup.exe", -1);
    download.SetDescription("Installer");
    download.set_Referer("http://files.example/");
    download.status = 2;
    download.result = 30053;
    int row = m_list.AddItem(&download, FALSE, FALSE);
    ASSERT_EQ(0, row);
    EXPECT_EQ(12, m_list.GetItemData(row));
    EXPECT_EQ(L"setup.exe", Cell(row, 0));
    EXPECT_EQ(L"Installer", Cell(row, 8));
    EXPECT_EQ(L"Not Found", Cell(row, 4));
    EXPECT_EQ(L"http://files.example/", Cell(row, 10));

    SessionManager cancelled;
    cancelled.id = 3;
    cancelled.SetURL(1, "files.example", "/", "b.zip", -1);
    cancelled.result = 30016;
    int second = m_list.AddItem(&cancelled, FALSE, FALSE);
    EXPECT_EQ(L"", Cell(second, 4));

    SessionManager complete;
    complete.id = 4;
    complete.SetURL(1, "files.example", "/", "c.zip", -1);
    complete.status = 3;
    complete.fileSize = 500;
    complete.downloaded = 500;
    int third = m_list.AddItem(&complete, FALSE, FALSE);
    EXPECT_EQ(L"Complete", Cell(third, 4));
    EXPECT_EQ(L"500  Bytes", Cell(third, 3));
    EXPECT_EQ(L"", Cell(third, 5));
}

TEST_F(ListWindowTest, PercentTruncatesWithTheLocaleSeparator)
{
    SessionManager download;
    download.id = 7;
    download.SetURL(1, "files.example", "/", "big.iso", -1);
    download.status = 2;
    download.fileSize = 3;
    download.downloaded = 2;
    int row = m_list.AddItem(&download, FALSE, FALSE);
    wchar_t separator[4] = L"";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4);
    EXPECT_EQ(std::wstring(L"66") + separator + L"66%", Cell(row, 4));
}

TEST_F(ListWindowTest, SizesAndTimesLeftUseTheProgramsTexts)
{
    wchar_t separator[4] = L"";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4);
    const struct {
        __int64 size, done;
        int rate;
        const wchar_t* sizeText;  // the separator goes between the two parts
        const wchar_t* sizeTail;
        const wchar_t* timeLeft;
    } cases[] = {
        // 1000 MB: 0 GB and 97 hundredths.
        {1048576000LL, 0, 1000, L"0", L"97  GB", L"291 hour(s) 16 min"},
        {2048, 1024, 100, L"2", L"00  KB", L"10 sec"},
        // A stalled download shows no time left.
        {2048, 1024, 10, L"2", L"00  KB", L""},
    };
    int id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Listed while running it shows its time left; listed stopped it would not end in that
        // time, and none is shown.
        for (int status : {kStatusDownloading, kStatusStoppedByUser}) {
            SessionManager download;
            download.id = ++id;
            download.SetURL(1, "files.example", "/", "f.bin", -1);
            download.status = status;
            download.fileSize = c.size;
            download.downloaded = c.done;
            download.speed = c.rate;
            int row = m_list.AddItem(&download, FALSE, FALSE);
            ASSERT_GE(row, 0);
            EXPECT_EQ(std::wstring(c.sizeText) + separator + c.sizeTail, Cell(row, 3));
            EXPECT_EQ(status == kStatusDownloading ? std::wstring(c.timeLeft) : L"", Cell(row, 5));
        }
    }
}

} // namespace
