// tests/click_agent/ClickAgentProgramTest.cpp
// The real ClickAgent.exe started from a folder of the test's own (its one instance, its settings
// key, its hook library), and the agent's hand-off into the real program's link receiver, which
// the call starts through COM.
#include "click_agent/AgentSettings.h"
#include "click_agent/CDownloaderDlg.h"
#include "tests/click_agent/BrowserStandIns.h"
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

void WriteDword(const std::string& key, const char* name, DWORD value)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &k, NULL));
    RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(k);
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
    WriteDword(kSettings, "RunClickAgent", 1);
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
        const char* calls;
    } cases[] = {
        {"beside the agent", true, true, false, "InstallMouseHook\nRemoveMouseHook\n"},
        {"no settings key", false, true, false, ""},
        {"planted in the working folder", true, false, true, ""},
    };
    const std::string beside = m_folder.File("orxmkb.dll"), planted = m_working.File("orxmkb.dll");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SHDeleteKeyA(HKEY_CURRENT_USER, kSettings);
        if (c.settingsKey)
            WriteDword(kSettings, "RunClickAgent", 1);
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

} // namespace
