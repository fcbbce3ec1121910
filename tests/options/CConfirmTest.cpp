// tests/options/CConfirmTest.cpp
// "Update now": the updater of the folder's name comes with its signature, runs from the program
// folder and the program exits; a file that is not the vendor's never runs, one that does not
// start is told.  And the release notes as plain text, the updater's compatibility entries, the
// bounded close of help windows.
#include "options/CConfirm.h"
#include "engine/DownloadUi.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/ProgramPointers.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "options/ServiceDownload.h"
#include "options/UpdaterLaunch.h"
#include "options/UpdateSettings.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/SigningKey.h"
#include "tests/support/UpdateHost.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using orxtest::FindOwnWindow;
using orxtest::UpdateHost;

const char kConfirmCaption[] = "New version of Orvex is available";
const char kLayersKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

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

// Dispatches this thread's messages (a window of it may be sent to) until done or the bound.
bool PumpUntil(const std::function<bool()>& done, DWORD ms)
{
    for (DWORD start = GetTickCount();;) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done())
            return true;
        if (GetTickCount() - start >= ms)
            return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
}

// Stands in for the main window: the commands it is sent.
std::vector<WPARAM> g_commands;
LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        g_commands.push_back(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

int g_releases = 0;
void CountRelease()
{
    ++g_releases;
}

std::string StandInPath()
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string path(self);
    path.resize(path.rfind('\\') + 1);
    return path + "options\\updater_fixture\\UpdaterStandIn.exe";
}

struct ConfirmRun {
    UpdateEndpoint endpoint;
    std::string notes;
    INT_PTR result = -2;
};

DWORD WINAPI ConfirmThread(LPVOID parameter)
{
    ConfirmRun* run = static_cast<ConfirmRun*>(parameter);
    CConfirm confirm(NULL);
    confirm.releaseDate = "01/01/27";
    confirm.notes = run->notes;
    confirm.endpoint = run->endpoint;
    run->result = confirm.DoModal();
    return 0;
}

struct Box {
    std::string text, caption;
};

class CConfirmTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        InitWindowsVersionFlags();
        CloseGlobalOrxRegKeyForTests();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ASSERT_TRUE(orxtest::SigningKey::Get().Ready()) << orxtest::SigningKey::Get().Error();
        WriteSettingString("TempPath", temp.Path().c_str());
        SetDownloadUi(&ui);
        previousFolder = g_programFolder;
        previousFolderW = g_programFolderW;
        previousKnown = g_programFolderKnown;
        g_programFolder = program.Path().c_str();
        g_programFolderW = WideString(program.Path().c_str());
        g_programFolderKnown = true;
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = &MainProc;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = "ConfirmTestMain";
        RegisterClassA(&windowClass);
        main = CreateWindowA("ConfirmTestMain", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
        previousMain = MainWindowHandle;
        MainWindowHandle = main;
        SetInstanceReleaser(&CountRelease);
        g_commands.clear();
        g_releases = 0;
    }
    void TearDown() override
    {
        SetInstanceReleaser(nullptr);
        MainWindowHandle = previousMain;
        DestroyWindow(main);
        g_programFolder = previousFolder;
        g_programFolderW = previousFolderW;
        g_programFolderKnown = previousKnown;
        SetDownloadUi(nullptr);
        ResetServiceRunsForTests();
        CloseGlobalOrxRegKeyForTests();
    }
    void StartHost()
    {
        std::string error;
        ASSERT_TRUE(host.Start(&error)) << error;
        host.UseAsUpdateHost();
        ASSERT_TRUE(orxtest::ReadWholeFile(StandInPath(), &standIn)) << StandInPath();
    }
    // Shows the dialog on a thread of its own, presses a button of it (click: a real click), and
    // waits for the end.
    ConfirmRun Press(int button, const std::string& notes, std::vector<Box>* boxes, std::string* shownNotes,
                     bool click = false)
    {
        ConfirmRun run;
        run.endpoint = ReadUpdateEndpoint();
        run.notes = notes;
        ScopedMessageBoxHandler handler([&](HWND, const char* text, const char* caption, UINT) {
            boxes->push_back({text, caption});
            return IDOK;
        });
        HANDLE thread = CreateThread(NULL, 0, &ConfirmThread, &run, 0, NULL);
        HWND dialog = NULL;
        EXPECT_TRUE(PumpUntil([&] { return (dialog = FindOwnWindow(kConfirmCaption)) != NULL; }, 10000));
        if (dialog) {
            char text[4096] = "";
            SendMessageA(GetDlgItem(dialog, 1193), WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
            *shownNotes = text;
            std::string failure;
            if (click) {
                EXPECT_TRUE(orxtest::ClickControl(dialog, button, &failure)) << failure;
            } else {
                PostMessageA(dialog, WM_COMMAND, button, 0);
            }
        }
        EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 30000));
        if (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0)
            StopServiceRuns();
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        return run;
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"confirmhost"};
    orxtest::ScratchFolder temp{"confirmtemp"};
    orxtest::ScratchFolder program{"confirmprogram"};
    UpdateHost host{folder.Path()};
    QuietUi ui;
    std::string standIn;
    HWND main = NULL, previousMain = NULL;
    CString previousFolder;
    WideString previousFolderW;
    bool previousKnown = false;
};

