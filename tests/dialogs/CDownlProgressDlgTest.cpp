// tests/dialogs/CDownlProgressDlgTest.cpp
#include "dialogs/CDownlProgressDlg.h"
#include "dialogs/MainWndPayloads.h"
#include "dialogs/ProgressTexts.h"
#include "dialogs/ProgressTray.h"
#include "engine/Connection.h"
#include "engine/Session.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/SizeText.h"
#include "foundation/WindowsVersion.h"
#include "platform/MessageBoxSeam.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

class TestSession : public Session {
public:
    void SendAllConnInfo() override {}
    // The window reads the rows through the controller's copy of the run, never from here.
    void CopyConnRows(std::vector<ConnInfo>& rows) override
    {
        ++rowsCopied;
        ConnInfo row = {};
        row.number = 2;
        row.totalReceived = 3 * 1024;
        row.state = 6;  // receiving
        rows.push_back(row);
    }
    void Stop() override { stop = 1; }
    int getFile() override { return 0; }
    int rowsCopied = 0;
};

std::string RowText(HWND window, int connection, int column = 1)
{
    HWND rows = GetDlgItem(window, IDC_PRG_CONNECTIONS);
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = connection;
    int row = static_cast<int>(SendMessageA(rows, LVM_FINDITEMA, -1, reinterpret_cast<LPARAM>(&find)));
    char text[64] = "";
    if (row >= 0)
        ListView_GetItemText(rows, row, column, text, sizeof(text));
    return text;
}

class FakeTray : public ProgressTray {
public:
    void AddWindow(HWND w) override { windows.push_back(w); }
    void RemoveWindow(HWND w) override
    {
        for (size_t i = 0; i < windows.size(); ++i)
            if (windows[i] == w)
                windows.erase(windows.begin() + i--);
    }
    bool HasWindow(HWND w) override
    {
        for (HWND x : windows)
            if (x == w)
                return true;
        return false;
    }
    void UpdateWindowTitle(HWND) override { ++titleUpdates; }
    std::vector<HWND> windows;
    int titleUpdates = 0;
};

std::string Text(HWND window, int id)
{
    char text[512] = "";
    GetDlgItemTextA(window, id, text, sizeof(text));
    return text;
}

std::wstring Title(HWND window)
{
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return text;
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

class CDownlProgressDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
        m_download.reset(new SessionManager);
        m_download->SetURL(kUrlSchemeHttp, "files.example", "/pub/", "archive-of-the-year.zip", -1);
        m_download->id = 77;
        m_download->session = &m_session;
        m_session.fileSize = 1000;
        ProgressTrayPtr = &m_tray;
        m_boxes.reset(new ScopedMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
            m_boxTexts.push_back(text);
            return IDOK;
        }));
    }
    void TearDown() override
    {
        if (m_download)
            m_download->session = NULL;
        m_download.reset();
        Pump();
        ProgressTrayPtr = NULL;
    }
    HWND Open()
    {
        CDownlProgressDlg* window = new CDownlProgressDlg(m_download.get());
        if (!window->Create()) {
            delete window;
            return NULL;
        }
        m_download->progressDlg = window;
        return window->GetHwnd();
    }
    CDownlProgressDlg* Object() { return static_cast<CDownlProgressDlg*>(m_download->progressDlg); }
    // A command with a plain value, or with a record by its key for the length of the call.
    void Command(HWND w, UINT id, LPARAM value) { SendMessageA(w, WM_COMMAND, id, value); }
    void Record(HWND w, UINT id, PayloadKind kind, const void* record)
    {
        ScopedPayload key(kind, const_cast<void*>(record));
        ASSERT_NE(0, key.Key());
        SendMessageA(w, WM_COMMAND, id, key.Key());
    }

    TestSession m_session;
    std::unique_ptr<SessionManager> m_download;
    FakeTray m_tray;
    std::unique_ptr<ScopedMessageBoxHandler> m_boxes;
    std::vector<std::string> m_boxTexts;
};

