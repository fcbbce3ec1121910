// tests/app/CDownloaderDlgIntakeTest.cpp
// The main window's intake, add-download core and row updates, in a real main window.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "app/ClipboardLinks.h"
#include "app/COleListCtrlDropTarget.h"
#include "app/IntakeFaultPoint.h"
#include "app/MainWndCommands.h"
#include "app/SingleInstance.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/SizeText.h"
#include "foundation/TestHooks.h"
#include "platform/MessageBoxSeam.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/XclipClipboard.h"
#include "urlmodel/SiteLoginStore.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

bool g_failAfterAdd = false;

} // namespace

// In place of the program's (app/IntakeFaultPoint.cpp).
bool IntakeFailsAfterAdd()
{
    return g_failAfterAdd;
}

namespace {

class RecordingDialogs : public IntakeDialogs {
public:
    int AskDuplicate(HWND, const char* address) override
    {
        duplicateAsks.push_back(address);
        return duplicateAnswer;
    }
    bool AskAddress(HWND, const char* initial, CString& address, bool& withLogin, CString& user,
                    CString& password) override
    {
        addressAsks.push_back(initial ? initial : "");
        address = typedAddress.empty() ? initial : typedAddress.c_str();
        withLogin = typedWithLogin;
        user = typedUser.c_str();
        password = typedPassword.c_str();
        return !typedAddress.empty();
    }
    // What the add-address dialog answers: nothing (Cancel) while the address is empty.
    std::string typedAddress, typedUser, typedPassword;
    bool typedWithLogin = false;
    HWND ShowDownloadInfo(const DownloadInfoRequest& request) override
    {
        ++infoShown;
        infoFolders.push_back(request.folder ? request.folder : L"");
        infoNames.push_back(request.fileName ? request.fileName : L"");
        return infoWindow;
    }
    bool ShowTakeOverFailed(HWND, const char* text) override
    {
        takeOverTexts.push_back(text);
        return false;
    }
    // Notes the links and cancels: the list frees them.
    bool ShowLinksList(const LinksListRequest& request, LinksListAnswer&) override
    {
        CSessionsArray* links = request.links;
        linkCounts.push_back(links->GetSize());
        linkModes.push_back(request.mode);
        for (int i = 0; i < links->GetSize(); ++i) {
            CString address;
            links->GetDownload(i)->url.ToString(address, FALSE);
            linkAddresses.push_back((const char*)address);
        }
        return false;
    }
    HWND ShowStopWaiting(HWND, const wchar_t*) override { return NULL; }
    int duplicateAnswer = 0;
    std::vector<std::string> duplicateAsks, addressAsks, takeOverTexts, linkAddresses;
    std::vector<int> linkCounts, linkModes;
    int infoShown = 0;
    std::vector<std::wstring> infoFolders, infoNames;
    HWND infoWindow = NULL;  // the dialog as left open; none: the download is added without it
};

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps the thread's messages until the condition holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 10000)
{
    DWORD start = GetTickCount();
    for (;;) {
        Pump();
        if (done())
            return true;
        if (GetTickCount() - start > ms)
            return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
}

std::string Narrow(const WideString& w)
{
    char buffer[1024] = "";
    WideCharToMultiByte(CP_ACP, 0, w.GetText(), -1, buffer, sizeof(buffer) - 1, NULL, NULL);
    return buffer;
}

class IntakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), &dialogs, &ui));
        listWnd = dlg.list.GetSafeHwnd();
    }
    void TearDown() override { orxtest::CloseMainWindowForTest(dlg, array); }

    LRESULT Command(WPARAM id, LPARAM lParam) { return SendMessageA(dlg.m_hWnd, WM_COMMAND, id, lParam); }

    std::string AddressOf(int index)
    {
        CString text;
        array.GetDownload(index)->url.ToString(text, FALSE);
        return (const char*)text;
    }

    // Posts a record the way the program's own senders do.
    void PostRecord(NewAddressRecord* record)
    {
        LPARAM key = PayloadTable::Put(kPayloadNewAddress, record);
        PostMessageA(dlg.m_hWnd, WM_PROCESS_NEW_URL, key, 0);
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"intake"};
    RecordingDialogs dialogs;
    orxtest::QuietDownloadUi ui;
    CSessionsArray array;
    CDownloaderDlg dlg;
    HWND listWnd = NULL;
};

TEST_F(IntakeTest, PayloadsAreKeysNeverPointers)
{
    // A raw pointer (what another process could send) names nothing: the record stays the sender's.
    NewAddressRecord* raw = new NewAddressRecord;
    raw->address = "http://127.0.0.1:1/raw.zip";
    SendMessageA(dlg.m_hWnd, WM_PROCESS_NEW_URL, (WPARAM)raw, 0);
    EXPECT_EQ(0, array.GetSize());
    EXPECT_STREQ("http://127.0.0.1:1/raw.zip", (const char*)raw->address);
    delete raw;

    NewAddressRecord* record = new NewAddressRecord;
    record->address = "http://127.0.0.1:1/keyed.zip";
    LPARAM key = PayloadTable::Put(kPayloadNewAddress, record);
    SendMessageA(dlg.m_hWnd, WM_PROCESS_NEW_URL, key, 0);
    ASSERT_EQ(1, array.GetSize());
    EXPECT_EQ("http://127.0.0.1:1/keyed.zip", AddressOf(0));
    // Taken by the handler (and freed): the key is spent.
    EXPECT_EQ(nullptr, PayloadTable::Peek(kPayloadNewAddress, key));

    CSessionsArray* links = new CSessionsArray;
    Command(ID_SHOW_CLIPBOARD_LINKS, (LPARAM)links);
    EXPECT_TRUE(dialogs.linkCounts.empty());
    Command(ID_SHOW_CLIPBOARD_LINKS, PayloadTable::Put(kPayloadLinksArray, links));
    EXPECT_EQ(std::vector<int>{0}, dialogs.linkCounts);

    // Records of a download's thread arrive as keys too: anything else names nothing.
    for (LPARAM bogus : {(LPARAM)0, (LPARAM)0x10, (LPARAM)0x7FFE0000, (LPARAM)-16}) {
        Command(ID_STATUS_CHANGED, bogus);
        Command(ID_ASSEMBLE_PROGRESS, bogus);
        Command(ID_TRANSFER_INFO, bogus);
    }
    EXPECT_TRUE(IsWindow(dlg.m_hWnd));
}

