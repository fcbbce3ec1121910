// tests/app/CDownloaderDlgDownloadsTest.cpp
// The download commands of a real main window with the program's menus: which commands each
// status allows, removing a selection (the two questions, the recycle bin), deleting the
// completed downloads, resume, stop, the open commands, closing to the tray, the exit with its
// wait, and the end of the Windows session.
#include "app/CDownloaderDlg.h"
#include "app/CEndSessionWnd.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "platform/MessageBoxSeam.h"
#include "resources/OrxApp/CConfirmDeleteDlgRes.h"
#include "resources/OrxApp/CConfirmDeleteIncompleteDlgRes.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "tests/support/InputScript.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Launched {
    std::wstring program, parameters, verb;
};

// Records what the open commands start, and starts nothing.
class LaunchRecorder : public orxtest::QuietDownloadUi {
public:
    bool Launch(const wchar_t* program, const wchar_t* parameters, const wchar_t* verb) override
    {
        launched.push_back({program ? program : L"", parameters ? parameters : L"", verb ? verb : L""});
        return true;
    }
    std::vector<Launched> launched;
};

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

std::string Narrow(const wchar_t* w)
{
    char buffer[1024] = "";
    WideCharToMultiByte(CP_ACP, 0, w ? w : L"", -1, buffer, sizeof(buffer) - 1, NULL, NULL);
    return buffer;
}

bool Pump(const std::function<bool()>& done, DWORD ms)
{
    for (DWORD start = GetTickCount();;) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done())
            return true;
        if (GetTickCount() - start > ms)
            return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
}

bool RecordExists(long id)
{
    return orxtest::KeyExists(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(id)).c_str());
}

