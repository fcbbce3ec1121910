// tests/integration/VersionedRunner.h
// What the tests share that run an integration step in a program of its own, to whose file name
// Wine gives a Windows version.
#pragma once
#include <windows.h>
#include <shlwapi.h>
#include <string>

namespace orxtest {

// The folder of the test's fixtures (stand-ins and runners), ending with a backslash.
inline std::string IntegrationFixtureFolder()
{
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(NULL, exe, MAX_PATH);
    PathRemoveFileSpecA(exe);
    return std::string(exe) + "\\integration\\";
}

// Runs a program to its end (bounded); its exit code, or -1.
inline long RunToEnd(const std::string& commandLine)
{
    STARTUPINFOA startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    std::string line = commandLine;
    if (!CreateProcessA(NULL, &line[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

// In a runner: its own folder, ending with a backslash.
inline std::string RunnerFolder()
{
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(NULL, exe, MAX_PATH);
    std::string folder(exe);
    folder.resize(folder.find_last_of('\\') + 1);
    return folder;
}

} // namespace orxtest
