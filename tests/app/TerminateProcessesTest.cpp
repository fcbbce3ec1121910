// tests/app/TerminateProcessesTest.cpp
// Ending stale instances: copies of this test program stand in for the program and for another
// program, so that real processes are walked and ended.
#include "app/CDownloaderApp.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <cstdio>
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
    // The path comes as UTF-8 in hex digits (a narrow command line keeps no other text).
    const std::string& path = orxtest::ChildArgument();
    std::string utf8;
    for (size_t i = 0; path != "-" && i + 1 < path.size(); i += 2)
        utf8 += static_cast<char>(std::stoi(path.substr(i, 2), nullptr, 16));
    wchar_t wide[MAX_PATH] = L"";
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide, MAX_PATH);
    return CDownloaderApp::TerminateProcesses(path == "-" ? NULL : wide) ? 1 : 2;
}

std::wstring Wide(const std::string& utf8)
{
    wchar_t wide[1024] = L"";
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide, 1024);
    return wide;
}

// The terminator's argument: the path's UTF-8 in hex digits.
std::string PathArgument(const std::wstring& wide)
{
    char utf8[1024] = "";
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8, sizeof(utf8), NULL, NULL);
    std::string hex;
    for (const char* c = utf8; *c; ++c) {
        char digits[3];
        std::snprintf(digits, sizeof(digits), "%02x", static_cast<unsigned char>(*c));
        hex += digits;
    }
    return hex;
}

HANDLE StartCopy(const std::wstring& program, const char* child, const std::string& argument)
{
    std::wstring command = L"\"" + program + L"\" --orx-child=" + Wide(child) + L" \"--orx-child-arg=" +
                           Wide(argument) + L"\"";
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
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
        GetModuleFileNameW(NULL, m_self, MAX_PATH);
        m_program = Copy(L"", L"OrxApp.exe");
        m_other = Copy(L"", L"Other.exe");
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
    // A copy of this program in a folder of the scratch folder.
    std::wstring Copy(const std::wstring& sub, const wchar_t* name)
    {
        std::wstring folder = Wide(m_folder.Path()) + sub;
        if (!sub.empty())
            CreateDirectoryW(folder.c_str(), NULL);
        std::wstring path = folder + name;
        return CopyFileW(m_self, path.c_str(), FALSE) ? path : std::wstring();
    }
    // Starts a stand-in and waits until it runs.
    HANDLE StartVictim(const std::wstring& program)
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
    wchar_t m_self[MAX_PATH] = L"";
    std::wstring m_program, m_other;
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

    EXPECT_EQ(1u, RunTerminator(PathArgument(m_other)));
    EXPECT_EQ(0u, ExitCodeAfterEnd(a));
    EXPECT_EQ(0u, ExitCodeAfterEnd(b));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(own, 0));
    SetEvent(m_end);
    EXPECT_EQ(kEndedByTest, ExitCodeAfterEnd(own));
}

// Two folders outside the ANSI code page with names of one length read alike in narrow text: only
// the file named ends.
TEST_F(TerminateProcessesTest, FoldersOutsideTheCodePageAreToldApart)
{
    const std::wstring named = Copy(L"\x041F\x0440\x043E\x0433\\", L"OrxGrHlp.exe");
    const std::wstring alike = Copy(L"\x0422\x0435\x0441\x0442\\", L"OrxGrHlp.exe");
    ASSERT_FALSE(named.empty());
    ASSERT_FALSE(alike.empty());
    HANDLE ends = StartVictim(named);
    HANDLE stays = StartVictim(alike);
    ASSERT_TRUE(ends && stays);

    EXPECT_EQ(1u, RunTerminator(PathArgument(named)));
    EXPECT_EQ(0u, ExitCodeAfterEnd(ends));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(stays, 0));
    SetEvent(m_end);
    EXPECT_EQ(kEndedByTest, ExitCodeAfterEnd(stays));
}

} // namespace
