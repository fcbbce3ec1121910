// platform/RegistryHive.cpp
#include "platform/RegistryHive.h"
#include <cstdio>

namespace {
typedef LONG(WINAPI* CopyKeyFn)(HKEY, LPCSTR, HKEY, DWORD);
}

bool IsRunningOnWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != NULL;
}

LONG LoadHiveAndCopy(HKEY key, const char* file, const char* hiveName)
{
    HMODULE shlwapi = LoadLibraryA("shlwapi.dll");
    CopyKeyFn copyKey = shlwapi ? reinterpret_cast<CopyKeyFn>(GetProcAddress(shlwapi, "SHCopyKeyA")) : NULL;
    if (!copyKey)
        return ERROR_PROC_NOT_FOUND;
    LONG rc = RegLoadKeyA(HKEY_USERS, hiveName, file);
    if (rc != ERROR_SUCCESS)
        return rc;
    HKEY hive;
    rc = RegOpenKeyExA(HKEY_USERS, hiveName, 0, KEY_READ, &hive);
    if (rc == ERROR_SUCCESS) {
        rc = copyKey(hive, NULL, key, 0);
        RegCloseKey(hive);
    }
    RegUnLoadKeyA(HKEY_USERS, hiveName);
    return rc;
}

LONG RestoreKeyFromFile(HKEY key, const char* file)
{
    if (!IsRunningOnWine())
        return RegRestoreKeyA(key, file, 0);
    // A name of this process's own, so that programs sharing the Wine server never meet.
    char hiveName[40];
    std::snprintf(hiveName, sizeof(hiveName), "orxrestore%lu", GetCurrentProcessId());
    return LoadHiveAndCopy(key, file, hiveName);
}
