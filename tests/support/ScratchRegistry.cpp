// tests/support/ScratchRegistry.cpp
#include "tests/support/ScratchRegistry.h"
#include <shlwapi.h>
#include <cstdio>
#include <vector>

namespace orxtest {

ScratchRegistry::ScratchRegistry()
{
    static LONG counter = 0;
    char name[128];
    std::snprintf(name, sizeof(name), "Software\\OrvexTests\\p%lu_%lu_%ld", GetCurrentProcessId(),
                  GetTickCount(), InterlockedIncrement(&counter));
    m_path = name;
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, name, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    if (RegOverridePredefKey(HKEY_CURRENT_USER, key) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return;
    }
    m_key = key;
}

ScratchRegistry::~ScratchRegistry()
{
    if (!m_key)
        return;
    RegOverridePredefKey(HKEY_CURRENT_USER, NULL);
    RegCloseKey(m_key);
    SHDeleteKeyA(HKEY_CURRENT_USER, m_path.c_str());
}

bool RawReadValue(HKEY root, const char* subKey, const char* name, DWORD* type, std::string* data)
{
    HKEY key;
    if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    LONG rc = RegQueryValueExA(key, name, NULL, type, NULL, &size);
    if (rc == ERROR_SUCCESS) {
        data->assign(size, '\0');
        rc = RegQueryValueExA(key, name, NULL, type, size ? reinterpret_cast<BYTE*>(&(*data)[0]) : NULL, &size);
        data->resize(size);
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

std::string CurrentUserRealPath()
{
    typedef LONG(WINAPI * NtQueryKeyFunction)(HANDLE, int, PVOID, ULONG, PULONG);
    NtQueryKeyFunction query =
        reinterpret_cast<NtQueryKeyFunction>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryKey"));
    HKEY key;
    if (!query || RegCreateKeyExA(HKEY_CURRENT_USER, "PathProbe", 0, NULL, 0, KEY_READ, NULL, &key, NULL) != ERROR_SUCCESS)
        return std::string();
    std::vector<BYTE> buffer(4096);
    ULONG size = 0;
    LONG status = query(key, 3 /* KeyNameInformation */, buffer.data(), static_cast<ULONG>(buffer.size()), &size);
    RegCloseKey(key);
    if (status != 0)
        return std::string();
    ULONG bytes = *reinterpret_cast<ULONG*>(buffer.data());
    std::wstring name(reinterpret_cast<wchar_t*>(buffer.data() + 4), bytes / 2);
    size_t at = 0;
    for (int slashes = 0; slashes < 4 && at != std::wstring::npos; ++slashes)
        at = name.find(L'\\', at + (slashes ? 1 : 0));
    if (at == std::wstring::npos)
        return std::string();
    std::wstring rest = name.substr(at + 1);
    const std::wstring probe = L"\\PathProbe";
    if (rest.size() <= probe.size() || _wcsicmp(rest.c_str() + rest.size() - probe.size(), probe.c_str()) != 0)
        return std::string();
    rest.resize(rest.size() - probe.size());
    return std::string(rest.begin(), rest.end());
}

bool MapCurrentUserTo(const std::string& realPath)
{
    const std::string own = CurrentUserRealPath();
    RegOverridePredefKey(HKEY_CURRENT_USER, NULL);
    if (!own.empty() && own != realPath && own.find("OrvexTests") != std::string::npos)
        SHDeleteKeyA(HKEY_CURRENT_USER, own.c_str());
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, realPath.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    return RegOverridePredefKey(HKEY_CURRENT_USER, key) == ERROR_SUCCESS;
}

bool KeyExists(HKEY root, const char* subKey)
{
    HKEY key;
    if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

} // namespace orxtest
