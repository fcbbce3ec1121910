// engine/ChListRecord.cpp
#include "engine/ChListRecord.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

void ChListValueName(char out[24], int id, const char* suffix)
{
    std::snprintf(out, 24, "%d%s", id, suffix ? suffix : "");
}

void ChListSkipName(char out[24], int id)
{
    std::snprintf(out, 24, "sk%d", id);
}

LONG ReadChListRecord(HKEY key, const char* name, ChListRecord* record)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    ChListRecord r;
    DWORD type = 0, size = sizeof(r);
    LONG rc = RegQueryValueExA(key, name, NULL, &type, (BYTE*)&r, &size);
    if (rc == ERROR_MORE_DATA)
        return ERROR_INVALID_DATA;
    if (rc != ERROR_SUCCESS)
        return rc;
    if (size != sizeof(r) || (type != REG_NONE && type != REG_BINARY))
        return ERROR_INVALID_DATA;
    *record = r;
    return ERROR_SUCCESS;
}

LONG ReadChListRecord(HKEY key, int id, ChListRecord* record)
{
    char name[24];
    ChListValueName(name, id);
    return ReadChListRecord(key, name, record);
}

LONG WriteChListRecord(HKEY key, const char* name, const ChListRecord& record)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    return RegSetValueExA(key, name, 0, REG_NONE, (const BYTE*)&record, sizeof(record));
}

LONG WriteChListRecord(HKEY key, int id, const ChListRecord& record)
{
    char name[24];
    ChListValueName(name, id);
    return WriteChListRecord(key, name, record);
}

LONG DeleteChListValue(HKEY key, const char* name)
{
    return key ? RegDeleteValueA(key, name) : ERROR_INVALID_HANDLE;
}

bool ReadChListDword(HKEY key, const char* name, DWORD* value)
{
    if (!key)
        return false;
    DWORD type = 0, v = 0, size = sizeof(v);
    if (RegQueryValueExA(key, name, NULL, &type, (BYTE*)&v, &size) != ERROR_SUCCESS || type != REG_DWORD ||
        size != sizeof(v))
        return false;
    *value = v;
    return true;
}

LONG WriteChListDword(HKEY key, const char* name, DWORD value)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    return RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
}

DWORD CountChListValues(HKEY key)
{
    DWORD values = 0;
    if (!key || RegQueryInfoKeyA(key, NULL, NULL, NULL, NULL, NULL, NULL, &values, NULL, NULL, NULL, NULL) !=
                    ERROR_SUCCESS)
        return 0;
    return values;
}

int LargestChListId(HKEY key)
{
    int largest = -1;
    if (!key)
        return largest;
    for (DWORD i = 0;; ++i) {
        char name[64];
        DWORD length = sizeof(name);
        LONG rc = RegEnumValueA(key, i, name, &length, NULL, NULL, NULL, NULL);
        if (rc == ERROR_MORE_DATA)
            continue;
        if (rc != ERROR_SUCCESS)
            break;
        if (name[0] < '0' || name[0] > '9')
            continue;
        long v = std::strtol(name, NULL, 10);
        if (v > largest && v < 0x7FFFFFF0)
            largest = (int)v;
    }
    return largest;
}

bool BuildChListKeyPath(long downloadId, long project, long item, char out[160])
{
    if (downloadId) {
        std::snprintf(out, 160, "Software\\OrvexData\\%ld\\ChList", downloadId);
        return true;
    }
    if (item) {
        std::snprintf(out, 160, "Software\\OrvexData\\GrabberSts\\Projects\\%ld\\%ld\\ChList", project, item);
        return true;
    }
    out[0] = 0;
    return false;
}