TEST_F(CConfirmTest, UpdateNowRunsOnlyTheVendorsUpdaterOfTheFolder)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    const std::string updater = program.File("orxupdt.exe"), marker = program.File("updater-ran.txt");
    const std::string layerName = updater;
    std::string flipped = standIn;
    flipped[flipped.size() / 2] ^= 0x01;
    enum Signature { kGood, kFlipped, kOtherKey, kNone, kHuge };
    enum Ends { kRuns, kRefused, kNoProgram };
    const std::string noProgram = "signed, but no program";
    const struct {
        const char* why;
        const char* folder;
        const char* served;
        Signature signature;
        Ends ends;
        const std::string* bytes;  // the stand-in when null
        bool click;                // a real click on "Update now"
    } cases[] = {
        {"the default folder serves orxupdt2.exe", "/data/fv/", "orxupdt2.exe", kGood, kRuns, nullptr, true},
        {"so does /a/dc/", "/a/dc/", "orxupdt2.exe", kGood, kRuns, nullptr, false},
        {"any other folder serves orxupdt.exe", "/a/svfs/2c/", "orxupdt.exe", kGood, kRuns, nullptr, false},
        {"one byte flipped after signing", "/data/fv/", "orxupdt2.exe", kFlipped, kRefused, nullptr, false},
        {"signed by another key", "/data/fv/", "orxupdt2.exe", kOtherKey, kRefused, nullptr, false},
        {"no signature on the server", "/data/fv/", "orxupdt2.exe", kNone, kRefused, nullptr, false},
        {"a signature file far too long", "/data/fv/", "orxupdt2.exe", kHuge, kRefused, nullptr, false},
        {"the vendor's file that does not start", "/data/fv/", "orxupdt2.exe", kGood, kNoProgram, &noProgram, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        WriteSettingString("UpdateFolder", c.folder);
        const std::string path = std::string(c.folder).substr(1) + c.served;
        std::string error;
        const orxtest::SigningKey& key = orxtest::SigningKey::Get(c.signature == kOtherKey ? "other" : "vendor");
        ASSERT_TRUE(host.PutSigned(path, c.bytes ? *c.bytes : standIn, key, &error)) << error;
        if (c.signature == kFlipped) {
            ASSERT_TRUE(host.PutFile(path, flipped));
        }
        if (c.signature == kNone)
            host.Remove(path + ".sig");
        if (c.signature == kHuge) {
            ASSERT_TRUE(host.PutFile(path + ".sig", std::string(64 * 1024, 'S')));
        }
        // An old updater goes first; the compatibility entry for its path goes too.
        ASSERT_TRUE(orxtest::WriteWholeFile(updater, "old updater"));
        DeleteFileA(marker.c_str());
        HKEY layers;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kLayersKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                 &layers, NULL));
        RegSetValueExA(layers, layerName.c_str(), 0, REG_SZ, (const BYTE*)"WIN98", 6);
        RegSetValueExA(layers, "C:\\other.exe", 0, REG_SZ, (const BYTE*)"WIN98", 6);
        g_commands.clear();
        g_releases = 0;
        const size_t logged = host.LogLines();
        std::vector<Box> boxes;
        std::string shownNotes;
        ConfirmRun run = Press(1162, "", &boxes, &shownNotes, c.click);
        const std::string requests = host.LogSince(logged);
        EXPECT_NE(std::string::npos, requests.find("GET " + std::string(c.folder) + c.served + " HTTP/1.1 200"))
            << requests;
        EXPECT_EQ(std::string::npos, requests.find(" 401 ")) << requests;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(layers, layerName.c_str(), NULL, NULL, NULL, NULL));
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(layers, "C:\\other.exe", NULL, NULL, NULL, NULL));
        RegCloseKey(layers);
        if (c.ends == kRuns) {
            EXPECT_EQ(IDOK, run.result);
            std::string ran;
            EXPECT_TRUE(PumpUntil([&] { return orxtest::ReadWholeFile(marker, &ran); }, 20000));
            // Started by its full path, working in the program folder.
            EXPECT_EQ(updater + "\n" + program.Path().substr(0, program.Path().size() - 1) + "\n", ran);
            EXPECT_EQ(std::vector<WPARAM>{32772}, g_commands);
            EXPECT_EQ(1, g_releases);
            EXPECT_TRUE(boxes.empty());
        } else if (c.ends == kNoProgram) {
            // The user is told and the program keeps running.
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(marker.c_str()));
            EXPECT_TRUE(g_commands.empty());
            EXPECT_EQ(0, g_releases);
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ(GetFixedText(20339), boxes[0].text);
            EXPECT_EQ("Orvex", boxes[0].caption);
        } else {
            EXPECT_NE(IDOK, run.result);
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(updater.c_str()));
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(marker.c_str()));
            EXPECT_TRUE(g_commands.empty());
            EXPECT_EQ(0, g_releases);
            ASSERT_EQ(1u, boxes.size());
            EXPECT_NE(std::string::npos, boxes[0].text.find("orxupdt.exe")) << boxes[0].text;
            EXPECT_NE(std::string::npos, boxes[0].text.find("deleted")) << boxes[0].text;
        }
        RegDeleteKeyA(HKEY_CURRENT_USER, kLayersKey);
    }
}

