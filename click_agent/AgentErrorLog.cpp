// click_agent/AgentErrorLog.cpp
#include "click_agent/AgentErrorLog.h"
#include <windows.h>
#include <sys/timeb.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>

namespace click_agent {

namespace {

wchar_t g_folder[MAX_PATH + 1] = L"";

} // namespace

#ifdef ORX_TEST_SEAMS
void SetAgentFolder(const wchar_t* folder)
{
    g_folder[0] = 0;
    if (folder && std::wcslen(folder) <= MAX_PATH)
        std::wcscpy(g_folder, folder);
}
#endif

const wchar_t* AgentFolder()
{
    wchar_t* folder = g_folder;
    if (!folder[0]) {
        wchar_t path[MAX_PATH + 1] = L"";
        DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
        wchar_t* slash = n > 0 && n < MAX_PATH ? std::wcsrchr(path, L'\\') : NULL;
        if (slash) {
            slash[1] = 0;
            std::wcscpy(folder, path);
        }
    }
    return folder;
}

void WriteAgentError(const char* text, bool withHeader)
{
    const wchar_t* folder = AgentFolder();
    if (!folder[0])
        return;
    std::wstring path = std::wstring(folder) + L"GlobalErrors.log";
    FILE* f = _wfopen(path.c_str(), L"a+b");
    if (!f)
        return;
    if (withHeader) {
        struct _timeb now;
        _ftime(&now);
        const char* clock = ctime(&now.time);
        if (!clock || std::strlen(clock) < 24)
            clock = "??? ??? ?? ??:??:?? ????\n";
        std::fprintf(f, "\n%s, Time: %.15s.%hu %s", "CAgent v3", clock + 4, now.millitm, clock + 20);
    }
    if (text)
        std::fwrite(text, 1, std::strlen(text), f);
    std::fclose(f);
}

} // namespace click_agent
