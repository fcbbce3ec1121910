// integration/CBrowsersIntegratorDrivers.cpp
// The advanced integration of Windows NT: the network driver, installed, started and stopped by
// the outside installer programs or the system's information-file installer.
#include "integration/CBrowsersIntegrator.h"
#include "foundation/AppGlobals.h"
#include "foundation/WideString.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include <shellapi.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kTdiServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\OrxTDI";
const char kWfpServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\OrxWFP";
// The Part's installers wait without limit; a bound keeps a hung installer from holding the
// program for ever.
const DWORD kInstallerWaitMs = 10 * 60 * 1000;

#ifdef ORX_TEST_SEAMS
std::string g_deviceForTests;
#endif

REGSAM MachineView()
{
    return IsWow64() ? KEY_WOW64_64KEY : 0;
}

std::wstring SystemProgram(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = L"";
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return std::wstring();
    return std::wstring(folder) + L"\\" + name;
}

std::wstring InProgramFolder(const wchar_t* name)
{
    InitProgramFolder();
    return std::wstring(g_programFolderW.GetText()) + name;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Starts a program by its full path (never searched for) with the arguments after its quoted
// path, in the system folder, inheriting nothing; waits up to the bound.  False when it did not start.
bool RunProgram(const std::wstring& path, const std::wstring& arguments, WORD show, DWORD waitMs, DWORD* exitCode)
{
    std::wstring commandLine = L"\"" + path + L"\" " + arguments;
    std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    STARTUPINFOW startup = {sizeof(startup)};
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(path.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, NULL, folder.c_str(), &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, waitMs);
    if (exitCode && !GetExitCodeProcess(process.hProcess, exitCode))
        *exitCode = STILL_ACTIVE;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// The service key is the 64-bit system's own; the product key is the program's (its view), where
// the start-up pass reads the switch back.
void SetServiceStart(DWORD value)
{
    HKEY key = NULL;
    REGSAM access = KEY_ALL_ACCESS | MachineView();
    if (RegOpenKeyExA(IntegrationMachineRoot(), kTdiServiceKey, 0, access, &key) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

void SetDriverSwitch(DWORD value)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(IntegrationMachineRoot(), "SOFTWARE\\Orvex", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "AdvIntDriverEnabled2", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

// The number before the separator at the start of text, and where the text goes on after it.
long VersionPart(const char*& text, char separator)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || value < 0 || value > 65535)
        value = -1;
    const char* next = std::strchr(text, separator);
    text = next ? next + 1 : text + std::strlen(text);
    return value;
}

} // namespace

int CBrowsersIntegrator::CheckDriver(int* flag)
{
    if (!g_isNtFamily)
        return advancedIntegration;
    std::string device = g_isVistaOrLater ? "\\\\.\\OrxWFP" : "\\\\.\\OrxTDI";
#ifdef ORX_TEST_SEAMS
    if (!g_deviceForTests.empty())
        device = g_deviceForTests;
#endif
    HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, 0, NULL);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        *flag = 1;
        return 1;
    }
    *flag = 0;
    HKEY key = NULL;
    if (RegOpenKeyExA(IntegrationMachineRoot(), g_isVistaOrLater ? kWfpServiceKey : kTdiServiceKey, 0,
                      KEY_READ | MachineView(), &key) != ERROR_SUCCESS)
        return 0;
    DWORD start = 0, size = sizeof(start), type = 0;
    if (RegQueryValueExA(key, "Start", NULL, &type, reinterpret_cast<BYTE*>(&start), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(start) && start != 1 && start != 2)
        *flag = 1;
    RegCloseKey(key);
    return 0;
}

bool CBrowsersIntegrator::InstallDriver()
{
    try {
        if (IsWow64()) {
            std::wstring integrator = InProgramFolder(L"OrxIntegrator64.exe");
            DWORD attributes = GetFileAttributesW(integrator.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND) {
                DWORD code = 0;
                return RunProgram(integrator, L"-installdriver", SW_SHOWNORMAL, 5000, &code);
            }
        }
        std::wstring inf = InProgramFolder(L"orxtdi.inf");
        if (!Exists(InProgramFolder(L"orxtdi32.sys")) || !Exists(inf))
            return false;
        std::wstring rundll = SystemProgram(L"rundll32.exe");
        // InstallHinfSection takes the rest of its line as the path, blanks and all: a quoted
        // path would not be found.
        std::wstring parameters = L"SETUPAPI.DLL,InstallHinfSection DefaultInstall 128 " + inf;
        SHELLEXECUTEINFOW run = {sizeof(run)};
        run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
        run.hwnd = GetForegroundWindow();
        run.lpFile = rundll.c_str();
        run.lpParameters = parameters.c_str();
        run.nShow = SW_SHOWMAXIMIZED;
        if (rundll.empty() || !ShellExecuteExW(&run) || !run.hProcess)
            return false;
        WaitForSingleObject(run.hProcess, kInstallerWaitMs);
        CloseHandle(run.hProcess);
        return true;
    } catch (...) {
        return false;
    }
}

void CBrowsersIntegrator::EnableDriverService()
{
    SetServiceStart(1);
    SetDriverSwitch(1);
}

void CBrowsersIntegrator::StartDriver()
{
    if (!g_isNtFamily)
        return;
    if (!g_isVistaOrLater) {
        EnableDriverService();
        std::wstring net = SystemProgram(L"net.exe");
        DWORD code = 0;
        if (!net.empty())
            RunProgram(net, L"start orxtdi", SW_SHOWMINNOACTIVE, 10000, &code);
        return;
    }
    if (IsDriverInstallerUsable(false))
        RunDriverInstaller("-startdriv");
}

void CBrowsersIntegrator::StopDriver()
{
    if (!g_isNtFamily)
        return;
    if (!g_isVistaOrLater) {
        SetServiceStart(3);
        SetDriverSwitch(0);
        return;
    }
    if (IsDriverInstallerUsable(false))
        RunDriverInstaller("-stopdriv");
}

bool CBrowsersIntegrator::IsUninstallerVersionOk(const char* path, bool strict)
{
    CString version;
    if (!GetFileVersionText(path, version, true) || version.IsEmpty())
        return false;
    const char* text = version.GetString();
    char separator = std::strchr(text, ',') ? ',' : '.';
    long major = VersionPart(text, separator);
    while (*text == ' ')
        ++text;
    long minor = VersionPart(text, separator);
    if (major < 0 || minor < 0)
        return false;
    // Installers that know "-uninsttdi" came after 5.20.
    const long lowestMinor = strict ? 20 : 19;
    return major > 5 || (major == 5 && minor > lowestMinor);
}

bool CBrowsersIntegrator::IsDriverInstallerUsable(bool strict)
{
    std::wstring path = InProgramFolder(L"Uninstall.exe");
    if (!Exists(path))
        return false;
    InitProgramFolder();
    CString narrow = g_programFolder;
    narrow += "Uninstall.exe";
    return IsUninstallerVersionOk(narrow.GetString(), strict);
}

DWORD CBrowsersIntegrator::RunDriverInstaller(const char* installerSwitch)
{
    if (!IsDriverInstallerUsable(std::strcmp(installerSwitch, "-uninsttdi") == 0))
        return 0;
    std::wstring path = InProgramFolder(L"Uninstall.exe");
    std::wstring parameters = WideString(installerSwitch).GetText();
    std::wstring folder = InProgramFolder(L"");
    SHELLEXECUTEINFOW run = {sizeof(run)};
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    run.hwnd = GetForegroundWindow();
    run.lpVerb = L"open";
    run.lpFile = path.c_str();
    run.lpParameters = parameters.c_str();
    run.lpDirectory = folder.c_str();
    run.nShow = SW_SHOWMAXIMIZED;
    if (!ShellExecuteExW(&run) || !run.hProcess)
        return 0;
    DWORD code = 1;
    // One still running at the bound has not done the change.
    if (WaitForSingleObject(run.hProcess, kInstallerWaitMs) != WAIT_OBJECT_0)
        code = 0;
    else if (!GetExitCodeProcess(run.hProcess, &code))
        code = 1;
    CloseHandle(run.hProcess);
    return code;
}

#ifdef ORX_TEST_SEAMS
void SetDriverDeviceForTests(const char* path)
{
    g_deviceForTests = path ? path : "";
}
#endif
