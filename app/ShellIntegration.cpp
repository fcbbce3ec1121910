// app/ShellIntegration.cpp
#include "app/ShellIntegration.h"
#include "foundation/AppGlobals.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "platform/SystemLibrary.h"
#include <shellapi.h>
#include <initializer_list>

namespace {

const char kShellExtensionKey[] = "CLSID\\{1E7F4AF8-4485-4032-9D82-02CCB081BDD9}\\InProcServer32";
const char kEventMonitorMutex[] = "Local\\OrxEventMonitor";

bool FileExists(const CString& path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Creating the mutex tells whether the monitor holds it; the handle is closed at once.
bool EventMonitorRuns()
{
    HANDLE mutex = CreateMutexA(NULL, FALSE, kEventMonitorMutex);
    bool existed = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
    if (mutex)
        CloseHandle(mutex);
    return existed;
}

bool ShellExtensionRegistered(const char* moduleName, REGSAM view)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kShellExtensionKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    char value[261] = "";
    DWORD size = 260, type = 0;
    LONG rc = RegQueryValueExA(key, NULL, NULL, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    value[size < 260 ? size : 260] = '\0';
    return (g_programFolder + moduleName).CompareNoCase(value) == 0 && EventMonitorRuns();
}

CString SystemFolder()
{
    char folder[MAX_PATH] = "";
    UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    return n > 0 && n < MAX_PATH ? CString(folder) : CString();
}

// regsvr32 of the system folder, the module's path quoted, the system folder as working folder.
void RegisterWithRegsvr32(const char* moduleName)
{
    CString module = g_programFolder + moduleName;
    CString system = SystemFolder();
    if (system.IsEmpty() || !FileExists(module))
        return;
    CString program = system + "\\regsvr32.exe";
    CString parameters;
    parameters.Format("/s \"%s\"", (LPCSTR)module);
    SHELLEXECUTEINFOA info = {sizeof(info)};
    info.hwnd = GetForegroundWindow();
    info.lpVerb = "open";
    info.lpFile = program;
    info.lpParameters = parameters;
    info.lpDirectory = system;
    info.nShow = SW_HIDE;
    ShellExecuteExA(&info);
}

void Integrate64(bool installerRun)
{
    bool registerModules = !g_isVistaOrLater;
    if (!registerModules && installerRun)
        registerModules = IsProcessElevated();
    if (registerModules) {
        if (!ShellExtensionRegistered("OrxShellExt64.dll", KEY_WOW64_64KEY))
            RegisterWithRegsvr32("OrxShellExt64.dll");
        for (const char* name : {"OrxIECC64.dll", "OrxGetAll64.dll", "downlWithOrx64.dll"})
            RegisterWithRegsvr32(name);
    }
    if (installerRun && g_isVistaOrLater)
        return;
    if (EventMonitorRuns())
        return;
    CString integrator = g_programFolder + "OrxIntegrator64.exe";
    if (FileExists(integrator))
        ShellExecuteA(GetDesktopWindow(), "open", integrator, "-runcm", g_programFolder, SW_HIDE);
}

void Integrate32(bool installerRun)
{
    if (ShellExtensionRegistered("OrxShellExt.dll", 0))
        return;
    CString path = g_programFolder + "OrxShellExt.dll";
    if (!FileExists(path))
        return;
    HMODULE module = LoadLibraryFromFolder(path);
    if (!module)
        return;
    typedef HRESULT(STDAPICALLTYPE * RegisterFunction)();
    typedef int(WINAPI * ControlFunction)(int, int, int);
    RegisterFunction reg = reinterpret_cast<RegisterFunction>(GetProcAddress(module, "DllRegisterServer"));
    if (reg)
        reg();
    if (installerRun && g_isVistaOrLater) {
        FreeLibrary(module);
        return;
    }
    ControlFunction control = reinterpret_cast<ControlFunction>(GetProcAddress(module, "ControlMonitoring"));
    // A module whose monitoring runs stays loaded for the rest of the run.
    if (!control || control(1, 0, 0) == 0)
        FreeLibrary(module);
}

} // namespace

void RunShellIntegration(bool installerRun)
{
    RunShellIntegration(installerRun, IsWow64());
}

void RunShellIntegration(bool installerRun, bool wow64)
{
    if (!g_programFolderKnown)
        return;
    if (wow64)
        Integrate64(installerRun);
    else
        Integrate32(installerRun);
}