class DownloadsTest : public testing::Test {
protected:
    virtual void BeforeOpen() {}
    void SetUp() override
    {
        BeforeOpen();
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), &dialogs, &ui));
        listWnd = dlg.list.GetSafeHwnd();
        ASSERT_TRUE(dlg.mainMenu != NULL) << "the test's resources hold the menus";
        ASSERT_TRUE(dlg.listMenu != NULL);
    }
    void TearDown() override { orxtest::CloseMainWindowForTest(dlg, array); }

    // A download of the list with its own record; complete ones get their file.
    SessionManager* Add(const char* name, int status, const std::string& address = "")
    {
        std::string url = address.empty() ? std::string("http://127.0.0.1:1/") + name : address;
        int index = array.AddUrl(url.c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
        EXPECT_GE(index, 0);
        if (index < 0)
            return nullptr;
        SessionManager* d = array.GetDownload(index);
        d->CreateNewId(0, 1);
        d->SetLocalName(Wide(folder.Path() + name).c_str());
        d->set_ownerWnd(dlg.m_hWnd);
        d->status = status;
        if (status == kStatusComplete)
            orxtest::WriteWholeFile(folder.Path() + name, "finished file");
        EXPECT_GE(dlg.list.AddItem(d, FALSE, FALSE), 0);
        return d;
    }
    void Select(std::vector<SessionManager*> rows)
    {
        LVITEMA none = {};
        none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(listWnd, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
        for (SessionManager* d : rows) {
            LVITEMA item = {};
            item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
            int row = dlg.FindRow(d->id);
            SendMessageA(listWnd, LVM_SETITEMSTATE, row, (LPARAM)&item);
            SendMessageA(listWnd, LVM_SETSELECTIONMARK, 0, row);
        }
    }
    LRESULT Command(WPARAM id) { return SendMessageA(dlg.m_hWnd, WM_COMMAND, id, 0); }
    bool Listed(long id) { return dlg.FindRow(id) >= 0 && dlg.FindDownloadIndex(id) >= 0; }
    bool MenuEnabled(HMENU menu, UINT id) { return !(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED); }
    bool ButtonEnabled(UINT id)
    {
        return SendMessageA(dlg.toolbar.GetSafeHwnd(), TB_ISBUTTONENABLED, id, 0) != 0;
    }
    // The download commands of the toolbar, the list menu and the File menu, all alike.
    void ExpectCommands(bool resume, bool stop, bool remove, bool open)
    {
        EXPECT_EQ(resume, ButtonEnabled(32790));
        EXPECT_EQ(stop, ButtonEnabled(32791));
        EXPECT_EQ(remove, ButtonEnabled(32793));
        EXPECT_EQ(resume, MenuEnabled(dlg.listMenu, 10013));
        EXPECT_EQ(resume, MenuEnabled(dlg.mainMenu, 32776));
        EXPECT_EQ(stop, MenuEnabled(dlg.listMenu, 10011));
        EXPECT_EQ(stop, MenuEnabled(dlg.mainMenu, 32774));
        EXPECT_EQ(remove, MenuEnabled(dlg.listMenu, 10012));
        EXPECT_EQ(remove, MenuEnabled(dlg.mainMenu, 32775));
        for (UINT id : {10019u, 10034u, 10024u, 33009u})
            EXPECT_EQ(open, MenuEnabled(dlg.listMenu, id)) << id;
        EXPECT_EQ(open, MenuEnabled(dlg.mainMenu, 33009));
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"downloads"};
    orxtest::NoIntakeDialogs dialogs;
    LaunchRecorder ui;
    CSessionsArray array;
    CDownloaderDlg dlg;
    HWND listWnd = NULL;
};

// Selecting a row sets every download command from its status; a selection that goes greys them.
TEST_F(DownloadsTest, TheSelectedStatusDecidesTheCommands)
{
    const struct {
        int status;
        bool resume, stop, remove, open;
    } cases[] = {
        {kStatusStopped, true, false, true, false},   {kStatusDownloading, false, true, false, false},
        {kStatusStoppedByUser, true, false, true, false}, {kStatusComplete, false, false, true, true},
        {kStatusCancelled, false, false, false, false}, {kStatusAssembling, false, false, false, false},
        {17, true, false, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        SessionManager* d = Add(("file" + std::to_string(n++) + ".zip").c_str(), c.status);
        Select({d});
        EXPECT_EQ(c.resume, ButtonEnabled(32790));
        EXPECT_EQ(c.stop, ButtonEnabled(32791));
        EXPECT_EQ(c.remove, ButtonEnabled(32793));
        for (UINT id : {10013u, 32776u})
            EXPECT_EQ(c.resume, MenuEnabled(id == 10013 ? dlg.listMenu : dlg.mainMenu, id)) << id;
        for (UINT id : {10011u, 32774u})
            EXPECT_EQ(c.stop, MenuEnabled(id == 10011 ? dlg.listMenu : dlg.mainMenu, id)) << id;
        for (UINT id : {10012u, 32775u})
            EXPECT_EQ(c.remove, MenuEnabled(id == 10012 ? dlg.listMenu : dlg.mainMenu, id)) << id;
        for (UINT id : {10019u, 10034u, 10024u, 33009u})
            EXPECT_EQ(c.open, MenuEnabled(dlg.listMenu, id)) << id;
        EXPECT_EQ(c.open, MenuEnabled(dlg.mainMenu, 33009));
        // The address refresh goes with resume; the properties dialog opens for any selected
        // download.
        EXPECT_EQ(c.resume, MenuEnabled(dlg.listMenu, 11072));
        EXPECT_TRUE(MenuEnabled(dlg.listMenu, 10014));
    }
    Select({});
    for (UINT id : {32790u, 32791u, 32793u})
        EXPECT_FALSE(ButtonEnabled(id)) << id;
    for (UINT id : {10013u, 10011u, 10012u, 10019u, 10034u, 10024u, 33009u, 10020u, 10014u})
        EXPECT_FALSE(MenuEnabled(dlg.listMenu, id)) << id;
}

// The selected download changes status under the user's eyes (stopped, completed, started by a
// queue, assembled): the list menu, the File menu and the toolbar follow together.
TEST_F(DownloadsTest, AStatusChangeOfTheSelectedDownloadSetsMenusAndToolbarAlike)
{
    const struct {
        const char* name;
        int from, to;
        bool resume, stop, remove, open;
    } cases[] = {
        {"stopped by the user", kStatusDownloading, kStatusStoppedByUser, true, false, true, false},
        {"failed", kStatusDownloading, kStatusStopped, true, false, true, false},
        {"completed", kStatusDownloading, kStatusComplete, false, false, true, true},
        {"assembling", kStatusDownloading, kStatusAssembling, false, false, false, false},
        {"started", kStatusStoppedByUser, kStatusDownloading, false, true, false, false},
        {"downloaded again", kStatusComplete, kStatusStopped, true, false, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionManager* d = Add(("changed" + std::to_string(n++) + ".zip").c_str(), c.from);
        Select({d});
        // As the engine reports it: stored, then the main window told.
        d->SetStatus(c.to);
        ExpectCommands(c.resume, c.stop, c.remove, c.open);
    }
    // Another download's change leaves the selection's commands as they are.
    SessionManager* selected = Add("selected.zip", kStatusStoppedByUser);
    SessionManager* other = Add("other.zip", kStatusStoppedByUser);
    Select({selected});
    other->SetStatus(kStatusDownloading);
    ExpectCommands(true, false, true, false);
}

// What one Remove does with running, stopped and complete downloads for each answer to its two
// questions: a running download never goes; "No" to the incomplete question still lets the
// complete ones go; the files go to the recycle bin only when asked.
TEST_F(DownloadsTest, RemovalOutcomes)
{
    enum Answer { kNotAsked, kYes, kNo, kYesDeleteFiles, kNoDontShow };
    const struct {
        const char* name;
        std::vector<int> selected;  // statuses of the selected downloads
        DWORD skipComplete, skipIncomplete;  // bNShConfDelFrLstDlg, bNShConfDelUncDlg
        Answer completeAnswer, incompleteAnswer;
        LangTextId incompleteText;
        std::vector<bool> removed;
        bool fileDeleted;
        DWORD storedSkipComplete;
    } cases[] = {
        {"running and stopped", {1, 2}, 0, 0, kNotAsked, kYes, 20834, {false, true}, false, 0},
        {"running and stopped, No", {1, 2}, 0, 0, kNotAsked, kNo, 20834, {false, false}, false, 0},
        {"running alone", {1}, 0, 0, kNotAsked, kNotAsked, 0, {false}, false, 0},
        {"complete", {3}, 0, 0, kYes, kNotAsked, 0, {true}, false, 0},
        {"complete with its file", {3}, 0, 0, kYesDeleteFiles, kNotAsked, 0, {true}, true, 0},
        {"complete, No", {3}, 0, 0, kNo, kNotAsked, 0, {false}, false, 0},
        {"complete, No and not again", {3}, 0, 0, kNoDontShow, kNotAsked, 0, {false}, false, 1},
        {"complete and stopped, No to the incomplete", {3, 0}, 0, 0, kYes, kNo, 20835, {true, false}, false, 0},
        {"complete and stopped", {3, 0}, 0, 0, kYes, kYes, 20835, {true, true}, false, 0},
        {"two stopped", {0, 2}, 0, 0, kNotAsked, kYes, 20833, {true, true}, false, 0},
        {"complete, never asked", {3}, 1, 0, kNotAsked, kNotAsked, 0, {true}, false, 1},
        {"stopped, never asked", {2}, 0, 1, kNotAsked, kNotAsked, 0, {true}, false, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingDword("bNShConfDelFrLstDlg", c.skipComplete);
        WriteSettingDword("bNShConfDelUncDlg", c.skipIncomplete);
        std::vector<SessionManager*> rows;
        std::vector<long> ids;
        for (int status : c.selected) {
            rows.push_back(Add(("r" + std::to_string(n++) + ".bin").c_str(), status));
            ids.push_back(rows.back()->id);
        }
        const std::string completeFile =
            c.selected[0] == kStatusComplete ? Narrow(rows[0]->url.localFileNameW.GetText()) : "";
        Select(rows);
        std::vector<std::string> texts;
        std::vector<std::function<void(HWND)>> scripts;
        if (c.completeAnswer != kNotAsked)
            scripts.push_back([&](HWND d) {
                texts.push_back(orxtest::ControlText(d, IDC_CD_TEXT));
                if (c.completeAnswer == kYesDeleteFiles) {
                    SendDlgItemMessageA(d, IDC_CD_DELETE_FILES, BM_SETCHECK, BST_CHECKED, 0);
                    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_CD_DELETE_FILES, BN_CLICKED), 0);
                    // Deleting files never switches the question off.
                    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_CD_DONT_SHOW)));
                }
                if (c.completeAnswer == kNoDontShow)
                    SendDlgItemMessageA(d, IDC_CD_DONT_SHOW, BM_SETCHECK, BST_CHECKED, 0);
                bool yes = c.completeAnswer == kYes || c.completeAnswer == kYesDeleteFiles;
                PostMessageA(d, WM_COMMAND, yes ? IDC_CD_YES : IDC_CD_NO, 0);
            });
        if (c.incompleteAnswer != kNotAsked)
            scripts.push_back([&](HWND d) {
                texts.push_back(orxtest::ControlText(d, IDC_CDI_TEXT));
                PostMessageA(d, WM_COMMAND, c.incompleteAnswer == kYes ? IDC_CDI_YES : IDC_CDI_NO, 0);
            });
        size_t ran = 0;
        orxtest::RunModalDialogs([&] { return Command(32775); }, scripts, &ran);
        EXPECT_EQ(scripts.size(), ran) << "questions asked";
        if (c.incompleteAnswer != kNotAsked && ran == scripts.size()) {
            EXPECT_EQ(GetFixedText(c.incompleteText), texts.back());
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(!c.removed[i], Listed(ids[i]));
            EXPECT_EQ(!c.removed[i], RecordExists(ids[i]));
        }
        if (!completeFile.empty()) {
            EXPECT_EQ(c.fileDeleted, GetFileAttributesA(completeFile.c_str()) == INVALID_FILE_ATTRIBUTES);
        }
        EXPECT_EQ(c.storedSkipComplete, ReadSettingDword("bNShConfDelFrLstDlg", 0));
        // A running row stays, and stays selected.
        if (c.selected[0] == kStatusDownloading) {
            EXPECT_EQ(LVIS_SELECTED, SendMessageA(listWnd, LVM_GETITEMSTATE, dlg.FindRow(ids[0]), LVIS_SELECTED));
        }
    }
}