// The add-address command of the toolbar and the menu: the anonymous login is FTP's alone, a login
// typed in the dialog wins, and without one a stored site login applies.
TEST_F(IntakeTest, AddressesTypedByHandGetTheirLogin)
{
    SiteLoginStore logins;
    ASSERT_EQ(kLoginSaved, logins.SaveLogin("http://stored.example/", "alice", "s3cret"));
    SiteLoginStore* previous = SiteLoginsPtr;
    SiteLoginsPtr = &logins;
    WriteSettingString("AnonymousPassword", "guest@example.org");
    const struct {
        UINT command;
        const char* address;
        bool withLogin;
        const char* user;
        const char* password;
        const char* expectedUser;
        const char* expectedPassword;
    } cases[] = {
        {32789, "ftp://127.0.0.1:1/pub/a.bin", false, "", "", "anonymous", "guest@example.org"},
        {32771, "http://127.0.0.1:1/b.zip", false, "", "", "anonymous", ""},
        {32789, "https://127.0.0.1:1/c.zip", false, "", "", "anonymous", ""},
        {32789, "http://stored.example/d.zip", false, "", "", "alice", "s3cret"},
        {32789, "http://127.0.0.1:1/e.zip", true, "bob", "typed", "bob", "typed"},
        // An FTP login typed without a password takes the anonymous one, as FTP servers expect.
        {32789, "ftp://127.0.0.1:1/f.bin", true, "carol", "", "carol", "guest@example.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        dialogs.typedAddress = c.address;
        dialogs.typedWithLogin = c.withLogin;
        dialogs.typedUser = c.user;
        dialogs.typedPassword = c.password;
        int before = array.GetSize();
        Command(c.command, 0);
        ASSERT_TRUE(PumpUntil([&] { return array.GetSize() == before + 1; }));
        SessionManager* d = array.GetDownload(before);
        EXPECT_STREQ(c.expectedUser, d->url.userName ? d->url.userName : "");
        EXPECT_STREQ(c.expectedPassword, d->url.password ? d->url.password : "");
    }
    EXPECT_EQ(6u, dialogs.addressAsks.size());
    dialogs.typedAddress.clear();
    SiteLoginsPtr = previous;
}

TEST_F(IntakeTest, AddressLengthLimits)
{
    std::string address = "http://127.0.0.1:1/";
    address += std::string(2000 - address.size() - 4, 'a') + ".zip";
    ASSERT_EQ(2000u, address.size());
    IncomingLink link;
    link.address = address.c_str();
    EXPECT_EQ(0, dlg.OnCommandLineUrl(link));
    EXPECT_EQ(0, array.GetSize());

    NewAddressRecord* record = new NewAddressRecord;
    record->address = address.c_str();
    PostRecord(record);
    ASSERT_TRUE(PumpUntil([&] { return array.GetSize() == 1; }));
    EXPECT_EQ(address.substr(0, 1999), AddressOf(0));
}

TEST_F(IntakeTest, IsActiveSignalReadsAndDeletesItsValues)
{
    const struct {
        const char* referrer;
        const char* expected;
    } cases[] = {
        {"ftp://site.example/list", nullptr},
        {"htt", nullptr},
        {"HTTP://Site.example/page.html", "HTTP://Site.example/page.html"},
        {"https://s.example/", "https://s.example/"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.referrer);
        std::string address = "http://127.0.0.1:1/signal" + std::to_string(n++) + ".zip";
        WriteSettingString("LastUrl", address.c_str());
        WriteSettingString("LastReferer", c.referrer);
        WriteSettingString("LastCookie", "a=b");
        int before = array.GetSize();
        SendMessageA(dlg.m_hWnd, WM_NEW_URL_MSG, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return array.GetSize() == before + 1; }));
        SessionManager* d = array.GetDownload(before);
        // An ignored referrer leaves the download its automatic one.
        if (c.expected)
            EXPECT_STREQ(c.expected, d->url.referer ? d->url.referer : "");
        else
            EXPECT_STRNE(c.referrer, d->url.referer ? d->url.referer : "");
        EXPECT_STREQ("a=b", d->url.cookie ? d->url.cookie : "");
        EXPECT_EQ("", std::string(ReadSettingString("LastReferer", "")));
        EXPECT_EQ("", std::string(ReadSettingString("LastCookie", "")));
        EXPECT_EQ(address, std::string(ReadSettingString("LastUrl", "")));
    }
    // Without LastUrl the signal is dropped.
    RegDeleteValueA(g_orxRegKey, "LastUrl");
    SendMessageA(dlg.m_hWnd, WM_NEW_URL_MSG, 0, 0);
    Pump();
    EXPECT_EQ(4, array.GetSize());
}

TEST_F(IntakeTest, SecondInstanceHandOver)
{
    // Nothing stored: not taken, and nothing happens.
    EXPECT_EQ(0, Command(ID_URL_FROM_SECOND_INSTANCE_CMD, 4));
    Pump();
    EXPECT_EQ(0, array.GetSize());

    // /a: listed, in no run.  The second start has its answer before the address is taken.
    WriteSettingString("LastUrlCmdLine", "http://127.0.0.1:1/added.zip");
    WriteSettingString("LastDirCmdLine", folder.Path().c_str());
    WriteSettingString("LastFileCmdLine", "chosen.zip");
    EXPECT_EQ(ID_URL_FROM_SECOND_INSTANCE_CMD, Command(ID_URL_FROM_SECOND_INSTANCE_CMD, 4));
    EXPECT_EQ(0, array.GetSize());
    for (const char* name : {"LastUrlCmdLine", "LastDirCmdLine", "LastFileCmdLine"})
        EXPECT_EQ("", std::string(ReadSettingString(name, ""))) << name;
    ASSERT_TRUE(PumpUntil([&] { return array.GetSize() == 1; }));
    SessionManager* added = array.GetDownload(0);
    EXPECT_FALSE(added->IsBusy());
    EXPECT_EQ(kStatusStopped, added->status);
    EXPECT_GE(dlg.FindRow(added->id), 0);
    EXPECT_EQ(folder.Path() + "chosen.zip", Narrow(added->url.localFileNameW));

    // The same address again asks about the duplicate; with /n it is added without a question.
    WriteSettingString("LastUrlCmdLine", "http://127.0.0.1:1/added.zip");
    Command(ID_URL_FROM_SECOND_INSTANCE_CMD, 4);
    ASSERT_TRUE(PumpUntil([&] { return dialogs.duplicateAsks.size() == 1; }));
    EXPECT_EQ(1, array.GetSize());
    WriteSettingString("LastUrlCmdLine", "http://127.0.0.1:1/added.zip");
    Command(ID_URL_FROM_SECOND_INSTANCE_CMD, 4 | 1);
    ASSERT_TRUE(PumpUntil([&] { return array.GetSize() == 2; }));
    EXPECT_EQ(1u, dialogs.duplicateAsks.size());

    // /h: the download the address starts is the one whose end hangs up.
    WriteSettingString("LastUrlCmdLine", "http://127.0.0.1:1/hang.zip");
    EXPECT_EQ(ID_URL_FROM_SECOND_INSTANCE_CMD, Command(ID_URL_FROM_SECOND_INSTANCE_CMD, 2 | 1));
    ASSERT_TRUE(PumpUntil([&] { return array.GetSize() == 3; }));
    EXPECT_EQ(array.GetDownload(2)->id, dlg.hangUpWhenDoneId);

    // An instance that has begun to exit takes nothing: the second start waits for it to go.
    WriteSettingString("LastUrlCmdLine", "http://127.0.0.1:1/late.zip");
    SignalInstanceExiting();
    EXPECT_EQ(0, Command(ID_URL_FROM_SECOND_INSTANCE_CMD, 4));
    EXPECT_EQ(0, Command(ID_RESTORE_CMD, 0));
    ResetInstanceMarks();
    EXPECT_EQ("http://127.0.0.1:1/late.zip", std::string(ReadSettingString("LastUrlCmdLine", "")));
}

