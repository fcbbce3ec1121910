// tests/support/ProgramProcess.cpp
#include "tests/support/ProgramProcess.h"
#include "tests/support/ScratchRegistry.h"
#include "foundation/AppGlobals.h"
#include <cstdio>
#include <ctime>

namespace orxtest {

std::string ProgramPath()
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string path(self);
    path.resize(path.rfind('\\'));
    path.resize(path.rfind('\\'));
    return path + "\\app\\OrxApp.exe";
}

// A program a test starts shows no tip of the day and checks for no update unless the test asks:
// the values of a test that set them stay.
void KeepServicesQuiet()
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return;
    if (RegQueryValueExA(key, "TipStartUp", NULL, NULL, NULL, NULL) != ERROR_SUCCESS) {
        const DWORD noTips = 1;
        RegSetValueExA(key, "TipStartUp", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&noTips), sizeof(noTips));
    }
    if (RegQueryValueExA(key, "LastCheckQU", NULL, NULL, NULL, NULL) != ERROR_SUCCESS) {
        const DWORD now = static_cast<DWORD>(time(NULL));
        RegSetValueExA(key, "LastCheckQU", 0, REG_NONE, reinterpret_cast<const BYTE*>(&now), sizeof(now));
    }
    RegCloseKey(key);
}

void PrepareProgramUserKey()
{
    KeepServicesQuiet();
    std::string folder = std::string((const char*)g_userDataFolder) + "appdata";
    if (g_userDataFolder.IsEmpty() || (!CreateDirectoryA(folder.c_str(), NULL) && GetLastError() != ERROR_ALREADY_EXISTS))
        return;
    const char kFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";
    for (const char* key : {"User Shell Folders", "Shell Folders"}) {
        HKEY k;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kFolders) + key).c_str(), 0, NULL, 0, KEY_ALL_ACCESS,
                            NULL, &k, NULL) != ERROR_SUCCESS)
            continue;
        RegSetValueExA(k, "AppData", 0, key[0] == 'U' ? REG_EXPAND_SZ : REG_SZ,
                       reinterpret_cast<const BYTE*>(folder.c_str()), static_cast<DWORD>(folder.size() + 1));
        RegCloseKey(k);
    }
}

HANDLE StartProgram(const std::vector<std::string>& args, const std::string& program, const char* workingFolder)
{
    std::string command = "\"" + program + "\"";
    for (const std::string& a : args)
        command += " \"" + a + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    // Anywhere else the program would take the suite's own registry as its settings.
    if (!InProgramPrefix()) {
        std::fprintf(stderr, "StartProgram: this test does not run in the program tests' prefix\n");
        return NULL;
    }
    PrepareProgramUserKey();
    STARTUPINFOA startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, workingFolder, &startup, &process);
    if (!started)
        return NULL;
    CloseHandle(process.hThread);
    return process.hProcess;
}

HANDLE StartProgramW(const std::vector<std::wstring>& args, const std::wstring& program, const wchar_t* workingFolder)
{
    if (!InProgramPrefix()) {
        std::fprintf(stderr, "StartProgramW: this test does not run in the program tests' prefix\n");
        return NULL;
    }
    PrepareProgramUserKey();
    std::wstring command = L"\"" + program + L"\"";
    for (const std::wstring& a : args)
        command += L" \"" + a + L"\"";
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, workingFolder, &startup, &process))
        return NULL;
    CloseHandle(process.hThread);
    return process.hProcess;
}

bool WaitPumping(HANDLE process, DWORD timeoutMs)
{
    DWORD deadline = GetTickCount() + timeoutMs;
    for (;;) {
        DWORD left = deadline - GetTickCount();
        if (static_cast<int>(left) <= 0)
            return false;
        DWORD rc = MsgWaitForMultipleObjects(1, &process, FALSE, left, QS_ALLINPUT);
        if (rc == WAIT_OBJECT_0)
            return true;
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

} // namespace orxtest