// The Delete key in the list is Remove.
TEST_F(DownloadsTest, TheDeleteKeyRemoves)
{
    WriteSettingDword("bNShConfDelUncDlg", 1);
    SessionManager* d = Add("key.bin", kStatusStopped);
    const long id = d->id;
    Select({d});
    NMLVKEYDOWN key = {};
    key.hdr.hwndFrom = listWnd;
    key.hdr.idFrom = 1002;
    key.hdr.code = LVN_KEYDOWN;
    key.wVKey = VK_RETURN;
    SendMessageA(dlg.m_hWnd, WM_NOTIFY, 1002, (LPARAM)&key);
    EXPECT_TRUE(Listed(id)) << "another key removes nothing";
    key.wVKey = VK_DELETE;
    SendMessageA(dlg.m_hWnd, WM_NOTIFY, 1002, (LPARAM)&key);
    EXPECT_FALSE(Listed(id));
}

// Delete All Completed takes the completed downloads the way Remove takes one: out of the list,
// the array and their queues, their records gone, a busy one kept until its thread ends; their
// files stay.  "No" changes nothing.
TEST_F(DownloadsTest, DeleteAllCompleted)
{
    SessionManager* done = Add("done.bin", kStatusComplete);
    SessionManager* busy = Add("busy.bin", kStatusComplete);
    SessionManager* stopped = Add("stopped.bin", kStatusStopped);
    ASSERT_TRUE(QueueCollectionPtr);
    QueueCollectionPtr->AddDownloadToQueue(1, done->id);
    const long doneId = done->id, busyId = busy->id;
    int answer = IDNO;
    std::vector<std::string> asked;
    ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char* caption, UINT) {
        asked.push_back(std::string(caption) + ": " + text);
        return answer;
    });
    Command(32794);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(std::string(GetFixedText(20837)) + ": " + GetFixedText(20836), asked[0]);
    EXPECT_TRUE(Listed(doneId));
    EXPECT_TRUE(Listed(busyId));

    answer = IDYES;
    InterlockedExchange(&busy->busy, 1);  // its thread still runs (the completion steps)
    const int pendingBefore = GetPendingDeleteList().GetCount();
    Command(32794);
    EXPECT_FALSE(Listed(doneId));
    EXPECT_FALSE(Listed(busyId));
    EXPECT_FALSE(RecordExists(doneId));
    EXPECT_TRUE(Listed(stopped->id));
    EXPECT_FALSE(QueueCollectionPtr->FindQueue(1)->Contains(doneId));
    EXPECT_EQ(pendingBefore + 1, GetPendingDeleteList().GetCount());
    // Still a live object: the list deletes it once its thread has ended.
    EXPECT_EQ(busyId, busy->id);
    InterlockedExchange(&busy->busy, 0);
    GetPendingDeleteList().DeleteFinished();
    EXPECT_EQ(pendingBefore, GetPendingDeleteList().GetCount());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.File("done.bin").c_str()));
}

