// tests/dialogs/CPropDlgTest.cpp
// The file properties dialog driven by its messages over a download of its own.
#include "dialogs/CPropDlg.h"
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/SizeText.h"
#include "foundation/TestHooks.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MessagePump.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include "urlmodel/UH.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring g_chosenName;

BOOL WINAPI ChooseName(OPENFILENAMEW* dialog)
{
    lstrcpynW(dialog->lpstrFile, g_chosenName.c_str(), (int)dialog->nMaxFile);
    return TRUE;
}

std::wstring WideText(HWND window)
{
    wchar_t text[2048] = L"";
    GetWindowTextW(window, text, 2048);
    return text;
}

bool ReadOnly(HWND window)
{
    return (GetWindowLongA(window, GWL_STYLE) & ES_READONLY) != 0;
}

class CPropDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        ResetFixedTextsToEnglish();
        CPropDlg::SetSaveDialogForTests(ChooseName);
        SetBrowserShellFunctionsForTests(
            [](const char*, char*) { return (HINSTANCE)0; },
            [this](HWND, const char*, const char* file, const char*) {
                opened.push_back(file ? file : "");
                return (HINSTANCE)33;
            });
    }
    void TearDown() override
    {
        CPropDlg::SetSaveDialogForTests(nullptr);
        SetBrowserShellFunctionsForTests(nullptr, nullptr);
    }
    // A download of the address, as the list would hold it.
    std::unique_ptr<SessionManager> Download(const char* address, int status)
    {
        std::unique_ptr<SessionManager> d(new SessionManager);
        UH parsed;
        EXPECT_TRUE(parsed.Parse(address, 0));
        EXPECT_EQ(0, parsed.SetSmUrl(d.get(), FALSE));
        d->SetLogin("anonymous", GetAnonymousPassword());
        d->status = status;
        return d;
    }
    INT_PTR Run(CPropDlg& dialog, const std::function<void(HWND)>& script)
    {
        return orxtest::RunModalDialog([&] { return dialog.DoModal(); }, script);
    }
    std::vector<std::string> boxes;
    std::vector<std::string> opened;
    ScopedMessageBoxHandler handler{[this](HWND, const char* text, const char* caption, UINT) {
        boxes.push_back(std::string(caption) + "|" + text);
        return IDOK;
    }};
    orxtest::ScratchFolder folder{"props"};
};

