// tests/click_agent/ClickAgentProgramTest.cpp
// The real ClickAgent.exe started from a folder of the test's own (its one instance, its settings
// key, its hook library), and the agent's hand-off into the real program's link receiver, which
// the call starts through COM.
#include "click_agent/ClickKeys.h"
#include "tests/click_agent/AgentTestSupport.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <memory>
#include <shlwapi.h>

namespace {

using orxtest::ReadWholeFile;
using orxtest::ScratchFolder;

const char kAgentTitle[] = "Orx agent for click monitoring in IE-based browsers";
const char kSettings[] = "Software\\OrvexData";

std::string BuildFolder()
{
    std::string path = orxtest::ProgramPath();
    path.resize(path.rfind('\\'));
    path.resize(path.rfind('\\') + 1);
    return path;
}

std::string AgentBuilt()
{
    return BuildFolder() + "click_agent\\ClickAgent.exe";
}

std::string HookLibraryBuilt()
{
    return BuildFolder() + "tests\\click_agent\\hook_fixture\\orxmkb.dll";
}

// The agent's window of that process, once its initialisation is done (a sent message comes back
// only after it); null when none came within the time.
HWND AgentWindowOf(HANDLE agent, DWORD timeoutMs)
{
    const DWORD id = GetProcessId(agent);
    for (const DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs;) {
        for (HWND w = FindWindowA(NULL, kAgentTitle); w; w = FindWindowExA(NULL, w, NULL, kAgentTitle)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            DWORD_PTR answer = 0;
            if (owner == id && SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &answer))
                return w;
        }
        if (WaitForSingleObject(agent, 50) == WAIT_OBJECT_0)
            return NULL;
    }
    return NULL;
}

// The agent started as the main program starts it: hidden, without arguments, in that folder (the
// program tests' start would write the program's settings).
HANDLE StartAgent(const std::string& agent, const std::string& folder)
{
    std::string commandLine = "\"" + agent + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(agent.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, NULL, folder.c_str(), &startup, &started))
        return NULL;
    CloseHandle(started.hThread);
    return started.hProcess;
}

std::string Calls(const std::string& path)
{
    std::string calls;
    ReadWholeFile(path, &calls);
    return calls;
}

class ClickAgentProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        ASSERT_TRUE(CopyFileA(AgentBuilt().c_str(), m_folder.File("ClickAgent.exe").c_str(), FALSE)) << AgentBuilt();
    }
    std::string Agent() const { return m_folder.File("ClickAgent.exe"); }

    orxtest::ScratchRegistry m_registry;
    ScratchFolder m_folder{"agent"};
    ScratchFolder m_working{"agentcwd"};
};

// One agent a user: a second start ends at once with exit code 0 and leaves the first alone.
TEST_F(ClickAgentProgramTest, ASecondStartEndsAtOnceAndLeavesTheFirstAlone)
{
    orxtest::WriteAgentDword(kSettings, "RunClickAgent", 1);
    orxtest::ProgramGuard first, second;
    first.program = StartAgent(Agent(), m_working.Path());
    ASSERT_TRUE(first.program != NULL);
    HWND window = AgentWindowOf(first.program, 30000);
    ASSERT_TRUE(window != NULL);
    second.program = StartAgent(Agent(), m_working.Path());
    ASSERT_TRUE(second.program != NULL);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second.program, 30000));
    DWORD code = 99;
    GetExitCodeProcess(second.program, &code);
    EXPECT_EQ(0u, code);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(first.program, 0));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    // The main program ends it this way.
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first.program, 30000));
}

