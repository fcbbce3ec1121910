// foundation/RegValueSnapshot.cpp
#include "foundation/RegValueSnapshot.h"
#include <cstring>

namespace {

std::wstring WideName(const char* name)
{
    if (!name || !*name)
        return std::wstring();
    int length = MultiByteToWideChar(CP_ACP, 0, name, -1, NULL, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring wide(length - 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, &wide[0], length);
    return wide;
}

// Value names compare as the registry compares them: case-insensitively, by upper case.
bool SameName(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() &&
           (a.empty() || CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL);
}

bool IsText(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

} // namespace

RegValueSnapshot::RegValueSnapshot(HKEY key) : key(key), ownsKey(false), loaded(false), written(false), longestData(0)
{
}

RegValueSnapshot::~RegValueSnapshot()
{
    if (ownsKey && key)
        RegCloseKey(key);
}

bool RegValueSnapshot::OpenAndLoad(HKEY root, const char* path)
{
    if (ownsKey && key)
        RegCloseKey(key);
    key = NULL;
    ownsKey = false;
    loaded = false;
    if (RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        key = NULL;
        return false;
    }
    ownsKey = true;
    return Load();
}

void RegValueSnapshot::LoadValues(HKEY rootKey, const char* keyPath, std::vector<RegValueData> read)
{
    if (ownsKey && key)
        RegCloseKey(key);
    key = NULL;
    ownsKey = false;
    root = rootKey;
    path = keyPath ? keyPath : "";
    values = std::move(read);
    changed.clear();
    longestData = 0;
    for (const Value& value : values)
        if (value.data.size() > longestData)
            longestData = (DWORD)value.data.size();
    loaded = true;
    written = false;
}

HKEY RegValueSnapshot::OpenedKey() const
{
    if (!key && root && !path.empty() &&
        RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS)
        ownsKey = true;
    return key;
}

HKEY RegValueSnapshot::ReleaseKey()
{
    ownsKey = false;
    return key;
}

bool RegValueSnapshot::Load()
{
    loaded = false;
    values.clear();
    changed.clear();
    DWORD count = 0, longestName = 0;
    if (!key || RegQueryInfoKeyA(key, NULL, NULL, NULL, NULL, NULL, NULL, &count, &longestName, &longestData, NULL,
                                 NULL) != ERROR_SUCCESS)
        return false;
    std::vector<wchar_t> name(longestName + 2);
    std::vector<BYTE> data(longestData + 2);
    values.reserve(count);
    for (DWORD index = 0; index < count; ++index) {
        DWORD nameSize = (DWORD)name.size(), dataSize = longestData, type = 0;
        LONG rc = RegEnumValueW(key, index, name.data(), &nameSize, NULL, &type, data.data(), &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS) {  // changed under us: ask the key for everything
            values.clear();
            return false;
        }
        Value value;
        value.name.assign(name.data(), nameSize);
        value.type = type;
        value.data.assign(data.begin(), data.begin() + dataSize);
        values.push_back(std::move(value));
    }
    loaded = true;
    written = false;
    return true;
}

const RegValueSnapshot::Value* RegValueSnapshot::Find(const std::wstring& name) const
{
    for (const Value& value : values)
        if (SameName(value.name, name))
            return &value;
    return NULL;
}

bool RegValueSnapshot::AskKey(const std::wstring& name) const
{
    if (!loaded || name.empty())
        return true;
    for (const std::wstring& one : changed)
        if (SameName(one, name))
            return true;
    return false;
}

LONG RegValueSnapshot::Query(const char* name, DWORD* type, BYTE* data, DWORD* size) const
{
    std::wstring wide = WideName(name);
    if (AskKey(wide))
        return RegQueryValueExA(OpenedKey(), name, NULL, type, data, size);
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    DWORD room = size ? *size : 0;
    if (!data && size)
        *size = 0;
    if (type)
        *type = REG_NONE;
    const Value* value = Find(wide);
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = value->type;
    LONG rc = ERROR_SUCCESS;
    if (IsText(value->type)) {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(value->data.data());
        int units = (int)(value->data.size() / sizeof(wchar_t));
        DWORD length = units ? (DWORD)WideCharToMultiByte(CP_ACP, 0, text, units, NULL, 0, NULL, NULL) : 0;
        if (data && length) {
            if (length > room) {
                rc = ERROR_MORE_DATA;
            } else {
                WideCharToMultiByte(CP_ACP, 0, text, units, reinterpret_cast<char*>(data), (int)length, NULL, NULL);
                // A text stored without its terminator gets one when there is room, as the system adds it.
                if (length < room && data[length - 1])
                    data[length] = 0;
            }
        }
        if (size)
            *size = length;
        return rc;
    }
    DWORD length = (DWORD)value->data.size();
    if (data) {
        if (length > room)
            rc = ERROR_MORE_DATA;
        else if (length)
            std::memcpy(data, value->data.data(), length);
    }
    if (size)
        *size = length;
    return rc;
}

void RegValueSnapshot::Forget(const char* name)
{
    if (!loaded)
        return;
    std::wstring wide = WideName(name);
    written = true;
    if (!AskKey(wide))
        changed.push_back(wide);
}

LONG RegValueSnapshot::Set(const char* name, DWORD type, const BYTE* data, DWORD size)
{
    Forget(name);
    return RegSetValueExA(OpenedKey(), name, 0, type, data, size);
}

LONG RegValueSnapshot::Delete(const char* name)
{
    Forget(name);
    return RegDeleteValueA(OpenedKey(), name);
}

LONG RegValueSnapshot::LongestData(DWORD& longest) const
{
    if (loaded && !written) {
        longest = longestData;
        return ERROR_SUCCESS;
    }
    return RegQueryInfoKeyA(OpenedKey(), NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, &longest, NULL, NULL);
}