TEST_F(IntakeTest, RecordLogins)
{
    NewAddressRecord* own = new NewAddressRecord;
    own->address = "ftp://owner:secret@127.0.0.1:1/own.zip";
    own->user = "anonymous";
    own->password = "DaZodi@";
    PostRecord(own);
    NewAddressRecord* bob = new NewAddressRecord;
    bob->address = "ftp://127.0.0.1:1/bob.zip";
    bob->user = "bob";
    PostRecord(bob);
    ASSERT_TRUE(PumpUntil([&] { return array.GetSize() == 2; }));
    EXPECT_STREQ("owner", array.GetDownload(0)->url.userName);
    EXPECT_STREQ("bob", array.GetDownload(1)->url.userName);
    EXPECT_STREQ("DaZodi@", array.GetDownload(1)->url.password);
}

TEST_F(IntakeTest, DuplicateRule)
{
    const struct {
        DWORD remember;  // 99: missing
        DWORD choice;    // 99: missing
        int answer;
        int expected;
        size_t asks;
    } cases[] = {
        {1, 0, 1, kDuplicateResume, 0}, {1, 99, 1, kDuplicateResume, 0}, {1, 2, 1, kDuplicateReplace, 0},
        {1, 1, 1, kDuplicateNumbered, 0}, {0, 2, 1, kDuplicateNumbered, 1}, {99, 2, 0, kDuplicateSkip, 1},
        // A dialog closed another way counts as skip.
        {0, 2, -1, kDuplicateSkip, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remember << " " << c.choice << " " << c.answer);
        RegDeleteValueA(g_orxRegKey, "RememberDuplLinksA");
        RegDeleteValueA(g_orxRegKey, "DuplLinksA");
        if (c.remember != 99)
            WriteSettingDword("RememberDuplLinksA", c.remember);
        if (c.choice != 99)
            WriteSettingDword("DuplLinksA", c.choice);
        dialogs.duplicateAsks.clear();
        dialogs.duplicateAnswer = c.answer;
        EXPECT_EQ(c.expected, dlg.AskDuplicateAction("http://x/y.zip"));
        EXPECT_EQ(c.asks, dialogs.duplicateAsks.size());
    }
}

TEST_F(IntakeTest, LinkOfTheAwaitedSizeMergesIntoTheWaitingDownload)
{
    ASSERT_EQ(0, array.AddUrl("http://127.0.0.1:1/old.zip", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL));
    SessionManager* waiting = array.GetDownload(0);
    waiting->CreateNewId(0, 1);
    waiting->url.FRFileSize = 1234;
    dlg.waitingDownloadId = waiting->id;

    IncomingLink other;
    other.address = "http://127.0.0.1:1/old.zip";
    other.size = 999;
    IncomingLink same;
    same.address = "http://127.0.0.1:1/new.zip?token=1";
    same.size = 1234;
    EXPECT_EQ(1, dlg.OnCommandLineUrl(same));
    EXPECT_EQ(1, array.GetSize());
    EXPECT_EQ("http://127.0.0.1:1/new.zip?token=1", AddressOf(0));
    EXPECT_EQ(0, dlg.waitingDownloadId);

    // Another size goes the ordinary way, without the duplicate question while a wait is on.
    dlg.waitingDownloadId = waiting->id;
    dialogs.duplicateAsks.clear();
    EXPECT_EQ(1, dlg.OnCommandLineUrl(other));
    EXPECT_EQ(2, array.GetSize());
    EXPECT_TRUE(dialogs.duplicateAsks.empty());
}

TEST_F(IntakeTest, QuietHandOverNeverReplacesAFileItDidNotDownload)
{
    std::string existing = folder.File("keep.zip");
    ASSERT_TRUE(orxtest::WriteWholeFile(existing, "the user's own file"));
    IncomingLink link;
    link.address = "http://127.0.0.1:1/keep.zip";
    link.quiet = true;
    link.folder = folder.Path().c_str();
    link.fileName = L"keep.zip";
    EXPECT_EQ(1, dlg.OnCommandLineUrl(link));
    ASSERT_EQ(1, array.GetSize());
    SessionManager* d = array.GetDownload(0);
    std::string name = Narrow(d->url.localFileNameW);
    EXPECT_NE(existing, name);
    EXPECT_EQ(0, _strnicmp(name.c_str(), folder.Path().c_str(), folder.Path().size())) << name;
    EXPECT_EQ(0, d->url.bRPCHK);
    EXPECT_EQ(0, ui.asks);
    std::string data;
    ASSERT_TRUE(orxtest::ReadWholeFile(existing, &data));
    EXPECT_EQ("the user's own file", data);
    EXPECT_GE(dlg.FindRow(d->id), 0);

    // A name from outside never leaves the folder.
    IncomingLink hostile = link;
    hostile.address = "http://127.0.0.1:1/other.zip";
    hostile.fileName = L"..\\..\\evil.exe";
    EXPECT_EQ(1, dlg.OnCommandLineUrl(hostile));
    ASSERT_EQ(2, array.GetSize());
    std::string second = Narrow(array.GetDownload(1)->url.localFileNameW);
    EXPECT_EQ(std::string::npos, second.find("..\\")) << second;
    EXPECT_EQ(0, _strnicmp(second.c_str(), folder.Path().c_str(), folder.Path().size())) << second;
}