TEST_F(CDownlProgressDlgTest, OpensWithTitleRowsAndTheOwnersHandle)
{
    HWND w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w, m_download->progressWnd);
    EXPECT_EQ(L"archive-of-the-year.zip", Title(w));
    EXPECT_EQ(1, m_session.rowsCopied);
    EXPECT_EQ("3" + std::string(UserDecimalSeparator()) + "000  KB", RowText(w, 2));
    // Opened on a run under way (from the Download File Info dialog): the connection's state
    // fills its Info column, as a message of the connection would have.
    EXPECT_EQ("Receiving data...", RowText(w, 2, 2));
    EXPECT_EQ("", RowText(w, 3, 2));
    HWND rows = GetDlgItem(w, IDC_PRG_CONNECTIONS);
    ASSERT_EQ(16, ListView_GetItemCount(rows));
    // Sorted by text, the rows still run 1..16.
    for (int i = 0; i < 16; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        SendMessageA(rows, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(i, item.lParam) << i;
    }
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_PRG_PAUSE)));  // resume not known yet
    Command(w, ID_PRG_RESUME_CAPABILITY, 1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_PRG_PAUSE)));
    EXPECT_EQ("Yes", Text(w, IDC_PRG_RESUME));
}

TEST_F(CDownlProgressDlgTest, TotalsRateAndTitleFromTheSessionInfo)
{
    HWND w = Open();
    ASSERT_TRUE(w);
    const std::string sep(UserDecimalSeparator());
    m_session.downloaded = 500;
    SessionInfo info = {1000, 500, 1536};
    Record(w, ID_PRG_SESSION_INFO, kPayloadSessionInfo, &info);
    EXPECT_EQ("500  Bytes  ( 50" + sep + "00 % )", Text(w, IDC_PRG_DOWNLOADED));
    EXPECT_EQ("1" + sep + "500  KB/sec  ", Text(w, IDC_PRG_RATE));
    EXPECT_EQ(500, m_download->downloaded);
    EXPECT_EQ(512, SendDlgItemMessageA(w, IDC_PRG_PROGRESS, PBM_GETPOS, 0, 0));
    EXPECT_EQ(L"50% archive-of-the-year.zip", Title(w));
    EXPECT_EQ(1, m_tray.titleUpdates);
    // The tray controller reads the title as any window's text.
    wchar_t buffer[256] = L"";
    EXPECT_EQ(27, GetWindowTextW(w, buffer, 256));
    EXPECT_EQ(std::wstring(L"50% archive-of-the-year.zip"), buffer);
    // A title request by a bare address, which any process may send, writes nothing there.
    wcscpy(buffer, L"untouched");
    EXPECT_EQ(0, SendMessageW(w, WM_GET_PROGRESS_TITLE, 255, reinterpret_cast<LPARAM>(buffer)));
    EXPECT_EQ(std::wstring(L"untouched"), buffer);
    // A rate of -1 leaves the rate text; the same percent changes neither title nor tray.
    SessionInfo again = {1000, 501, -1};
    m_session.downloaded = 501;
    Record(w, ID_PRG_SESSION_INFO, kPayloadSessionInfo, &again);
    EXPECT_EQ("1" + sep + "500  KB/sec  ", Text(w, IDC_PRG_RATE));
    EXPECT_EQ(1, m_tray.titleUpdates);
}

