// foundation/ShellPathName.cpp
#include "foundation/ShellPathName.h"
#include "platform/SystemLibrary.h"
#include <windows.h>
#include <shlobj.h>
#include <new>

namespace {

typedef HRESULT(WINAPI* GetDesktopFolderFn)(IShellFolder**);
typedef BOOL(WINAPI* PathFromIdListFn)(LPCITEMIDLIST, LPSTR);
typedef HRESULT(WINAPI* GetMallocFn)(IMalloc**);

} // namespace

CString GetShellPathName(const char* path)
{
    CString result(path);
    if (!path || !*path)
        return result;
    HMODULE shell = LoadSystemLibrary("shell32.dll");
    if (!shell)
        return result;
    GetDesktopFolderFn getDesktop = reinterpret_cast<GetDesktopFolderFn>(GetProcAddress(shell, "SHGetDesktopFolder"));
    PathFromIdListFn pathFromIdList =
        reinterpret_cast<PathFromIdListFn>(GetProcAddress(shell, "SHGetPathFromIDListA"));
    GetMallocFn getMalloc = reinterpret_cast<GetMallocFn>(GetProcAddress(shell, "SHGetMalloc"));
    if (!getDesktop || !pathFromIdList || !getMalloc)
        return result;

    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, NULL, 0);
    if (n <= 0)
        return result;
    wchar_t* wide = new (std::nothrow) wchar_t[n];
    if (!wide)
        return result;
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide, n);

    IShellFolder* desktop = NULL;
    IMalloc* allocator = NULL;
    if (SUCCEEDED(getDesktop(&desktop)) && desktop && SUCCEEDED(getMalloc(&allocator)) && allocator) {
        LPITEMIDLIST items = NULL;
        ULONG eaten = 0;
        if (SUCCEEDED(desktop->ParseDisplayName(NULL, NULL, wide, &eaten, &items, NULL)) && items) {
            char longPath[MAX_PATH + 1] = "";
            if (pathFromIdList(items, longPath) && longPath[0])
                result = longPath;
            allocator->Free(items);
        }
    }
    if (allocator)
        allocator->Release();
    if (desktop)
        desktop->Release();
    delete[] wide;
    return result;
}
