// tests/dialogs/CZipPreviewDlgTest.cpp
// The zip preview: its orders, its texts, its column clicks and its icon thread.
#include "dialogs/CZipPreviewDlg.h"
#include "engine/ZipDirectory.h"
#include "foundation/FixedText.h"
#include "foundation/SizeText.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ModalDialogDriver.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <commctrl.h>
#include <shellapi.h>
#include <memory>
#include <string>
#include <vector>

namespace {

void Put16(BYTE* p, WORD v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

void Put32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (BYTE)(v >> (8 * i));
}

WORD Date(int year, int month, int day)
{
    return (WORD)(((year - 1980) << 9) | (month << 5) | day);
}

WORD Time(int hour, int minute)
{
    return (WORD)((hour << 11) | (minute << 5));
}

ZipEntry Entry(const char* name, DWORD size, DWORD packed, WORD date, WORD time)
{
    ZipEntry e;
    Put16(e.header + 12, time);
    Put16(e.header + 14, date);
    Put32(e.header + 20, packed);
    Put32(e.header + 24, size);
    e.name = name;
    e.dateText = ZipDateText(date, time);
    return e;
}

TEST(ZipComparatorTest, EachColumnOrdersItsWayAndNeverCallsTwoItemsEqual)
{
    const ZipEntry a = Entry("Alpha.txt", 100, 50, Date(2020, 5, 1), Time(10, 0));
    const ZipEntry b = Entry("beta.TXT", 200, 40, Date(2020, 5, 1), Time(9, 30));
    const ZipEntry same = Entry("alpha.TXT", 100, 50, Date(2021, 1, 1), Time(0, 0));
    const struct {
        const ZipEntry* first;
        const ZipEntry* second;
        int column;
        bool ascending;
        int expected;
    } cases[] = {
        {&a, &b, 0, true, -1},  {&a, &b, 0, false, 1},   {&a, &same, 0, true, 0},  // names: case aside
        {&a, &b, 1, true, -1},  {&b, &a, 1, true, 1},    {&a, &b, 1, false, 1},    {&b, &a, 1, false, -1},
        {&a, &same, 1, true, 1}, {&same, &a, 1, true, 1}, {&a, &same, 1, false, 1},  // equal sizes
        {&a, &b, 2, true, 1},   {&b, &a, 2, true, -1},   {&a, &b, 2, false, -1},
        // The same day: the earlier time first.
        {&b, &a, 3, true, -1},  {&a, &b, 3, true, 1},    {&a, &same, 3, true, -1}, {&a, &same, 3, false, 1},
        {&a, &b, 7, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first->name.GetString() << " " << c.second->name.GetString()
                                        << " column " << c.column << (c.ascending ? " up" : " down"));
        EXPECT_EQ(c.expected, CompareZipEntries(*c.first, *c.second, false, c.column, c.ascending));
    }
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(0, CompareZipEntries(a, a, true, column, true));
}

std::vector<std::string> RowNames(HWND list)
{
    std::vector<std::string> names;
    int count = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (int row = 0; row < count; ++row) {
        char text[260] = "";
        LVITEMA item = {};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
        names.push_back(text);
    }
    return names;
}

std::string Cell(HWND list, int row, int column)
{
    char text[260] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
    return text;
}

// A thousand rows take more than five seconds to show on a loaded machine, and a dialog the
// driver gave up on would never close.
const DWORD kShowTimeoutMs = 60000;

void ClickColumn(HWND dialog, HWND list, int column)
{
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = IDC_ZP_LIST;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = column;
    SendMessageA(dialog, WM_NOTIFY, IDC_ZP_LIST, (LPARAM)&click);
}

TEST(CZipPreviewDlgTest, TheArchivesFilesWithTheirTextsAndOrders)
{
    ResetFixedTextsToEnglish();
    ZipDirectory directory;
    directory.entries.Add(Entry("m.bin", 1500000, 1400000, Date(2020, 5, 2), Time(8, 0)));
    directory.entries.Add(Entry("a.txt", 10, 12, Date(2020, 5, 2), Time(7, 59)));
    directory.entries.Add(Entry("z.doc", 3000, 900, Date(2019, 1, 31), Time(23, 0)));
    directory.ready = 1;
    CZipPreviewDlg dialog(L"arch\x0444.zip", &directory);
    std::wstring title;
    std::vector<std::string> row0;
    std::vector<std::vector<std::string>> orders;
    orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
        wchar_t text[256] = L"";
        GetDlgItemTextW(d, IDC_ZP_TITLE, text, 256);
        title = text;
        HWND list = GetDlgItem(d, IDC_ZP_LIST);
        for (int c = 0; c < 4; ++c)
            row0.push_back(Cell(list, 0, c));
        orders.push_back(RowNames(list));
        for (int column : {1, 1, 3, 0, 2})
        {
            ClickColumn(d, list, column);
            orders.push_back(RowNames(list));
        }
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(L"arch\x0444.zip,   total 3 files", title);
    CString size, packed;
    FormatSizeText(1500000, size);
    FormatSizeText(1400000, packed);
    EXPECT_EQ((std::vector<std::string>{"m.bin", (const char*)size, (const char*)packed, "02 May 2020   08:00"}), row0);
    EXPECT_EQ("1" + std::string(UserDecimalSeparator()) + "42  MB", std::string(size));
    ASSERT_EQ(6u, orders.size());
    EXPECT_EQ((std::vector<std::string>{"m.bin", "a.txt", "z.doc"}), orders[0]);  // archive order
    EXPECT_EQ((std::vector<std::string>{"a.txt", "z.doc", "m.bin"}), orders[1]);  // size up
    EXPECT_EQ((std::vector<std::string>{"m.bin", "z.doc", "a.txt"}), orders[2]);  // size down
    EXPECT_EQ((std::vector<std::string>{"z.doc", "a.txt", "m.bin"}), orders[3]);  // modified up
    EXPECT_EQ((std::vector<std::string>{"a.txt", "m.bin", "z.doc"}), orders[4]);  // name up
    EXPECT_EQ((std::vector<std::string>{"a.txt", "z.doc", "m.bin"}), orders[5]);  // packed up
    EXPECT_EQ(2, dialog.sortColumn);
}

// The download frees its directory as soon as the preview has closed: the icon thread, which may
// still be between two entries, works on names of its own and ends by itself.
TEST(CZipPreviewDlgTest, TheDirectoryMayGoAsSoonAsThePreviewHasClosed)
{
    ResetFixedTextsToEnglish();
    const int before = orxtest::ThreadsOfThisProcess();
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<ZipDirectory> directory(new ZipDirectory);
        for (int i = 0; i < 1000; ++i) {
            std::string name = "file" + std::to_string(i) + (i % 3 ? ".txt" : ".jpg");
            directory->entries.Add(Entry(name.c_str(), i, i, Date(2020, 1, 1), Time(1, 1)));
        }
        directory->ready = 1;
        CZipPreviewDlg dialog(L"big.zip", directory.get());
        orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [](HWND d) { PostMessageA(d, WM_COMMAND, IDOK, 0); },
                                kShowTimeoutMs);
        // Overwritten and freed at once, while the thread may still run.
        for (int i = 0; i < (int)directory->entries.GetSize(); ++i)
            directory->entries[i].name = "gone";
        directory.reset();
    }
    bool ended = false;
    for (DWORD start = GetTickCount(); !ended && GetTickCount() - start < 20000;) {
        ended = orxtest::ThreadsOfThisProcess() <= before;
        if (!ended)
            Sleep(20);
    }
    EXPECT_TRUE(ended) << "an icon thread did not end";
}

