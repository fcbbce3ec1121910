// app/ShellIntegration.cpp
#include "app/ShellIntegration.h"
#include "foundation/AppGlobals.h"
#include "foundation/WideString.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "platform/SystemLibrary.h"
#include <shellapi.h>
#include <initializer_list>
#include <string>

namespace {

const char kShellExtensionKey[] = "CLSID\\{1E7F4AF8-4485-4032-9D82-02CCB081BDD9}\\InProcServer32";
const char kEventMonitorMutex[] = "Local\\OrxEventMonitor";

// The program folder's file, wide: the folder may lie outside the ANSI code page.
std::wstring ProgramFile(const wchar_t* name)
{
    return std::wstring(g_programFolderW.GetText()) + name;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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

bool ShellExtensionRegistered(const wchar_t* moduleName, REGSAM view)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kShellExtensionKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    wchar_t value[261] = L"";
    DWORD size = 260 * sizeof(wchar_t), type = 0;
    LONG rc = RegQueryValueExW(key, NULL, NULL, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    value[size / sizeof(wchar_t) < 260 ? size / sizeof(wchar_t) : 260] = L'\0';
    return _wcsicmp(ProgramFile(moduleName).c_str(), value) == 0 && EventMonitorRuns();
}

std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH] = L"";
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(folder) : std::wstring();
}

// regsvr32 of the system folder, the module's path quoted, the system folder as working folder.
void RegisterWithRegsvr32(const wchar_t* moduleName)
{
    std::wstring module = ProgramFile(moduleName);
    std::wstring system = SystemFolder();
    if (system.empty() || !FileExists(module))
        return;
    std::wstring program = system + L"\\regsvr32.exe";
    std::wstring parameters = L"/s \"" + module + L"\"";
    SHELLEXECUTEINFOW info = {sizeof(info)};
    info.hwnd = GetForegroundWindow();
    info.lpVerb = L"open";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = system.c_str();
    info.nShow = SW_HIDE;
    ShellExecuteExW(&info);
}

void Integrate64(bool installerRun)
{
    bool registerModules = !g_isVistaOrLater;
    if (!registerModules && installerRun)
        registerModules = IsProcessElevated();
    if (registerModules) {
        if (!ShellExtensionRegistered(L"OrxShellExt64.dll", KEY_WOW64_64KEY))
            RegisterWithRegsvr32(L"OrxShellExt64.dll");
        for (const wchar_t* name : {L"OrxIECC64.dll", L"OrxGetAll64.dll", L"downlWithOrx64.dll"})
            RegisterWithRegsvr32(name);
    }
    if (installerRun && g_isVistaOrLater)
        return;
    if (EventMonitorRuns())
        return;
    std::wstring integrator = ProgramFile(L"OrxIntegrator64.exe");
    if (FileExists(integrator))
        ShellExecuteW(GetDesktopWindow(), L"open", integrator.c_str(), L"-runcm", g_programFolderW.GetText(), SW_HIDE);
}

void Integrate32(bool installerRun)
{
    if (ShellExtensionRegistered(L"OrxShellExt.dll", 0))
        return;
    std::wstring path = ProgramFile(L"OrxShellExt.dll");
    if (!FileExists(path))
        return;
    HMODULE module = LoadLibraryFromFolder(path.c_str());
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