// Open, Open with and Open folder start the shell's programs from the system's folders, with the
// path quoted where Explorer would split it; a file that is gone is said so; two rows open nothing.
TEST_F(DownloadsTest, TheOpenCommands)
{
    wchar_t windows[MAX_PATH], system[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    GetSystemDirectoryW(system, MAX_PATH);
    SessionManager* d = Add("a,b c.zip", kStatusComplete);
    const std::wstring path = d->url.localFileNameW.GetText();
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler handler([&](HWND, const char* text, const char*, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    Select({d});
    Command(10019);
    Command(10034);
    Command(10024);
    ASSERT_EQ(3u, ui.launched.size());
    EXPECT_EQ(L"", ui.launched[0].program);
    EXPECT_EQ(path, ui.launched[0].parameters);
    EXPECT_EQ(L"open", ui.launched[0].verb);
    EXPECT_EQ(std::wstring(system) + L"\\rundll32.exe", ui.launched[1].program);
    EXPECT_EQ(std::wstring(system) + L"\\shell32.dll,OpenAs_RunDLL " + path, ui.launched[1].parameters);
    EXPECT_EQ(std::wstring(windows) + L"\\explorer.exe", ui.launched[2].program);
    EXPECT_EQ(L"/select,\"" + path + L"\"", ui.launched[2].parameters);
    EXPECT_TRUE(boxes.empty());

    // Moved away: Open says so; Open folder opens the folder itself.
    DeleteFileW(path.c_str());
    ui.launched.clear();
    Command(10019);
    Command(10024);
    ASSERT_EQ(1u, boxes.size());
    char narrow[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, narrow, MAX_PATH, NULL, NULL);
    CString moved;
    moved.Format(GetFixedText(20205), narrow);
    EXPECT_EQ((const char*)moved, boxes[0]);
    ASSERT_EQ(1u, ui.launched.size());
    EXPECT_EQ(Wide(folder.Path()), ui.launched[0].parameters);
    EXPECT_EQ(L"open", ui.launched[0].verb);

    // The folder gone too: the warning, nothing opened.
    SessionManager* away = Add("away.zip", kStatusComplete);
    away->url.localFileNameW = Wide(folder.Path() + "gone\\away.zip").c_str();
    Select({away});
    ui.launched.clear();
    boxes.clear();
    Command(10024);
    EXPECT_EQ(1u, boxes.size());
    EXPECT_TRUE(ui.launched.empty());

    // Two rows: one question, nothing opened.
    SessionManager* other = Add("other.zip", kStatusComplete);
    Select({other, away});
    boxes.clear();
    ui.launched.clear();
    Command(10019);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(GetFixedText(20363), boxes[0]);
    EXPECT_TRUE(ui.launched.empty());
}

// Resume starts at most five of the selected stopped downloads, in list order, against a real
// server; Stop stops the selected running ones; Stop All stops every one and says how many.
TEST_F(DownloadsTest, ResumeStopAndStopAll)
{
    orxtest::NginxPeer nginx(folder.Path());
    nginx.At("/slow/").Directive("limit_rate 2k;");
    ASSERT_TRUE(nginx.PutFile("slow/file.bin", orxtest::PatternBytes(0, 400000)));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const std::string base = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/slow/file.bin?n=";
    std::vector<SessionManager*> rows;
    for (int i = 0; i < 8; ++i)
        rows.push_back(Add(("f" + std::to_string(i) + ".bin").c_str(), i == 3 ? kStatusComplete : kStatusStoppedByUser,
                           base + std::to_string(i)));
    Select(rows);
    Command(32790);
    // List order: rows 0, 1, 2, 4, 5 start (3 is complete); 6 and 7 stay.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        bool started = i != 3 && i < 6;
        EXPECT_EQ(started, rows[i]->IsBusy() || rows[i]->status == kStatusDownloading);
    }
    ASSERT_TRUE(Pump([&] { return rows[0]->status == kStatusDownloading && rows[0]->session; }, 20000));
    Select({rows[0], rows[6]});
    Command(10011);
    ASSERT_TRUE(Pump([&] { return !rows[0]->IsBusy(); }, 20000));
    EXPECT_EQ(kStatusStoppedByUser, rows[0]->status);
    EXPECT_TRUE(rows[1]->status == kStatusDownloading);
    EXPECT_FALSE(rows[6]->IsBusy());
    int running = 0;
    for (SessionManager* d : rows)
        running += d->status == kStatusDownloading ? 1 : 0;
    EXPECT_EQ(running, dlg.OnStopAll());
    EXPECT_TRUE(Pump([&] {
        for (SessionManager* d : rows)
            if (d->IsBusy())
                return false;
        return true;
    }, 20000));
}

// Pause All presses Pause in the progress window of every running download; Return in the list
// never ends the program (it is the dialog's default command there).
TEST_F(DownloadsTest, PauseAllAndReturn)
{
    orxtest::MessageRecorder running, stopped;
    SessionManager* a = Add("a.bin", kStatusDownloading);
    SessionManager* b = Add("b.bin", kStatusStopped);
    a->progressWnd = running.Handle();
    b->progressWnd = stopped.Handle();
    Command(32778);
    EXPECT_EQ(std::vector<WPARAM>{1158}, running.CommandIds());
    EXPECT_TRUE(stopped.CommandIds().empty());
    a->progressWnd = b->progressWnd = NULL;
    SetFocus(listWnd);
    Command(IDOK);
    EXPECT_TRUE(IsWindow(dlg.m_hWnd));
    EXPECT_EQ(-1, dlg.endResult);
}

// Restore brings the window back as it was stored: maximised when it was.
TEST_F(DownloadsTest, RestoreShowsTheStoredState)
{
    dlg.savedPlacement.length = sizeof(dlg.savedPlacement);
    dlg.savedPlacement.showCmd = SW_SHOWMAXIMIZED;
    Command(10004);
    EXPECT_EQ(0, dlg.startHidden);
    EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));
    EXPECT_TRUE(IsZoomed(dlg.m_hWnd));
}