// Counts the messages another thread sent to the list (the window's thread then serves them
// before any input, paint or timer).
WNDPROC g_listProc = nullptr;
int g_sentFromElsewhere = 0;

LRESULT CALLBACK CountingListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (InSendMessageEx(NULL) & ISMEX_SEND)
        ++g_sentFromElsewhere;
    return CallWindowProcA(g_listProc, window, message, wParam, lParam);
}

// The icon worker never holds the window's thread, and the preview waits for it when it closes:
// no worker is left inside the shell when the process ends.
TEST(CZipPreviewDlgTest, TheIconWorkerNeverHoldsTheWindowNorOutlivesIt)
{
    ResetFixedTextsToEnglish();
    const int before = orxtest::ThreadsOfThisProcess();
    ZipDirectory directory;
    for (int i = 0; i < 1000; ++i) {
        std::string name = "file" + std::to_string(i) + (i % 3 ? ".txt" : ".jpg");
        directory.entries.Add(Entry(name.c_str(), 1000 - i, i, Date(2020, 1, 1), Time(1, 1)));
    }
    directory.ready = 1;
    CZipPreviewDlg dialog(L"icons.zip", &directory);
    std::vector<std::string> names;
    bool workerEnded = false;
    g_sentFromElsewhere = 0;
    orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
        HWND list = GetDlgItem(d, IDC_ZP_LIST);
        g_listProc = (WNDPROC)SetWindowLongPtrA(list, GWLP_WNDPROC, (LONG_PTR)CountingListProc);
        ClickColumn(d, list, 1);  // while the worker hands its icons over
        names = RowNames(list);
        // The worker goes through every entry and ends by itself while the preview is open.
        workerEnded = orxtest::PumpUntil([&] { return orxtest::ThreadsOfThisProcess() <= before; }, 60000);
        SetWindowLongPtrA(list, GWLP_WNDPROC, (LONG_PTR)g_listProc);
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    }, kShowTimeoutMs);
    ASSERT_EQ(1000u, names.size());
    EXPECT_EQ("file999.jpg", names.front());  // smallest first
    EXPECT_TRUE(workerEnded);
    EXPECT_EQ(0, g_sentFromElsewhere) << "the icon worker sent to the list";

    // Closed at once: the worker is still at its first entries.
    CZipPreviewDlg second(L"icons.zip", &directory);
    orxtest::RunModalDialog([&] { return second.DoModal(); }, [](HWND d) { PostMessageA(d, WM_COMMAND, IDOK, 0); },
                            kShowTimeoutMs);
    EXPECT_LE(orxtest::ThreadsOfThisProcess(), before) << "the icon worker outlived the preview";
}

} // namespace
