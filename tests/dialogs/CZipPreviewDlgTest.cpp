// tests/dialogs/CZipPreviewDlgTest.cpp
// The zip preview: its orders, its texts, its column clicks and its icon thread.
#include "dialogs/CZipPreviewDlg.h"
#include "engine/ZipDirectory.h"
#include "foundation/FixedText.h"
#include "foundation/SizeText.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/UnixProgram.h"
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
    std::string selectedAfterSort, found;
    int lastSortColumn = -1;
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
        lastSortColumn = dialog.sortColumn;
        // A selected file stays selected when the rows are sorted again.
        LVITEMA state = {};
        state.state = state.stateMask = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, 2, (LPARAM)&state);  // m.bin, by packed size
        ClickColumn(d, list, 0);
        int selected = (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
        selectedAfterSort = selected >= 0 ? Cell(list, selected, 0) : "<none>";
        // Typing the start of a name finds its row.
        LVFINDINFOA find = {};
        find.flags = LVFI_STRING | LVFI_PARTIAL;
        find.psz = "Z.D";
        int row = (int)SendMessageA(list, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
        found = row >= 0 ? Cell(list, row, 0) : "<none>";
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
    EXPECT_EQ("m.bin", selectedAfterSort);
    EXPECT_EQ("z.doc", found);
    EXPECT_EQ(2, lastSortColumn);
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

// Python's zipfile writes an archive of `count` one-byte files "file00000.txt"...; false when it
// did not come within the bound.
bool MakeZipWithPython(const orxtest::ScratchFolder& folder, int count, std::string* path)
{
    const std::string script = folder.File("make_zip.py");
    *path = folder.File("many.zip");
    if (!orxtest::WriteWholeFile(script, "import os, sys, zipfile\n"
                                         "out, count = sys.argv[1], int(sys.argv[2])\n"
                                         "with zipfile.ZipFile(out + '.part', 'w', zipfile.ZIP_STORED) as z:\n"
                                         "    for i in range(count):\n"
                                         "        z.writestr('file%05d.txt' % i, b'x')\n"
                                         "os.replace(out + '.part', out)\n"))
        return false;
    const std::wstring python = orxtest::DosPathOf("/usr/bin/python3");
    const std::string command = "python3 \"" + orxtest::UnixPathOf(script) + "\" \"" + orxtest::UnixPathOf(*path) +
                                "\" " + std::to_string(count);
    if (python.empty() || !orxtest::StartUnixProgram(python, command))
        return false;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 120000;) {
        if (GetFileAttributesA(path->c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(50);
    }
    return false;
}

// The central directory of an archive on disk, as the engine reads it from the file's last bytes.
bool ReadDirectory(const std::string& path, ZipDirectory& directory)
{
    std::string bytes;
    if (!orxtest::ReadWholeFile(path, &bytes) || bytes.size() < (size_t)kZipEndRecordSize)
        return false;
    const size_t tail = bytes.size() < 65557 ? bytes.size() : 65557;
    const BYTE* end = reinterpret_cast<const BYTE*>(bytes.data()) + bytes.size() - tail;
    if (directory.Process_ECDR(end, (DWORD)tail) != kEcdr32)
        return false;
    if ((unsigned __int64)directory.directoryOffset + directory.directorySize > bytes.size())
        return false;
    return directory.ParseCentralDir(reinterpret_cast<const BYTE*>(bytes.data()) + directory.directoryOffset);
}

struct Prober {
    HWND dialog;
    int unanswered = 0;
    int asked = 0;
    bool sorted = false;
    std::string first, last;
    int rows = 0;
};

// Asks the preview, from a thread of its own, whether it answers within a second, again and again
// while its icon worker walks the entries; then sorts it by name twice (each within two seconds)
// and closes it.
DWORD WINAPI Probe(void* parameter)
{
    Prober* p = static_cast<Prober*>(parameter);
    HWND list = GetDlgItem(p->dialog, IDC_ZP_LIST);
    auto answers = [&](UINT message, WPARAM wParam, LPARAM lParam, UINT ms) {
        DWORD_PTR result = 0;
        ++p->asked;
        if (SendMessageTimeoutA(p->dialog, message, wParam, lParam, SMTO_NORMAL, ms, &result))
            return true;
        ++p->unanswered;
        return false;
    };
    for (int i = 0; i < 100; ++i)
        answers(WM_NULL, 0, 0, 1000);
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = IDC_ZP_LIST;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = 0;
    p->sorted = answers(WM_NOTIFY, IDC_ZP_LIST, (LPARAM)&click, 2000) && answers(WM_NOTIFY, IDC_ZP_LIST, (LPARAM)&click, 2000);
    for (int i = 0; i < 100; ++i)
        answers(WM_NULL, 0, 0, 1000);
    p->rows = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    p->first = Cell(list, 0, 0);
    p->last = Cell(list, p->rows - 1, 0);
    PostMessageA(p->dialog, WM_COMMAND, IDOK, 0);
    return 0;
}

// An archive of 65,535 files: the preview opens at once and its window answers all along, as it
// does for three files (its rows are asked for as they are shown).
TEST(CZipPreviewDlgTest, AnArchiveOf65535FilesOpensAndAnswersAtOnce)
{
    ResetFixedTextsToEnglish();
    orxtest::ScratchFolder folder("manyzip");
    std::string path;
    ASSERT_TRUE(MakeZipWithPython(folder, 65535, &path)) << "python3 made no archive";
    ZipDirectory directory;
    ASSERT_TRUE(ReadDirectory(path, directory));
    ASSERT_EQ(65535, (int)directory.entries.GetSize());
    directory.ready = 1;
    CZipPreviewDlg dialog(L"many.zip", &directory);
    Prober prober;
    HANDLE thread = NULL;
    DWORD shownAfter = 0;
    std::wstring title;
    const DWORD start = GetTickCount();
    orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
        shownAfter = GetTickCount() - start;
        wchar_t text[256] = L"";
        GetDlgItemTextW(d, IDC_ZP_TITLE, text, 256);
        title = text;
        prober.dialog = d;
        thread = CreateThread(NULL, 0, Probe, &prober, 0, NULL);
    }, kShowTimeoutMs);
    ASSERT_TRUE(thread != NULL);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));
    CloseHandle(thread);
    // Shown within the dialog driver's bound (the list that was filled row by row took minutes); the
    // answers all along are what the window owes, whatever the machine's load.
    EXPECT_LT(shownAfter, kShowTimeoutMs) << "shown after " << shownAfter << " ms";
    EXPECT_EQ(L"many.zip,   total 65535 files", title);
    EXPECT_EQ(202, prober.asked);
    EXPECT_EQ(0, prober.unanswered) << "the window did not answer within its bound";
    EXPECT_TRUE(prober.sorted);
    EXPECT_EQ(65535, prober.rows);
    EXPECT_EQ("file65534.txt", prober.first) << "by name, down";
    EXPECT_EQ("file00000.txt", prober.last);
}

} // namespace