// The close box hides the window and stores its placement; the downloads go on.
TEST_F(DownloadsTest, TheCloseBoxHidesToTheTray)
{
    SessionManager* d = Add("running.bin", kStatusDownloading);
    RegDeleteValueA(g_orxRegKey, "windowPlacementV5");
    SendMessageA(dlg.m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(-1, dlg.endResult);
    EXPECT_EQ(kStatusDownloading, d->status);
    std::string data;
    DWORD type = 0;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "windowPlacementV5", &type, &data));
    EXPECT_EQ(sizeof(WINDOWPLACEMENT), data.size());
    EXPECT_EQ((DWORD)REG_NONE, type);
}

// Exit stops every download, waits for their threads and then ends the run; a download that never
// stops ends the wait after 35 seconds; while the session ends no wait is armed.
TEST_F(DownloadsTest, ExitWaitsForTheRunningDownloads)
{
    orxtest::NginxPeer nginx(folder.Path());
    nginx.At("/slow/").Directive("limit_rate 2k;");
    ASSERT_TRUE(nginx.PutFile("slow/exit.bin", orxtest::PatternBytes(0, 300000)));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    SessionManager* d = Add("exit.bin", kStatusStopped,
                            "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/slow/exit.bin");
    Select({d});
    Command(10013);
    ASSERT_TRUE(Pump([&] { return d->status == kStatusDownloading && d->session; }, 20000));
    Command(32772);
    EXPECT_TRUE(dlg.IsTimerArmed(CDownloaderDlg::EXIT_WAIT_TIMER));
    EXPECT_EQ(-1, dlg.endResult) << "the exit waits for the download";
    ASSERT_TRUE(Pump([&] { return dlg.endResult != -1; }, 30000));
    EXPECT_EQ(0, dlg.endResult);
    EXPECT_FALSE(d->IsBusy());
    EXPECT_EQ(kStatusStoppedByUser, d->status);
    EXPECT_FALSE(dlg.IsTimerArmed(CDownloaderDlg::PENDING_DELETE_TIMER)) << "every timer killed";

    // A thread that never ends: the wait gives up at its bound.
    dlg.endResult = -1;
    SessionManager* stuck = Add("stuck.bin", kStatusStopped);
    InterlockedExchange(&stuck->busy, 1);
    Command(32772);
    dlg.exitWaitElapsed = 34800;
    ASSERT_TRUE(Pump([&] { return dlg.endResult != -1; }, 5000));
    InterlockedExchange(&stuck->busy, 0);

    dlg.endResult = -1;
    dlg.sessionEnding = 1;
    Command(32772);
    EXPECT_FALSE(dlg.IsTimerArmed(CDownloaderDlg::EXIT_WAIT_TIMER));
    dlg.sessionEnding = 0;
}

