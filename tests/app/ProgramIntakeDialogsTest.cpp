// tests/app/ProgramIntakeDialogsTest.cpp
// The intake with the program's own dialogs, in a real main window: the duplicate question, the
// Download File Info dialog over the main window's categories and list, the stop-waiting notice
// and the could-not-take-over notice.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "app/CancelledDownloads.h"
#include "app/MainWndCommands.h"
#include "app/ProgramIntakeDialogs.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "platform/MessageBoxSeam.h"
#include "resources/OrxApp/CCategoryDlgRes.h"
#include "resources/OrxApp/CDownloadRes.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include "resources/OrxApp/CDuplicateLinkDlgRes.h"
#include "resources/OrxApp/CStopWaitingDlgRes.h"
#include "dialogs/CancelledAutoDownload.h"
#include "resources/OrxApp/CTakeOverFailedDlgRes.h"
#include "dialogs/StartImmediatelySetting.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <winsock2.h>

namespace {

// Nothing listens on port 1 of the loopback: a run there fails at once.
const char kRefused[] = "http://127.0.0.1:1/";
// The Download File Info dialog's command for a file name from the server.
const WPARAM kSetFileName = 5052;

// In: the owner; out: the first dialog it owns (a modal one may not show yet).
BOOL CALLBACK FindOwnedWindow(HWND window, LPARAM data)
{
    HWND* io = reinterpret_cast<HWND*>(data);
    char className[16] = "";
    GetClassNameA(window, className, sizeof(className));
    if (GetWindow(window, GW_OWNER) != *io || lstrcmpA(className, "#32770") != 0)
        return TRUE;
    *io = window;
    return FALSE;
}

class ProgramIntakeDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        CloseGlobalOrxRegKeyForTests();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("LocalPath", folder.Path().c_str());
        SetIntakeDialogs(&dialogs);
        boxes.reset(new ScopedMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
            std::lock_guard<std::mutex> lock(boxLock);
            boxTexts.push_back(text);
            return boxAnswer;
        }));
        dlg.downloads = &array;
        // Never mapped: without a window manager under Xvfb, unmapping a shown window waits.
        dlg.startHidden = 1;
        ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, NULL));
    }
    void TearDown() override
    {
        for (HWND w : windows)
            if (IsWindow(w))
                DestroyWindow(w);
        for (int i = 0; i < array.GetSize(); ++i)
            array.GetDownload(i)->StopDownload();
        pump.PumpUntil([&] {
            for (int i = 0; i < array.GetSize(); ++i)
                if (array.GetDownload(i)->IsBusy())
                    return false;
            return true;
        }, 30000);
            if (dlg.m_hWnd)
            DestroyWindow(dlg.m_hWnd);
            for (int i = 0; i < array.GetSize(); ++i)
            delete array.GetDownload(i);
        SetIntakeDialogs(nullptr);
        CloseGlobalOrxRegKeyForTests();
    }

    int Take(const std::string& address)
    {
        IncomingLink link;
        link.address = address.c_str();
        return dlg.OnCommandLineUrl(link);
    }
    SessionManager* Last() { return array.GetSize() ? array.GetDownload(array.GetSize() - 1) : nullptr; }
    std::vector<std::string> Boxes()
    {
        std::lock_guard<std::mutex> lock(boxLock);
        return boxTexts;
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"progintake"};
    orxtest::ScriptedUi ui;  // the engine's own questions
    ProgramIntakeDialogs dialogs;
    CSessionsArray array;
    CDownloaderDlg dlg;
    orxtest::MessageRecorder pump;
    std::vector<HWND> windows;  // destroyed at the end when still there
    std::unique_ptr<ScopedMessageBoxHandler> boxes;
    std::mutex boxLock;
    std::vector<std::string> boxTexts;
    int boxAnswer = IDYES;
};