// The notes are text whatever they look like; Cancel fetches nothing.
TEST_F(CConfirmTest, TheNotesAreShownAsTheyAreAndCancelFetchesNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    const std::string notes = "{\\rtf1\\ansi {\\b Bold} news}\r\nSecond line\r\n";
    for (bool click : {false, true}) {
        SCOPED_TRACE(click ? "a real click" : "the command");
        const size_t logged = host.LogLines();
        std::vector<Box> boxes;
        std::string shown;
        ConfirmRun run = Press(1086, notes, &boxes, &shown, click);
        EXPECT_EQ(IDCANCEL, run.result);
        EXPECT_EQ(notes, shown);
        EXPECT_EQ("", host.LogSince(logged));
        EXPECT_TRUE(g_commands.empty());
    }
}

LRESULT CALLBACK StubbornProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return message == WM_CLOSE ? 0 : DefWindowProcA(window, message, wParam, lParam);
}

struct Hung {
    HANDLE release, created;
    HWND window;
};

DWORD WINAPI HungWindowThread(LPVOID parameter)
{
    Hung* hung = static_cast<Hung*>(parameter);
    hung->window = CreateWindowA("ManualStubborn", "Orvex Manual", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    SetEvent(hung->created);
    WaitForSingleObject(hung->release, 60000);
    DestroyWindow(hung->window);
    return 0;
}

DWORD WINAPI CloserThread(LPVOID left)
{
    *static_cast<int*>(left) = CloseHelpViewers(2);
    return 0;
}

// A stubborn or hung help window does not hold the update: its close is waited for a bounded time.
TEST(HelpViewerCloseTest, ClosingTheManualsIsBounded)
{
    ResetFixedTextsToEnglish();
    WNDCLASSA closable = {};
    closable.lpfnWndProc = DefWindowProcA;
    closable.hInstance = GetModuleHandleA(NULL);
    closable.lpszClassName = "ManualClosable";
    RegisterClassA(&closable);
    WNDCLASSA stubborn = closable;
    stubborn.lpszClassName = "ManualStubborn";
    stubborn.lpfnWndProc = &StubbornProc;
    RegisterClassA(&stubborn);
    HWND gone = CreateWindowA("ManualClosable", "Orvex Manual", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    HWND kept = CreateWindowA("ManualStubborn", "Orvex Manual", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    // A window whose thread answers nothing at all.
    HANDLE release = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE created = CreateEventA(NULL, TRUE, FALSE, NULL);
    Hung hung = {release, created, NULL};
    HANDLE hungThread = CreateThread(NULL, 0, &HungWindowThread, &hung, 0, NULL);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(created, 10000));
    // Windows of this thread answer from inside the sends; the closes run while this thread waits.
    int left = -1;
    DWORD start = GetTickCount();
    HANDLE closer = CreateThread(NULL, 0, &CloserThread, &left, 0, NULL);
    EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(closer, 0) == WAIT_OBJECT_0; }, 20000));
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_EQ(2, left);
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_TRUE(IsWindow(kept));
    SetEvent(release);
    WaitForSingleObject(hungThread, 10000);
    CloseHandle(hungThread);
    CloseHandle(closer);
    CloseHandle(release);
    CloseHandle(created);
    DestroyWindow(kept);
}

} // namespace