// The percentage in whole hundredths, as the list computes it: single-precision figures showed
// 20,40 for 20,41 and 49,99 for an exact half past 16 MiB.
TEST_F(CDownlProgressDlgTest, ThePercentageIsTheListsToTheHundredth)
{
    HWND w = Open();
    ASSERT_TRUE(w);
    const std::string sep(UserDecimalSeparator());
    struct Case {
        __int64 downloaded, total;
        const char* percent;
    } cases[] = {
        {2041, 10000, "20,41"},
        {16777217, 33554434, "50,00"},
        {9999, 10000, "99,99"},
        {5000000000LL, 8000000000LL, "62,50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        m_session.downloaded = c.downloaded;
        m_session.fileSize = c.total;
        m_download->fileSize = c.total;
        SessionInfo info = {c.total, c.downloaded, 0};
        Record(w, ID_PRG_SESSION_INFO, kPayloadSessionInfo, &info);
        CString size;
        FormatProgressSize(c.downloaded, size);
        std::string percent = c.percent;
        percent.replace(2, 1, sep);
        EXPECT_EQ(std::string(size) + "  ( " + percent + " % )", Text(w, IDC_PRG_DOWNLOADED));
    }
}

// Paused, nothing moves: no rate and no time left, also from a report that comes after the
// pause; once the run has ended the window shows the bytes it ended with, as the list does.
TEST_F(CDownlProgressDlgTest, APausedWindowShowsNoRateNorTimeLeftAndTheListsBytes)
{
    m_session.fileSize = 10000;
    m_download->fileSize = 10000;
    HWND w = Open();
    ASSERT_TRUE(w);
    Command(w, ID_PRG_RESUME_CAPABILITY, 1);
    const std::string sep(UserDecimalSeparator());
    m_session.downloaded = 5000;
    m_session.longSpeed = 100;
    SessionInfo running = {10000, 5000, 1536};
    Record(w, ID_PRG_SESSION_INFO, kPayloadSessionInfo, &running);
    EXPECT_EQ("1" + sep + "500  KB/sec  ", Text(w, IDC_PRG_RATE));
    EXPECT_EQ("50 sec", Text(w, IDC_PRG_TIME_LEFT));
    SendMessageA(w, WM_COMMAND, IDC_PRG_PAUSE, 0);
    EXPECT_EQ("", Text(w, IDC_PRG_RATE));
    EXPECT_EQ("", Text(w, IDC_PRG_TIME_LEFT));
    m_session.downloaded = 6000;
    SessionInfo late = {10000, 6000, 2048};
    Record(w, ID_PRG_SESSION_INFO, kPayloadSessionInfo, &late);
    EXPECT_EQ("", Text(w, IDC_PRG_RATE));
    EXPECT_EQ("", Text(w, IDC_PRG_TIME_LEFT));
    // The run's last bytes after its last report.
    m_download->downloaded = 6041;
    DWORD deadline = GetTickCount() + 5000;
    while (!IsWindowEnabled(GetDlgItem(w, IDC_PRG_PAUSE)) && GetTickCount() < deadline) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
        Pump();
    }
    CString size;
    FormatProgressSize(6041, size);
    EXPECT_EQ(std::string(size) + "  ( 60" + sep + "41 % )", Text(w, IDC_PRG_DOWNLOADED));
    EXPECT_EQ(L"60% archive-of-the-year.zip", Title(w));
    EXPECT_EQ("", Text(w, IDC_PRG_RATE));
    EXPECT_EQ("", Text(w, IDC_PRG_TIME_LEFT));
}

