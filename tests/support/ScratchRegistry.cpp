// tests/support/ScratchRegistry.cpp
#include "tests/support/ScratchRegistry.h"
#include <shlwapi.h>
#include <cstdio>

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

bool KeyExists(HKEY root, const char* subKey)
{
    HKEY key;
    if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

} // namespace orxtest
