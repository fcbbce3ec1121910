// tests/app/CDownloaderDlgCommandsTest.cpp
// The main window's other command groups and its small commands, in a real main window driven by
// its messages (the list export and import: LinkListFilesTest).
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "app/MainWndCommands.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/DownloadMessages.h"
#include "engine/DownloadUi.h"
#include "engine/Session.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/ElevationSeam.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/SizeText.h"
#include "foundation/TestHooks.h"
#include "options/EventSounds.h"
#include "options/HelpViewer.h"
#include "options/OptionsSheet.h"
#include "platform/ContinueCancelSeam.h"
#include "platform/MessageBoxSeam.h"
#include "foundation/WindowsVersion.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/DownloadQuota.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "urlmodel/SiteValueTable.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <commdlg.h>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

void SetExportFileDialogForTests(BOOL(WINAPI* dialog)(OPENFILENAMEW*));

namespace {

class CommandsTest : public orxtest::MainWindowFixture {};
using orxtest::IdleSession;
using orxtest::Narrow;

std::vector<std::string> g_played;

BOOL WINAPI RecordPlay(LPCSTR sound, HMODULE, DWORD flags)
{
    g_played.push_back(sound);
    EXPECT_EQ((DWORD)(SND_FILENAME | SND_ASYNC), flags);
    return TRUE;
}

void WriteSound(const char* name, const std::string& path, BYTE enabled)
{
    BYTE record[325] = {};
    lstrcpynA((char*)record, "stored name", 64);
    lstrcpynA((char*)record + 64, path.c_str(), 260);
    record[324] = enabled;
    RegSetValueExA(g_orxRegKey, name, 0, REG_NONE, record, sizeof(record));
}

TEST_F(CommandsTest, EventSoundsPlayWhenSwitchedOnAndPresent)
{
    std::string failed = folder.File("failed.wav"), done = folder.File("done.wav");
    ASSERT_TRUE(orxtest::WriteWholeFile(failed, "RIFF"));
    ASSERT_TRUE(orxtest::WriteWholeFile(done, "RIFF"));
    EventSounds::SetPlayFunctionForTests(RecordPlay);
    const struct {
        const char* why;
        std::string failedPath;
        BYTE failedOn;
        BYTE doneOn;
        std::vector<std::string> played;
    } cases[] = {
        {"both on", failed, 1, 1, {failed, done}},
        {"failed off", failed, 0, 1, {done}},
        {"file gone", folder.File("missing.wav"), 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        WriteSound("evDownloadFailed", c.failedPath, c.failedOn);
        WriteSound("evDownloadComplete", done, c.doneOn);
        dlg.GetEventSounds().Load();
        g_played.clear();
        Command(5063);
        Status(kStatusComplete);
        EXPECT_EQ(c.played, g_played);
    }
    EXPECT_STREQ("Download failed", dlg.GetEventSounds().records[EventSounds::kDownloadFailed].name);
    // A damaged value is a sound switched off.
    RegSetValueExA(g_orxRegKey, "evDownloadFailed", 0, REG_NONE, (const BYTE*)"short", 5);
    dlg.GetEventSounds().Load();
    g_played.clear();
    Command(5063);
    EXPECT_TRUE(g_played.empty());
    EventSounds::SetPlayFunctionForTests(nullptr);
}

TEST_F(CommandsTest, GrabberFindsDownloadsByKeyOnly)
{
    FindDownloadRecord record = {77, nullptr};
    {
        ScopedPayload key(kPayloadFindDownload, &record);
        EXPECT_EQ(1, Command(GRM_FIND_DOWNLOAD, key.Key()));
    }
    EXPECT_EQ(d, record.download);
    FindDownloadRecord unknown = {78, nullptr};
    {
        ScopedPayload key(kPayloadFindDownload, &unknown);
        EXPECT_EQ(0, Command(GRM_FIND_DOWNLOAD, key.Key()));
    }
    EXPECT_EQ(78, unknown.downloadId);
    EXPECT_EQ(nullptr, unknown.download);
    // The raw pointer another process could send is never written through.
    FindDownloadRecord raw = {77, nullptr};
    EXPECT_EQ(0, Command(GRM_FIND_DOWNLOAD, (LPARAM)&raw));
    EXPECT_EQ(nullptr, raw.download);
}

// A downloaded playlist's path comes as a key the window releases; a raw pointer names nothing.
// The playlist is read as a text list: one that is not there is said so.
TEST_F(CommandsTest, APlaylistPathArrivesAsAKeyAndIsReleased)
{
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler answer([&](HWND, const char* text, const char*, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    const int before = PayloadTable::GetCount();
    const LPARAM key = PayloadTable::Put(kPayloadPlaylistPath, new std::string(folder.File("gone.m3u")));
    ASSERT_NE(0, key);
    EXPECT_EQ(before + 1, PayloadTable::GetCount());
    Command(ID_IMPORT_PLAYLIST, key);
    EXPECT_EQ(std::vector<std::string>{GetFixedText(20214)}, boxes);
    EXPECT_EQ(before, PayloadTable::GetCount());
    EXPECT_EQ(nullptr, PayloadTable::Take(kPayloadPlaylistPath, key));
    std::string raw = "C:\\raw.m3u";
    Command(ID_IMPORT_PLAYLIST, (LPARAM)&raw);  // must not be freed or read
    EXPECT_EQ("C:\\raw.m3u", raw);
}

std::atomic<int> g_waitOpened{0};
std::vector<std::pair<WPARAM, LPARAM>> g_waitCommands;
HANDLE g_waitClosed = NULL;

LRESULT CALLBACK WaitWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        g_waitCommands.push_back({wParam, lParam});
    if (message == WM_CLOSE) {
        DestroyWindow(hwnd);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Stands in for the grabber's wait dialog: a window of its own thread, published while it lives.
void OpenWaitWindow(int code, HWND mainWindow)
{
    ++g_waitOpened;
    // A dialog that asks its owner something while it is made must get its answer.
    SendMessageA(mainWindow, WM_COMMAND, ID_NOOP, 0);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WaitWindowProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "OrxTestWaitWindow";
    RegisterClassA(&wc);
    HWND wnd = CreateWindowA("OrxTestWaitWindow", "wait", WS_POPUP, 0, 0, 10, 10, NULL, NULL, wc.hInstance, NULL);
    g_waitCommands.push_back({0, code});
    WaitDialogWindow = wnd;
    MSG msg;
    while (IsWindow(wnd) && GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    SetEvent(g_waitClosed);
}

TEST_F(CommandsTest, WaitDialogOpensOnceAndHearsItsCommands)
{
    // Without the grabber's dialog nothing opens and the other commands go nowhere.
    Command(GRM_WAIT_OPEN, 3);
    EXPECT_EQ(NULL, WaitDialogWindow);

    g_waitClosed = CreateEventA(NULL, TRUE, FALSE, NULL);
    SetWaitDialogOpener(OpenWaitWindow);
    Command(GRM_WAIT_OPEN, 3);
    ASSERT_NE((HWND)NULL, (HWND)WaitDialogWindow) << "the open returns with the dialog";
    Command(GRM_WAIT_OPEN, 4);
    EXPECT_EQ(1, g_waitOpened.load());
    Command(GRM_WAIT_KIND, 2);
    Command(GRM_WAIT_PERCENT, 40);
    Command(GRM_WAIT_CLOSE);
    EXPECT_EQ(NULL, WaitDialogWindow);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_waitClosed, 10000));
    std::vector<std::pair<WPARAM, LPARAM>> expected = {{0, 3}, {GRM_WAIT_KIND, 2}, {GRM_WAIT_PERCENT, 40}};
    EXPECT_EQ(expected, g_waitCommands);
    SetWaitDialogOpener(nullptr);
    CloseHandle(g_waitClosed);
}

const OptionsSheetContext* g_sheetContext = nullptr;
int g_sheetRuns = 0;
HWND g_sheetWindow = NULL;

TEST_F(CommandsTest, OptionsCommandsRunTheSheetWithTheWindowsObjects)
{
    SetOptionsSheetRunner([](const OptionsSheetContext& context) {
        ++g_sheetRuns;
        g_sheetWindow = context.mainWindow;
        g_sheetContext = &context;
        EXPECT_NE(nullptr, context.categories);
        EXPECT_NE(nullptr, context.sounds);
    });
    for (WPARAM id : {32781, 32795, 5230})
        Command(id);
    SetOptionsSheetRunner(nullptr);
    EXPECT_EQ(3, g_sheetRuns);
    EXPECT_EQ(dlg.m_hWnd, g_sheetWindow);
    Command(32781);  // no sheet: nothing opens, nothing breaks
    EXPECT_EQ(3, g_sheetRuns);
}

TEST_F(CommandsTest, DropTargetToggleAndHomePage)
{
    HMENU menu = CreateMenu();
    HMENU tasks = CreatePopupMenu();
    AppendMenuA(tasks, MF_STRING, 32809, "Show drop target");
    AppendMenuA(menu, MF_POPUP, (UINT_PTR)tasks, "Tasks");
    SetMenu(dlg.m_hWnd, menu);
    for (DWORD expected : {1u, 0u, 1u}) {
        Command(32809);
        EXPECT_EQ(expected, ReadSettingDword("ShowDropTarget", 7));
        EXPECT_EQ(expected ? (UINT)MF_CHECKED : 0u, GetMenuState(menu, 32809, MF_BYCOMMAND) & MF_CHECKED);
    }
    Command(ID_DROP_TARGET_HIDDEN);
    EXPECT_EQ(0u, GetMenuState(menu, 32809, MF_BYCOMMAND) & MF_CHECKED);
    SetMenu(dlg.m_hWnd, NULL);
    DestroyMenu(menu);

    std::vector<std::string> opened;
    SetBrowserShellFunctionsForTests(nullptr, [&](HWND, const char*, const char* file, const char* parameters) {
        opened.push_back(std::string(file ? file : "") + "|" + (parameters ? parameters : ""));
        return reinterpret_cast<HINSTANCE>(42);
    });
    if (g_homePageLink.IsEmpty())
        g_homePageLink = "https://www.orvex.com/?v=605b8";
    Command(32813);
    SetBrowserShellFunctionsForTests(nullptr, nullptr);
    ASSERT_EQ(1u, opened.size());
    EXPECT_NE(std::string::npos, opened[0].find((const char*)g_homePageLink)) << opened[0];
}

void PutClipboardText(HWND owner, const char* text)
{
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, lstrlenA(text) + 1);
    lstrcpyA((char*)GlobalLock(memory), text);
    GlobalUnlock(memory);
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
}

TEST_F(CommandsTest, BatchDownloadFromTheClipboard)
{
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler handler([&](HWND, const char* text, const char* caption, UINT) {
        boxes.push_back(std::string(caption) + "|" + text);
        return IDOK;
    });
    PutClipboardText(dlg.m_hWnd, "nothing to fetch here");
    Command(34036);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Batch download from clipboard.|Cannot find any web address in the clipboard!", boxes[0]);
    EXPECT_TRUE(dialogs.modes.empty());

    PutClipboardText(dlg.m_hWnd, "get http://files.test/a.zip ftp://mirror.test/b.iso\r\n");
    Command(34036);
    EXPECT_EQ(1u, boxes.size());
    EXPECT_EQ(std::vector<int>{3}, dialogs.modes);
    EXPECT_EQ((std::vector<std::string>{"http://files.test/a.zip", "ftp://mirror.test/b.iso"}), dialogs.addresses);
}

// At adding: the proxy of the settings, and the hosting service's download request unless the
// browser gave a cookie.
TEST_F(CommandsTest, AddingAppliesTheProxyAndTheHostingRewrite)
{
    WriteSettingDword("StartDlgShowing", 0);
    WriteSettingDword("UseHttpProxy", 1);
    WriteSettingString("HttpProxy", "127.0.0.1");
    WriteSettingString("HttpPort", "9");
    // The rewritten request goes over https: through a proxy too, so that no name is looked up.
    WriteSettingDword("UseHttpsProxy", 1);
    WriteSettingString("HttpsProxy", "127.0.0.1");
    WriteSettingString("HttpsPort", "9");
    const struct {
        const char* cookie;
        const char* host;
    } cases[] = {{NULL, "api.boxfile.example"}, {"session=1", "boxfile.example"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        int index = array.AddUrl("http://me:pw@boxfile.example/file/abc123/a.zip", NULL, c.cookie, NULL, NULL, NULL,
                                 0, NULL, NULL, NULL, NULL);
        ASSERT_GE(index, 0);
        SessionManager* added = array.GetDownload(index);
        added->CreateNewId(0, 1);
        EXPECT_EQ(1, dlg.ShowInitialDownloadDlg(added, index, "http://boxfile.example/file/abc123/a.zip", TRUE, NULL,
                                                NULL, FALSE, 0));
        EXPECT_STREQ(c.host, added->url.serverName);
        EXPECT_STREQ("127.0.0.1", added->proxy.host);
        EXPECT_EQ(9, added->proxy.port);
        added->StopDownload();
    }
}

// A new address of the awaited size teaches the site's cookie tables which cookie replaced which.
TEST_F(CommandsTest, AwaitedAddressTeachesTheCookieTables)
{
    ASSERT_EQ(1, array.AddUrl("http://www.cookies.test/old.zip", NULL, "sid=old", NULL, NULL, NULL, 0, NULL, NULL,
                              NULL, NULL));
    SessionManager* waiting = array.GetDownload(1);
    waiting->CreateNewId(0, 1);
    waiting->url.FRFileSize = 4321;
    waiting->url.owWPage = "http://www.cookies.test/page.html";
    waiting->url.owWPCookies = "page=old";
    dlg.waitingDownloadId = waiting->id;
    IncomingLink link;
    link.address = "http://dl.cookies.test/new.zip";
    link.cookies = "sid=new";
    link.ownerPage = "http://www.cookies.test/page2.html";
    link.ownerCookies = "page=new";
    link.size = 4321;
    EXPECT_EQ(1, dlg.OnCommandLineUrl(link));
    CString learned;
    EXPECT_TRUE(GetDownloadCookieTable().Find("files.cookies.test", "sid=old", learned));
    EXPECT_STREQ("sid=new", learned);
    EXPECT_TRUE(GetOwnerPageCookieTable().Find("cookies.test", "page=old", learned));
    EXPECT_STREQ("page=new", learned);
}

class ArrayLookup : public QueueDownloadLookup {
public:
    explicit ArrayLookup(CSessionsArray& array) : m_array(array) {}
    SessionManager* FindDownload(long id) override
    {
        for (int i = 0; i < m_array.GetSize(); ++i)
            if (m_array.GetDownload(i)->id == id)
                return m_array.GetDownload(i);
        return nullptr;
    }
    void SetDownloadQueueId(SessionManager* download, long queueId) override { download->queueId = queueId; }

private:
    CSessionsArray& m_array;
};

TEST_F(CommandsTest, SelectionMovesBetweenQueues)
{
    ArrayLookup lookup(array);
    QueueDownloadLookup* previousLookup = SetQueueDownloadLookup(&lookup);
    HWND previousMain = MainWindowHandle;
    MainWindowHandle = dlg.m_hWnd;
    {
        QueueCollection queues;
        QueueCollectionPtr = &queues;
        queues.AddQueue(3, "Third");
        ASSERT_NE(nullptr, dlg.tree.FindChildByData(dlg.tree.queuesNode, 3)) << "5207 adds the node";
        SessionManager* done = new SessionManager;
        done->id = 78;
        done->status = kStatusComplete;
        array.Add(done);
        dlg.list.AddItem(done, FALSE, FALSE);
        for (long id : {77L, 78L})
            queues.RemoveDownloadFromQueues(id, 0);
        queues.FindQueue(1)->schedule.oneTime = 1;
        queues.FindQueue(2)->schedule.oneTime = 0;
        queues.FindQueue(3)->schedule.oneTime = 0;
        LVITEMA selected = {};
        selected.stateMask = selected.state = LVIS_SELECTED;
        SendMessageA(listWnd, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&selected);

        const struct {
            const char* why;
            WPARAM command;
            LPARAM lParam;
            long queue77, queue78;
        } cases[] = {
            {"main queue (one-time: not the finished one)", 10036, 0, 1, 0},
            {"collection index 1", 10037, 0, 2, 2},
            {"dropped on queue 3", ID_MOVE_TO_QUEUE, 3, 3, 3},
            {"index past the collection", 10037 + 3, 0, 3, 3},
            {"out of every queue", 10020, 0, 0, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.why);
            Command(c.command, c.lParam);
            EXPECT_EQ(c.queue77, d->queueId);
            EXPECT_EQ(c.queue78, done->queueId);
            for (INT_PTR i = 0; i < queues.GetCount(); ++i) {
                CDownloadQueue* q = queues.GetAt(i);
                EXPECT_EQ(q->id == c.queue77, q->Contains(77)) << q->id;
            }
        }
        // A one-time queue takes no finished download.
        queues.FindQueue(3)->schedule.oneTime = 1;
        Command(ID_MOVE_TO_QUEUE, 3);
        EXPECT_EQ(3, d->queueId);
        EXPECT_EQ(0, done->queueId);

        // In the Queues view a download that leaves its queue leaves the list.
        dlg.tree.SelectItem(dlg.tree.queuesNode);
        Command(ID_MOVE_TO_QUEUE, 3);
        ASSERT_GE(dlg.FindRow(77), 0);
        EXPECT_LT(dlg.FindRow(78), 0) << "the Queues view lists queued downloads only";
        queues.RemoveDownloadFromQueues(77, 1);
        EXPECT_LT(dlg.FindRow(77), 0);
        dlg.tree.SelectItem(dlg.tree.allDownloadsNode);

        queues.DeleteQueue(3);
        Command(5211, 3);
        EXPECT_EQ(nullptr, dlg.tree.FindChildByData(dlg.tree.queuesNode, 3));
        QueueCollectionPtr = nullptr;
    }
    MainWindowHandle = previousMain;
    SetQueueDownloadLookup(previousLookup);
}

TEST_F(CommandsTest, SameFileFromTheStartKeepsTheRequest)
{
    ASSERT_EQ(1, array.AddUrl("http://alice:pw@127.0.0.1:1/again.zip", "http://127.0.0.1:1/page", "sid=9", "a=b",
                              NULL, NULL, 0, NULL, NULL, NULL, NULL));
    SessionManager* old = array.GetDownload(1);
    old->CreateNewId(0, 1);
    Command(ID_ADD_SAME_FILE_FROM_START, 999);  // no such download
    EXPECT_EQ(2, array.GetSize());
    Command(ID_ADD_SAME_FILE_FROM_START, old->id);
    ASSERT_EQ(3, array.GetSize());
    SessionManager* fresh = array.GetDownload(2);
    EXPECT_NE(old->id, fresh->id);
    EXPECT_GT(fresh->id, 0);
    CString a, b;
    EXPECT_STREQ(old->url.ToString(a, TRUE), fresh->url.ToString(b, TRUE));
    EXPECT_STREQ("http://127.0.0.1:1/page", fresh->url.referer);
    EXPECT_STREQ("sid=9", fresh->url.cookie);
    EXPECT_TRUE(fresh->url.hasPostData);
    EXPECT_GE(dlg.FindRow(fresh->id), 0);
    EXPECT_EQ(dlg.m_hWnd, fresh->ownerWnd);
}

WNDPROC g_dialogProc = nullptr;
std::vector<std::string> g_menuItems;

// Sees the popup as it opens, notes its items and closes it again.
LRESULT CALLBACK WatchMenus(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITMENUPOPUP) {
        HMENU menu = (HMENU)wParam;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[64] = "";
            GetMenuStringA(menu, i, text, sizeof(text), MF_BYPOSITION);
            g_menuItems.push_back(std::to_string(GetMenuItemID(menu, i)) + " " + text);
        }
        PostMessageA(hwnd, WM_CANCELMODE, 0, 0);
        EndMenu();
    }
    return CallWindowProcA(g_dialogProc, hwnd, message, wParam, lParam);
}

TEST_F(CommandsTest, ListHeaderMenuOffersTheColumnsDialog)
{
    g_menuItems.clear();
    g_dialogProc = (WNDPROC)SetWindowLongPtrA(dlg.m_hWnd, GWLP_WNDPROC, (LONG_PTR)WatchMenus);
    Command(ID_LIST_HEADER_MENU);
    SetWindowLongPtrA(dlg.m_hWnd, GWLP_WNDPROC, (LONG_PTR)g_dialogProc);
    EXPECT_EQ(std::vector<std::string>{"33002 Columns..."}, g_menuItems);
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, dlg.m_hWnd, WM_USER, WM_USER, PM_REMOVE)) << "the menu's closing message";
}