// The hook library is taken only from the agent's own folder, and only with the settings key;
// the hook the agent installed is removed at its end.
TEST_F(ClickAgentProgramTest, TheHookLibraryComesOnlyFromTheAgentsFolder)
{
    const struct {
        const char* name;
        bool settingsKey;
        bool besideAgent;
        bool inWorkingFolder;
        bool windows98;
        const char* calls;
    } cases[] = {
        {"beside the agent", true, true, false, false, "InstallMouseHook\nRemoveMouseHook\n"},
        {"no settings key", false, true, false, false, ""},
        {"planted in the working folder", true, false, true, false, ""},
        // The keyboard hook only on Windows 9x, which Wine plays for the agent's file name.
        {"on Windows 98", true, true, false, true, "InstallHook\nInstallMouseHook\nRemoveHook\nRemoveMouseHook\n"},
    };
    const char kAgentVersion[] = "Software\\Wine\\AppDefaults\\ClickAgent.exe";
    struct VersionGuard {
        const char* key;
        ~VersionGuard() { SHDeleteKeyA(HKEY_CURRENT_USER, key); }
    } versionGuard = {kAgentVersion};
    const std::string beside = m_folder.File("orxmkb.dll"), planted = m_working.File("orxmkb.dll");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SHDeleteKeyA(HKEY_CURRENT_USER, kSettings);
        SHDeleteKeyA(HKEY_CURRENT_USER, kAgentVersion);
        if (c.windows98) {
            HKEY version;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kAgentVersion, 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                     &version, NULL));
            RegSetValueExA(version, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("win98"), 6);
            RegCloseKey(version);
        }
        if (c.settingsKey)
            orxtest::WriteAgentDword(kSettings, "RunClickAgent", 1);
        ASSERT_EQ(c.settingsKey, orxtest::KeyExists(HKEY_CURRENT_USER, kSettings));
        for (const std::string& copy : {beside, planted, m_folder.File("orxmkb-calls.txt"), m_working.File("orxmkb-calls.txt")})
            DeleteFileA(copy.c_str());
        ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(beside.c_str()));
        ASSERT_EQ("", Calls(m_folder.File("orxmkb-calls.txt")));
        if (c.besideAgent) {
            ASSERT_TRUE(CopyFileA(HookLibraryBuilt().c_str(), beside.c_str(), FALSE)) << HookLibraryBuilt();
        }
        if (c.inWorkingFolder) {
            ASSERT_TRUE(CopyFileA(HookLibraryBuilt().c_str(), planted.c_str(), FALSE));
        }
        orxtest::ProgramGuard agent;
        agent.program = StartAgent(Agent(), m_working.Path());
        HWND window = AgentWindowOf(agent.program, 30000);
        ASSERT_TRUE(window != NULL);
        EXPECT_FALSE(IsWindowVisible(window));
        PostMessageA(window, WM_CLOSE, 0, 0);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(agent.program, 30000));
        EXPECT_EQ(c.calls, Calls(m_folder.File("orxmkb-calls.txt")));
        EXPECT_EQ("", Calls(m_working.File("orxmkb-calls.txt")));
    }
}

// Command 1000 asks whether to turn the agent off: No leaves it running, Yes stores that it is not
// to be started again and ends it with exit code 0.
TEST_F(ClickAgentProgramTest, TurningTheAgentOffStoresItAndEndsIt)
{
    const struct {
        int answer;
        DWORD stored;
        bool ends;
    } cases[] = {{IDNO, 1, false}, {IDYES, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        orxtest::WriteAgentDword(kSettings, "RunClickAgent", 1);
        orxtest::ProgramGuard agent;
        agent.program = StartAgent(Agent(), m_working.Path());
        HWND window = AgentWindowOf(agent.program, 30000);
        ASSERT_TRUE(window != NULL);
        PostMessageA(window, WM_COMMAND, 1000, 0);
        HWND box = NULL;
        for (const DWORD start = GetTickCount(); !box && GetTickCount() - start < 30000;) {
            box = FindWindowA("#32770", "Orx Agent");
            if (!box)
                WaitForSingleObject(agent.program, 50);
        }
        ASSERT_TRUE(box != NULL);
        DWORD owner = 0;
        GetWindowThreadProcessId(box, &owner);
        EXPECT_EQ(GetProcessId(agent.program), owner);
        char text[1024] = "";
        GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
        EXPECT_EQ(0, strncmp(text, "This is an Orx agent for click monitoring in IE-based browsers", 62)) << text;
        PostMessageA(box, WM_COMMAND, c.answer, 0);
        if (c.ends) {
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(agent.program, 30000));
            DWORD code = 99;
            GetExitCodeProcess(agent.program, &code);
            EXPECT_EQ(0u, code);
        } else {
            for (const DWORD start = GetTickCount(); IsWindow(box) && GetTickCount() - start < 30000;)
                WaitForSingleObject(agent.program, 50);
            EXPECT_FALSE(IsWindow(box));
            EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(agent.program, 0));
            PostMessageA(window, WM_CLOSE, 0, 0);
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(agent.program, 30000));
        }
        DWORD type = 0;
        std::string stored;
        ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kSettings, "RunClickAgent", &type, &stored));
        ASSERT_EQ(4u, stored.size());
        DWORD value = 0;
        memcpy(&value, stored.data(), 4);
        EXPECT_EQ(c.stored, value);
    }
}

