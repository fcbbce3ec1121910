// options/OptionsValues.cpp
#include "options/OptionsValues.h"
#include "foundation/SettingsKey.h"
#include <vector>

bool ReadOptionText(const char* name, DWORD maxBytes, CString& text)
{
    if (!g_orxRegKey || maxBytes == 0)
        return false;
    std::vector<char> buffer(static_cast<size_t>(maxBytes) + 1, '\0');
    DWORD type = 0;
    DWORD size = maxBytes;
    LONG rc = ::RegQueryValueExA(g_orxRegKey, name, NULL, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        return false;
    buffer[size < maxBytes ? size : maxBytes - 1] = '\0';
    text = buffer.data();
    return true;
}

bool ReadOptionDword(const char* name, DWORD& value)
{
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (!g_orxRegKey || ::RegQueryValueExA(g_orxRegKey, name, NULL, &type, reinterpret_cast<BYTE*>(&data), &size) !=
                            ERROR_SUCCESS)
        return false;
    if (type != REG_DWORD || size != sizeof(data))
        return false;
    value = data;
    return true;
}

void WriteOrDeleteOptionText(const char* name, const char* text)
{
    if (!g_orxRegKey)
        return;
    if (!text || !*text) {
        ::RegDeleteValueA(g_orxRegKey, name);
        return;
    }
    WriteSettingString(name, text);
}
