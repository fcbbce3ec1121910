// integration/VendorReportDump.cpp
// The configuration report: the system, the integration's state, registry keys, processes and the
// Winsock catalog.
#include "integration/VendorReports.h"
#include "integration/CBrowsersIntegrator.h"
#include "integration/LayeredProvider.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include <cstdio>
#include <cctype>
#include <string>
#include <vector>
#include <tlhelp32.h>

namespace {

// A configuration report is read by a person: a key past these bounds is cut.
const int kMaxDumpDepth = 8;
const size_t kMaxDumpBytes = 256 * 1024;
// A larger value is not read: "Cannot read Value. ".
const DWORD kMaxValueBytes = 1024 * 1024;
// At most this many processes are listed.
const DWORD kMaxProcessIds = 16384;

struct Dump {
    std::string text;
    bool full = false;

    void Add(const std::string& part)
    {
        if (full)
            return;
        if (text.size() + part.size() > kMaxDumpBytes) {
            text.append(part, 0, kMaxDumpBytes - text.size());
            full = true;
            return;
        }
        text += part;
    }
};

// Data of the types none, binary and DWORD: "xx " a byte, then " (" the bytes above 20 ")".
void AddData(Dump& dump, DWORD type, const BYTE* data, DWORD size)
{
    if (type == REG_NONE || type == REG_BINARY || type == REG_DWORD) {
        std::string hex, chars;
        for (DWORD i = 0; i < size; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof(byte), "%02x ", data[i]);
            hex += byte;
            if (static_cast<signed char>(data[i]) > 20)
                chars += static_cast<char>(data[i]);
        }
        dump.Add(hex + " (" + chars + ")");
        return;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    dump.Add(WithoutUserParts(text.c_str()).GetString());
}

void AddValues(Dump& dump, HKEY key)
{
    std::vector<char> name(16384);
    for (DWORD i = 0; !dump.full; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size()), type = 0, size = 0;
        LONG rc = RegEnumValueA(key, i, name.data(), &nameLength, NULL, &type, NULL, &size);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS) {
            dump.Add("Cannot enumerate this object. ");
            break;
        }
        dump.Add(std::string(name.data()) + "=");
        if (IsSecretValueName(name.data())) {
            dump.Add("***\r\n");
            continue;
        }
        std::string data(size <= kMaxValueBytes ? size + 2 : 0, '\0');
        DWORD read = size;
        if (size > kMaxValueBytes ||
            RegQueryValueExA(key, name.data(), NULL, &type, reinterpret_cast<BYTE*>(&data[0]), &read) != ERROR_SUCCESS)
            dump.Add("Cannot read Value. ");
        else
            AddData(dump, type, reinterpret_cast<const BYTE*>(data.data()), read < size ? read : size);
        dump.Add("\r\n");
    }
}

void AddSubkeys(Dump& dump, HKEY key, int depth)
{
    for (DWORD i = 0; !dump.full; ++i) {
        char name[256];
        DWORD length = sizeof(name);
        LONG rc = RegEnumKeyExA(key, i, name, &length, NULL, NULL, NULL, NULL);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS) {
            dump.Add("Cannot enumerate this object. ");
            break;
        }
        dump.Add(std::string("\r\n") + name + "; ");
        HKEY sub = NULL;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) {
            dump.Add("Cannot open key for reading. ");
            continue;
        }
        AddValues(dump, sub);
        if (depth + 1 < kMaxDumpDepth)
            AddSubkeys(dump, sub, depth + 1);
        RegCloseKey(sub);
    }
}

template <typename T>
T Entry(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

HMODULE LoadSystemLibrary(const char* name)
{
    char folder[MAX_PATH] = "";
    UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return NULL;
    return LoadLibraryA((std::string(folder) + "\\" + name).c_str());
}

typedef BOOL(WINAPI* EnumProcessesFn)(DWORD*, DWORD, DWORD*);
typedef BOOL(WINAPI* EnumProcessModulesFn)(HANDLE, HMODULE*, DWORD, DWORD*);
typedef DWORD(WINAPI* GetModuleFileNameExFn)(HANDLE, HMODULE, LPSTR, DWORD);

void AddNtProcesses(std::string& out)
{
    HMODULE psapi = LoadSystemLibrary("PSAPI.DLL");
    HMODULE vdm = LoadSystemLibrary("VDMDBG.DLL");
    auto enumProcesses = Entry<EnumProcessesFn>(psapi, "EnumProcesses");
    auto enumModules = Entry<EnumProcessModulesFn>(psapi, "EnumProcessModules");
    auto moduleName = Entry<GetModuleFileNameExFn>(psapi, "GetModuleFileNameExA");
    const bool vdmPresent = vdm && GetProcAddress(vdm, "VDMEnumTaskWOWEx");
    if (enumProcesses && enumModules && moduleName && vdmPresent) {
        std::vector<DWORD> ids(256);
        DWORD returned = 0;
        while (enumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &returned) &&
               returned == ids.size() * sizeof(DWORD) && ids.size() < kMaxProcessIds)
            ids.resize(ids.size() * 2);
        for (DWORD i = 0; i < returned / sizeof(DWORD) && i < ids.size(); ++i) {
            HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
            if (!process)
                continue;
            HMODULE first = NULL;
            DWORD needed = 0;
            char path[MAX_PATH] = "";
            if (enumModules(process, &first, sizeof(first), &needed) && moduleName(process, first, path, MAX_PATH) &&
                path[0])
                out += std::string(path) + "\r\n";
            CloseHandle(process);
        }
    }
    if (vdm)
        FreeLibrary(vdm);
    if (psapi)
        FreeLibrary(psapi);
}

