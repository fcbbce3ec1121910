// tests/dialogs/CDownloadCompleteDlgTest.cpp
// The completion dialog driven by its messages and, for the drag out, by the real mouse; the
// file-drop block byte for byte.
#include "dialogs/CDownloadCompleteDlg.h"
#include "dialogs/DialogDownloadUi.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/SizeText.h"
#include "platform/MessageBoxSeam.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDropTarget.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <shlobj.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

bool SettingExists(const char* name)
{
    return RegQueryValueExA(g_orxRegKey, name, NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
}

std::wstring WideText(HWND window)
{
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return text;
}

// The visible edits of the dialog in the order of the tab stops: address, then path.
std::vector<HWND> VisibleEdits(HWND d)
{
    std::vector<HWND> edits;
    for (HWND child = GetWindow(d, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[16] = "";
        GetClassNameA(child, name, sizeof(name));
        if (lstrcmpiA(name, "Edit") == 0 && IsWindowVisible(child))
            edits.push_back(child);
    }
    return edits;
}

class CDownloadCompleteDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        ResetFixedTextsToEnglish();
        // The drag tip has been shown: no balloon unless a test asks for it.
        WriteSettingDword("bShTipDD", 1);
    }
    int Run(CDownloadCompleteDlg& dialog, const std::function<void(HWND)>& script)
    {
        INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, script);
        return result == IDOK ? dialog.action : -1;
    }
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler handler{[this](HWND, const char* text, const char* caption, UINT) {
        boxes.push_back(std::string(caption) + "|" + text);
        return IDNO;
    }};
};