// The shut-down query only saves and answers yes: a session that goes on keeps the downloads
// running; only the session's real end stops them and ends the run.
TEST_F(DownloadsTest, TheEndOfTheSession)
{
    orxtest::NginxPeer nginx(folder.Path());
    nginx.At("/slow/").Directive("limit_rate 2k;");
    ASSERT_TRUE(nginx.PutFile("slow/session.bin", orxtest::PatternBytes(0, 300000)));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    SessionManager* d = Add("session.bin", kStatusStopped,
                            "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/slow/session.bin");
    Select({d});
    Command(10013);
    ASSERT_TRUE(Pump([&] { return d->status == kStatusDownloading && d->session; }, 20000));
    dlg.sortOrder = 3;
    RegDeleteValueA(g_orxRegKey, "windowPlacementV5");
    EXPECT_EQ(TRUE, SendMessageA(dlg.m_hWnd, WM_QUERYENDSESSION, 0, 0));
    EXPECT_EQ(3u, ReadSettingDword("sortOrder", 0));
    std::string data;
    DWORD type = 0;
    EXPECT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "windowPlacementV5", &type, &data));
    EXPECT_TRUE(Pump([] { return EndSessionWindow() != NULL; }, 5000)) << "the end-session window";
    EXPECT_FALSE(IsWindowVisible(EndSessionWindow()));
    EXPECT_EQ(-1, dlg.endResult);
    EXPECT_EQ(kStatusDownloading, d->status);

    // Another program refused: everything goes on, the end-session window goes.
    SendMessageA(dlg.m_hWnd, WM_ENDSESSION, FALSE, 0);
    EXPECT_TRUE(Pump([] { return EndSessionWindow() == NULL; }, 5000));
    EXPECT_EQ(-1, dlg.endResult);
    EXPECT_EQ(kStatusDownloading, d->status);

    EXPECT_EQ(TRUE, SendMessageA(dlg.m_hWnd, WM_QUERYENDSESSION, 0, 0));
    SendMessageA(dlg.m_hWnd, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(IDOK, dlg.endResult);
    EXPECT_NE(kStatusDownloading, d->status);
    EXPECT_FALSE(dlg.IsTimerArmed(CDownloaderDlg::EXIT_WAIT_TIMER));
    // The application's clean-up lets the end-session window go.
    SignalEndSession();
    SendMessageTimeoutA(EndSessionWindow(), WM_ENDSESSION, TRUE, 0, SMTO_BLOCK, 5000, NULL);
    CloseEndSessionWindow();
    EXPECT_TRUE(Pump([] { return EndSessionWindow() == NULL; }, 5000));
}

// ---- The same commands with the real mouse and keyboard (xdotool), the window shown ----

using orxtest::Centre;
using orxtest::ClickMenuItem;
using orxtest::InputScript;
using orxtest::ShownDialog;
using orxtest::ShownMenu;

class InputTest : public DownloadsTest {
protected:
    void Show()
    {
        dlg.startHidden = 0;
        dlg.startedForDownload = 0;
        ShowWindow(dlg.m_hWnd, SW_SHOWNORMAL);
        SetWindowPos(dlg.m_hWnd, HWND_TOP, 20, 20, 800, 500, SWP_SHOWWINDOW);
        SetForegroundWindow(dlg.m_hWnd);
        UpdateWindow(dlg.m_hWnd);
    }
    POINT RowPoint(long id)
    {
        RECT r = {LVIR_LABEL, 0, 0, 0};
        SendMessageA(listWnd, LVM_GETITEMRECT, dlg.FindRow(id), (LPARAM)&r);
        POINT at = {r.left + 10, (r.top + r.bottom) / 2};
        ClientToScreen(listWnd, &at);
        return at;
    }
    // Runs the script while this thread serves the window, until `done` (within the bound).
    void RunScript(const std::function<void(InputScript&)>& steps, const std::function<bool()>& done,
                   DWORD ms = 30000)
    {
        InputScript script(steps);
        bool finished = Pump([&] { return script.Done() && done(); }, ms);
        EXPECT_EQ("", script.Failure());
        EXPECT_TRUE(finished) << "the end of the script did not show";
        // Whatever is still open ends, so that the script's thread can end.
        if (ShownMenu())
            SendMessageA(dlg.m_hWnd, WM_CANCELMODE, 0, 0);
        Pump([&] { return script.Done(); }, 10000);
    }
};

// A click on the row, the Delete key, and Yes in the question: the stopped download is gone.
TEST_F(InputTest, DeleteKeyAndYesRemoveADownload)
{
    SessionManager* d = Add("remove-me.bin", kStatusStoppedByUser);
    const long id = d->id;
    Show();
    const POINT row = RowPoint(id);
    const HWND main = dlg.m_hWnd;
    RunScript(
        [&](InputScript& s) {
            if (!s.Click(row) || !s.Key("Delete"))
                return;
            HWND question = NULL;
            if (!s.WaitFor([&] { return (question = ShownDialog(GetFixedText(20837), main)) != NULL; }, "the question"))
                return;
            RECT yes;
            GetWindowRect(GetDlgItem(question, IDC_CDI_YES), &yes);
            s.Click(Centre(yes));
        },
        [&] { return !Listed(id); });
    EXPECT_FALSE(Listed(id));
    EXPECT_FALSE(RecordExists(id));
}

// The row's context menu: "Resume Download" fetches the stopped download from nginx to the byte.
TEST_F(InputTest, ContextMenuResumesADownload)
{
    orxtest::NginxPeer nginx(folder.Path());
    const std::string content = orxtest::PatternBytes(0, 250000);
    ASSERT_TRUE(nginx.PutFile("files/resume.bin", content));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    SessionManager* d = Add("resume.bin", kStatusStoppedByUser,
                            "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/files/resume.bin");
    Show();
    const POINT row = RowPoint(d->id);
    const HMENU menu = dlg.listMenu;
    RunScript(
        [&](InputScript& s) {
            if (s.Click(row) && s.Click(row, "3"))
                ClickMenuItem(s, menu, 10013);
        },
        [&] { return d->status == kStatusComplete && !d->IsBusy(); }, 60000);
    std::string got;
    ASSERT_TRUE(orxtest::ReadWholeFile(Narrow(d->url.localFileNameW.GetText()), &got))
        << Narrow(d->url.localFileNameW.GetText()) << " status " << d->status;
    EXPECT_TRUE(got == content) << got.size() << " bytes";
}

