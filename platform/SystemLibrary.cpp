// platform/SystemLibrary.cpp
#include "platform/SystemLibrary.h"
#include <cstring>
#include <string>

namespace {

// The LOAD_LIBRARY_SEARCH_* flags came with AddDllDirectory (Windows 8, and Windows 7 with
// KB2533623); where it is missing, LoadLibraryEx refuses them.  Wine has it, so the program
// behaves the same there as on a current Windows.
bool SearchFlagsAvailable()
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel && GetProcAddress(kernel, "AddDllDirectory") != NULL;
}

bool IsBareFileName(const char* name)
{
    return name && *name && !std::strpbrk(name, "\\/:") && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

bool IsFullPath(const char* path)
{
    if (!path)
        return false;
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    const bool share = (path[0] == '\\' && path[1] == '\\');
    return drive || share;
}

bool IsFullPath(const wchar_t* path)
{
    if (!path)
        return false;
    const bool drive = ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool share = (path[0] == L'\\' && path[1] == L'\\');
    return drive || share;
}

// Older systems: the current folder leaves the search order for the whole process (the
// program's start-up should have done so already), then the library's own folder comes first.
void RemoveCurrentFolderFromSearch()
{
    typedef BOOL(WINAPI * SetDllDirectoryFunction)(LPCSTR);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    SetDllDirectoryFunction setDllDirectory =
        kernel ? reinterpret_cast<SetDllDirectoryFunction>(GetProcAddress(kernel, "SetDllDirectoryA")) : NULL;
    if (setDllDirectory)
        setDllDirectory("");
}

} // namespace

HMODULE LoadSystemLibrary(const char* fileName)
{
    if (!IsBareFileName(fileName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    if (SearchFlagsAvailable())
        return LoadLibraryExA(fileName, NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
    char folder[MAX_PATH + 1] = "";
    const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return NULL;
    }
    std::string path(folder, n);
    if (path[path.size() - 1] != '\\')
        path += '\\';
    path += fileName;
    RemoveCurrentFolderFromSearch();
    return LoadLibraryExA(path.c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE LoadLibraryFromFolder(const char* fullPath)
{
    if (!IsFullPath(fullPath)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    if (SearchFlagsAvailable())
        return LoadLibraryExA(fullPath, NULL, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    RemoveCurrentFolderFromSearch();
    return LoadLibraryExA(fullPath, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE LoadLibraryFromFolder(const wchar_t* fullPath)
{
    if (!IsFullPath(fullPath)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    if (SearchFlagsAvailable())
        return LoadLibraryExW(fullPath, NULL, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    RemoveCurrentFolderFromSearch();
    return LoadLibraryExW(fullPath, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}
