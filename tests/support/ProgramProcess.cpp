// tests/support/ProgramProcess.cpp
#include "tests/support/ProgramProcess.h"
#include "tests/support/ScratchRegistry.h"
#include "foundation/AppGlobals.h"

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

void PrepareProgramUserKey()
{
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
    PrepareProgramUserKey();
    std::string command = "\"" + program + "\"";
    for (const std::string& a : args)
        command += " \"" + a + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    SetEnvironmentVariableA("ORX_TEST_USER_KEY", CurrentUserRealPath().c_str());
    STARTUPINFOA startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, workingFolder, &startup, &process);
    SetEnvironmentVariableA("ORX_TEST_USER_KEY", NULL);
    if (!started)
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
