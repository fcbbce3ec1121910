// tests/support/UnixProgram.cpp
#include "tests/support/UnixProgram.h"
#include <windows.h>

namespace orxtest {

std::wstring DosPathOf(const char* unixPath)
{
    typedef WCHAR*(CDECL * DosNameFn)(const char*);
    DosNameFn fn = (DosNameFn)GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name");
    if (!fn)
        return std::wstring();
    WCHAR* dos = fn(unixPath);
    if (!dos)
        return std::wstring();
    std::wstring result(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return result;
}

bool StartUnixProgram(const std::wstring& dosPath, const std::string& commandLine)
{
    std::wstring line(commandLine.begin(), commandLine.end());
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    return CreateProcessW(dosPath.c_str(), &line[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi) != 0;
}

__attribute__((noinline)) void LeaveOnStack(void* value)
{
    volatile HANDLE area[16384];
    for (volatile HANDLE& slot : area)
        slot = value;
}

} // namespace orxtest
