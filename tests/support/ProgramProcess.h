// tests/support/ProgramProcess.h
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace orxtest {

// The program built beside the test programs (build/app/OrxApp.exe).
std::string ProgramPath();

// Gives the scratch key the program will run on an application-data folder of this test program's
// own (its data folder's "appdata"): what the program keeps there, such as its settings backup, then
// never reaches a later test's run.  StartProgram calls it; a start by COM calls it first.
void PrepareProgramUserKey();

// Starts the program with HKEY_CURRENT_USER mapped onto the test's own scratch key; the process
// handle, or NULL.
HANDLE StartProgram(const std::vector<std::string>& args, const std::string& program = ProgramPath(),
                    const char* workingFolder = NULL);

// Waits for the process to end while this thread answers the messages it is sent.
bool WaitPumping(HANDLE process, DWORD timeoutMs);

} // namespace orxtest