std::vector<std::string> g_helpOpened;

TEST_F(CommandsTest, TutorialsOpenTheLanguagesOwnFileElseTheProgramsOwn)
{
    HelpViewer::SetOpenerForTests([](HWND, const char* path, bool oldStyle, DWORD) {
        g_helpOpened.push_back(std::string(oldStyle ? "old " : "") + path);
    });
    CString previousFolder = g_programFolder;
    bool previousKnown = g_programFolderKnown;
    LanguageManager& languages = g_languageManager;
    BOOL previousInUse = languages.languageFileInUse;
    CString previousTutorial = languages.tutorialFile;
    std::string program = folder.Path();
    if (program.back() != '\\')
        program += '\\';
    g_programFolder = program.c_str();
    g_programFolderKnown = true;
    // The language's file by its name in the Languages folder, as the language files name it.
    CreateDirectoryA((program + "Languages").c_str(), NULL);
    std::string own = program + "Languages\\lang_tutor.chm";
    std::vector<std::string> asked;
    ScopedMessageBoxHandler questions([&](HWND, const char* text, const char*, UINT) {
        asked.push_back(text);
        return IDNO;
    });
    const std::string offer = GetFixedText(20233);
    const struct {
        const char* why;
        BOOL inUse;
        bool ownExists, chmExists, hlpExists;
        std::string opened;
        std::vector<std::string> asked;
    } cases[] = {
        {"the language's own", TRUE, true, true, true, own, {}},
        {"language without its file: offered, then the program's", TRUE, false, true, false, program + "tutor.chm",
         {offer}},
        {"no language", FALSE, true, true, false, program + "tutor.chm", {}},
        {"old-style only", FALSE, false, false, true, "old " + program + "tutor.hlp", {}},
        {"none at all: offered for download", FALSE, false, false, false, "", {offer}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DeleteFileA(own.c_str());
        DeleteFileA((program + "tutor.chm").c_str());
        DeleteFileA((program + "tutor.hlp").c_str());
        if (c.ownExists)
            orxtest::WriteWholeFile(own, "chm");
        if (c.chmExists)
            orxtest::WriteWholeFile(program + "tutor.chm", "chm");
        if (c.hlpExists)
            orxtest::WriteWholeFile(program + "tutor.hlp", "hlp");
        languages.languageFileInUse = c.inUse;
        languages.tutorialFile = own.c_str();
        g_helpOpened.clear();
        asked.clear();
        Command(32811);
        EXPECT_EQ(c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened}, g_helpOpened);
        EXPECT_EQ(c.asked, asked);
    }
    languages.languageFileInUse = previousInUse;
    languages.tutorialFile = previousTutorial;
    g_programFolder = previousFolder;
    g_programFolderKnown = previousKnown;
    HelpViewer::SetOpenerForTests(nullptr);
}

