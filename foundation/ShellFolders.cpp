// foundation/ShellFolders.cpp
#include "foundation/ShellFolders.h"
#include "foundation/TestHooks.h"
#include "foundation/SettingsKey.h"
#include "foundation/WideString.h"
#include "platform/SystemLibrary.h"
#include "platform/TextHelpers.h"
#include <objbase.h>

// {374DE290-123F-4565-9164-39C4925E467B}
const GUID kFolderIdDownloads = {0x374de290, 0x123f, 0x4565, {0x91, 0x64, 0x39, 0xc4, 0x92, 0x5e, 0x46, 0x7b}};
// {B4BFCC3A-DB2C-424C-B029-7FE99A87C641}
const GUID kFolderIdDesktop = {0xb4bfcc3a, 0xdb2c, 0x424c, {0xb0, 0x29, 0x7f, 0xe9, 0x9a, 0x87, 0xc6, 0x41}};

namespace {

typedef HRESULT(WINAPI* GetFolderPathFn)(HWND, int, HANDLE, DWORD, LPSTR);
typedef HRESULT(WINAPI* GetKnownFolderPathFn)(const GUID&, DWORD, HANDLE, PWSTR*);
typedef BOOL(WINAPI* GetUserNameFn)(LPSTR, LPDWORD);

#ifdef ORX_TEST_SEAMS
GetUserNameFn g_getUserName = NULL;
#endif

HMODULE Shell32()
{
    return LoadSystemLibrary("shell32.dll");
}

// COM for the length of one shell call; uninitialised only when this call initialised it.
class ComForCall {
public:
    ComForCall() : m_initialised(SUCCEEDED(CoInitialize(NULL))) {}
    ~ComForCall()
    {
        if (m_initialised)
            CoUninitialize();
    }

private:
    bool m_initialised;
};

} // namespace

bool GetShellFolderPath(int csidl, CString& folder)
{
    HMODULE shell = Shell32();
    GetFolderPathFn getFolderPath =
        shell ? reinterpret_cast<GetFolderPathFn>(GetProcAddress(shell, "SHGetFolderPathA")) : NULL;
    if (!getFolderPath)
        return false;
    char path[MAX_PATH + 1] = "";
    HRESULT hr;
    {
        ComForCall com;
        hr = getFolderPath(NULL, csidl, NULL, 0, path);
    }
    path[MAX_PATH] = 0;
    if (FAILED(hr) || !path[0])
        return false;
    folder = path;
    return true;
}

bool GetKnownFolderPath(const GUID& folderId, WideString& folder)
{
    HMODULE shell = Shell32();
    GetKnownFolderPathFn getKnownFolderPath =
        shell ? reinterpret_cast<GetKnownFolderPathFn>(GetProcAddress(shell, "SHGetKnownFolderPath")) : NULL;
    if (!getKnownFolderPath)
        return false;
    ComForCall com;
    PWSTR path = NULL;
    HRESULT hr = getKnownFolderPath(folderId, 0, NULL, &path);
    bool ok = SUCCEEDED(hr) && path && path[0];
    if (ok)
        folder.Assign(path);
    CoTaskMemFree(path);
    return ok;
}

bool ReadShellFoldersValue(const char* name, CString& value)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[MAX_PATH + 2];
    DWORD size = MAX_PATH + 1;
    DWORD type = 0;
    LONG rc = RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    buffer[size < MAX_PATH + 1 ? size : MAX_PATH + 1] = 0;
    if (!buffer[0])
        return false;
    value = buffer;
    return true;
}

CString GetUserNameOrDefault()
{
    char name[65] = "";
    DWORD size = 64;
#ifdef ORX_TEST_SEAMS
    BOOL ok = g_getUserName ? g_getUserName(name, &size) : GetUserNameA(name, &size);
#else
    BOOL ok = GetUserNameA(name, &size);
#endif
    name[64] = 0;
    if (!ok || !name[0])
        return CString("default_user");
    return CString(name);
}

#ifdef ORX_TEST_SEAMS
void SetUserNameFunctionForTests(BOOL(WINAPI* getUserName)(LPSTR, LPDWORD))
{
    g_getUserName = getUserName;
}
#endif

CString GetWindowsFolder()
{
    char path[MAX_PATH + 1] = "";
    UINT n = GetWindowsDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return CString();
    return CString(path);
}

bool FolderExists(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExistsW(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void AddFinalBackslash(CString& folder)
{
    if (NeedsFinalBackslash(folder.GetString()))
        folder += '\\';
}

void AddFinalBackslashW(WideString& folder)
{
    if (NeedsFinalBackslash(folder.GetText()))
        folder.Append(L"\\");
}
