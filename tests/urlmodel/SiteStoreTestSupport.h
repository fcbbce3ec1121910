// tests/urlmodel/SiteStoreTestSupport.h
#pragma once
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "tests/support/ScratchRegistry.h"
#include <windows.h>
#include <shlwapi.h>

namespace orxtest {

// Starts the settings key afresh (with the version value, so no recovery runs) and opens the
// shared handle on it.
inline void FreshSettingsKey()
{
    CloseGlobalOrxRegKeyForTests();
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) ==
        ERROR_SUCCESS) {
        RegSetValueExA(key, "orxvers", 0, REG_SZ, reinterpret_cast<const BYTE*>("6.05"), 5);
        RegCloseKey(key);
    }
    OpenGlobalOrxRegKey();
}

inline void SetDwordValue(const char* path, const char* name, DWORD value)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

inline void SetStringValue(const char* path, const char* name, const char* value)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), lstrlenA(value) + 1);
    RegCloseKey(key);
}

} // namespace orxtest
