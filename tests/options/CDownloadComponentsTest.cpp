// tests/options/CDownloadComponentsTest.cpp
// The component download against nginx: a help file, a language file and the browser package
// arrive only with the vendor's signature; the question, the stop in the progress window, names
// and places the dialog refuses; and the help viewer and the language offer through it.
#include "options/CDownloadComponents.h"
#include "app/LanguageOffer.h"
#include "app/ServiceSetup.h"
#include "dialogs/DialogDownloadUi.h"
#include "engine/DownloadUi.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/WideString.h"
#include "options/HelpViewer.h"
#include "options/ServiceDownload.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/SigningKey.h"
#include "tests/support/UpdateHost.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using orxtest::UpdateHost;

class QuietUi : public DownloadUi {
public:
    int Ask(HWND, const wchar_t*, const wchar_t*, UINT) override
    {
        ++asks;
        return IDOK;
    }
    bool PromptLogin(const char*, const char*, const char*, HWND, CString&, CString&) override { return false; }
    int ShowCompletion(__int64, int, const wchar_t*, const wchar_t*, HWND) override { return kCompletionNone; }
    void ShowUpdateNotice() override {}
    ProgressWindow* CreateProgressWindow(SessionManager&) override { return nullptr; }
    bool Launch(const wchar_t*, const wchar_t*, const wchar_t*) override { return false; }
    int asks = 0;
};

std::wstring Wide(const std::string& text)
{
    return WideString(text.c_str()).GetText();
}

// A step run from a timer of this thread while a modal loop runs, until it says it is done.
std::function<bool()> g_step;
void CALLBACK StepTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    if (g_step && g_step())
        KillTimer(NULL, id);
}

struct ProgressSearch {
    HWND found;
};

BOOL CALLBACK TakeProgressWindow(HWND window, LPARAM parameter)
{
    if (IsWindowVisible(window) && GetDlgItem(window, 1158)) {
        reinterpret_cast<ProgressSearch*>(parameter)->found = window;
        return FALSE;
    }
    return TRUE;
}

class CDownloadComponentsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        CloseGlobalOrxRegKeyForTests();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ASSERT_TRUE(orxtest::SigningKey::Get().Ready()) << orxtest::SigningKey::Get().Error();
        WriteSettingString("TempPath", temp.Path().c_str());
        SetDownloadUi(&ui);
        previousFolder = g_programFolder;
        previousKnown = g_programFolderKnown;
        g_programFolder = program.Path().c_str();
        g_programFolderKnown = true;
        CreateDirectoryA(program.File("Languages").c_str(), NULL);
        std::string error;
        host.Nginx().At("/slow/").Directive("limit_rate 2k;");
        ASSERT_TRUE(host.Start(&error)) << error;
        host.UseAsUpdateHost(false);
    }
    void TearDown() override
    {
        HelpViewer::SetHelpFileDownloader(nullptr);
        HelpViewer::SetOpenerForTests(nullptr);
        SetComponentDownloader(nullptr);
        g_programFolder = previousFolder;
        g_programFolderKnown = previousKnown;
        SetDownloadUi(nullptr);
        CloseGlobalOrxRegKeyForTests();
    }
    bool Put(const std::string& path, const std::string& bytes)
    {
        std::string error;
        bool put = host.PutSigned(path, bytes, orxtest::SigningKey::Get(), &error);
        EXPECT_TRUE(put) << error;
        return put;
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"componenthost"};
    orxtest::ScratchFolder temp{"componenttemp"};
    orxtest::ScratchFolder program{"componentprogram"};
    UpdateHost host{folder.Path()};
    QuietUi ui;
    CString previousFolder;
    bool previousKnown = false;
};