// A window opened on a stopped download shows the bytes it holds, as the list shows them, and no
// rate and no time left (one that holds no byte yet keeps the template's "(unknown)").
TEST_F(CDownlProgressDlgTest, AWindowOpenedOnAStoppedDownloadShowsItsBytesAndNoRate)
{
    const std::string sep(UserDecimalSeparator());
    const struct {
        __int64 downloaded, total;
        std::string line;
        std::wstring title;
        const char* timeLeft;
    } cases[] = {
        {250, 1000, "250  Bytes  ( 25" + sep + "00 % )", L"25% archive-of-the-year.zip", ""},
        {6041, 10000, "5" + sep + "899  KB  ( 60" + sep + "41 % )", L"60% archive-of-the-year.zip", ""},
        {2048, 0, "2" + sep + "000  KB  ( 0" + sep + "00 % )", L"archive-of-the-year.zip", ""},
        {0, 1000, "0 Bytes", L"archive-of-the-year.zip", "(unknown)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        m_download->session = NULL;
        m_download->downloaded = c.downloaded;
        m_download->fileSize = c.total;
        HWND w = Open();
        ASSERT_TRUE(w);
        EXPECT_EQ(c.line, Text(w, IDC_PRG_DOWNLOADED));
        EXPECT_EQ(c.title, Title(w));
        EXPECT_EQ("", Text(w, IDC_PRG_RATE));
        EXPECT_EQ(c.timeLeft, Text(w, IDC_PRG_TIME_LEFT));
        delete m_download->progressDlg;
        Pump();
    }
    // Opened on a run under way, its title shows the percentage at once too.
    m_download->session = &m_session;
    m_session.downloaded = m_download->downloaded = 6041;
    m_session.fileSize = m_download->fileSize = 10000;
    HWND w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ(L"60% archive-of-the-year.zip", Title(w));
}

// A window opens away from the screen's top-left corner, and stays where it is whatever it shows.
TEST_F(CDownlProgressDlgTest, AWindowKeepsItsPlace)
{
    HWND w = Open();
    ASSERT_TRUE(w);
    RECT placed = {};
    GetWindowRect(w, &placed);
    EXPECT_FALSE(placed.left == 0 && placed.top == 0);
    ShowWindow(w, SW_SHOWNOACTIVATE);
    SendMessageA(w, WM_COMMAND, IDC_PRG_DETAILS, 0);
    SendMessageA(w, WM_COMMAND, IDC_PRG_DETAILS, 0);
    Object()->HideToTray();
    Command(w, ID_PRG_RESTORE, 0);
    Command(w, ID_PRG_SHOW_COMPLETED, 0);
    RECT now = {};
    GetWindowRect(w, &now);
    EXPECT_EQ(placed.left, now.left);
    EXPECT_EQ(placed.top, now.top);
}

// Without a size nothing divides by zero: the percent is 0, the bar and the time left stay.
TEST_F(CDownlProgressDlgTest, UnknownSizeShowsNoPercentAndLeavesTheBar)
{
    m_session.fileSize = 0;
    HWND w = Open();
    ASSERT_TRUE(w);
    const std::string sep(UserDecimalSeparator());
    m_session.downloaded = 2048;
    m_session.longSpeed = 100;
    SessionInfo info = {0, 2048, 0};
    Record(w, ID_PRG_SESSION_INFO, kPayloadSessionInfo, &info);
    EXPECT_EQ("2" + sep + "000  KB  ( 0" + sep + "00 % )", Text(w, IDC_PRG_DOWNLOADED));
    EXPECT_EQ(0, SendDlgItemMessageA(w, IDC_PRG_PROGRESS, PBM_GETPOS, 0, 0));
    EXPECT_EQ("(unknown)", Text(w, IDC_PRG_TIME_LEFT));
    __int64 assembled = 100;
    Record(w, ID_ASSEMBLE_PROGRESS, kPayloadAssembled, &assembled);
    EXPECT_EQ(0, SendDlgItemMessageA(w, IDC_PRG_PROGRESS, PBM_GETPOS, 0, 0));
}

TEST_F(CDownlProgressDlgTest, ConnectionRowsByNumberAndBadNumbersIgnored)
{
    HWND w = Open();
    ASSERT_TRUE(w);
    ConnMessage m = {9, "Receiving data..."};
    Record(w, ID_PRG_CONN_MESSAGE, kPayloadConnMessage, &m);
    ConnMessage bad = {99, "never"};
    Record(w, ID_PRG_CONN_MESSAGE, kPayloadConnMessage, &bad);
    ConnInfo info = {9, 300, 1536, 0, 0, 1000};
    Record(w, ID_PRG_CONN_INFO, kPayloadConnInfo, &info);
    HWND rows = GetDlgItem(w, IDC_PRG_CONNECTIONS);
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = 9;
    int row = static_cast<int>(SendMessageA(rows, LVM_FINDITEMA, -1, reinterpret_cast<LPARAM>(&find)));
    ASSERT_GE(row, 0);
    char text[64] = "";
    ListView_GetItemText(rows, row, 0, text, sizeof(text));
    EXPECT_EQ("10", std::string(text));
    ListView_GetItemText(rows, row, 2, text, sizeof(text));
    EXPECT_EQ("Receiving data...", std::string(text));
    ListView_GetItemText(rows, row, 1, text, sizeof(text));
    EXPECT_EQ("1" + std::string(UserDecimalSeparator()) + "500  KB", std::string(text));
}

// The worker posts its rows as heap copies (the connection lives on the worker's stack) by their
// key; the window shows and takes them.
TEST_F(CDownlProgressDlgTest, PostedConnectionRowIsShownAndTaken)
{
    HWND w = Open();
    ASSERT_TRUE(w);
    ConnInfo* posted = new ConnInfo{4, 300, 2048, 0, 0, 1000};
    const LPARAM key = PayloadTable::Put(kPayloadPostedConnInfo, posted);
    ASSERT_NE(0, key);
    ASSERT_TRUE(PostMessageA(w, WM_COMMAND, ID_PRG_CONN_INFO, key));
    Pump();
    EXPECT_EQ(nullptr, PayloadTable::Peek(kPayloadPostedConnInfo, key)) << "the window took the row";
    EXPECT_EQ("2" + std::string(UserDecimalSeparator()) + "000  KB", RowText(w, 4));
}

// What the window shows of the records it is sent.
struct Shown {
    std::string status, size, downloaded, rowBytes, rowText;
    LRESULT bar;
    COLORREF picture;
    __int64 fileSize, downloadedBytes;
    bool operator==(const Shown& o) const
    {
        return status == o.status && size == o.size && downloaded == o.downloaded && rowBytes == o.rowBytes &&
               rowText == o.rowText && bar == o.bar && picture == o.picture && fileSize == o.fileSize &&
               downloadedBytes == o.downloadedBytes;
    }
};

// Any process may send or post these commands: a record's address, a junk number, a key already
// gone or a key of another kind names nothing, and the window neither reads nor frees memory for
// it; only the key the worker's record has for the call is shown.
TEST_F(CDownlProgressDlgTest, CommandsWithRecordsTakeOnlyTheirOwnKeys)
{
    SessionInfo info = {1000, 900, 4096};
    __int64 size = 777, assembled = 900;
    const char text[] = "Forged status";
    ConnMessage message = {9, "Forged row"};
    ConnInfo row = {9, 1000, 5 * 1024, 0, 0, 1000};
    const struct {
        const char* name;
        UINT id;
        PayloadKind kind;
        const void* record;
        bool painted;  // shown on the picture alone
    } cases[] = {
        {"session info", ID_PRG_SESSION_INFO, kPayloadSessionInfo, &info, false},
        {"file size", ID_PRG_FILE_SIZE, kPayloadProgressSize, &size, false},
        {"status text", ID_PRG_INFO_TEXT, kPayloadInfoText, text, false},
        {"assembled bytes", ID_ASSEMBLE_PROGRESS, kPayloadAssembled, &assembled, false},
        {"row text", ID_PRG_CONN_MESSAGE, kPayloadConnMessage, &message, false},
        {"row", ID_PRG_CONN_INFO, kPayloadConnInfo, &row, false},
        {"range bounds", ID_PRG_CONN_BOUNDS, kPayloadConnInfo, &row, true},
        {"range done", ID_PRG_CONN_DONE, kPayloadConnInfo, &row, true},
    };
    wchar_t otherRecord[] = L"a record of another kind";
    ScopedPayload otherKind(kPayloadFileNameText, otherRecord);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_download->fileSize = 1000;
        m_download->downloaded = 0;
        HWND w = Open();
        ASSERT_TRUE(w);
        if (c.painted) {
            ShowWindow(w, SW_SHOW);
            UpdateWindow(w);
            Pump();
            Object()->PaintPictureProgress();
        }
        const RECT r = Object()->PictureRect();
        auto shown = [&] {
            COLORREF middle = CLR_INVALID;
            if (c.painted) {
                HDC dc = GetDC(w);
                middle = GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
                ReleaseDC(w, dc);
            }
            return Shown{Text(w, IDC_PRG_STATUS), Text(w, IDC_PRG_SIZE), Text(w, IDC_PRG_DOWNLOADED), RowText(w, 9, 1),
                         RowText(w, 9, 2), SendDlgItemMessageA(w, IDC_PRG_PROGRESS, PBM_GETPOS, 0, 0), middle,
                         m_download->fileSize, m_download->downloaded};
        };
        const Shown before = shown();
        const LPARAM stale = ScopedPayload(c.kind, const_cast<void*>(c.record)).Key();
        const LPARAM forged[] = {reinterpret_cast<LPARAM>(c.record), 0x41414141, stale, otherKind.Key()};
        for (LPARAM value : forged) {
            SCOPED_TRACE(value);
            SendMessageA(w, WM_COMMAND, c.id, value);
            PostMessageA(w, WM_COMMAND, c.id, value);
            Pump();
            EXPECT_TRUE(shown() == before);
        }
        ASSERT_TRUE(IsWindow(w));
        Record(w, c.id, c.kind, c.record);
        EXPECT_FALSE(shown() == before) << "the record's own key is shown";
        DestroyWindow(w);
        Pump();
    }
}

