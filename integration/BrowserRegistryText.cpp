// integration/BrowserRegistryText.cpp
#include "integration/BrowserRegistryText.h"
#include <cstring>
#include <vector>

CString ReadBoundedRegText(HKEY key, const char* name, DWORD maxBytes, const char* fallback)
{
    DWORD type = 0, size = 0;
    if (!key || maxBytes == 0 || RegQueryValueExA(key, name, NULL, &type, NULL, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size == 0 || size > maxBytes)
        return CString(fallback);
    std::vector<char> buffer(size + 1, '\0');
    DWORD got = size;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) != ERROR_SUCCESS ||
        type != REG_SZ || got == 0 || got > size)
        return CString(fallback);
    // The terminator must be the last byte: a zero inside would cut the text short unseen.
    if (buffer[got - 1] != '\0' || std::strlen(buffer.data()) != got - 1)
        return CString(fallback);
    return CString(buffer.data());
}

DWORD ReadRegDword(HKEY key, const char* name, DWORD fallback)
{
    DWORD type = 0, value = 0, size = sizeof(value);
    if (!key || RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return fallback;
    return value;
}

LONG WriteRegText(HKEY key, const char* name, const char* text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1));
}

LONG WriteRegDword(HKEY key, const char* name, DWORD value)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}