TEST(DropFilesBlockTest, OneWidePathAfterItsHeaderAndADoubleNull)
{
    const wchar_t path[] = L"C:\\d\\f\x0444.bin";
    HGLOBAL block = BuildDropFilesBlock(path);
    ASSERT_TRUE(block != NULL);
    const size_t length = wcslen(path);
    ASSERT_EQ(2 * length + 26, GlobalSize(block));
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
    ASSERT_TRUE(bytes != NULL);
    const BYTE header[20] = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(header, bytes, sizeof(header)));
    EXPECT_EQ(0, std::memcmp(path, bytes + 20, 2 * length));
    for (size_t i = 20 + 2 * length; i < 2 * length + 26; ++i)
        EXPECT_EQ(0, bytes[i]) << "byte " << i;
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST_F(CDownloadCompleteDlgTest, TheMessageTellsSizeAndWhetherItWasKnown)
{
    const CString separator = UserDecimalSeparator();
    const struct {
        __int64 bytes;
        int known;
        std::string message;
    } cases[] = {
        {1048576, 1, "Download complete\r\nDownloaded 1" + std::string(separator) + "00  MB (1048576 Bytes)"},
        {5000, 0, "Download complete. Downloaded 4" + std::string(separator) +
                      "88  KB (5000 Bytes).\r\nThe file may not have been downloaded completely because the file "
                      "size is unknown."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        CDownloadCompleteDlg dialog(c.bytes, c.known, L"C:\\Down\\\x0444ile.zip", L"http://h.example/\x0444ile.zip",
                                    NULL);
        std::string message, caption;
        std::vector<std::wstring> edits;
        Run(dialog, [&](HWND d) {
            message = orxtest::ControlText(d, IDC_DC_MESSAGE);
            char text[128] = "";
            GetWindowTextA(d, text, sizeof(text));
            caption = text;
            for (HWND e : VisibleEdits(d))
                edits.push_back(WideText(e));
            PostMessageA(d, WM_COMMAND, IDC_DC_CLOSE, 0);
        });
        EXPECT_EQ(c.message, message);
        EXPECT_EQ("Download complete", caption);
        EXPECT_EQ((std::vector<std::wstring>{L"http://h.example/\x0444ile.zip", L"C:\\Down\\\x0444ile.zip"}), edits);
    }
}

TEST_F(CDownloadCompleteDlgTest, EachButtonIsItsAction)
{
    const struct {
        const wchar_t* path;
        int button;
        int action;  // -1: closed without one
        bool openWith;
    } cases[] = {
        {L"C:\\d\\a.zip", IDC_DC_OPEN, CDownloadCompleteDlg::kOpen, true},
        {L"C:\\d\\a.zip", IDC_DC_OPEN_FOLDER, CDownloadCompleteDlg::kOpenFolder, true},
        {L"C:\\d\\a.zip", IDC_DC_OPEN_WITH, CDownloadCompleteDlg::kOpenWith, true},
        {L"C:\\d\\a.zip", IDC_DC_CLOSE, -1, true},
        {L"C:\\d\\a.zip", IDCANCEL, -1, true},
        // A program is opened, never offered to another: "Open with..." is off, whatever the case.
        {L"C:\\d\\setup.exe", IDC_DC_OPEN, CDownloadCompleteDlg::kOpen, false},
        {L"C:\\d\\SETUP.EXE", IDC_DC_CLOSE, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        CDownloadCompleteDlg dialog(10, 1, c.path, L"http://h.example/a", NULL);
        bool openWith = false;
        EXPECT_EQ(c.action, Run(dialog, [&](HWND d) {
            openWith = IsWindowEnabled(GetDlgItem(d, IDC_DC_OPEN_WITH)) != 0;
            PostMessageA(d, WM_COMMAND, c.button, 0);
        }));
        EXPECT_EQ(c.openWith, openWith);
    }
    // The engine reaches it through the program's download interface.
    class Fallback : public DownloadUi {
    public:
        int Ask(HWND, const wchar_t*, const wchar_t*, UINT) override { return IDOK; }
        bool PromptLogin(const char*, const char*, const char*, HWND, CString&, CString&) override { return false; }
        int ShowCompletion(__int64, int, const wchar_t*, const wchar_t*, HWND) override { return 99; }
        void ShowUpdateNotice() override {}
        ProgressWindow* CreateProgressWindow(SessionManager&) override { return nullptr; }
        bool Launch(const wchar_t*, const wchar_t*, const wchar_t*) override { return false; }
    } fallback;
    DialogDownloadUi ui(fallback);
    INT_PTR chosen = orxtest::RunModalDialog(
        [&] { return (INT_PTR)ui.ShowCompletion(10, 1, L"C:\\d\\a.zip", L"http://h.example/a", NULL); },
        [](HWND d) { PostMessageA(d, WM_COMMAND, IDC_DC_OPEN_FOLDER, 0); });
    EXPECT_EQ(kCompletionOpenFolder, chosen);
    // A run that exits when its download is done shows none.
    ui.SetQuietCompletion(true);
    EXPECT_EQ(kCompletionNone, ui.ShowCompletion(10, 1, L"C:\\d\\a.zip", L"http://h.example/a", NULL));
}

TEST_F(CDownloadCompleteDlgTest, TheDragTipComesOnceThenTheToolTip)
{
    RegDeleteValueA(g_orxRegKey, "bShTipDD");
    {
        CDownloadCompleteDlg dialog(10, 1, L"C:\\d\\a.zip", L"http://h.example/a", NULL);
        bool balloon = false, topmostTip = false;
        std::vector<int> covered;
        Run(dialog, [&](HWND d) {
            EXPECT_EQ(nullptr, dialog.ToolTip());
            balloon = orxtest::PumpUntil([&] { return dialog.BalloonTip() != NULL; }, 10000);
            // Above its notice, which is owned, but not above the other programs' windows: the
            // notice itself is not topmost.
            topmostTip = balloon && (GetWindowLongA(dialog.BalloonTip(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
            // It points at the drag handle but lies over none of the buttons, also after a move,
            // and at the screen's bottom, where it has no room below its point.
            RECT screen = {};
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
            RECT dialogRect = {};
            GetWindowRect(d, &dialogRect);
            const int places[][2] = {{-1, -1}, {60, 50}, {60, screen.bottom - (dialogRect.bottom - dialogRect.top)}};
            for (const auto& place : places) {
                if (!balloon)
                    break;
                if (place[0] >= 0)
                    SetWindowPos(d, NULL, place[0], place[1], 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                RECT tip = {};
                GetWindowRect(dialog.BalloonTip(), &tip);
                for (int id : {IDC_DC_OPEN, IDC_DC_OPEN_WITH, IDC_DC_OPEN_FOLDER, IDC_DC_CLOSE, IDC_DC_DONT_SHOW}) {
                    RECT button = {}, overlap = {};
                    GetWindowRect(GetDlgItem(d, id), &button);
                    if (IntersectRect(&overlap, &tip, &button))
                        covered.push_back(id);
                }
            }
            PostMessageA(d, WM_COMMAND, IDC_DC_CLOSE, 0);
        });
        EXPECT_TRUE(balloon);
        EXPECT_FALSE(topmostTip);
        EXPECT_EQ(std::vector<int>{}, covered);
        EXPECT_EQ(1u, ReadSettingDword("bShTipDD", 0));
    }
    CDownloadCompleteDlg dialog(10, 1, L"C:\\d\\a.zip", L"http://h.example/a", NULL);
    Run(dialog, [&](HWND d) {
        EXPECT_NE(nullptr, dialog.ToolTip());
        EXPECT_EQ(nullptr, dialog.BalloonTip());
        PostMessageA(d, WM_COMMAND, IDC_DC_CLOSE, 0);
    });
}

TEST_F(CDownloadCompleteDlgTest, DontShowAgainTellsWhereToTurnItBackOnOnce)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CDownloadCompleteDlg dialog(10, 1, L"C:\\d\\a.zip", L"http://h.example/a", NULL);
        DWORD ticked = 9, cleared = 9;
        Run(dialog, [&](HWND d) {
            SendDlgItemMessageA(d, IDC_DC_DONT_SHOW, BM_CLICK, 0, 0);
            ticked = ReadSettingDword("ComplDlgShowing", 9);
            SendDlgItemMessageA(d, IDC_DC_DONT_SHOW, BM_CLICK, 0, 0);
            cleared = ReadSettingDword("ComplDlgShowing", 9);
            SendDlgItemMessageA(d, IDC_DC_DONT_SHOW, BM_CLICK, 0, 0);
            PostMessageA(d, WM_COMMAND, IDC_DC_CLOSE, 0);
        });
        EXPECT_EQ(0u, ticked);
        EXPECT_EQ(1u, cleared);
        EXPECT_EQ(0u, ReadSettingDword("ComplDlgShowing", 9));
    }
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Orx settings|You may turn on this dialog in \"Options->Downloads\"", boxes[0]);
    EXPECT_EQ(1u, ReadSettingDword("bComlDlgVMS", 0));
}

TEST_F(CDownloadCompleteDlgTest, AVideoWithoutAPlayerIsAskedAboutOnce)
{
    HKEY key;
    for (const char* extension : {".flv", ".webm"}) {
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, extension, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            GTEST_SKIP() << extension << " has a player here";
        }
    }
    const struct {
        const wchar_t* path;
        const char* setting;
        const char* kind;
    } cases[] = {{L"C:\\d\\clip.FLV", "bShTipFLVPlayer", "FLV"}, {L"C:\\d\\clip.webm", "bShTipWEBMPlayer", "WEBM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        for (int round = 0; round < 2; ++round) {
            boxes.clear();
            CDownloadCompleteDlg dialog(10, 1, c.path, L"http://h.example/a", NULL);
            Run(dialog, [&](HWND d) {
                if (round == 0)
                    EXPECT_TRUE(orxtest::PumpUntil([&] { return !boxes.empty(); }, 10000));
                PostMessageA(d, WM_COMMAND, IDC_DC_CLOSE, 0);
            });
            EXPECT_EQ(round == 0 ? 1u : 0u, boxes.size());
            if (round == 0 && !boxes.empty()) {
                std::string k = c.kind;
                EXPECT_EQ(k + " video has been downloaded|Orx found out that you computer might not have a player "
                              "that would play " + k + " videos. You will need to install any " + k +
                              " player.\r\n\r\nWould you like to read about a " + k + " player?",
                          boxes[0]);
            }
            EXPECT_TRUE(SettingExists(c.setting));
        }
    }
}

TEST_F(CDownloadCompleteDlgTest, ADragWithNothingSelectedStartsNothing)
{
    CDownloadCompleteDlg dialog(10, 1, L"C:\\d\\a.zip", L"http://h.example/a", NULL);
    int started = -1;
    Run(dialog, [&](HWND d) {
        HWND handle = GetDlgItem(d, IDC_DC_DRAG);
        ListView_SetItemState(handle, -1, 0, LVIS_SELECTED);
        NMLISTVIEW begin = {};
        begin.hdr.hwndFrom = handle;
        begin.hdr.idFrom = IDC_DC_DRAG;
        begin.hdr.code = LVN_BEGINDRAG;
        begin.iItem = 0;
        SendMessageA(d, WM_NOTIFY, IDC_DC_DRAG, (LPARAM)&begin);
        started = dialog.DragHandle().dragsStarted;
        PostMessageA(d, WM_COMMAND, IDC_DC_CLOSE, 0);
    });
    EXPECT_EQ(0, started);
}

// The notices of a batch open at the same instant, each on its own download's thread: none may
// break the text measuring they share (Wine's kept one cache per font, and broke its list when two
// threads made it at once: the program crashed within a few rounds).
struct NoticeRound {
    HANDLE go;
    volatile LONG shown;
};

BOOL CALLBACK CloseNotice(HWND window, LPARAM)
{
    PostMessageA(window, WM_COMMAND, IDC_DC_CLOSE, 0);
    return TRUE;
}

VOID CALLBACK CloseThisThreadsNotice(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), CloseNotice, 0);
}

