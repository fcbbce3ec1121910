// platform/RegistryHive.cpp
#include "platform/RegistryHive.h"
#include <shlwapi.h>
#include <cstdio>


void EnableProcessPrivilege(const char* name)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return;
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(NULL, name, &privileges.Privileges[0].Luid))
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, NULL, NULL);
    CloseHandle(token);
}

LONG LoadHiveAndCopy(HKEY key, const char* file, const char* hiveName)
{
    HKEY hive;
    if (RegOpenKeyExA(HKEY_USERS, hiveName, 0, KEY_READ, &hive) == ERROR_SUCCESS) {
        RegCloseKey(hive);
        return ERROR_ALREADY_EXISTS;  // someone else's hive: neither copy it nor unload it
    }
    LONG rc = RegLoadKeyA(HKEY_USERS, hiveName, file);
    if (rc != ERROR_SUCCESS) {
        // Wine leaves the key of a file it could not read behind, and every later load of the
        // name would then fail.
        if (RegOpenKeyExA(HKEY_USERS, hiveName, 0, KEY_READ, &hive) == ERROR_SUCCESS) {
            RegCloseKey(hive);
            RegUnLoadKeyA(HKEY_USERS, hiveName);
        }
        return rc;
    }
    rc = RegOpenKeyExA(HKEY_USERS, hiveName, 0, KEY_READ, &hive);
    if (rc == ERROR_SUCCESS) {
        rc = SHCopyKeyW(hive, NULL, key, 0);
        RegCloseKey(hive);
    }
    RegUnLoadKeyA(HKEY_USERS, hiveName);
    return rc;
}

LONG RestoreKeyFromFile(HKEY key, const char* file)
{
    // A name of this process's own, so that programs sharing the Wine server never meet.
    char hiveName[40];
    std::snprintf(hiveName, sizeof(hiveName), "orxrestore%lu", GetCurrentProcessId());
    return LoadHiveAndCopy(key, file, hiveName);
}
