// tests/options/OptionValueBytes.h
#pragma once
// Settings values as their type and bytes, for comparing what a page stored byte for byte.
#include "tests/support/ScratchRegistry.h"
#include <windows.h>
#include <string>

namespace orxtest {

const char kOptionsKey[] = "Software\\OrvexData";

// "<type>:<bytes>" of a value under HKEY_CURRENT_USER; "missing" when there is none.
inline std::string StoredValue(const char* path, const char* name)
{
    DWORD type = 0;
    std::string data;
    if (!RawReadValue(HKEY_CURRENT_USER, path, name, &type, &data))
        return "missing";
    return std::to_string(type) + ":" + data;
}

inline std::string Stored(const char* name)
{
    return StoredValue(kOptionsKey, name);
}

inline std::string DwordBytes(DWORD value)
{
    return std::to_string(REG_DWORD) + ":" + std::string(reinterpret_cast<const char*>(&value), 4);
}

// REG_SZ with its terminator.
inline std::string TextBytes(const std::string& text)
{
    return std::to_string(REG_SZ) + ":" + text + std::string(1, '\0');
}

// Stores the bytes as they are, of any type, in the settings key.
inline bool SetRawSetting(const char* name, DWORD type, const std::string& data)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

} // namespace orxtest