DWORD WINAPI ShowOneNotice(void* data)
{
    NoticeRound* round = static_cast<NoticeRound*>(data);
    WaitForSingleObject(round->go, 10000);
    CDownloadCompleteDlg dialog(10, 1, L"C:\\d\\a.zip", L"http://h.example/a", NULL);
    UINT_PTR timer = SetTimer(NULL, 0, 200, CloseThisThreadsNotice);
    if (dialog.DoModal() == IDCANCEL)
        InterlockedIncrement(&round->shown);
    KillTimer(NULL, timer);
    return 0;
}

TEST_F(CDownloadCompleteDlgTest, NoticesOpeningAtOnceOnTheirThreadsAllShow)
{
    const int kRounds = 5, kNotices = 16;
    for (int r = 0; r < kRounds; ++r) {
        SCOPED_TRACE(r);
        NoticeRound round = {CreateEventA(NULL, TRUE, FALSE, NULL), 0};
        HANDLE threads[kNotices];
        for (HANDLE& t : threads)
            t = CreateThread(NULL, 0, ShowOneNotice, &round, 0, NULL);
        SetEvent(round.go);
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForMultipleObjects(kNotices, threads, TRUE, 30000));
        for (HANDLE t : threads)
            CloseHandle(t);
        CloseHandle(round.go);
        EXPECT_EQ(kNotices, round.shown);
    }
}

