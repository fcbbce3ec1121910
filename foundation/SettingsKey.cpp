// foundation/SettingsKey.cpp
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/GlobalErrorLog.h"
#include <cstdio>

HKEY g_orxRegKey = NULL;
const char kOrxSettingsKeyPath[] = "Software\\OrvexData";

bool OpenGlobalOrxRegKey()
{
    if (g_orxRegKey)
        return true;
    // One call opens or creates the key, and its disposition says which: only a key made just now
    // was missing.  A failed open followed by a create would also take a key that exists (made by
    // another copy in between, or refused for a moment) for a missing one and restore over it.
    HKEY key = NULL;
    DWORD disposition = 0;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, kOrxSettingsKeyPath, 0, NULL, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, NULL, &key, &disposition);
    if (rc != ERROR_SUCCESS) {
        char line[128];
        std::snprintf(line, sizeof(line),
                      "RegCreateKeyEx() failed during OpenGlobalOrxRegKey(), errCode = %ld\r\n", rc);
        GlobalErrorLog().Write(line, 1);
        return false;
    }
    g_orxRegKey = key;
    if (disposition == REG_CREATED_NEW_KEY) {
        RecoverSettings();
        return true;
    }
    char version[64];
    DWORD size = sizeof(version);
    rc = RegQueryValueExA(key, "orxvers", NULL, NULL, reinterpret_cast<BYTE*>(version), &size);
    if (rc == ERROR_FILE_NOT_FOUND) {
        RecoverSettings();
    } else if (rc != ERROR_SUCCESS) {
        char line[96];
        std::snprintf(line, sizeof(line), "Reading of orxvers failed, errCode = %ld\r\n", rc);
        GlobalErrorLog().Write(line, 1);
    }
    return true;
}

DWORD ReadSettingDword(const char* name, DWORD defaultValue)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExA(g_orxRegKey, name, NULL, NULL, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return defaultValue;
    return value;
}

CString ReadSettingString(const char* name, const char* defaultValue)
{
    CString result;
    DWORD size = 0;
    if (RegQueryValueExA(g_orxRegKey, name, NULL, NULL, NULL, &size) == ERROR_SUCCESS) {
        // One more char than stored, so a value saved without its terminator still ends.
        char* buffer = result.GetBuffer(static_cast<int>(size) + 1);
        DWORD read = size;
        if (RegQueryValueExA(g_orxRegKey, name, NULL, NULL, reinterpret_cast<BYTE*>(buffer), &read) ==
                ERROR_SUCCESS &&
            read <= size) {
            buffer[read] = 0;
            result.ReleaseBuffer();
            return result;
        }
        result.ReleaseBuffer(0);
    }
    return CString(defaultValue);
}

bool WriteSettingString(const char* name, const char* value)
{
    if (!value)
        value = "";
    return RegSetValueExA(g_orxRegKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                          static_cast<DWORD>(lstrlenA(value) + 1)) == ERROR_SUCCESS;
}

bool WriteSettingDword(const char* name, DWORD value)
{
    return RegSetValueExA(g_orxRegKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

LONG ToggleSettingDword(const char* name)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    LONG rc = RegQueryValueExA(g_orxRegKey, name, NULL, NULL, reinterpret_cast<BYTE*>(&value), &size);
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD toggled = value == 0 ? 1 : 0;
    return RegSetValueExA(g_orxRegKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&toggled), sizeof(toggled));
}

#ifdef ORX_TEST_SEAMS
void CloseGlobalOrxRegKeyForTests()
{
    if (g_orxRegKey)
        RegCloseKey(g_orxRegKey);
    g_orxRegKey = NULL;
}
#endif
