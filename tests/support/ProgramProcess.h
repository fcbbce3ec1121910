// tests/support/ProgramProcess.h
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace orxtest {

// The program built beside the test programs (build/app/OrxApp.exe).
std::string ProgramPath();

// Gives the program's user key an application-data folder of this test program's own (its data
// folder's "appdata"): what the program keeps there, such as its settings backup, then never reaches
// a later test's run.  StartProgram calls it; a start by COM calls it first.
void PrepareProgramUserKey();

// Starts the program; the process handle, or NULL.  A test that includes this header runs in the
// program tests' own Wine prefix, whose registry the program and the test share (a ScratchRegistry
// there empties the program's key), so the program finds what the test wrote.
HANDLE StartProgram(const std::vector<std::string>& args, const std::string& program = ProgramPath(),
                    const char* workingFolder = NULL);
// The same with wide texts, for paths and names outside the ANSI code page.
HANDLE StartProgramW(const std::vector<std::wstring>& args, const std::wstring& program,
                     const wchar_t* workingFolder = NULL);

// Waits for the process to end while this thread answers the messages it is sent.
bool WaitPumping(HANDLE process, DWORD timeoutMs);

// A started program ended, if it still runs, and its handle closed when the test leaves.
struct ProgramGuard {
    HANDLE program = NULL;
    ~ProgramGuard() { End(); }
    void End()
    {
        if (program && WaitForSingleObject(program, 0) != WAIT_OBJECT_0) {
            TerminateProcess(program, 1);
            WaitForSingleObject(program, 10000);
        }
        if (program)
            CloseHandle(program);
        program = NULL;
    }
};

} // namespace orxtest