// Takes file drops and keeps the paths of the block.
class FileDropTarget : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, POINT) override { return Effect(data); }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, POINT) override
    {
        InterlockedExchange(&over, 1);
        return Effect(data);
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, POINT) override
    {
        HGLOBAL block = data->GetGlobalData(CF_HDROP);
        if (!block)
            return FALSE;
        if (const DROPFILES* drop = static_cast<const DROPFILES*>(GlobalLock(block))) {
            wide = drop->fWide;
            const wchar_t* p = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(drop) + drop->pFiles);
            while (*p) {
                paths.push_back(p);
                p += paths.back().size() + 1;
            }
            GlobalUnlock(block);
        }
        GlobalFree(block);
        return TRUE;
    }
    volatile LONG over = 0;
    BOOL wide = FALSE;
    std::vector<std::wstring> paths;

private:
    static DROPEFFECT Effect(COleDataObject* data)
    {
        return data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
};

struct DragScript {
    POINT from, to;
    HWND dialog;
    FileDropTarget* target;
    std::string failure;
};

bool Xdo(DragScript* s, const std::vector<std::string>& args)
{
    std::string error;
    if (orxtest::RunXdotool(args, &error))
        return true;
    s->failure = error;
    return false;
}

DWORD WINAPI RunDrag(void* data)
{
    DragScript* s = static_cast<DragScript*>(data);
    if (Xdo(s, {"mousemove", std::to_string(s->from.x), std::to_string(s->from.y)}) && Xdo(s, {"mousedown", "1"})) {
        // First a few pixels, as a hand does: the list tells a drag from a click by them.
        bool moved = true;
        for (int i = 1; i <= 4 && moved; ++i)
            moved = Xdo(s, {"mousemove", std::to_string(s->from.x + 3 * i), std::to_string(s->from.y + i)});
        for (int i = 1; i <= 16 && moved; ++i)
            moved = Xdo(s, {"mousemove", std::to_string(s->from.x + (s->to.x - s->from.x) * i / 16),
                            std::to_string(s->from.y + (s->to.y - s->from.y) * i / 16)});
        for (DWORD start = GetTickCount(); moved && !s->target->over && GetTickCount() - start < 5000;)
            Sleep(10);
        if (moved && !s->target->over)
            s->failure = "the drag did not reach the other window";
        Xdo(s, {"mouseup", "1"});
    }
    PostMessageA(s->dialog, WM_COMMAND, IDC_DC_CLOSE, 0);
    return 0;
}