struct WindowOfProcess {
    DWORD process;
    HWND found;
};

BOOL CALLBACK TakeShownWindow(HWND w, LPARAM p)
{
    WindowOfProcess* search = reinterpret_cast<WindowOfProcess*>(p);
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == search->process && IsWindowVisible(w) && !GetWindow(w, GW_OWNER) && GetWindowTextLengthA(w) > 0) {
        search->found = w;
        return FALSE;
    }
    return TRUE;
}

// Starts the program as the system's launcher does, and gives the title of the first window it
// shows (within the bound); the program is then closed, or ended when it does not close.
std::string TitleOfStartedWindow(const Launched& launch, DWORD ms)
{
    wchar_t system[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = launch.program.c_str();
    info.lpParameters = launch.parameters.c_str();
    info.lpDirectory = system;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info) || !info.hProcess)
        return "(not started)";
    WindowOfProcess search = {GetProcessId(info.hProcess), NULL};
    for (DWORD start = GetTickCount(); !search.found && GetTickCount() - start < ms;) {
        EnumWindows(&TakeShownWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found && WaitForSingleObject(info.hProcess, 50) == WAIT_OBJECT_0)
            break;
    }
    char title[256] = "";
    if (search.found) {
        GetWindowTextA(search.found, title, sizeof(title));
        PostMessageA(search.found, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(info.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    return search.found ? title : "(no window)";
}

// The row's context menu: "Open folder" starts Explorer on the finished file, and the window it
// shows is that file's folder (not the Desktop).
TEST_F(InputTest, ContextMenuOpensTheFolder)
{
    SessionManager* d = Add("finished.zip", kStatusComplete);
    Show();
    const POINT row = RowPoint(d->id);
    const HMENU menu = dlg.listMenu;
    RunScript(
        [&](InputScript& s) {
            if (s.Click(row) && s.Click(row, "3"))
                ClickMenuItem(s, menu, 10024);
        },
        [&] { return !ui.launched.empty(); });
    ASSERT_EQ(1u, ui.launched.size());
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    EXPECT_EQ(std::wstring(windows) + L"\\explorer.exe", ui.launched[0].program);
    EXPECT_EQ(L"/select,\"" + Wide(folder.File("finished.zip")) + L"\"", ui.launched[0].parameters);
    std::string name = folder.Path().substr(0, folder.Path().size() - 1);
    name = name.substr(name.rfind('\\') + 1);
    EXPECT_EQ(name, TitleOfStartedWindow(ui.launched[0], 20000));
}

// A click on the row and Return: the download's File Properties open (the dialog manager makes
// Return the window's IDOK).
TEST_F(InputTest, ReturnOnARowOpensItsProperties)
{
    SessionManager* d = Add("properties.zip", kStatusStoppedByUser);
    Show();
    const POINT row = RowPoint(d->id);
    const HWND main = dlg.m_hWnd;
    bool shown = false;
    RunScript(
        [&](InputScript& s) {
            if (!s.Click(row) || !s.Key("Return"))
                return;
            HWND properties = NULL;
            if (!s.WaitFor([&] { return (properties = ShownDialog("File Properties", main)) != NULL; },
                           "File Properties"))
                return;
            shown = true;
            PostMessageA(properties, WM_COMMAND, IDCANCEL, 0);
            s.WaitFor([&] { return ShownDialog("File Properties", main) == NULL; }, "the dialog to close");
        },
        [&] { return shown && ShownDialog("File Properties", main) == NULL; });
    EXPECT_TRUE(shown);
    EXPECT_EQ(-1, dlg.endResult);
}

// Two running downloads selected and the toolbar's Stop clicked: once they have stopped, the
// row's menu and the File menu offer what the toolbar offers (resume and remove, no stop).
TEST_F(InputTest, AfterTheToolbarsStopTheMenusOfferWhatTheToolbarDoes)
{
    orxtest::NginxPeer nginx(folder.Path());
    nginx.At("/slow/").Directive("limit_rate 2k;");
    ASSERT_TRUE(nginx.PutFile("slow/stop.bin", orxtest::PatternBytes(0, 300000)));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const std::string base = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/slow/stop.bin?n=";
    SessionManager* a = Add("stop-a.bin", kStatusStoppedByUser, base + "1");
    SessionManager* b = Add("stop-b.bin", kStatusStoppedByUser, base + "2");
    Select({a, b});
    Command(32790);
    ASSERT_TRUE(Pump([&] { return a->status == kStatusDownloading && b->status == kStatusDownloading; }, 20000));
    ASSERT_TRUE(ButtonEnabled(32791));
    Show();
    const int index = (int)SendMessageA(dlg.toolbar.GetSafeHwnd(), TB_COMMANDTOINDEX, 32791, 0);
    RECT button = {};
    ASSERT_TRUE(SendMessageA(dlg.toolbar.GetSafeHwnd(), TB_GETITEMRECT, index, (LPARAM)&button));
    MapWindowPoints(dlg.toolbar.GetSafeHwnd(), NULL, reinterpret_cast<POINT*>(&button), 2);
    // The row that holds the focus and the selection mark: the click changes no item's state.
    const POINT row = RowPoint(b->id);
    const HMENU menu = dlg.listMenu;
    bool resume = false, stop = true, remove = false;
    RunScript(
        [&](InputScript& s) {
            if (!s.Click(Centre(button)))
                return;
            if (!s.WaitFor([&] { return a->status == kStatusStoppedByUser && b->status == kStatusStoppedByUser; },
                           "both downloads to stop", 20000))
                return;
            if (!s.Click(row, "3") || !s.WaitFor([&] { return ShownMenu() != NULL; }, "the row's menu"))
                return;
            resume = !(GetMenuState(menu, 10013, MF_BYCOMMAND) & MF_GRAYED);
            stop = !(GetMenuState(menu, 10011, MF_BYCOMMAND) & MF_GRAYED);
            remove = !(GetMenuState(menu, 10012, MF_BYCOMMAND) & MF_GRAYED);
            s.Key("Escape");
        },
        [&] { return a->status == kStatusStoppedByUser && ShownMenu() == NULL; }, 40000);
    EXPECT_TRUE(resume);
    EXPECT_FALSE(stop);
    EXPECT_TRUE(remove);
    ExpectCommands(true, false, true, false);
}

// The balloon tip over the "Q" column: while the window is hidden it waits (timer 22); shown and in
// front it points at the column once, and never again.
TEST_F(InputTest, TheQueueBalloonShowsOnce)
{
    SendMessageA(listWnd, LVM_SETCOLUMNWIDTH, 2, 20);
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 5212, 0);
    EXPECT_TRUE(dlg.IsTimerArmed(22));
    EXPECT_EQ(NULL, dlg.queueBalloon);
    EXPECT_EQ(9u, ReadSettingDword("bShBTtFQCI", 9));
    Show();
    ASSERT_TRUE(Pump([&] { return GetForegroundWindow() == dlg.m_hWnd; }, 5000));
    // The timer's next tick finds the window shown.
    ASSERT_TRUE(Pump([&] { return dlg.queueBalloon != NULL; }, 5000));
    EXPECT_FALSE(dlg.IsTimerArmed(22));
    EXPECT_EQ(1u, ReadSettingDword("bShBTtFQCI", 9));
    char className[64] = "";
    GetClassNameA(dlg.queueBalloon, className, sizeof(className));
    EXPECT_STREQ(TOOLTIPS_CLASSA, className);
    HWND first = dlg.queueBalloon;
    // Closing to the tray closes it; it does not come back.
    SendMessageA(dlg.m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(NULL, dlg.queueBalloon);
    EXPECT_FALSE(IsWindow(first) && IsWindowVisible(first));
    Show();
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 5212, 0);
    EXPECT_EQ(NULL, dlg.queueBalloon);
}

// View, Language, a language from the program's Languages folder: chosen, stored, checked in the
// menu; "Yes" to the restart question exits (the program starts again once the run has ended).
class LanguageInputTest : public InputTest {
protected:
    void BeforeOpen() override
    {
        g_programFolder = program.Path().c_str();
        CreateDirectoryA(program.File("Languages").c_str(), NULL);
        ASSERT_TRUE(orxtest::WriteWholeFile(program.File("Languages\\orx_de.lng"), "lang=7 Deutsch\n"));
        g_languageManager.EnumLanguageFiles();
    }
    void TearDown() override
    {
        InputTest::TearDown();
        g_languageManager.SelectLanguage(LanguageManager::kEnglish, FALSE);
        g_programFolder.Empty();
        g_languageManager.EnumLanguageFiles();
    }
    orxtest::ScratchFolder program{"program"};
};

TEST_F(LanguageInputTest, TheMainMenuChangesTheLanguage)
{
    ASSERT_EQ(1, g_languageManager.languageList.GetSize());
    HMENU view = GetSubMenu(dlg.mainMenu, 3);
    int languagesAt = -1;
    for (int i = 0; i < GetMenuItemCount(view); ++i)
        if (HMENU sub = GetSubMenu(view, i))
            if (GetMenuItemID(sub, 0) == LanguageManager::kEnglishMenuCommand)
                languagesAt = i;
    ASSERT_GE(languagesAt, 0);
    HMENU languages = GetSubMenu(view, languagesAt);
    ASSERT_EQ(2, GetMenuItemCount(languages));
    std::vector<std::string> asked;
    ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char*, UINT) {
        asked.push_back(text);
        return IDYES;
    });
    Show();
    const HWND main = dlg.m_hWnd;
    const HMENU bar = dlg.mainMenu;
    RunScript(
        [&](InputScript& s) {
            RECT item;
            if (!GetMenuItemRect(main, bar, 3, &item)) {
                s.Fail("no View menu on the bar");
                return;
            }
            if (!s.Click(Centre(item)))
                return;
            RECT sub = {};
            if (!s.WaitFor([&] { return ShownMenu() && GetMenuItemRect(NULL, view, languagesAt, &sub); }, "View"))
                return;
            // Pointing opens the submenu; a click there as well could close it again.
            if (!s.Move(Centre(sub)))
                return;
            ClickMenuItem(s, languages, LanguageManager::kEnglishMenuCommand + 1);
        },
        [&] { return dlg.endResult != -1; });
    EXPECT_EQ(7, g_languageManager.selectedLanguage);
    EXPECT_EQ(7u, ReadSettingDword("LanguageID", 0));
    EXPECT_TRUE(GetMenuState(languages, LanguageManager::kEnglishMenuCommand + 1, MF_BYCOMMAND) & MF_CHECKED);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(GetFixedText(20407), asked[0]);
    EXPECT_TRUE(dlg.restartAfterExit);
    EXPECT_EQ(0, dlg.endResult);
}

} // namespace