const char kProgramTitle[] = "Orvex 6.05";
const WPARAM kExitCommand = 32772;

struct ShownText {
    const std::string* text;
    bool found;
};

BOOL CALLBACK FindShownText(HWND child, LPARAM data)
{
    ShownText* search = reinterpret_cast<ShownText*>(data);
    char name[16] = "", text[4096] = "";
    GetClassNameA(child, name, sizeof(name));
    SendMessageA(child, WM_GETTEXT, sizeof(text), (LPARAM)text);
    search->found = lstrcmpiA(name, "Edit") == 0 && IsWindowVisible(child) && *search->text == text;
    return !search->found;
}

// A visible edit of the dialog shows the text.
bool ShowsText(HWND dialog, const std::string& text)
{
    ShownText search = {&text, false};
    EnumChildWindows(dialog, FindShownText, (LPARAM)&search);
    return search.found;
}

// A top-level window of that caption and process, or null when none came within the time.
HWND WindowOfProcess(const char* caption, DWORD processId, DWORD timeoutMs)
{
    for (const DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs;) {
        for (HWND w = FindWindowA(NULL, caption); w; w = FindWindowExA(NULL, w, NULL, caption)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == processId)
                return w;
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    }
    return NULL;
}

bool ForceKeyDown(int key)
{
    return key == VK_CONTROL;
}

bool NoOtherKeys(BYTE*)
{
    return true;
}

// What the agent reads at a click; the program started by a call may store its own settings.
void WriteClickSettings()
{
    orxtest::WriteAgentDword(std::string(kSettings) + "\\OrxBI\\IEXPLORE", "int", 1);
    orxtest::WriteAgentText("Extensions", "ZIP");
    // A download dialog cancelled asks nothing more.
    orxtest::WriteAgentDword(kSettings, "DontShowDlgOnCancel", 1);
    // The program stores its defaults of every key (Alt prevents, Insert forces): Ctrl alone forces.
    const struct {
        const char* name;
        DWORD on;
    } keys[] = {{"UseKeyToPrevent", 0}, {"UseKeyToForce", 1}, {"AltF", 0}, {"CtrlF", 1}, {"ShiftF", 0}, {"InsF", 0},
                {"CheckMouse", 0}};
    for (const auto& k : keys)
        orxtest::WriteAgentDword(std::string(kSettings) + "\\SpecialKeys", k.name, k.on);
}