typedef HANDLE(WINAPI* SnapshotFn)(DWORD, DWORD);
typedef BOOL(WINAPI* ProcessStepFn)(HANDLE, PROCESSENTRY32*);

void Add9xProcesses(std::string& out)
{
    HMODULE kernel = GetModuleHandleA("Kernel32.DLL");
    auto snapshot = Entry<SnapshotFn>(kernel, "CreateToolhelp32Snapshot");
    auto first = Entry<ProcessStepFn>(kernel, "Process32First");
    auto next = Entry<ProcessStepFn>(kernel, "Process32Next");
    if (!snapshot || !first || !next)
        return;
    HANDLE all = snapshot(TH32CS_SNAPPROCESS, 0);
    if (all == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32 entry = {sizeof(entry)};
    for (BOOL more = first(all, &entry); more; more = next(all, &entry))
        out += std::string(entry.szExeFile) + "\r\n";
    CloseHandle(all);
}

std::string DriverLines()
{
    HANDLE mutex = CreateMutexA(NULL, FALSE, "Local\\OrxEventMonitor");
    const int shellExt = mutex && GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
    if (mutex)
        CloseHandle(mutex);
    char text[128];
    std::snprintf(text, sizeof(text), "\r\nDriver loaded: %ld\r\nDriver installed: %ld\r\nShellExt loaded: %ld\r\n",
                  static_cast<long>(DriverLoadedAtSwitch), static_cast<long>(DriverInstalledAtSwitch),
                  static_cast<long>(shellExt));
    return text;
}

std::string VersionNumber()
{
    std::string version;
    for (const char* p = kOrxVersionText; *p; ++p)
        if (*p != ' ')
            version += *p;
    return version;
}

} // namespace

bool IsSecretValueName(const char* name)
{
    std::string lower(name ? name : "");
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* part : {"pass", "pasword", "pwd", "token", "secret", "cookie", "login"})
        if (lower.find(part) != std::string::npos)
            return true;
    return false;
}

void DumpRegistryKey(HKEY root, const char* path, CString& out)
{
    Dump dump;
    HKEY key = NULL;
    try {
        if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            dump.Add("Cannot open key for reading. ");
        } else {
            AddValues(dump, key);
            AddSubkeys(dump, key, 0);
        }
    } catch (...) {
        dump.text = "Unk err --- SaveKeyValues\r\n";
    }
    if (key)
        RegCloseKey(key);
    out += dump.text.c_str();
}

CString WindowsVersionText(const OSVERSIONINFOA& v, bool wow64)
{
    std::string text;
    if (v.dwPlatformId == VER_PLATFORM_WIN32s)
        text = " Windows 3.1 ";
    else if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        text = v.dwMinorVersion == 0 ? " Windows 95 " : " Windows 98 ";
    else
        text = " Windows NT ";
    char numbers[96];
    if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && v.dwMinorVersion == 0)
        std::snprintf(numbers, sizeof(numbers), "%d:%d build %d", static_cast<int>(v.dwBuildNumber & 0xFF),
                      static_cast<int>(v.dwBuildNumber & 0xFF), static_cast<int>((v.dwBuildNumber >> 16) & 0xFFFF));
    else
        std::snprintf(numbers, sizeof(numbers), "%d:%d build %d %d-bit", static_cast<int>(v.dwMajorVersion),
                      static_cast<int>(v.dwMinorVersion), static_cast<int>(v.dwBuildNumber), wow64 ? 64 : 32);
    return CString((text + numbers).c_str());
}

CString BuildConfigurationReport(const char* reportId)
{
    std::string report = "Configuration report:\r\nOrx version: " + VersionNumber();
    OSVERSIONINFOA version = {sizeof(version)};
    GetVersionExA(&version);
    report += std::string("\r\nWindows version:") + WindowsVersionText(version, IsWow64()).GetString();
    report += DriverLines();
    const struct {
        HKEY root;
        const char* path;
        const char* title;
    } keys[] = {
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\MenuExt", "IE MenuExt"},
        {HKEY_CURRENT_USER, "Software\\OrvexData\\OrxBI", "Orx inegration"},
        {HKEY_CURRENT_USER, "Software\\OrvexData\\netApps", "Net Apps\r\n"},
        {IntegrationMachineRoot(), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects",
         "Browser Helper Objects"},
        {IntegrationMachineRoot(), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "HKLM Run\r\n"},
        {HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "HKCU Run\r\n"},
    };
    for (const auto& key : keys) {
        CString dump;
        DumpRegistryKey(key.root, key.path, dump);
        report += std::string("\r\n\r\n") + key.title + dump.GetString();
    }
    std::string processes;
    try {
        if (version.dwPlatformId == VER_PLATFORM_WIN32_NT)
            AddNtProcesses(processes);
        else
            Add9xProcesses(processes);
    } catch (...) {
        processes.clear();
    }
    report += "\r\nProcesses:\r\n" + processes + "\r\n";
    CString catalog;
    DumpLspChain(catalog);
    report += std::string(catalog.GetString()) + "\r\n" + (reportId ? reportId : "");
    return CString(report.c_str());
}
