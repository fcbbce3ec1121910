// tests/app/TerminateProcessesTest.cpp
// Ending stale instances: copies of this test program stand in for the program and for another
// program, so that real processes are walked and ended.
#include "app/CDownloaderApp.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const char kEndEvent[] = "OrxTerminateTestEnd";
const char kReadySemaphore[] = "OrxTerminateTestReady";
const DWORD kEndedByTest = 7;

// Waits until the test lets it go: 7 then, 0 when it was terminated.
ORX_TEST_CHILD(victim)
{
    HANDLE ready = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, kReadySemaphore);
    HANDLE end = OpenEventA(SYNCHRONIZE, FALSE, kEndEvent);
    if (!ready || !end)
        return 9;
    ReleaseSemaphore(ready, 1, NULL);
    return WaitForSingleObject(end, 60000) == WAIT_OBJECT_0 ? kEndedByTest : 8;
}

ORX_TEST_CHILD(terminator)
{
    const std::string& path = orxtest::ChildArgument();
    return CDownloaderApp::TerminateProcesses(path == "-" ? NULL : path.c_str()) ? 1 : 2;
}

HANDLE StartCopy(const std::string& program, const char* child, const std::string& argument)
{
    std::string command = "\"" + program + "\" --orx-child=" + child + " \"--orx-child-arg=" + argument + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return NULL;
    CloseHandle(process.hThread);
    return process.hProcess;
}

DWORD ExitCodeAfterEnd(HANDLE process)
{
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    return code;
}

class TerminateProcessesTest : public testing::Test {
protected:
    void SetUp() override
    {
        char self[MAX_PATH];
        GetModuleFileNameA(NULL, self, MAX_PATH);
        m_program = m_folder.File("OrxApp.exe");
        m_other = m_folder.File("Other.exe");
        ASSERT_TRUE(CopyFileA(self, m_program.c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(self, m_other.c_str(), FALSE));
        m_end = CreateEventA(NULL, TRUE, FALSE, kEndEvent);
        m_ready = CreateSemaphoreA(NULL, 0, 16, kReadySemaphore);
        ASSERT_TRUE(m_end && m_ready);
    }
    void TearDown() override
    {
        SetEvent(m_end);
        for (HANDLE v : m_victims) {
            WaitForSingleObject(v, 30000);
            CloseHandle(v);
        }
        CloseHandle(m_end);
        CloseHandle(m_ready);
    }
    // Starts a stand-in and waits until it runs.
    HANDLE StartVictim(const std::string& program)
    {
        HANDLE v = StartCopy(program, "victim", "");
        if (!v || WaitForSingleObject(m_ready, 30000) != WAIT_OBJECT_0)
            return NULL;
        m_victims.push_back(v);
        return v;
    }
    DWORD RunTerminator(const std::string& argument)
    {
        HANDLE t = StartCopy(m_program, "terminator", argument);
        if (!t)
            return 0;
        DWORD code = ExitCodeAfterEnd(t);
        CloseHandle(t);
        return code;
    }

    orxtest::ScratchFolder m_folder{"term"};
    std::string m_program, m_other;
    HANDLE m_end = NULL, m_ready = NULL;
    std::vector<HANDLE> m_victims;
};

// A second start with no window to talk to ends one other instance of its own program file, and
// nothing else; a second call ends the next one.
TEST_F(TerminateProcessesTest, WithoutAPathEndsOneOtherInstanceOfTheSameProgram)
{
    HANDLE first = StartVictim(m_program);
    HANDLE second = StartVictim(m_program);
    HANDLE other = StartVictim(m_other);
    ASSERT_TRUE(first && second && other);

    EXPECT_EQ(1u, RunTerminator("-"));
    HANDLE both[2] = {first, second};
    DWORD ended = WaitForMultipleObjects(2, both, FALSE, 30000);
    ASSERT_TRUE(ended == WAIT_OBJECT_0 || ended == WAIT_OBJECT_0 + 1);
    HANDLE survivor = ended == WAIT_OBJECT_0 ? second : first;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(both[ended - WAIT_OBJECT_0], &code);
    EXPECT_EQ(0u, code);  // terminated, not let go
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(survivor, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(other, 0));

    EXPECT_EQ(1u, RunTerminator("-"));
    EXPECT_EQ(0u, ExitCodeAfterEnd(survivor));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(other, 0));
}

// With a path every process of that file ends; processes of other files and the caller stay.
TEST_F(TerminateProcessesTest, WithAPathEndsEveryProcessOfThatFile)
{
    HANDLE a = StartVictim(m_other);
    HANDLE b = StartVictim(m_other);
    HANDLE own = StartVictim(m_program);
    ASSERT_TRUE(a && b && own);

    EXPECT_EQ(1u, RunTerminator(m_other));
    EXPECT_EQ(0u, ExitCodeAfterEnd(a));
    EXPECT_EQ(0u, ExitCodeAfterEnd(b));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(own, 0));
    SetEvent(m_end);
    EXPECT_EQ(kEndedByTest, ExitCodeAfterEnd(own));
}

} // namespace