// Cancel and the close box refuse while the file is assembled; the engine's own close does not.
TEST_F(CDownlProgressDlgTest, NoCloseDuringAssemblyButTheEnginesClose)
{
    HWND w = Open();
    ASSERT_TRUE(w);
    // The engine marks the download as assembling, then tells the window.
    m_download->status = kStatusAssembling;
    Command(w, ID_STATUS_CHANGED, 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDCANCEL)));
    __int64 assembled = 250;
    Record(w, ID_ASSEMBLE_PROGRESS, kPayloadAssembled, &assembled);
    m_download->fileSize = 1000;
    Record(w, ID_ASSEMBLE_PROGRESS, kPayloadAssembled, &assembled);
    EXPECT_EQ(256, SendDlgItemMessageA(w, IDC_PRG_PROGRESS, PBM_GETPOS, 0, 0));
    Object()->TryClose();
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(2u, m_boxTexts.size());
    EXPECT_EQ(0, m_session.stop);
    Command(w, ID_PRG_CLOSE, 0);
    Pump();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(NULL, m_download->progressDlg);
    EXPECT_EQ(NULL, m_download->progressWnd);
}

// A quiet run's window that cannot close now stays without a box: nobody would answer it, and the
// exit that stops the download would wait on it.
TEST_F(CDownlProgressDlgTest, AQuietRunsWindowStaysWithoutAsking)
{
    m_download->unattended = 1;
    const struct {
        const char* name;
        bool assembling;
    } cases[] = {{"busy", false}, {"assembling", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxTexts.clear();
        HWND w = Open();
        ASSERT_TRUE(w);
        if (c.assembling) {
            m_download->status = kStatusAssembling;
            Command(w, ID_STATUS_CHANGED, 0);
        } else {
            Command(w, ID_TRANSFER_INFO, 1);
        }
        const int stops = m_session.stop;
        Object()->TryClose();
        SendMessageA(w, WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindow(w));
        EXPECT_TRUE(m_boxTexts.empty());
        EXPECT_EQ(stops, m_session.stop) << "the download goes on";
        Command(w, ID_PRG_CLOSE, 0);
        Pump();
        EXPECT_FALSE(IsWindow(w));
        m_download->status = kStatusStopped;
    }
}

// Any process may post WM_TIMER 1: the Pause button comes back only on the tick of the timer
// that a pause armed.
TEST_F(CDownlProgressDlgTest, APauseTimerTickThatWasNotArmedDoesNothing)
{
    HWND w = Open();
    ASSERT_TRUE(w);
    ASSERT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_PRG_PAUSE))) << "resume not known yet";
    PostMessageA(w, WM_TIMER, 1, 0);
    Pump();
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_PRG_PAUSE)));
}

