// tests/support/ProgramProcess.h
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace orxtest {

// The program built beside the test programs (build/app/OrxApp.exe).
std::string ProgramPath();

// Starts the program with HKEY_CURRENT_USER mapped onto the test's own scratch key; the process
// handle, or NULL.
HANDLE StartProgram(const std::vector<std::string>& args, const std::string& program = ProgramPath(),
                    const char* workingFolder = NULL);

// Waits for the process to end while this thread answers the messages it is sent.
bool WaitPumping(HANDLE process, DWORD timeoutMs);

} // namespace orxtest