TEST_F(CommandsTest, SpeedLimiterCommands)
{
    orxtest::MessageRecorder progress;
    d->progressWnd = progress.Handle();
    Command(5218, 1);
    ASSERT_TRUE(progress.PumpUntil([&] { return !progress.Messages().empty(); }, 5000));
    EXPECT_EQ((UINT)WM_COMMAND, progress.Messages()[0].message);
    EXPECT_EQ(5218u, progress.Messages()[0].wParam);
    EXPECT_EQ(1, progress.Messages()[0].lParam);
    d->progressWnd = NULL;

    SpeedLimiterSettings settings;
    SpeedLimiterSettings* previous = SpeedLimiterSettingsPtr;
    SpeedLimiterSettingsPtr = &settings;
    HMENU menu = CreateMenu(), limiter = CreatePopupMenu();
    AppendMenuA(limiter, MF_STRING, 34033, "Turn on");
    AppendMenuA(limiter, MF_STRING, 34034, "Turn off");
    AppendMenuA(menu, MF_POPUP, (UINT_PTR)limiter, "Speed Limiter");
    SetMenu(dlg.m_hWnd, menu);
    for (WPARAM id : {34033, 34034, 34033}) {
        Command(id);
        EXPECT_EQ(id == 34033 ? 1 : 0, settings.limiterOn);
        EXPECT_TRUE(GetMenuState(menu, (UINT)id, MF_BYCOMMAND) & MF_CHECKED);
        EXPECT_FALSE(GetMenuState(menu, id == 34033 ? 34034 : 34033, MF_BYCOMMAND) & MF_CHECKED);
    }
    SetMenu(dlg.m_hWnd, NULL);
    DestroyMenu(menu);
    SpeedLimiterSettingsPtr = previous;
}