TEST_F(CDownlProgressDlgTest, BusyMarkKeepsTheWindowAndCancelStopsTheDownload)
{
    HWND w = Open();
    ASSERT_TRUE(w);
    Command(w, ID_TRANSFER_INFO, 1);
    SendMessageA(w, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindow(w));
    Command(w, ID_TRANSFER_INFO, 0);
    SendMessageA(w, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(1, m_session.stop);
    EXPECT_EQ(NULL, m_download->progressDlg);
}

// The owner frees the object with its window open: the window goes first, and what was posted to
// it before finds nothing.
TEST_F(CDownlProgressDlgTest, OwnerDeletingTheObjectTakesTheWindowAlong)
{
    HWND w = Open();
    ASSERT_TRUE(w);
    SendMessageA(w, WM_COMMAND, IDC_PRG_PAUSE, 0);  // pause: timer 1 runs
    EXPECT_EQ(1, m_session.stop);
    PostMessageA(w, WM_PRG_REPAINT_PICTURE, 0, 0);
    m_download->session = NULL;
    m_download.reset();
    EXPECT_FALSE(IsWindow(w));
    Pump();
    EXPECT_TRUE(m_tray.windows.empty());
}

TEST_F(CDownlProgressDlgTest, PauseThenStartAfterTheTimer)
{
    HWND w = Open();
    ASSERT_TRUE(w);
    Command(w, ID_PRG_RESUME_CAPABILITY, 1);
    SendMessageA(w, WM_COMMAND, IDC_PRG_PAUSE, 0);
    EXPECT_FALSE(Object()->Running());
    EXPECT_EQ("Pause", Text(w, IDC_PRG_STATUS));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_PRG_PAUSE)));
    // Timer 1 (1.5 s) re-enables the button as "Start".
    DWORD deadline = GetTickCount() + 5000;
    while (!IsWindowEnabled(GetDlgItem(w, IDC_PRG_PAUSE)) && GetTickCount() < deadline) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
        Pump();
    }
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_PRG_PAUSE)));
    EXPECT_EQ("Start", Text(w, IDC_PRG_PAUSE));
}