// The agent's clicks reach the real program, which COM starts for the first call: a link it takes
// cancels the browser's navigation and opens its download dialog with the address; a link it
// declines, or one the agent refuses, leaves the navigation to the browser.
TEST_F(ClickAgentProgramTest, TheProgramsReceiverTakesTheClicksTheAgentHandsOver)
{
    // A first start registers the receiver's class and its type library where COM looks.
    {
        HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
        orxtest::ProgramGuard program;
        program.program = orxtest::StartProgram({});
        HANDLE marks[2] = {ready, program.program};
        ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, marks, FALSE, 60000));
        PostMessageA(WindowOfProcess(kProgramTitle, GetProcessId(program.program), 30000), WM_COMMAND, kExitCommand, 0);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(program.program, 60000));
        CloseHandle(ready);
    }
    orxtest::PrepareProgramUserKey();
    WriteClickSettings();
    // Nothing listens there: what the program would fetch fails at once.
    const std::wstring host = L"http://127.0.0.1:1";
    ASSERT_TRUE(SUCCEEDED(OleInitialize(NULL)));
    orxtest::ShellWindowsStandIn windows;
    orxtest::BrowserStandIn browser(L"C:\\Avant\\avant.exe", L"Avant", NULL);
    browser.location = host + L"/downloads.html";
    windows.browsers = {&browser};
    orxtest::GivenShellWindows() = &windows;
    click_agent::CloseAgentKeys();
    click_agent::CDownloaderDlg::SetShellWindowsSource(orxtest::GiveShellWindows);
    {
        click_agent::CDownloaderDlg dialog;
        ASSERT_TRUE(dialog.Create(click_agent::IDD_CLICK_AGENT));
        MSG msg;
        for (int i = 0; i < 100 && PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE); ++i)
            DispatchMessageA(&msg);
        ASSERT_EQ(1u, dialog.ConnectedBrowsers());
        const std::wstring longAddress = L"http://127.0.0.1:1/" + std::wstring(2000 - 24, L'x') + L"b.zip";
        const struct {
            const char* name;
            std::wstring address;
            bool forced;
            bool taken;
        } cases[] = {
            // An automatic ftp link first: the program's answer comes inside the call that starts it
            // (an http one would wait for the program's content probe).
            {"listed", L"ftp://127.0.0.1:1/pub/agent-a.zip", false, true},
            {"forced with a query", host + L"/get.php?f=agent-b.zip", true, true},
            {"marked", host + L"/page.html -orxdownload", false, true},
            {"declined by the program", L"http:///agent-d.zip", false, false},
            {"2000 characters", longAddress, true, false},
        };
        // The first call starts the program.
        for (const DWORD start = GetTickCount(); FindWindowA(NULL, kProgramTitle) && GetTickCount() - start < 30000;)
            MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
        ASSERT_TRUE(FindWindowA(NULL, kProgramTitle) == NULL) << "the program still runs";
        DWORD programId = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            WriteClickSettings();
            click_agent::SetKeyReaders(c.forced ? ForceKeyDown : nullptr, c.forced ? NoOtherKeys : nullptr);
            EXPECT_EQ(c.taken ? VARIANT_TRUE : VARIANT_FALSE, orxtest::Navigate(browser, c.address));
            HWND program = FindWindowA(NULL, kProgramTitle);
            if (program)
                GetWindowThreadProcessId(program, &programId);
            if (!c.taken)
                continue;
            ASSERT_NE(0u, programId) << "no program started by the call";
            HWND info = WindowOfProcess("Download File Info", programId, 30000);
            ASSERT_TRUE(info != NULL);
            std::string address(c.address.begin(), c.address.end());
            address = address.substr(0, address.find(" -orxdownload"));
            for (const DWORD start = GetTickCount(); !ShowsText(info, address) && GetTickCount() - start < 10000;)
                MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
            EXPECT_TRUE(ShowsText(info, address));
            PostMessageA(info, WM_COMMAND, IDCANCEL, 0);
            for (const DWORD start = GetTickCount(); IsWindow(info) && GetTickCount() - start < 30000;)
                MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
        }
        click_agent::SetKeyReaders(nullptr, nullptr);
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, programId);
        PostMessageA(FindWindowA(NULL, kProgramTitle), WM_COMMAND, kExitCommand, 0);
        if (process) {
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 60000));
            CloseHandle(process);
        }
        dialog.DestroyWindow();
    }
    click_agent::CDownloaderDlg::SetShellWindowsSource(nullptr);
    click_agent::CloseAgentKeys();
    OleUninitialize();
}

} // namespace
