// platform/SystemLibrary.cpp
#include "platform/SystemLibrary.h"
#include <cstdio>
#include <cstring>

HMODULE LoadSystemLibrary(const char* name)
{
    if (!name || !*name || std::strpbrk(name, "\\/:"))
        return NULL;
    char folder[MAX_PATH] = "";
    UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return NULL;
    char path[MAX_PATH];
    if (static_cast<size_t>(std::snprintf(path, sizeof(path), "%s\\%s", folder, name)) >= sizeof(path))
        return NULL;
    if (HMODULE loaded = GetModuleHandleA(path))
        return loaded;
    return LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}