struct AgentAsk {
    std::atomic<HRESULT>* result;
    std::atomic<bool>* done;
};

DWORD WINAPI AskForAgent(LPVOID parameter)
{
    AgentAsk* ask = static_cast<AgentAsk*>(parameter);
    CoInitialize(NULL);
    IOrxEFSAgent* agent = nullptr;
    ask->result->store(GetElevatedAgent(&agent));
    CoUninitialize();
    ask->done->store(true);
    return 0;
}

// A download's thread asks for the elevated agent: the main window creates it on its own thread
// and wakes the asker, here with the consent refused.
TEST_F(CommandsTest, ElevatedAgentRequestIsServedByTheMainWindow)
{
    bool vista = g_isVistaOrLater, nt = g_isNtFamily, win7 = g_isWin7OrLater, wide = g_wideFileFunctions;
    unsigned long major = g_winMajorVersion;
    ApplyWindowsVersion(VER_PLATFORM_WIN32_NT, 6, 1);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StdGlobalInterfaceTable, NULL, CLSCTX_INPROC_SERVER,
                                     IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&g_globalInterfaceTable)));
    g_uiThreadId = GetCurrentThreadId();
    g_elevationHostWindow = dlg.m_hWnd;
    ElevationSystem system;
    system.processElevated = [] { return false; };
    ScopedElevationSystem systemSeam(system);
    int consents = 0;
    ScopedContinueCancelHandler consent([&](const char*, HWND) {
        ++consents;
        return (INT_PTR)IDCANCEL;
    });
    ResetElevationFacts();

    std::atomic<HRESULT> result{S_FALSE};
    std::atomic<bool> done{false};
    AgentAsk ask = {&result, &done};
    HANDLE worker = CreateThread(NULL, 0, AskForAgent, &ask, 0, NULL);
    ASSERT_TRUE(worker != NULL);
    bool served = false;
    for (DWORD start = GetTickCount(); !served && GetTickCount() - start < 10000;) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        served = done.load();
        if (!served)
            MsgWaitForMultipleObjects(1, &worker, FALSE, 20, QS_ALLINPUT);
    }
    ReleaseElevatedAgent();  // wakes a worker that was never served
    WaitForSingleObject(worker, 10000);
    CloseHandle(worker);
    EXPECT_TRUE(served);
    EXPECT_EQ(E_ACCESSDENIED, result.load());
    EXPECT_EQ(1, consents);
    g_uiThreadId = 0;
    g_elevationHostWindow = NULL;
    ResetElevationFacts();
    CoUninitialize();
    g_isVistaOrLater = vista;
    g_isNtFamily = nt;
    g_isWin7OrLater = win7;
    g_wideFileFunctions = wide;
    g_winMajorVersion = major;
}

} // namespace