TEST_F(CDownloadComponentsTest, AComponentArrivesOnlyWithTheVendorsSignature)
{
    // Ten "012345678\n" lines: 100 bytes.
    std::string content;
    for (int i = 0; i < 10; ++i)
        content += "012345678\n";
    enum Signature { kGood, kFlipped, kOtherKey, kNone, kMissingFile };
    const struct {
        const char* why;
        const char* folder;
        const char* name;
        std::string target;
        Signature signature;
    } cases[] = {
        {"a help file", "/data/v4/", "orxapp.chm", program.File("orxapp.chm"), kGood},
        {"a language file", "/languages/", "orx_deutsch.lng", program.File("Languages\\orx_deutsch.lng"), kGood},
        {"the browser package", "/data/v5/", "orxmzcc.xpi", program.File("orxmzcc.xpi"), kGood},
        {"one byte flipped after signing", "/data/v4/", "grabber.chm", program.File("grabber.chm"), kFlipped},
        {"signed by another key", "/data/v4/", "tutor.chm", program.File("tutor.chm"), kOtherKey},
        {"no signature on the server", "/data/v4/", "scheduler.chm", program.File("scheduler.chm"), kNone},
        {"no file on the server", "/data/v4/", "gone.chm", program.File("gone.chm"), kMissingFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = std::string(c.folder).substr(1) + c.name;
        std::string error;
        if (c.signature != kMissingFile) {
            ASSERT_TRUE(host.PutSigned(path, content,
                                       orxtest::SigningKey::Get(c.signature == kOtherKey ? "other" : "vendor"), &error))
                << error;
        }
        if (c.signature == kFlipped) {
            std::string flipped = content;
            flipped[37] ^= 0x20;
            ASSERT_TRUE(host.PutFile(path, flipped));
        }
        if (c.signature == kNone)
            host.Remove(path + ".sig");
        std::vector<std::string> boxes;
        ScopedMessageBoxHandler handler([&](HWND, const char* text, const char*, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        const size_t logged = host.LogLines();
        bool arrived = DownloadComponent(NULL, nullptr, host.Server().c_str(), c.folder, c.name, Wide(c.target).c_str());
        const std::string requests = host.LogSince(logged);
        EXPECT_NE(std::string::npos, requests.find(std::string("GET ") + c.folder + c.name + " HTTP/1.1")) << requests;
        std::string data;
        if (c.signature == kGood) {
            EXPECT_TRUE(arrived);
            EXPECT_TRUE(orxtest::ReadWholeFile(c.target, &data));
            EXPECT_EQ(content, data);
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_FALSE(arrived);
            EXPECT_FALSE(orxtest::ReadWholeFile(c.target, &data));
            // The user hears of a file that came unsigned; of a missing one the download itself tells.
            ASSERT_EQ(c.signature == kMissingFile ? 0u : 1u, boxes.size());
            if (!boxes.empty()) {
                EXPECT_NE(std::string::npos, boxes[0].find(c.name)) << boxes[0];
            }
        }
    }
}

// Names, folders and hosts the dialog refuses are never asked for.
TEST_F(CDownloadComponentsTest, HostileNamesAndPlacesAreRefusedAtOnce)
{
    const std::string server = host.Server();
    const std::wstring target = Wide(program.File("x.chm"));
    const struct {
        const char* why;
        std::string host;
        const char* folder;
        const char* name;
    } cases[] = {
        {"a name with a path", server, "/data/v4/", "..\\..\\x.chm"},
        {"a name with a slash", server, "/data/v4/", "a/x.chm"},
        {"a name with a query", server, "/data/v4/", "x.chm?y"},
        {"an empty name", server, "/data/v4/", ""},
        {"a name far too long", server, "/data/v4/", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.chm"},
        {"a folder up the tree", server, "/../../", "x.chm"},
        {"a folder without its slashes", server, "data", "x.chm"},
        {"a host with a login", "http://user:pw@127.0.0.1:" + std::to_string(host.Nginx().Port()), "/data/v4/",
         "x.chm"},
        {"no host", "", "/data/v4/", "x.chm"},
    };
    const size_t logged = host.LogLines();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(DownloadComponent(NULL, nullptr, c.host.c_str(), c.folder, c.name, target.c_str()));
    }
    EXPECT_FALSE(DownloadComponent(NULL, nullptr, server.c_str(), "/data/v4/", "x.chm", L""));
    EXPECT_EQ("", host.LogSince(logged));
}

HWND g_giveUp = NULL;
void CALLBACK GiveUpTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(NULL, timer);
    if (IsWindow(g_giveUp))
        PostMessageA(g_giveUp, WM_COMMAND, IDCANCEL, 0);
}

// Asked first: Cancel fetches nothing, OK fetches the file.
TEST_F(CDownloadComponentsTest, TheQuestionComesFirstWhenAsked)
{
    ASSERT_TRUE(Put("data/v4/orxapp.chm", "help"));
    const std::wstring target = Wide(program.File("orxapp.chm"));
    const struct {
        int answer;
        bool click;  // a real click, else the command
    } cases[] = {{IDCANCEL, false}, {IDOK, false}, {IDCANCEL, true}, {IDOK, true}};
    for (const auto& c : cases) {
        const int answer = c.answer;
        SCOPED_TRACE(std::to_string(answer) + (c.click ? ", clicked" : ", the command"));
        DeleteFileW(target.c_str());
        const size_t logged = host.LogLines();
        std::string shown;
        UINT_PTR giveUp = 0;
        INT_PTR ended = orxtest::RunModalDialog(
            [&] {
                return (INT_PTR)DownloadComponent(NULL, "Fetch the help file?", host.Server().c_str(), "/data/v4/",
                                                  "orxapp.chm", target.c_str());
            },
            [&](HWND dialog) {
                shown = orxtest::ControlText(dialog, 1258);
                std::string failure;
                if (c.click) {
                    EXPECT_TRUE(orxtest::ClickControl(dialog, answer, &failure)) << failure;
                    // A click that does not land must not leave the dialog up for good.
                    g_giveUp = dialog;
                    giveUp = SetTimer(NULL, 0, 5000, &GiveUpTimer);
                } else {
                    PostMessageA(dialog, WM_COMMAND, answer, 0);
                }
            });
        if (giveUp)
            KillTimer(NULL, giveUp);
        EXPECT_EQ("Fetch the help file?", shown);
        EXPECT_EQ(answer == IDOK ? 1 : 0, ended);
        const std::string requests = host.LogSince(logged);
        EXPECT_EQ(answer == IDOK, requests.find("GET /data/v4/orxapp.chm HTTP/1.1 200") != std::string::npos)
            << requests;
        EXPECT_EQ(answer == IDOK, GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES);
    }
}

// Stopped in its progress window, the component download ends with Cancel and leaves no file.
TEST_F(CDownloadComponentsTest, AStopInTheProgressWindowEndsWithCancel)
{
    DialogDownloadUi dialogs(ui);
    SetDownloadUi(&dialogs);
    ASSERT_TRUE(Put("slow/orxmzcc.xpi", std::string(256 * 1024, 'p')));
    const std::wstring target = Wide(program.File("orxmzcc.xpi"));
    bool clicked = false;
    g_step = [&] {
        ProgressSearch search = {NULL};
        EnumThreadWindows(GetCurrentThreadId(), &TakeProgressWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            return false;
        PostMessageA(search.found, WM_COMMAND, 1158, 0);
        clicked = true;
        return true;
    };
    UINT_PTR timer = SetTimer(NULL, 0, 50, &StepTimer);
    DWORD start = GetTickCount();
    bool arrived = DownloadComponent(NULL, nullptr, host.Server().c_str(), "/slow/", "orxmzcc.xpi", target.c_str());
    KillTimer(NULL, timer);
    g_step = nullptr;
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(arrived);
    EXPECT_LT(GetTickCount() - start, 15000u);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(target.c_str()));
    SetDownloadUi(&ui);
}

std::vector<std::string> g_opened;
void RecordOpen(HWND, const char* path, bool oldStyle, DWORD)
{
    g_opened.push_back(std::string(oldStyle ? "winhelp " : "open ") + path);
}

// A missing help file is offered, fetched from the update host and opened.
TEST_F(CDownloadComponentsTest, TheHelpViewerFetchesAMissingHelpFile)
{
    ASSERT_TRUE(Put("data/v4/orxapp.chm", "the help"));
    InstallHelpFileDownloads();
    HelpViewer::SetOpenerForTests(&RecordOpen);
    g_opened.clear();
    std::string question;
    orxtest::RunModalDialog(
        [&] {
            HelpViewer(NULL).ShowTopic(12, "Update.htm");
            return (INT_PTR)0;
        },
        [&](HWND dialog) {
            question = orxtest::ControlText(dialog, 1258);
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
    EXPECT_EQ(GetFixedText(20234), question);
    EXPECT_EQ(std::vector<std::string>{"open " + program.File("orxapp.chm") + "::/Update.htm"}, g_opened);
    std::string data;
    EXPECT_TRUE(orxtest::ReadWholeFile(program.File("orxapp.chm"), &data));
    EXPECT_EQ("the help", data);
}

// The language offer fetches the language file from the language server, asked once already.
TEST_F(CDownloadComponentsTest, TheLanguageOfferFetchesThroughTheComponentDownload)
{
    ASSERT_TRUE(Put("languages/orx_deutsch.lng", "; Deutsch\r\n"));
    WriteSettingString("LanguageServer", host.Server().c_str());
    SetDownloadUi(InstallServiceDownloads(ui, nullptr));
    ComponentDownloader download = GetComponentDownloader();
    ASSERT_TRUE(download != nullptr);
    const std::string target = program.File("Languages\\orx_deutsch.lng");
    EXPECT_TRUE(download("/languages/", "orx_deutsch.lng", Wide(target).c_str()));
    std::string data;
    EXPECT_TRUE(orxtest::ReadWholeFile(target, &data));
    EXPECT_EQ("; Deutsch\r\n", data);
    SetDownloadUi(&ui);
}

} // namespace
