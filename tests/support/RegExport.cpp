// tests/support/RegExport.cpp
#include "tests/support/RegExport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <windows.h>

namespace orxtest {

namespace {

long RunRegTool(std::string commandLine)
{
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(NULL, &commandLine[0], NULL, NULL, FALSE, CREATE_NO_WINDOW, NULL, NULL, &si, &pi))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<long>(code);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

std::string ExportRegistryKey(const std::string& root, const std::string& subKey, const std::string& scratchFile,
                              const std::string& viewSwitch)
{
    std::string real = root == "HKEY_CURRENT_USER" ? CurrentUserRealPath() : std::string();
    std::string shown = root + "\\" + subKey;
    std::string asked = real.empty() ? shown : "HKEY_CURRENT_USER\\" + real + "\\" + subKey;
    DeleteFileA(scratchFile.c_str());
    std::string command = "reg.exe export \"" + asked + "\" \"" + scratchFile + "\" /y";
    if (!viewSwitch.empty())
        command += " " + viewSwitch;
    if (RunRegTool(command) != 0)
        return std::string();
    std::string raw;
    if (!ReadWholeFile(scratchFile, &raw) || raw.size() < 2)
        return std::string();
    std::wstring wide(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / 2);
    if (!wide.empty() && wide[0] == 0xFEFF)
        wide.erase(0, 1);
    int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), NULL, 0, NULL, NULL);
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), &text[0], length, NULL, NULL);
    if (!real.empty())
        ReplaceAll(text, "[HKEY_CURRENT_USER\\" + real + "\\", "[HKEY_CURRENT_USER\\");
    return text;
}

} // namespace orxtest