TEST_F(CDownlProgressDlgTest, DetailsHiddenByTheStoredFlagAndShownAgain)
{
    WriteSettingDword("dPrDtVis", 0);
    HWND w = Open();
    ASSERT_TRUE(w);
    EXPECT_FALSE(Object()->DetailsShown());
    EXPECT_EQ("Show details >>", Text(w, IDC_PRG_DETAILS));
    RECT small, button;
    GetWindowRect(w, &small);
    GetWindowRect(GetDlgItem(w, IDC_PRG_DETAILS), &button);
    EXPECT_LT(small.bottom, button.bottom + 20);
    int copied = m_session.rowsCopied;
    SendMessageA(w, WM_COMMAND, IDC_PRG_DETAILS, 0);
    EXPECT_TRUE(Object()->DetailsShown());
    EXPECT_EQ("<< Hide details", Text(w, IDC_PRG_DETAILS));
    EXPECT_EQ(copied + 1, m_session.rowsCopied);
    EXPECT_EQ("3" + std::string(UserDecimalSeparator()) + "000  KB", RowText(w, 2));
    EXPECT_EQ(1u, ReadSettingDword("dPrDtVis", 9));
    RECT full;
    GetWindowRect(w, &full);
    EXPECT_GT(full.bottom - full.top, small.bottom - small.top);
}

TEST_F(CDownlProgressDlgTest, TrayButtonHidesTheWindowAndRestoreShowsIt)
{
    HWND w = Open();
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOW);
    Object()->HideToTray();
    EXPECT_TRUE(Object()->IsInTray());
    EXPECT_FALSE(IsWindowVisible(w));
    Command(w, ID_PRG_RESTORE, 0);
    EXPECT_TRUE(IsWindowVisible(w));
    DestroyWindow(w);
    EXPECT_TRUE(m_tray.windows.empty());
    EXPECT_EQ(NULL, m_download->progressDlg);
}

// The picture: downloaded blue from the range start, missing white, magenta start marks.
TEST_F(CDownlProgressDlgTest, PicturePositionsOfAConnection)
{
    m_download->fileSize = 1000;
    HWND w = Open();
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    Pump();
    Object()->PaintPictureProgress();
    RECT r = Object()->PictureRect();
    ASSERT_GT(r.right - r.left, 50);
    ConnInfo info = {0, 500, 500, 0, 0, 1000};
    Record(w, ID_PRG_CONN_BOUNDS, kPayloadConnInfo, &info);
    int width = r.right - r.left;
    HDC dc = GetDC(w);
    int y = (r.top + r.bottom) / 2;
    EXPECT_EQ(RGB(255, 0, 255), GetPixel(dc, r.left, y));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, r.left + width / 4, y));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, r.left + width * 3 / 4, y));
    ReleaseDC(w, dc);
    EXPECT_EQ(width / 2, Object()->PositionToPixel(500));
    m_download->fileSize = 0;
    EXPECT_EQ(-1, Object()->PositionToPixel(500));
}