// The quiet road given the address of a listed download in the same folder goes on with it (the
// main job run again after a kill); in another folder, with another name or from another port, it
// is a new download.  A redirected download is found by the address it was first given, and a /f
// name as the sanitiser leaves it.  A complete one whose file is there starts nothing.  The
// duplicate settings stay as they were.  An rtmp stream is found by its host, port, application
// and play path.
TEST_F(IntakeTest, TheQuietRoadGoesOnWithAListedDownloadOfItsFolder)
{
    const std::string one = folder.Path() + "one\\", two = folder.Path() + "two\\";
    CreateDirectoryA(one.c_str(), NULL);
    CreateDirectoryA(two.c_str(), NULL);
    struct Case {
        const char* name;
        int status;            // of the listed download
        std::string folder;    // given on the command line
        const wchar_t* fileName;
        bool fileThere;
        bool goesOn;           // the listed download is taken (no second entry)
        bool starts;
        const char* listedAt = "http://127.0.0.1:1/p/";  // the listed download's address, less its file
        const char* givenAt = "http://127.0.0.1:1/p/";   // the command line's
        const char* ending = ".bin";
        const char* firstAt = "";   // where the listed download was first given, less its file
        const wchar_t* listedName = L"";  // the listed download's file, when not the address's
    } cases[] = {
        {"stopped, same folder", kStatusStopped, one, L"", false, true, true},
        {"stopped by the user, same folder with a slash less", kStatusStoppedByUser, folder.Path() + "one", L"", false,
         true, true},
        {"stopped, another folder", kStatusStopped, two, L"", false, false, true},
        {"stopped, another name", kStatusStopped, one, L"other.bin", false, false, true},
        {"complete with its file", kStatusComplete, one, L"", true, true, false},
        {"an rtmp stream stopped, same folder", kStatusStopped, one, L"", false, true, true, "rtmp://127.0.0.1:1/vod/",
         "rtmp://127.0.0.1:1/vod/", ".flv"},
        {"an rtmp stream complete with its file", kStatusComplete, one, L"", true, true, false,
         "rtmp://127.0.0.1:1/vod/", "rtmp://127.0.0.1:1/vod/", ".flv"},
        {"an rtmp stream of another port", kStatusStopped, one, L"", false, false, true, "rtmp://127.0.0.1:1/vod/",
         "rtmp://127.0.0.1:2/vod/", ".flv"},
        {"an rtmp stream of another application", kStatusStopped, one, L"", false, false, true,
         "rtmp://127.0.0.1:1/vod/", "rtmp://127.0.0.1:1/live/", ".flv"},
        {"another port's file of the name", kStatusComplete, one, L"", true, false, true, "http://127.0.0.1:1/p/",
         "http://127.0.0.1:2/p/"},
        {"redirected, given its first address", kStatusStopped, one, L"", false, true, true,
         "http://127.0.0.1:1/target/", "http://127.0.0.1:1/r/", ".bin", "http://127.0.0.1:1/r/"},
        {"a name the sanitiser changes, given as before", kStatusComplete, one, L"CON", true, true, false,
         "http://127.0.0.1:1/p/", "http://127.0.0.1:1/p/", ".bin", "", L"_CON"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An address of its own for each case: the downloads of earlier cases stay listed.
        const std::string file = "f" + std::to_string(++n) + c.ending;
        const std::string address = c.listedAt + file;
        const int before = array.GetSize();
        const int index = array.AddUrl(address.c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
        ASSERT_EQ(before, index);
        SessionManager* listed = array.GetDownload(index);
        if (*c.firstAt)
            listed->url.Url0 = (c.firstAt + file).c_str();
        listed->CreateNewId(0, 1);
        const std::string listedFile = *c.listedName ? Narrow(WideString(c.listedName)) : file;
        listed->SetLocalName(WideString((one + listedFile).c_str()).GetText());
        listed->status = c.status;
        if (c.fileThere)
            ASSERT_TRUE(orxtest::WriteWholeFile(one + listedFile, "done"));
        IncomingLink link;
        const std::string given = c.givenAt + file;
        link.address = given.c_str();
        link.quiet = true;
        link.folder = c.folder.c_str();
        link.fileName = c.fileName;
        const int asks = ui.asks;
        EXPECT_EQ(1, dlg.OnCommandLineUrl(link));
        EXPECT_EQ(before + (c.goesOn ? 1 : 2), array.GetSize());
        if (c.goesOn)
            EXPECT_EQ(c.starts, listed->status != c.status);
        ASSERT_TRUE(PumpUntil([&] {
            for (int i = 0; i < array.GetSize(); ++i)
                if (array.GetDownload(i)->IsBusy())
                    return false;
            return true;
        }, 30000));
        // The download it goes on with asks nothing, even when its run fails.
        if (c.goesOn)
            EXPECT_EQ(asks, ui.asks);
        EXPECT_EQ(7u, ReadSettingDword("RememberDuplLinksA", 7));
    }
}

// The quiet command line keeps the address it was given (without its login) as the download's
// first one, in its record too: a redirect of the whole download replaces the rest.  A first
// address the link brings stays, and the other roads (a browser's link among them) keep none of
// their own.
TEST_F(IntakeTest, TheQuietRoadKeepsTheGivenAddressAsTheFirstOne)
{
    const struct {
        const char* what;
        bool quiet;
        const char* address;
        const char* firstUrl;
        const char* first;  // expected
        DWORD flags = 0;
    } cases[] = {
        {"quiet", true, "http://user:pw@127.0.0.1:1/r/first.bin", "", "http://127.0.0.1:1/r/first.bin"},
        {"quiet, with the link's first address", true, "http://127.0.0.1:1/r/second.bin",
         "http://127.0.0.1:1/page/first.bin", "http://127.0.0.1:1/page/first.bin"},
        {"not quiet", false, "http://127.0.0.1:1/r/third.bin", "", ""},
        {"a browser's quiet link without one", true, "http://127.0.0.1:1/r/fourth.bin", "", "", kLinkQuiet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = array.GetSize();
        IncomingLink link;
        link.address = c.address;
        link.firstUrl = c.firstUrl;
        link.quiet = c.quiet;
        link.flags = c.flags;
        link.folder = folder.Path().c_str();
        EXPECT_EQ(1, dlg.OnCommandLineUrl(link));
        ASSERT_EQ(before + 1, array.GetSize());
        SessionManager* d = array.GetDownload(before);
        EXPECT_STREQ(c.first, (const char*)d->url.Url0);
        if (*c.first) {
            std::string stored;
            const std::string record = "Software\\OrvexData\\" + std::to_string(d->id);
            ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, record.c_str(), "Url0", NULL, &stored));
            EXPECT_EQ(c.first, std::string(stored.c_str()));
        }
        ASSERT_TRUE(PumpUntil([&] { return !d->IsBusy(); }, 30000));
    }
}

TEST_F(IntakeTest, UnexpectedFailureIsLoggedBeforeItsBoxAndLeavesNoHalfDownload)
{
    GlobalErrorLog log;
    std::string logPath = log.GetPath();
    DeleteFileA(logPath.c_str());
    bool loggedFirst = false;
    int boxes = 0;
    std::string caption;
    ScopedMessageBoxHandler boxes_([&](HWND, const char*, const char* c, UINT) {
        std::string data;
        loggedFirst = orxtest::ReadWholeFile(logPath, &data) &&
                      data.find("Unknown error during CDownloaderDlg::ProcessOnNewUrl()") != std::string::npos;
        caption = c;
        ++boxes;
        return IDOK;
    });
    g_failAfterAdd = true;
    NewAddressRecord* record = new NewAddressRecord;
    record->address = "http://127.0.0.1:1/fails.zip";
    PostRecord(record);
    bool shown = PumpUntil([&] { return boxes > 0; });
    g_failAfterAdd = false;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(loggedFirst);
    EXPECT_EQ("ProcessOnNewUrl()", caption);
    EXPECT_EQ(0, array.GetSize());
    EXPECT_EQ(0, dlg.list.GetItemCount());
}

TEST_F(IntakeTest, StartCommandForAnUnknownDownloadChangesNothing)
{
    ASSERT_EQ(0, array.AddUrl("http://127.0.0.1:1/idle.zip", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL,
                              NULL));
    array.GetDownload(0)->CreateNewId(0, 1);
    Command(ID_START_DOWNLOAD, 424242);
    EXPECT_FALSE(array.GetDownload(0)->IsBusy());
    EXPECT_EQ(kStatusStopped, array.GetDownload(0)->status);
}

class RowsTest : public IntakeTest {
protected:
    void SetUp() override
    {
        IntakeTest::SetUp();
        d = new SessionManager;
        d->id = 77;
        array.Add(d);
        row = dlg.list.AddItem(d, FALSE, FALSE);
        ASSERT_GE(row, 0);
    }
    std::string Cell(int column) { return orxtest::ListCellText(listWnd, dlg.FindRow(77), column); }
    void Status(int status)
    {
        StatusChange change = {77, status};
        ScopedPayload record(kPayloadStatusChange, &change);
        Command(ID_STATUS_CHANGED, record.Key());
    }
    SessionManager* d = nullptr;
    int row = -1;
};

TEST_F(RowsTest, StatusTexts)
{
    CString separator = UserDecimalSeparator();
    const struct {
        int status;
        int result;
        __int64 done;
        __int64 size;
        std::string text;
    } cases[] = {
        {kStatusStopped, 30053, 0, 0, "Not Found"},
        {kStatusStopped, 30016, 0, 0, ""},
        {kStatusStopped, 0, 0, 0, ""},
        {kStatusStopped, 30067, 0, 0, "Not modified"},
        {kStatusStopped, 30001, 0, 0, "Error"},
        {kStatusStopped, 30001, 500, 1000, std::string("50") + (const char*)separator + "00%"},
        {kStatusStoppedByUser, 0, 1, 3, std::string("33") + (const char*)separator + "33%"},
        {kStatusStopped, 0, 500, 0, ""},
        {kStatusComplete, 0, 1000, 1000, "Complete"},
        {kStatusCancelled, 0, 0, 0, "Disconnecting..."},
        {kStatusAssembling, 0, 0, 0, "Rebuilding..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.result << " " << c.done);
        dlg.list.SetItemText(dlg.FindRow(77), 4, "before");
        dlg.list.SetItemText(dlg.FindRow(77), 6, "rate");
        d->result = c.result;
        d->downloaded = c.done;
        d->fileSize = c.size;
        Status(c.status);
        EXPECT_EQ(c.text, Cell(4));
        // Whatever the new status, nothing transfers: no rate stays.
        EXPECT_EQ("", Cell(6));
    }
}

TEST_F(RowsTest, SizeRateAndTimeLeft)
{
    FileSizeInfo zero = {77, 0};
    Command(ID_ASSEMBLE_PROGRESS, ScopedPayload(kPayloadFileSize, &zero).Key());
    EXPECT_EQ(0, d->fileSize);
    CString text;
    FormatSizeText(0, text);
    EXPECT_EQ(std::string(text), Cell(3));

    FileSizeInfo known = {77, 2048};
    Command(ID_ASSEMBLE_PROGRESS, ScopedPayload(kPayloadFileSize, &known).Key());
    EXPECT_EQ(2048, d->fileSize);
    FormatSizeText(2048, text);
    EXPECT_EQ(std::string(text), Cell(3));

    CString separator = UserDecimalSeparator();
    dlg.list.SetItemText(dlg.FindRow(77), 5, "untouched");
    TransferInfo slow = {77, 1024, 10};
    Command(ID_TRANSFER_INFO, ScopedPayload(kPayloadTransferInfo, &slow).Key());
    EXPECT_EQ(std::string("50") + (const char*)separator + "00%", Cell(4));
    EXPECT_EQ("untouched", Cell(5));
    FormatSizeText(10, text);
    EXPECT_EQ(std::string(text) + "/sec", Cell(6));

    TransferInfo fast = {77, 1024, 512};
    Command(ID_TRANSFER_INFO, ScopedPayload(kPayloadTransferInfo, &fast).Key());
    CString left;
    FormatTimeLeftText(2, left);
    EXPECT_EQ(std::string(left), Cell(5));
}

TEST_F(RowsTest, DurationDescriptionLastTryReferer)
{
    const struct {
        __int64 seconds;
        const char* text;
    } cases[] = {{3725, "1 hour(s) 2 min"}, {125, "2 min 5 sec"}, {7, "7 sec"}, {-1, "7 sec"}};
    for (const auto& c : cases) {
        d->mediaDuration = c.seconds;
        Command(ID_DURATION_KNOWN, 77);
        EXPECT_EQ(c.text, Cell(3)) << c.seconds;
    }
    d->url.set_description("\xC3\xA9t\xC3\xA9");
    d->url.utf8Description = 1;
    Command(ID_DESCRIPTION_CHANGED, 77);
    wchar_t wide[64] = L"";
    LVITEMW item = {};
    item.iSubItem = 8;
    item.pszText = wide;
    item.cchTextMax = 64;
    SendMessageW(listWnd, LVM_GETITEMTEXTW, dlg.FindRow(77), (LPARAM)&item);
    EXPECT_STREQ(L"\x00E9t\x00E9", wide);
    strcpy(d->url.lastTryDate, "Dec 26 20:00:00 2026");
    Command(ID_UPDATE_LAST_TRY, 77);
    EXPECT_EQ("Dec 26 20:00:00 2026", Cell(7));
    d->url.set_Referer("http://ref.example/");
    Command(ID_UPDATE_REFERER, 77);
    EXPECT_EQ("http://ref.example/", Cell(10));
}

// The clipboard filled by another X client: Wine's own conversion and the viewer chain.
class ClipboardTest : public IntakeTest {
protected:
    bool Copy(const std::string& text, const char* type) { return orxtest::CopyWithXclip(folder.Path(), text, type); }
};

TEST_F(ClipboardTest, CopiedLinksReachTheDialogs)
{
    WriteSettingDword("MonitorUrlClipboard", 1);
    if (!Copy("see http://files.example/one.zip", "UTF8_STRING"))
        GTEST_SKIP() << "no xclip";
    // Wine learns of another X client's selection by watching for it; on a loaded machine the
    // first change can go unseen, so the same text is offered again (it is asked for only once).
    bool seen = PumpUntil([&] { return dialogs.addressAsks.size() == 1; }, 5000);
    for (int again = 0; again < 3 && !seen; ++again) {
        ASSERT_TRUE(Copy("see http://files.example/one.zip", "UTF8_STRING"));
        seen = PumpUntil([&] { return dialogs.addressAsks.size() == 1; }, 5000);
    }
    ASSERT_TRUE(seen) << "no clipboard change seen";
    EXPECT_EQ("http://files.example/one.zip", dialogs.addressAsks[0]);

    // The same text again opens nothing; a page address without a monitored type neither.
    ASSERT_TRUE(Copy("see http://files.example/one.zip", "UTF8_STRING"));
    ASSERT_TRUE(Copy("http://files.example/page.html", "UTF8_STRING"));
    seen = false;
    for (int copy = 0; copy < 4 && !seen; ++copy) {
        ASSERT_TRUE(Copy("http://a.example/1.zip http://b.example/2.exe", "UTF8_STRING"));
        seen = PumpUntil([&] { return dialogs.linkCounts.size() == 1; }, 5000);
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(1u, dialogs.addressAsks.size());
    EXPECT_EQ(2, dialogs.linkCounts[0]);
    EXPECT_EQ(2, dialogs.linkModes[0]);

    // HTML alone: the monitor reads the clipboard's text, which there is none of; the extractor
    // takes the fragment's links that Wine's conversion wraps in its marks.
    std::string html = "<html><body><a href=\"http://h.example/d/x.zip\">x</a> "
                       "<a href='http://h.example/y.mp3'>y</a></body></html>";
    ASSERT_TRUE(Copy(html, "text/html"));
    UINT htmlFormat = RegisterClipboardFormatA("HTML Format");
    ASSERT_TRUE(PumpUntil([&] { return IsClipboardFormatAvailable(htmlFormat) != 0; }));
    EXPECT_EQ(1u, dialogs.linkCounts.size());
    // Wine renders the X owner's data only when asked, with its own bound on the X reply: a
    // loaded machine can miss it once, so the read is tried again until the owner answers.
    std::vector<std::string> addresses;
    int found = 0;
    PumpUntil([&] {
        CSessionsArray links;
        found = 0;
        if (OpenClipboard(dlg.m_hWnd)) {
            found = ExtractClipboardLinks(links);
            CloseClipboard();
        }
        addresses.clear();
        for (int i = 0; i < links.GetSize(); ++i) {
            CString a;
            links.GetDownload(i)->url.ToString(a, FALSE);
            addresses.push_back((const char*)a);
            delete links.GetDownload(i);
        }
        return found == 2;
    });
    ASSERT_EQ(2, found);
    EXPECT_EQ((std::vector<std::string>{"http://h.example/d/x.zip", "http://h.example/y.mp3"}), addresses);
}

} // namespace

namespace {

// A data object that offers one text in one format, as a browser's drag does.
class TextData : public IDataObject {
public:
    TextData(CLIPFORMAT format, const std::string& text) : m_format(format), m_text(text) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *object = this;
            return S_OK;
        }
        *object = NULL;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* medium) override
    {
        if (QueryGetData(f) != S_OK)
            return DV_E_FORMATETC;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, m_text.size() + 1);
        memcpy(GlobalLock(block), m_text.c_str(), m_text.size() + 1);
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        medium->pUnkForRelease = NULL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override
    {
        return f->cfFormat == m_format && (f->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    CLIPFORMAT m_format;
    std::string m_text;
};

TEST_F(IntakeTest, DroppedLinks)
{
    ASSERT_TRUE(dlg.listDropTarget);
    COleListCtrlDropTarget& target = *dlg.listDropTarget;
    POINTL point = {10, 10};
    const struct {
        CLIPFORMAT format;
        const char* text;
        DWORD dragEffect;
        bool dropped;
    } cases[] = {
        {CF_TEXT, "ftp://127.0.0.1:1/a.zip", DROPEFFECT_COPY, true},
        // Refused while dragging, but taken by the drop itself.
        {CF_TEXT, "rtmp://127.0.0.1:1/app/stream", DROPEFFECT_NONE, true},
        {CF_TEXT, "HTTP://127.0.0.1:1/caps.zip", DROPEFFECT_NONE, false},
        {CF_TEXT, "just words", DROPEFFECT_NONE, false},
        {target.urlFormat, "http://127.0.0.1:1/u.zip", DROPEFFECT_COPY, true},
        {CF_UNICODETEXT, "http://127.0.0.1:1/w.zip", DROPEFFECT_NONE, false},
    };
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextData data(c.format, c.text);
        DWORD effect = DROPEFFECT_COPY;
        target.DragEnter(&data, 0, point, &effect);
        EXPECT_EQ(c.dragEffect, effect);
        target.DragOver(0, point, &effect);
        EXPECT_EQ(c.dragEffect, effect);
        effect = DROPEFFECT_COPY;
        target.Drop(&data, 0, point, &effect);
        EXPECT_EQ(c.dropped ? DROPEFFECT_COPY : DROPEFFECT_NONE, effect);
        expected += c.dropped;
        EXPECT_EQ(expected, array.GetSize());
        if (c.dropped)
            EXPECT_GE(dlg.FindRow(array.GetDownload(expected - 1)->id), 0);
    }
    // A listed link asks the duplicate question; skip refuses the drop.
    dialogs.duplicateAnswer = kDuplicateSkip;
    TextData again(CF_TEXT, "ftp://127.0.0.1:1/a.zip");
    DWORD effect = DROPEFFECT_COPY;
    target.Drop(&again, 0, point, &effect);
    EXPECT_EQ((DWORD)DROPEFFECT_NONE, effect);
    EXPECT_EQ(1u, dialogs.duplicateAsks.size());
    EXPECT_EQ(expected, array.GetSize());
}

} // namespace

namespace {

std::string PatternData(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = (char)((i * 131 + i / 251) & 0xFF);
    return data;
}

// A name that comes with an address is no path until the folder and name are decided: while its
// Download File Info dialog is open the run finishes beside it and nothing lands under that name
// (relative to the current folder, or wherever an absolute one points); the dialog is offered the
// name within its folder.
TEST_F(IntakeTest, AGivenNameBecomesAPathOnlyOnceDecided)
{
    if (!GetProtocolDriver(1))
        GTEST_SKIP() << "no HTTP driver in this build";
    orxtest::NginxPeer nginx(folder.Path());
    ASSERT_TRUE(nginx.PutFile("small.bin", PatternData(20000)));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    HWND info = CreateWindowExA(0, "STATIC", "info", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(info != NULL);
    dialogs.infoWindow = info;
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, current);
    const std::string here = std::string(current) + "\\";
    const std::string absolute = folder.Path() + "abs\\evil.exe";
    CreateDirectoryA((folder.Path() + "abs").c_str(), NULL);
    const struct {
        std::wstring name;
        std::string whereItMustNotLand;
    } cases[] = {
        {L"..\\escaped.bin", here + "..\\escaped.bin"},
        {std::wstring(absolute.begin(), absolute.end()), absolute},
        {L"benign.bin", here + "benign.bin"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whereItMustNotLand);
        IncomingLink link;
        std::string address = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/small.bin?n=" + std::to_string(n++);
        link.address = address.c_str();
        link.fileName = c.name.c_str();
        ASSERT_EQ(1, dlg.OnCommandLineUrl(link));
        SessionManager* d = array.GetDownload(array.GetSize() - 1);
        ASSERT_TRUE(PumpUntil([&] { return d->status == kStatusComplete && !d->IsBusy(); }, 60000))
            << "status " << d->status << " result " << d->result;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(c.whereItMustNotLand.c_str()));
        EXPECT_TRUE(d->url.localFileNameW.IsEmpty()) << Narrow(d->url.localFileNameW);
        ASSERT_FALSE(dialogs.infoNames.empty());
        EXPECT_EQ(std::wstring::npos, dialogs.infoNames.back().find_first_of(L"\\/:")) << n;
    }
    DestroyWindow(info);
}

// A folder from outside is a whole path or none: a relative one would mean this instance's current
// folder.  A given name whose extension belongs to a category takes the category and its folder;
// an address added silently is derived with the categories.
TEST_F(IntakeTest, FoldersAndCategoriesOfAddedDownloads)
{
    WriteSettingDword("StartDlgShowing", 0);
    const struct {
        const char* address;
        const wchar_t* folder;
        const wchar_t* name;
        bool addOnly;
        const char* category;  // the category whose folder it goes to, or null: the downloads folder
    } cases[] = {
        {"http://127.0.0.1:1/rel.bin", L"rel\\sub", nullptr, false, nullptr},
        {"http://127.0.0.1:1/given.bin", nullptr, L"named.zip", false, "Compressed"},
        {"http://127.0.0.1:1/music.mp3", nullptr, nullptr, true, "Music"},
        {"http://127.0.0.1:1/plain.bin", nullptr, L"plain.dat", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        IncomingLink link;
        link.address = c.address;
        link.quiet = true;
        link.addOnly = c.addOnly;
        if (c.folder)
            link.folder = c.folder;
        if (c.name)
            link.fileName = c.name;
        ASSERT_EQ(1, dlg.OnCommandLineUrl(link));
        SessionManager* d = array.GetDownload(array.GetSize() - 1);
        std::string path = Narrow(d->url.localFileNameW);
        std::string expectedFolder = folder.Path();
        int categoryId = 0;
        if (c.category) {
            CString displayName;
            WideString categoryFolder;
            ASSERT_TRUE(dlg.categories.FindByExtension(c.name ? "zip" : "mp3", categoryFolder, categoryId));
            expectedFolder = Narrow(categoryFolder);
            if (expectedFolder.back() != '\\')
                expectedFolder += '\\';
        }
        EXPECT_EQ(0, _strnicmp(path.c_str(), expectedFolder.c_str(), expectedFolder.size())) << path;
        EXPECT_EQ(std::string::npos, path.find("rel\\sub")) << path;
        EXPECT_EQ((DWORD)categoryId, d->url.categoryID);
    }
}

// The owner page's and the browser's first request's logins go into the download with the rest of
// their values.
TEST_F(IntakeTest, LinkValuesReachTheDownload)
{
    IncomingLink link;
    link.address = "http://127.0.0.1:1/page-file.zip";
    link.quiet = true;
    link.addOnly = true;
    link.ownerPage = "http://127.0.0.1:1/page.html";
    link.ownerCookies = "page=1";
    link.ownerUser = "pageuser";
    link.ownerPassword = "pagesecret";
    link.firstUrl = "http://127.0.0.1:1/first.zip";
    link.firstCookies = "first=1";
    link.firstUser = "firstuser";
    link.firstPassword = "firstsecret";
    link.firstPostData = "a=b";
    link.firstPostDataType = "application/x-www-form-urlencoded";
    link.readyFilePath = "C:\\cache\\page-file.zip";
    link.extra3 = "three";
    link.extra4 = "four";
    link.extra8 = "eight";
    ASSERT_EQ(1, dlg.OnCommandLineUrl(link));
    ASSERT_EQ(1, array.GetSize());
    const URL& url = array.GetDownload(0)->url;
    const struct {
        const CString& got;
        const char* expected;
    } fields[] = {
        {url.owWPage, "http://127.0.0.1:1/page.html"}, {url.owWPCookies, "page=1"}, {url.owWPUser, "pageuser"},
        {url.owWPEncPwd, "pagesecret"}, {url.Url0, "http://127.0.0.1:1/first.zip"}, {url.U0_c, "first=1"},
        {url.U0_u, "firstuser"}, {url.U0_EncP, "firstsecret"}, {url.U0_PD, "a=b"},
        {url.U0_PDMT, "application/x-www-form-urlencoded"},
        {url.readyFilePath, "C:\\cache\\page-file.zip"}, {url.extra3, "three"}, {url.extra4, "four"},
        {url.extra8, "eight"},
    };
    for (const auto& f : fields)
        EXPECT_STREQ(f.expected, f.got) << f.expected;

    // extra3 comes only with its ready file; an rtmp link's extra4 is its application path, not kept.
    IncomingLink bare;
    bare.address = "http://127.0.0.1:1/bare.zip";
    bare.quiet = true;
    bare.addOnly = true;
    bare.extra3 = "alone";
    ASSERT_EQ(1, dlg.OnCommandLineUrl(bare));
    EXPECT_STREQ("", array.GetDownload(1)->url.extra3);
    IncomingLink stream;
    stream.address = "rtmp://127.0.0.1:1/app/stream";
    stream.quiet = true;
    stream.addOnly = true;
    stream.extra4 = "app";
    ASSERT_EQ(1, dlg.OnCommandLineUrl(stream));
    ASSERT_EQ(3, array.GetSize());
    EXPECT_STREQ("", array.GetDownload(2)->url.extra4);
}

// A real download from nginx on loopback, through the program's own engine, from the command
// line's quiet hand-over to its row's "Complete".
TEST_F(IntakeTest, QuietHandOverDownloadsFromNginx)
{
    if (!GetProtocolDriver(1))
        GTEST_SKIP() << "no HTTP driver in this build";
    orxtest::NginxPeer nginx(folder.Path());
    std::string data = PatternData(3 * 1024 * 1024 + 17);
    ASSERT_TRUE(nginx.PutFile("files/data.bin", data));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    std::string target = folder.Path() + "target\\";
    CreateDirectoryA(target.c_str(), NULL);

    IncomingLink link;
    std::string address = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/files/data.bin";
    link.address = address.c_str();
    link.quiet = true;
    link.folder = target.c_str();
    ASSERT_EQ(1, dlg.OnCommandLineUrl(link));
    ASSERT_EQ(1, array.GetSize());
    SessionManager* d = array.GetDownload(0);
    ASSERT_TRUE(PumpUntil([&] { return d->status == kStatusComplete && !d->IsBusy(); }, 60000))
        << "status " << d->status << " result " << d->result;
    std::string got;
    ASSERT_TRUE(orxtest::ReadWholeFile(target + "data.bin", &got));
    EXPECT_TRUE(got == data) << got.size() << " bytes";
    EXPECT_EQ("Complete", orxtest::ListCellText(listWnd, dlg.FindRow(d->id), 4));
    EXPECT_EQ(0, ui.asks);
}

} // namespace

namespace {

// Browser links taken over only after the content-type probe, against nginx's real replies.
TEST_F(IntakeTest, ProbedBrowserLinks)
{
    if (!GetProtocolDriver(1))
        GTEST_SKIP() << "no HTTP driver in this build";
    orxtest::NginxPeer nginx(folder.Path());
    ASSERT_TRUE(nginx.PutFile("page.html", "<html><body>a page</body></html>"));
    ASSERT_TRUE(nginx.PutFile("files/pack.zip", PatternData(200000)));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    std::string base = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/";
    const struct {
        const char* path;
        DWORD flags;
        int result;
        int listed;
    } cases[] = {
        // A web page in reply to a link handed over tentatively is given back to the browser.
        {"page.html", kLinkProbeFirst, 0, 0},
        {"files/pack.zip", kLinkProbeFirst, 1, 1},
        // A monitored extension without a query needs no probe; with one it is probed.
        {"files/pack.zip?x=1", kLinkProbeUnlessMonitored, 1, 2},
        {"page.html?x=2", kLinkProbeUnlessMonitored, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        IncomingLink link;
        std::string address = base + c.path;
        link.address = address.c_str();
        link.quiet = true;
        link.flags = c.flags | kLinkQuiet;
        link.folder = (folder.Path()).c_str();
        EXPECT_EQ(c.result, dlg.OnCommandLineUrl(link));
        EXPECT_EQ(c.listed, array.GetSize());
    }
}

} // namespace

namespace {

// A new address of the awaited size while a download waits for one, through the record path and
// the add-download core: it moves into a waiting download that has bytes, or takes the place of
// one that has none.
TEST_F(IntakeTest, AwaitedAddressThroughTheCore)
{
    if (!GetProtocolDriver(1))
        GTEST_SKIP() << "no HTTP driver in this build";
    orxtest::NginxPeer nginx(folder.Path());
    const std::string data = PatternData(100000);
    ASSERT_TRUE(nginx.PutFile("renewed.bin", data));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    std::string fresh = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/renewed.bin";
    WriteSettingDword("StartDlgShowing", 0);

    for (bool hasBytes : {true, false}) {
        SCOPED_TRACE(hasBytes ? "waiting download with bytes" : "waiting download without bytes");
        std::string old = std::string("http://127.0.0.1:1/expired") + (hasBytes ? "1" : "2") + ".bin";
        int before = array.GetSize();
        ASSERT_EQ(before, array.AddUrl(old.c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL));
        SessionManager* waiting = array.GetDownload(before);
        waiting->CreateNewId(0, 1);
        long waitingId = waiting->id;
        WideString name((folder.Path() + (hasBytes ? "kept1.bin" : "kept2.bin")).c_str());
        waiting->SetLocalName(name.GetText());
        waiting->url.FRFileSize = (__int64)data.size();
        waiting->downloaded = hasBytes ? 10 : 0;
        dlg.list.AddItem(waiting, FALSE, FALSE);
        dlg.waitingDownloadId = waitingId;

        NewAddressRecord* record = new NewAddressRecord;
        record->address = fresh.c_str();
        PostRecord(record);
        ASSERT_TRUE(PumpUntil([&] { return dlg.waitingDownloadId == 0; }, 30000));
        ASSERT_TRUE(PumpUntil([&] { return array.GetSize() == before + 1; }, 30000)) << array.GetSize();
        SessionManager* kept = array.GetDownload(before);
        if (hasBytes) {
            EXPECT_EQ(waitingId, kept->id);
            EXPECT_EQ(fresh, AddressOf(before));
        } else {
            EXPECT_NE(waitingId, kept->id);
            EXPECT_STREQ(name.GetText(), kept->url.localFileNameW.GetText());
            EXPECT_LT(dlg.FindRow(waitingId), 0);
            EXPECT_GE(dlg.FindRow(kept->id), 0);
        }
        kept->StopDownload();
        PumpUntil([&] { return !kept->IsBusy(); }, 30000);
    }
}

} // namespace

namespace {

UINT g_closeIfExcludedSeen = 0;

LRESULT CALLBACK RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_COMMAND && wp == ID_CLOSE_IF_EXCLUDED)
        ++g_closeIfExcludedSeen;
    return DefWindowProcA(w, m, wp, lp);
}

// 5213 and 5214 ask every open Download File Info dialog whether it is excluded; closed ones are
// left out.
TEST_F(IntakeTest, ExcludedInfoDialogsAreAsked)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "IntakeInfoStandIn";
    RegisterClassA(&wc);
    HWND open = CreateWindowA("IntakeInfoStandIn", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    HWND closed = CreateWindowA("IntakeInfoStandIn", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    DestroyWindow(closed);
    for (HWND info : {open, closed}) {
        SessionManager* d = new SessionManager;
        d->infoWnd = info;
        array.Add(d);
    }
    g_closeIfExcludedSeen = 0;
    Command(ID_CLOSE_EXCLUDED_DLGS, 0);
    EXPECT_EQ(1u, g_closeIfExcludedSeen);
    Command(ID_RECHECK_DOWNLOAD_DLGS, 0);
    EXPECT_EQ(2u, g_closeIfExcludedSeen);
    // Timer 23 asks once more, 200 ms later, and only once.
    EXPECT_TRUE(PumpUntil([&] { return g_closeIfExcludedSeen == 3; }, 5000));
    DWORD until = GetTickCount() + 600;
    PumpUntil([&] { return GetTickCount() > until; }, 2000);
    EXPECT_EQ(3u, g_closeIfExcludedSeen);
    DestroyWindow(open);
}

} // namespace

namespace {

// 5065 makes a listed name unique again, but never moves a finished download away from its own file.
TEST_F(RowsTest, DownloadChangedKeepsAFinishedFileAndShowsTheName)
{
    std::string file = folder.File("done.zip");
    ASSERT_TRUE(orxtest::WriteWholeFile(file, "finished"));
    WideString name(file.c_str());
    d->url.localFileNameW = name;
    d->url.CISBU = 1;  // the category stays: only the name is looked at
    d->status = kStatusComplete;
    Command(ID_DOWNLOAD_CHANGED, 77);
    EXPECT_STREQ(name.GetText(), d->url.localFileNameW.GetText());
    EXPECT_EQ(file, Cell(9));
    std::string data;
    ASSERT_TRUE(orxtest::ReadWholeFile(file, &data));
    EXPECT_EQ("finished", data);

    // An unfinished download whose name another file holds gets a free one.
    d->status = kStatusStopped;
    Command(ID_DOWNLOAD_CHANGED, 77);
    EXPECT_STRNE(name.GetText(), d->url.localFileNameW.GetText());
    EXPECT_EQ(Narrow(d->url.localFileNameW), Cell(9));
}

} // namespace

namespace {

// Choosing the language already in use, or one past the list, does nothing and asks nothing.
TEST_F(IntakeTest, LanguageAlreadyInUseAsksNothing)
{
    int boxes = 0;
    ScopedMessageBoxHandler handler([&](HWND, const char*, const char*, UINT) {
        ++boxes;
        return IDNO;
    });
    g_languageManager.selectedLanguage = LanguageManager::kEnglish;
    Command(LanguageManager::kEnglishMenuCommand, 0);
    Command(LanguageManager::kEnglishMenuCommand + 1 + (WPARAM)g_languageManager.languageList.GetSize(), 0);
    EXPECT_EQ(0, boxes);
    EXPECT_EQ(LanguageManager::kEnglish, g_languageManager.selectedLanguage);
}

} // namespace
