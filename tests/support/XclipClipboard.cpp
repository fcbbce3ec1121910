// tests/support/XclipClipboard.cpp
#include "tests/support/XclipClipboard.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include <windows.h>

namespace orxtest {

namespace {

std::wstring DosPath(const char* unixPath)
{
    typedef WCHAR*(CDECL * Fn)(const char*);
    Fn fn = (Fn)GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name");
    if (!fn)
        return L"";
    WCHAR* dos = fn(unixPath);
    if (!dos)
        return L"";
    std::wstring out(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return out;
}

} // namespace

bool CopyWithXclip(const std::string& folder, const std::string& text, const char* type)
{
    static int n = 0;
    std::string file = folder + "clip" + std::to_string(n++) + ".txt";
    if (!WriteWholeFile(file, text))
        return false;
    std::wstring xclip = DosPath("/usr/bin/xclip");
    std::string unixFile = UnixPathOf(file);
    if (xclip.empty() || unixFile.empty() || GetFileAttributesW(xclip.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    std::string cmd = std::string("xclip -selection clipboard -t ") + type + " \"" + unixFile + "\"";
    std::wstring wcmd(cmd.begin(), cmd.end());
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(xclip.c_str(), &wcmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return false;
    if (pi.hThread)
        CloseHandle(pi.hThread);
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    return true;
}

} // namespace orxtest