TEST_F(CDownloadCompleteDlgTest, TheFileIsDraggedOutWithTheMouseAsAFileDrop)
{
    ASSERT_TRUE(SUCCEEDED(OleInitialize(NULL)));
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "OrxDropHere";
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    RegisterClassA(&wc);
    // Another program's window, topmost so that the real mouse meets it and not tests beside this one.
    HWND other = CreateWindowExA(WS_EX_TOPMOST, "OrxDropHere", "", WS_POPUP | WS_VISIBLE, 700, 40, 300, 200, NULL,
                                 NULL, wc.hInstance, NULL);
    ASSERT_TRUE(other != NULL);
    CWnd otherWnd;
    otherWnd.Attach(other);
    FileDropTarget target;
    ASSERT_TRUE(target.Register(&otherWnd));
    const wchar_t path[] = L"C:\\Down\\\x0444ile one.zip";
    CDownloadCompleteDlg dialog(10, 1, path, L"http://h.example/a", NULL);
    DragScript script = {};
    HANDLE thread = NULL;
    Run(dialog, [&](HWND d) {
        SetWindowPos(d, HWND_TOPMOST, 40, 40, 0, 0, SWP_NOSIZE);
        HWND handle = GetDlgItem(d, IDC_DC_DRAG);
        RECT item = {LVIR_ICON, 0, 0, 0};
        SendMessageA(handle, LVM_GETITEMRECT, 0, (LPARAM)&item);
        POINT from = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        ClientToScreen(handle, &from);
        script = {from, {850, 140}, d, &target, ""};
        thread = CreateThread(NULL, 0, RunDrag, &script, 0, NULL);
    });
    if (thread) {
        WaitForSingleObject(thread, 30000);
        CloseHandle(thread);
    }
    EXPECT_EQ("", script.failure);
    EXPECT_EQ(1, dialog.DragHandle().dragsStarted);
    EXPECT_TRUE(target.wide);
    EXPECT_EQ(std::vector<std::wstring>{path}, target.paths);
    target.Revoke();
    otherWnd.Detach();
    DestroyWindow(other);
    OleUninitialize();
}

} // namespace