TEST_F(CPropDlgTest, SizeAndStatusTexts)
{
    const std::string sep(UserDecimalSeparator());
    const struct {
        __int64 size, downloaded;
        int status;
        std::string sizeText, statusText;
    } cases[] = {
        {1073741824, 0, 3, "1" + sep + "00  GB (1073741824 Bytes)", "Complete"},
        {1048000, 524000, 0, "0" + sep + "99  MB (1048000 Bytes)", "50" + sep + "00% complete"},
        {500, 0, 0, "500  Bytes (500 Bytes)", "Unknown"},
        {0, 100, 2, "Unknown", "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto d = Download("http://files.example/pub/a.zip", c.status);
        d->fileSize = c.size;
        d->downloaded = c.downloaded;
        CPropDlg dialog(d.get(), 0, 0);
        std::string size, status, name;
        Run(dialog, [&](HWND h) {
            size = orxtest::ControlText(h, IDC_FP_SIZE);
            status = orxtest::ControlText(h, IDC_FP_STATUS);
            name = orxtest::ControlText(h, IDC_FP_FILE_NAME);
            PostMessageA(h, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(c.sizeText, size);
        EXPECT_EQ(c.statusText, status);
        EXPECT_EQ("a.zip", name);
    }
}

TEST_F(CPropDlgTest, WhatCanBeEditedFollowsTheStatus)
{
    const struct {
        int status;
        bool editable;
    } cases[] = {{0, true}, {2, true}, {1, false}, {3, false}, {5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        auto d = Download("http://files.example/a.zip", c.status);
        d->url.set_Referer("http://ref.example/page.html");
        CPropDlg dialog(d.get(), 0, 0);
        bool address = false, user = false, password = false, referer = false, description = false;
        bool passwordMasked = false, browse = false;
        Run(dialog, [&](HWND h) {
            address = ReadOnly(dialog.AddressEdit());
            user = ReadOnly(GetDlgItem(h, IDC_FP_USER));
            password = ReadOnly(GetDlgItem(h, IDC_FP_PASSWORD));
            referer = ReadOnly(GetDlgItem(h, IDC_FP_REFERER));
            description = ReadOnly(dialog.DescriptionEdit());
            passwordMasked = (GetWindowLongA(GetDlgItem(h, IDC_FP_PASSWORD), GWL_STYLE) & ES_PASSWORD) != 0;
            browse = IsWindowEnabled(GetDlgItem(h, IDC_FP_BROWSE)) != 0;
            PostMessageA(h, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(!c.editable, address);
        EXPECT_EQ(!c.editable, user);
        EXPECT_EQ(!c.editable, password);
        EXPECT_EQ(!c.editable, referer);
        EXPECT_FALSE(description);
        EXPECT_TRUE(passwordMasked);
        EXPECT_EQ(c.status != 3 && c.status != 5, browse);
    }
    // The caller may fix the address and the referer (the grabber's files).
    auto d = Download("http://files.example/a.zip", 0);
    CPropDlg fixed(d.get(), 1, 1);
    bool address = false, referer = false;
    Run(fixed, [&](HWND h) {
        address = ReadOnly(fixed.AddressEdit());
        referer = ReadOnly(GetDlgItem(h, IDC_FP_REFERER));
        PostMessageA(h, WM_CLOSE, 0, 0);
    });
    EXPECT_TRUE(address);
    EXPECT_TRUE(referer);
}

TEST_F(CPropDlgTest, OkStoresTheEditsAndTheAnonymousLoginIsFtpsAlone)
{
    WriteSettingString("AnonymousPassword", "guest@example.org");
    const struct {
        const char* address;
        const wchar_t* typed;
        const char* user;
        const char* expectedUser;
        const char* expectedPassword;
        const char* referer;  // typed
        std::vector<WPARAM> commands;
    } cases[] = {
        {"ftp://ftp.example/pub/a.bin", L"ftp://ftp.example/pub/b.bin", "", "anonymous", "guest@example.org", "", {5065}},
        {"http://files.example/a.zip", L"http://files.example/b.zip", "", "anonymous", "", "", {5065}},
        {"http://files.example/a.zip", L"http://files.example/c.zip", "alice", "alice", "pw", "", {5065}},
        // A new referer: the owner's row is told of it too.
        {"http://files.example/a.zip", L"http://files.example/d.zip", "", "anonymous", "", "http://ref.example/",
         {5065, 5070}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto d = Download(c.address, 0);
        d->SetLogin("someone", "old");
        orxtest::MessageRecorder owner;
        CPropDlg dialog(d.get(), 0, 0);
        dialog.ownerWindow = owner.Handle();
        d->id = 0;
        EXPECT_EQ(IDC_FP_OK, Run(dialog, [&](HWND h) {
            SetWindowTextW(dialog.AddressEdit(), c.typed);
            SetDlgItemTextA(h, IDC_FP_USER, c.user);
            SetDlgItemTextA(h, IDC_FP_PASSWORD, *c.user ? "pw" : "");
            SetWindowTextW(dialog.DescriptionEdit(), L"caf\x00e9 \x0444");
            SetDlgItemTextA(h, IDC_FP_REFERER, c.referer);
            PostMessageA(h, WM_COMMAND, IDC_FP_OK, 0);
        }));
        CString address;
        d->url.ToString(address, FALSE);
        std::wstring wide(c.typed);
        EXPECT_EQ(std::string(wide.begin(), wide.end()), std::string(address));
        EXPECT_STREQ(c.expectedUser, d->url.userName);
        EXPECT_STREQ(c.expectedPassword, d->url.password ? d->url.password : "");
        EXPECT_STREQ("caf\xc3\xa9 \xd1\x84", d->url.description);
        if (*c.referer)
            EXPECT_STREQ(c.referer, d->url.referer);
        else
            EXPECT_EQ(nullptr, d->url.referer);
        owner.PumpPending();
        EXPECT_EQ(c.commands, owner.CommandIds());
    }
}

// Answers every question of a run at once, and keeps their texts.
class QuietUi : public DownloadUi {
public:
    int Ask(HWND, const wchar_t* text, const wchar_t*, UINT) override
    {
        asked.push_back(text ? text : L"");
        return IDOK;
    }
    bool PromptLogin(const char*, const char*, const char*, HWND, CString&, CString&) override { return false; }
    int ShowCompletion(__int64, int, const wchar_t*, const wchar_t*, HWND) override { return kCompletionNone; }
    void ShowUpdateNotice() override {}
    ProgressWindow* CreateProgressWindow(SessionManager&) override { return nullptr; }
    bool Launch(const wchar_t*, const wchar_t*, const wchar_t*) override { return false; }
    std::vector<std::wstring> asked;
};

std::string RecordText(long id, const char* name)
{
    HKEY key = NULL;
    char text[512] = "";
    DWORD size = sizeof(text) - 1;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(id)).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return "<no record>";
    if (RegQueryValueExA(key, name, NULL, NULL, (BYTE*)text, &size) != ERROR_SUCCESS)
        strcpy(text, "<none>");
    RegCloseKey(key);
    return text;
}

// The dialog opens on a stopped download, which then starts (as a queue starts it: a run on its
// own thread) while the dialog is open; OK with a new address, login and referer leaves the
// running download and its record as they were, and takes only the description.
TEST_F(CPropDlgTest, ADownloadStartedWhileTheDialogIsOpenKeepsItsAddressLoginAndRecord)
{
    orxtest::ScratchFolder server{"propsrv"};
    orxtest::NginxPeer nginx(server.Path());
    nginx.At("/slow/").Directive("types { } default_type application/x-orx-pattern; limit_rate 16k;");
    ASSERT_TRUE(nginx.PutFile("slow\\placeholder", ""));
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "slow\\big.bin", 2 * 1024 * 1024));
    ASSERT_TRUE(nginx.PutFile("other\\mid.bin", std::string(1000, 'm')));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    WriteSettingString("TempPath", folder.File("tmp\\").c_str());
    WriteSettingString("LocalPath", folder.Path().c_str());
    CreateDirectoryA(folder.File("tmp").c_str(), NULL);

    QuietUi ui;
    SetDownloadUi(&ui);
    struct Reset {
        ~Reset() { SetDownloadUi(nullptr); }
    } reset;
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/slow/", "big.bin", nginx.Port()));
    d.SetLogin("anonymous", "");
    d.url.set_localFileNameW(WideString(folder.File("big.bin").c_str()).GetText());
    d.CreateNewId(0, 1);
    ASSERT_GT(d.id, 0);
    d.url.SaveToReg(d.id, 0);
    orxtest::MessageRecorder owner;
    CPropDlg dialog(&d, 0, 0);
    dialog.ownerWindow = owner.Handle();
    bool running = false, editableAtOpen = false;
    const std::string other = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/other/mid.bin";
    INT_PTR result = Run(dialog, [&](HWND h) {
        editableAtOpen = !ReadOnly(dialog.AddressEdit());
        SetWindowTextW(dialog.AddressEdit(), WideString(other.c_str()).GetText());
        SetDlgItemTextA(h, IDC_FP_USER, "bob");
        SetDlgItemTextA(h, IDC_FP_PASSWORD, "s3cret");
        SetDlgItemTextA(h, IDC_FP_REFERER, "http://ref.example/");
        SetWindowTextW(dialog.DescriptionEdit(), L"started meanwhile");
        d.DoDownload(1);
        running = orxtest::PumpUntil([&] { return d.status == 1; }, 20000);
        SendMessageA(h, WM_COMMAND, IDC_FP_OK, 0);
        if (IsWindowVisible(h))
            PostMessageA(h, WM_CLOSE, 0, 0);
    });
    EXPECT_TRUE(editableAtOpen);
    EXPECT_TRUE(running) << "the download did not start";
    EXPECT_EQ(IDC_FP_OK, result);
    CString address;
    d.url.ToString(address, FALSE);
    EXPECT_EQ("http://127.0.0.1:" + std::to_string(nginx.Port()) + "/slow/big.bin", std::string(address));
    EXPECT_STREQ("anonymous", d.url.userName);
    // The run gives itself a referer of its own; the typed one it never gets.
    EXPECT_STRNE("http://ref.example/", d.url.referer ? d.url.referer : "");
    EXPECT_STREQ("started meanwhile", d.url.description);
    EXPECT_EQ("big.bin", RecordText(d.id, "FileName"));
    EXPECT_EQ("/slow/", RecordText(d.id, "Path"));
    EXPECT_EQ("anonymous", RecordText(d.id, "User"));
    EXPECT_NE("http://ref.example/", RecordText(d.id, "Referer"));
    owner.PumpPending();
    EXPECT_TRUE(owner.CommandIds().empty()) << "nothing of the row changed but its description";
    d.StopDownload();
    EXPECT_TRUE(orxtest::PumpUntil([&] { return !d.IsBusy(); }, 30000)) << "the run did not stop";
    EXPECT_TRUE(ui.asked.empty()) << (ui.asked.empty() ? "" : std::string(ui.asked[0].begin(), ui.asked[0].end()));
    EXPECT_EQ(std::string::npos, nginx.AccessLog().find("/other/mid.bin")) << nginx.AccessLog();
    d.DeleteFromRegistry();
}

TEST_F(CPropDlgTest, AMalformedAddressKeepsTheDialogOpen)
{
    const struct {
        const char* address;
        const wchar_t* typed;
    } cases[] = {
        {"http://files.example/a.zip", L"http://bad host:0/x"},
        // An rtmp address that gives no stream: the download stays as it was, and stays alive.
        {"rtmp://media.example/app/stream", L"rtmp://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        boxes.clear();
        std::unique_ptr<SessionManager> d;
        if (std::string(c.address).rfind("rtmp", 0) == 0) {
            d.reset(new SessionManager);
            ASSERT_EQ(0, UH::SetRtmpUrl(c.address, d.get()));
        } else {
            d = Download(c.address, 0);
        }
        CString before;
        d->url.ToString(before, FALSE);
        CPropDlg dialog(d.get(), 0, 0);
        bool stillOpen = false;
        EXPECT_EQ(0, Run(dialog, [&](HWND h) {
            SetWindowTextW(dialog.AddressEdit(), c.typed);
            SendMessageA(h, WM_COMMAND, IDC_FP_OK, 0);
            stillOpen = IsWindowVisible(h) != 0;
            PostMessageA(h, WM_CLOSE, 0, 0);
        }));
        EXPECT_TRUE(stillOpen);
        CString after;
        d->url.ToString(after, FALSE);
        EXPECT_STREQ(before, after);
    }
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ("File Properties|Invalid URL entered. Please correct.", boxes[0]);
}

TEST_F(CPropDlgTest, BrowseGivesAnotherNameUnlessTheDownloadIsComplete)
{
    const std::string target = folder.File("chosen");
    g_chosenName = std::wstring(target.begin(), target.end());
    for (int status : {0, 3}) {
        SCOPED_TRACE(status);
        boxes.clear();
        auto d = Download("http://files.example/a.zip", status);
        d->url.set_localFileNameW(L"C:\\Down\\a.zip");
        orxtest::MessageRecorder owner;
        CPropDlg dialog(d.get(), 0, 0);
        dialog.ownerWindow = owner.Handle();
        std::wstring shown;
        Run(dialog, [&](HWND h) {
            SendMessageA(h, WM_COMMAND, IDC_FP_BROWSE, 0);
            shown = WideText(dialog.PathEdit());
            PostMessageA(h, WM_COMMAND, IDC_FP_OK, 0);
        });
        if (status == 0) {
            // The name chosen without an extension takes the old one.
            EXPECT_EQ(g_chosenName + L".zip", std::wstring(d->url.localFileNameW.GetText()));
            EXPECT_EQ(g_chosenName + L".zip", shown);
            EXPECT_EQ(1, dialog.localNameChanged);
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(std::wstring(L"C:\\Down\\a.zip"), std::wstring(d->url.localFileNameW.GetText()));
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ("a.zip|This download is already complete, the local path has not been changed.", boxes[0]);
        }
    }
}

TEST_F(CPropDlgTest, AMovedFileIsSaidSoAtOnceAndWhenOpened)
{
    auto d = Download("http://files.example/a.zip", 3);
    const std::string gone = folder.File("gone.zip");
    d->url.set_localFileNameW(std::wstring(gone.begin(), gone.end()).c_str());
    CPropDlg dialog(d.get(), 0, 0);
    std::wstring shown;
    bool open = false;
    Run(dialog, [&](HWND h) {
        shown = WideText(dialog.PathEdit());
        open = IsWindowEnabled(GetDlgItem(h, IDC_FP_OPEN)) != 0;
        SendMessageA(h, WM_COMMAND, IDC_FP_OPEN, 0);
        PostMessageA(h, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(L"The file has been moved.", shown);
    EXPECT_TRUE(open);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Opening downloaded file|The " + gone + " file has been moved.", boxes[0]);
}

TEST_F(CPropDlgTest, TheReferringPageOpensOnlyWhenItIsAWebPage)
{
    const struct {
        const char* page;
        bool opened;
    } cases[] = {
        {"https://pages.example/list.html", true},
        {"http://pages.example/", true},
        {"file:///C:/Windows/system32/calc.exe", false},
        {"C:\\Windows\\notepad.exe", false},
        {"ms-settings:privacy", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        opened.clear();
        auto d = Download("http://files.example/a.zip", 0);
        d->url.owWPage = c.page;
        CPropDlg dialog(d.get(), 0, 0);
        std::string link;
        Run(dialog, [&](HWND h) {
            link = orxtest::ControlText(h, IDC_FP_PAGE);
            SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_FP_PAGE, STN_CLICKED), (LPARAM)GetDlgItem(h, IDC_FP_PAGE));
            PostMessageA(h, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(c.page, link);
        EXPECT_EQ(c.opened ? 1u : 0u, opened.size());
    }
}

} // namespace