TEST_F(CDownlProgressDlgTest, ResumeNoLimiterBoxAndServiceNotice)
{
    m_download->runMode = 2;
    HWND w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ("QuickUpdate for Orx from help.orvex.com Receiving new help file...", [&] {
        char text[256] = "";
        for (HWND child = GetWindow(w, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            GetWindowTextA(child, text, sizeof(text));
            if (std::string(text).find("QuickUpdate") == 0)
                return std::string(text);
        }
        return std::string();
    }());
    Command(w, ID_PRG_RESUME_CAPABILITY, 0);
    EXPECT_EQ("No", Text(w, IDC_PRG_RESUME));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(w, IDC_PRG_SPEED_LIMITER)));
    ShowWindow(w, SW_SHOW);
    SendMessageA(w, WM_COMMAND, 5218, 1);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(w, IDC_PRG_SPEED_LIMITER)));
    SendMessageA(w, WM_COMMAND, 5218, 0);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(w, IDC_PRG_SPEED_LIMITER)));
}

// A finished range is drawn without its start mark.
TEST_F(CDownlProgressDlgTest, FinishedConnectionHasNoStartMark)
{
    m_download->fileSize = 1000;
    HWND w = Open();
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    Pump();
    Object()->PaintPictureProgress();
    RECT r = Object()->PictureRect();
    int width = r.right - r.left;
    ConnInfo done = {1, 500, 500, 500, 500, 0};
    Record(w, ID_PRG_CONN_DONE, kPayloadConnInfo, &done);
    HDC dc = GetDC(w);
    int x = r.left + width / 2;
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, x, (r.top + r.bottom) / 2));
    ReleaseDC(w, dc);
}

TEST_F(CDownlProgressDlgTest, ShrinkingBelowTheMinimumKeepsTheButtons)
{
    HWND w = Open();
    ASSERT_TRUE(w);
    RECT before;
    GetWindowRect(GetDlgItem(w, IDCANCEL), &before);
    RECT window;
    GetWindowRect(w, &window);
    SetWindowPos(w, NULL, 0, 0, 120, window.bottom - window.top, SWP_NOMOVE | SWP_NOZORDER);
    RECT after;
    GetWindowRect(GetDlgItem(w, IDCANCEL), &after);
    EXPECT_EQ(before.left - window.left, after.left - window.left);
    SetWindowPos(w, NULL, 0, 0, window.right - window.left + 100, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(GetDlgItem(w, IDCANCEL), &after);
    EXPECT_EQ(before.left - window.left + 100, after.left - window.left);
}

// A window made without Unicode leaves WM_GETTEXT to the default, which still gives the tray
// controller its wide title; a title request by address writes nothing there either.
TEST_F(CDownlProgressDlgTest, NarrowWindowStillAnswersTheTray)
{
    bool nt = g_isNtFamily;
    g_isNtFamily = false;
    HWND w = Open();
    g_isNtFamily = nt;
    ASSERT_TRUE(w);
    EXPECT_FALSE(IsWindowUnicode(w));
    char narrow[256] = "";
    GetWindowTextA(w, narrow, sizeof(narrow));
    EXPECT_EQ("archive-of-the-year.zip", std::string(narrow));
    wchar_t buffer[256] = L"";
    EXPECT_EQ(23, GetWindowTextW(w, buffer, 256));
    EXPECT_EQ(std::wstring(L"archive-of-the-year.zip"), buffer);
    wcscpy(buffer, L"untouched");
    EXPECT_EQ(0, SendMessageW(w, WM_GET_PROGRESS_TITLE, 255, reinterpret_cast<LPARAM>(buffer)));
    EXPECT_EQ(std::wstring(L"untouched"), buffer);
}

} // namespace