TEST_F(ProgramIntakeDialogsTest, DuplicateQuestionIsAskedInItsDialog)
{
    WriteSettingDword("StartDlgShowing", 0);
    const std::string address = std::string(kRefused) + "twice.zip";
    ASSERT_EQ(1, Take(address));
    ASSERT_EQ(1, array.GetSize());
    const struct {
        int radio;   // 0: none, the dialog is cancelled
        int button;
        int downloads;
    } cases[] = {{IDC_DUPL_NUMBERED, IDOK, 2}, {0, IDCANCEL, 2}, {IDC_DUPL_NUMBERED, IDOK, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        std::string shown;
        int result = 0;
        orxtest::RunModalDialog([&] { return result = Take(address); }, [&](HWND d) {
            shown = orxtest::ControlText(d, IDC_DUPL_ADDRESS);
            if (c.radio)
                SendDlgItemMessageA(d, c.radio, BM_CLICK, 0, 0);
            PostMessageA(d, WM_COMMAND, c.button, 0);
        });
        EXPECT_EQ(address, shown);
        EXPECT_EQ(1, result);
        EXPECT_EQ(c.downloads, array.GetSize());
    }
}

// The core opens the dialog on the desktop over the main window's categories; Start hands the
// download to the main window's list.
TEST_F(ProgramIntakeDialogsTest, DownloadFileInfoDialogStartsIntoTheList)
{
    ASSERT_EQ(1, Take(std::string(kRefused) + "report.bin"));
    SessionManager* d = Last();
    ASSERT_TRUE(d != nullptr);
    HWND info = d->infoWnd;
    ASSERT_TRUE(IsWindow(info));
    windows.push_back(info);
    char title[64] = "";
    GetWindowTextA(info, title, sizeof(title));
    EXPECT_STREQ("Download File Info", title);
    EXPECT_EQ(NULL, GetWindow(info, GW_OWNER));
    // The run only learns size and type while the dialog is open.
    EXPECT_EQ(1, d->url.infoRequest);
    HWND combo = GetDlgItem(info, IDC_DFI_CATEGORY);
    ASSERT_EQ(dlg.categories.GetSize() + 1, SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (INT_PTR i = 0; i < dlg.categories.GetSize(); ++i) {
        char name[128] = "";
        SendMessageA(combo, CB_GETLBTEXT, i + 1, reinterpret_cast<LPARAM>(name));
        EXPECT_STREQ(dlg.categories.GetAt(i).displayName, name);
    }
    EXPECT_LT(dlg.FindRow(d->id), 0);

    SendMessageA(info, WM_COMMAND, MAKEWPARAM(IDC_DFI_START, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(info));
    EXPECT_GE(dlg.FindRow(d->id), 0);
    EXPECT_EQ(0, d->url.infoRequest);
    EXPECT_EQ(NULL, d->infoWnd);
}

// The dialog lives on the desktop and may outlive the main window: it then no longer reads the
// window's categories or adds to its list, and Start still ends it.
TEST_F(ProgramIntakeDialogsTest, DialogOutlivingTheMainWindowTouchesNothingOfIt)
{
    ASSERT_EQ(1, Take(std::string(kRefused) + "late.bin"));
    SessionManager* d = Last();
    HWND info = d->infoWnd;
    ASSERT_TRUE(IsWindow(info));
    windows.push_back(info);
    DestroyWindow(dlg.m_hWnd);
    ASSERT_EQ(NULL, MainWindowHandle);
    // A file name from the server asks for the category by its extension ("Documents" takes pdf
    // while the window exists): none now.
    wchar_t name[] = L"late.pdf";
    SendMessageW(info, WM_COMMAND, kSetFileName, ScopedPayload(kPayloadFileNameText, name).Key());
    SendMessageA(info, WM_COMMAND, MAKEWPARAM(IDC_DFI_START, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(info));
    EXPECT_EQ(0u, d->url.categoryID);
}

// "+" makes a category in the editor; it joins the main window's categories and tree, and the
// new download takes it.
TEST_F(ProgramIntakeDialogsTest, NewCategoryOfTheDialogJoinsTheMainWindow)
{
    ASSERT_EQ(1, Take(std::string(kRefused) + "paper.qqz"));
    SessionManager* d = Last();
    HWND info = d->infoWnd;
    ASSERT_TRUE(IsWindow(info));
    windows.push_back(info);
    const INT_PTR before = dlg.categories.GetSize();
    std::string caption;
    orxtest::RunModalDialog([&] {
        return SendMessageA(info, WM_COMMAND, MAKEWPARAM(IDC_DFI_NEW_CATEGORY, BN_CLICKED), 0);
    }, [&](HWND shown) {
        // The driver hands the first dialog it sees, which may be the info dialog before the editor
        // over it shows.
        HWND editor = shown;
        if (shown == info)
            EnumThreadWindows(GetCurrentThreadId(), FindOwnedWindow, reinterpret_cast<LPARAM>(&editor));
        char text[128] = "";
        GetWindowTextA(editor, text, sizeof(text));
        caption = text;
        SetDlgItemTextA(editor, IDC_CATEGORY_NAME, "Papers");
        SetDlgItemTextA(editor, IDC_CATEGORY_MASK, "qqz");
        PostMessageA(editor, WM_COMMAND, IDOK, 0);
    });
    ASSERT_NE(std::string("Download File Info"), caption);
    ASSERT_EQ(before + 1, dlg.categories.GetSize());
    const CategoryRecord& made = dlg.categories.GetAt(before);
    EXPECT_STREQ("Papers", made.displayName);
    EXPECT_STREQ("qqz", made.mask);
    EXPECT_EQ(static_cast<DWORD>(made.ID), d->url.categoryID);
    HWND combo = GetDlgItem(info, IDC_DFI_CATEGORY);
    char selected[128] = "";
    SendMessageA(combo, CB_GETLBTEXT, SendMessageA(combo, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(selected));
    EXPECT_STREQ("Papers", selected);
    // Stored, so that a new start has it too.
    COrxFoldersTree stored;
    CString name;
    EXPECT_TRUE(stored.GetNameByID(made.ID, name));

    // Start with the box ticked remembers the folder for that category, in the store too.
    EXPECT_EQ(0, made.rememberLastPath);
    CheckDlgButton(info, IDC_DFI_REMEMBER, BST_CHECKED);
    SendMessageA(info, WM_COMMAND, MAKEWPARAM(IDC_DFI_START, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(info));
    EXPECT_EQ(1, dlg.categories.GetAt(before).rememberLastPath);
    COrxFoldersTree again;
    int index = again.FindIndexByID(made.ID);
    ASSERT_GE(index, 0);
    EXPECT_EQ(1, again.GetAt(index).rememberLastPath);
}

// A probe stops waiting as soon as the download's dialog tells it to, and leaves no pointer to its
// flag behind.
TEST_F(ProgramIntakeDialogsTest, ProbeEndsWhenToldToStopWaiting)
{
    WSADATA wsa;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &wsa));
    // Connections complete in the backlog and are never answered: the run waits for its reply.
    SOCKET silent = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof(at)));
    ASSERT_EQ(0, listen(silent, 8));
    int length = sizeof(at);
    getsockname(silent, reinterpret_cast<sockaddr*>(&at), &length);
    WriteSettingDword("StartDlgShowing", 0);
    ASSERT_EQ(1, Take("http://127.0.0.1:" + std::to_string(ntohs(at.sin_port)) + "/silent.bin"));
    SessionManager* d = Last();
    ASSERT_TRUE(d != nullptr && d->IsBusy());

    bool told = false;
    pump.OnMessage = [&](UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_APP && d->probeAlive) {
            *d->probeAlive = 0;
            told = true;
        }
        return 0;
    };
    PostMessageA(pump.Handle(), WM_APP, 0, 0);
    EXPECT_EQ(1, dlg.ProbeContentType(d->id, NULL, FALSE, FALSE, TRUE));
    EXPECT_TRUE(told);
    // Ended by the flag, not by a reply: the run still waits, and the download stays.
    EXPECT_TRUE(d->IsBusy());
    EXPECT_EQ(d, Last());
    EXPECT_EQ(nullptr, d->probeAlive);
    d->StopDownload();
    pump.PumpUntil([&] { return !d->IsBusy(); }, 30000);
    closesocket(silent);
    WSACleanup();
}

// While a new address is awaited, the new dialog asks whether it is that address and the
// stop-waiting notice moves to just above it.
TEST_F(ProgramIntakeDialogsTest, AwaitedAddressAsksInTheDialogBelowTheStopWaitingNotice)
{
    ASSERT_EQ(0, array.AddUrl((std::string(kRefused) + "expired.bin").c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL,
                              NULL, NULL, NULL));
    SessionManager* waiting = array.GetDownload(0);
    waiting->CreateNewId(0, 1);
    waiting->url.FRFileSize = 777;  // another size than the new address's: no merge
    dlg.waitingDownloadId = waiting->id;
    HWND notice = dialogs.ShowStopWaiting(dlg.m_hWnd, L"expired.bin");
    ASSERT_TRUE(IsWindow(notice));
    windows.push_back(notice);
    dlg.stopWaitingDialog = notice;
    boxAnswer = IDNO;

    ASSERT_EQ(1, Take(std::string(kRefused) + "fresh.bin"));
    SessionManager* d = Last();
    ASSERT_NE(waiting, d);
    HWND info = d->infoWnd;
    ASSERT_TRUE(IsWindow(info));
    windows.push_back(info);
    RECT infoRect, noticeRect;
    GetWindowRect(info, &infoRect);
    GetWindowRect(notice, &noticeRect);
    EXPECT_EQ(infoRect.top - 5, noticeRect.bottom);
    ASSERT_TRUE(pump.PumpUntil([&] { return !Boxes().empty(); }, 10000));
    EXPECT_EQ(std::string(GetFixedText(20870)), Boxes()[0]);
    // No: the dialog stays for the user's own choice.
    EXPECT_TRUE(IsWindow(info));
}

TEST_F(ProgramIntakeDialogsTest, CouldNotTakeOverNoticeUntilTheUserTurnsItOff)
{
    const struct {
        bool tick;
        DWORD stored;  // DntShMsgOnCNTOOHtml4 after the notice, 0 when not written
    } cases[] = {{false, 0}, {true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        std::string shown;
        orxtest::RunModalDialog([&] {
            CString* text = new CString("Not taken over: page.html");
            return SendMessageA(dlg.m_hWnd, WM_COMMAND, ID_CANNOT_TAKE_OVER, PayloadTable::Put(kPayloadTakeOverText, text));
        }, [&](HWND d) {
            shown = orxtest::ControlText(d, IDC_TOF_TEXT);
            if (c.tick)
                SendDlgItemMessageA(d, IDC_TOF_DONT_SHOW, BM_CLICK, 0, 0);
            PostMessageA(d, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ("Not taken over: page.html", shown);
        EXPECT_EQ(c.stored, ReadSettingDword("DntShMsgOnCNTOOHtml4", 0));
    }
    // Turned off: the next notice opens nothing.
    bool opened = false;
    orxtest::RunModalDialog([&] {
        return SendMessageA(dlg.m_hWnd, WM_COMMAND, ID_CANNOT_TAKE_OVER,
                            PayloadTable::Put(kPayloadTakeOverText, new CString("again")));
    }, [&](HWND d) {
        opened = true;
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    }, 500);
    EXPECT_FALSE(opened);
}

// With start-immediately off the run behind an open dialog stops once it knows size and type,
// before any byte of the body is written; Start then fetches the whole file.  The program's own
// setting decides, not a stored value.
TEST_F(ProgramIntakeDialogsTest, StartImmediatelyOffStopsAfterTheInformationUntilStart)
{
    // Binary bytes of a type no category takes, so that the file stays in the test's folder and
    // the content check takes no page for them.
    std::string body;
    for (int i = 0; body.size() < 300 * 1024; ++i)
        body += static_cast<char>((i * 7 + i / 251) & 0xFF);
    const __int64 size = static_cast<__int64>(body.size());
    orxtest::NginxPeer nginx(folder.Path());
    ASSERT_TRUE(nginx.PutFile("held.qqx", body));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    struct KeptSetting {
        ~KeptSetting() { g_startImmediatelySetting.startImmediately = 1; }
    } kept;
    g_startImmediatelySetting.startImmediately = 0;

    ASSERT_EQ(1, Take("http://127.0.0.1:" + std::to_string(nginx.Port()) + "/held.qqx"));
    SessionManager* d = Last();
    ASSERT_TRUE(d != nullptr);
    HWND info = d->infoWnd;
    ASSERT_TRUE(IsWindow(info));
    windows.push_back(info);
    ASSERT_TRUE(pump.PumpUntil([&] { return !d->IsBusy(); }, 30000));
    EXPECT_EQ(30016, d->result);
    EXPECT_EQ(0, d->downloaded);
    EXPECT_EQ(size, d->url.infoSize);
    const std::string target = folder.Path() + "held.qqx";
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &data)) {
        EXPECT_EQ(0u, data.nFileSizeLow) << "body bytes written before Start";
    }

    SendMessageA(info, WM_COMMAND, MAKEWPARAM(IDC_DFI_START, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(info));
    ASSERT_TRUE(pump.PumpUntil([&] { return d->status == kStatusComplete && !d->IsBusy(); }, 60000))
        << "status " << d->status << " result " << d->result << " asks " << ui.asks.size()
        << (ui.asks.empty() ? "" : ui.asks.back().text);
    std::string fetched;
    EXPECT_TRUE(orxtest::ReadWholeFile(target, &fetched)) << orxtest::Narrow(d->url.localFileNameW.GetText());
    EXPECT_TRUE(fetched == body) << fetched.size() << " bytes";
}

// The main window's commands of the wait for a new address.
const WPARAM kAddressWaitFailed = 5219;
const WPARAM kStopWaitingCommand = 5220;
const WPARAM kNewAddressReceived = 5223;
const WPARAM kCancelAutoDownload = 5216;

class AddressWaitTest : public ProgramIntakeDialogsTest {
protected:
    void SetUp() override
    {
        ProgramIntakeDialogsTest::SetUp();
        SetBrowserShellFunctionsForTests(
            [](const char*, char* executable) {
                lstrcpyA(executable, "C:\\Browsers\\web.exe");
                return reinterpret_cast<HINSTANCE>(42);
            },
            [this](HWND, const char*, const char*, const char* parameters) {
                opened.push_back(parameters ? parameters : "");
                return reinterpret_cast<HINSTANCE>(42);
            });
    }
    void TearDown() override
    {
        SetBrowserShellFunctionsForTests(nullptr, nullptr);
        ProgramIntakeDialogsTest::TearDown();
    }
    SessionManager* Add(const std::string& name)
    {
        EXPECT_GE(array.AddUrl((std::string(kRefused) + name).c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL,
                               NULL, NULL),
                  0);
        SessionManager* d = Last();
        d->CreateNewId(0, 1);
        return d;
    }
    LRESULT Command(WPARAM id, LPARAM lParam) { return SendMessageA(dlg.m_hWnd, WM_COMMAND, id, lParam); }
    std::vector<std::string> opened;  // the browser's parameters
};

// A failed run offers to wait; the text ends by whether the page is known, the page is the owner
// page or (unless the hand-over says there is none) the referrer; OK shows the notice, whose
// button ends the wait.
TEST_F(AddressWaitTest, FailedRunOffersTheWaitAndTheNoticeEndsIt)
{
    const struct {
        const char* ownerPage;
        const char* referer;
        DWORD cFlags;
        int answer;
        LangTextId ending;
        const char* page;  // opened in the browser, "" for none
    } cases[] = {
        {"http://127.0.0.1:1/owner.html", "http://127.0.0.1:1/from.html", 0, IDOK, 20874, "owner.html"},
        {"", "http://127.0.0.1:1/from.html", 0, IDOK, 20876, "from.html"},
        {"", "http://127.0.0.1:1/from.html", 0x40, IDOK, 20876, ""},
        {"", "", 0, IDCANCEL, 20876, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ownerPage + std::string("|") + std::to_string(c.cFlags) + "|" + std::to_string(c.answer));
        SessionManager* d = Add("expired.bin");
        d->url.owWPage = c.ownerPage;
        d->set_Referer(c.referer);
        d->url.cFlags = c.cFlags;
        boxAnswer = c.answer;
        opened.clear();
        const size_t before = Boxes().size();
        Command(kAddressWaitFailed, d->id);
        ASSERT_EQ(before + 1, Boxes().size());
        const std::string text = Boxes().back();
        EXPECT_EQ(0u, text.find(GetFixedText(20867))) << text;
        EXPECT_NE(std::string::npos, text.find("expired.bin")) << text;
        const std::string ending = GetFixedText(c.ending);
        EXPECT_EQ(text.size() - ending.size(), text.rfind(ending)) << text;
        if (*c.page) {
            ASSERT_EQ(1u, opened.size());
            EXPECT_NE(std::string::npos, opened[0].find(c.page)) << opened[0];
        } else {
            EXPECT_TRUE(opened.empty());
        }
        if (c.answer != IDOK) {
            EXPECT_EQ(0, dlg.waitingDownloadId);
            EXPECT_EQ(NULL, dlg.stopWaitingDialog);
            continue;
        }
        EXPECT_EQ(d->id, dlg.waitingDownloadId);
        HWND notice = dlg.stopWaitingDialog;
        ASSERT_TRUE(IsWindow(notice));
        windows.push_back(notice);
        EXPECT_NE(std::string::npos, orxtest::ControlText(notice, IDC_STOP_WAITING_TEXT).find("expired.bin"));
        SendMessageA(notice, WM_COMMAND, MAKEWPARAM(IDC_STOP_WAITING, BN_CLICKED), 0);
        EXPECT_FALSE(IsWindow(notice));
        EXPECT_EQ(0, dlg.waitingDownloadId);
        EXPECT_EQ(NULL, dlg.stopWaitingDialog);
        EXPECT_TRUE(dlg.waitPageAddress.IsEmpty());
    }
}

// Only one download waits: another's failure shows its result and changes nothing; an unknown id
// does nothing at all.
TEST_F(AddressWaitTest, SecondFailureWhileWaitingOnlyTellsItsResult)
{
    SessionManager* waiting = Add("first.bin");
    SessionManager* other = Add("second.bin");
    other->url.set_newLastResult(30074, "The address has expired.", 0, FALSE);
    dlg.waitingDownloadId = waiting->id;
    Command(kAddressWaitFailed, other->id);
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ("The address has expired.", Boxes()[0]);
    EXPECT_EQ(waiting->id, dlg.waitingDownloadId);
    EXPECT_EQ(NULL, dlg.stopWaitingDialog);
    Command(kAddressWaitFailed, 987654);
    EXPECT_EQ(1u, Boxes().size());
    Command(kStopWaitingCommand, 0);
    EXPECT_EQ(0, dlg.waitingDownloadId);
}

// The address the user confirmed in the new download's dialog: a waiting download that has bytes
// takes it and the sender discards its own (1); one without bytes is replaced by the new download
// (0); with nothing waiting the answer is 1 and nothing changes.
TEST_F(AddressWaitTest, ConfirmedAddressMovesIntoOrReplacesTheWaitingDownload)
{
    const struct {
        bool waits;
        __int64 waitingBytes;
        LRESULT result;
        bool waitingStays;
    } cases[] = {{true, 4096, 1, true}, {true, 0, 0, false}, {false, 4096, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.waits) + "|" + std::to_string(c.waitingBytes));
        SessionManager* waiting = Add("old.bin");
        waiting->downloaded = c.waitingBytes;
        waiting->SetLocalName(L"kept.bin");
        SessionManager* fresh = Add("new.bin");
        const long waitingId = waiting->id, freshId = fresh->id;
        HWND notice = NULL;
        if (c.waits) {
            dlg.waitingDownloadId = waitingId;
            dlg.refreshRequested = 0;
            notice = dialogs.ShowStopWaiting(dlg.m_hWnd, L"old.bin");
            windows.push_back(notice);
            dlg.stopWaitingDialog = notice;
        }
        EXPECT_EQ(c.result, Command(kNewAddressReceived, freshId));
        EXPECT_EQ(0, dlg.waitingDownloadId);
        EXPECT_GE(dlg.FindDownloadIndex(freshId), 0) << "the sender's download is the sender's to discard";
        EXPECT_EQ(c.waitingStays, dlg.FindDownloadIndex(waitingId) >= 0);
        if (c.waits) {
            EXPECT_FALSE(IsWindow(notice));
            EXPECT_EQ(NULL, dlg.stopWaitingDialog);
        }
        if (c.waits && c.waitingStays) {
            CString address;
            waiting->url.ToString(address, FALSE);
            EXPECT_NE(-1, address.Find("new.bin")) << (const char*)address;
        }
        if (c.waits && !c.waitingStays) {
            EXPECT_NE(std::string::npos, orxtest::Narrow(fresh->url.localFileNameW.GetText()).find("kept.bin"));
        }
    }
}

class RecordingCancelledDownloads : public CancelledDownloads {
public:
    bool CheckAndCount(const char* address) override
    {
        counted.push_back(address);
        return repeated;
    }
    bool FindRecentSiteMask(const char*, const char*, CString& addressMask, CString& hostMask,
                            bool& hostMaskApplies) override
    {
        addressMask = "http://*.files.example/pub/*";
        hostMask = "*.files.example";
        hostMaskApplies = hostMaskFlag;
        return siteCancelledBefore;
    }
    void RunCancelDialog(const char* site, const char* address, const CancelledAutoDownload& record,
                         int mode) override
    {
        dialogs.push_back({site, address, std::string(record.cookie), mode});
    }
    struct Shown {
        std::string site, address, cookie;
        int mode;
    };
    bool repeated = false, siteCancelledBefore = false, hostMaskFlag = false;
    std::vector<std::string> counted;
    std::vector<Shown> dialogs;
};

// A cancelled hand-over arrives as a key: counted, and the question shown for a repeated address
// (mode 0) or another address of the site (mode 1, with its masks) unless the user turned it off;
// the record is taken.  A raw pointer names nothing.
TEST_F(ProgramIntakeDialogsTest, CancelledHandOverGoesThroughTheCancelledList)
{
    const struct {
        bool repeated, site, hostMask;
        DWORD dontShow;
        int mode;  // -1: no dialog
        const char* shownSite;
        const char* shownAddress;
    } cases[] = {
        {true, false, false, 0, 0, "dl.files.example", "http://dl.files.example/pub/a.zip"},
        {true, false, false, 1, -1, "", ""},
        {false, true, true, 0, 1, "*.files.example", "http://*.files.example/pub/*"},
        {false, true, false, 0, 1, "dl.files.example", "http://*.files.example/pub/*"},
        {false, false, false, 0, -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.repeated) + std::to_string(c.site) + std::to_string(c.hostMask) +
                     std::to_string(c.dontShow));
        RecordingCancelledDownloads cancelled;
        cancelled.repeated = c.repeated;
        cancelled.siteCancelledBefore = c.site;
        cancelled.hostMaskFlag = c.hostMask;
        SetCancelledDownloads(&cancelled);
        WriteSettingDword("DontShowDlgOnCancel", c.dontShow);
        CancelledAutoDownload* record = new CancelledAutoDownload();
        record->host = "dl.files.example";
        record->address = "http://dl.files.example/pub/a.zip";
        record->cookie = "session=1";
        const LPARAM key = PayloadTable::Put(kPayloadCancelledDownload, record);
        SendMessageA(dlg.m_hWnd, WM_COMMAND, kCancelAutoDownload, key);
        EXPECT_EQ(nullptr, PayloadTable::Take(kPayloadCancelledDownload, key)) << "the record was not taken";
        ASSERT_EQ(1u, cancelled.counted.size());
        EXPECT_EQ("http://dl.files.example/pub/a.zip", cancelled.counted[0]);
        if (c.mode < 0) {
            EXPECT_TRUE(cancelled.dialogs.empty());
        } else {
            ASSERT_EQ(1u, cancelled.dialogs.size());
            EXPECT_EQ(c.mode, cancelled.dialogs[0].mode);
            EXPECT_EQ(c.shownSite, cancelled.dialogs[0].site);
            EXPECT_EQ(c.shownAddress, cancelled.dialogs[0].address);
            EXPECT_EQ("session=1", cancelled.dialogs[0].cookie);
        }
        // The same record's address as a raw pointer.
        CancelledAutoDownload raw;
        raw.address = "http://raw.example/";
        SendMessageA(dlg.m_hWnd, WM_COMMAND, kCancelAutoDownload, reinterpret_cast<LPARAM>(&raw));
        EXPECT_EQ(1u, cancelled.counted.size());
        SetCancelledDownloads(nullptr);
    }
}

} // namespace
