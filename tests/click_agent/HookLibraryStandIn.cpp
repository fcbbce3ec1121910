// tests/click_agent/HookLibraryStandIn.cpp
// Stands in for the outside hook library "orxmkb.dll": its six exports hook nothing, and each
// call appends its name to "orxmkb-calls.txt" beside the library.
#include <windows.h>
#include <cstdio>
#include <cstring>

namespace {

HMODULE g_self = NULL;

void Note(const char* call)
{
    char path[MAX_PATH] = "";
    if (!GetModuleFileNameA(g_self, path, MAX_PATH) || !std::strrchr(path, '\\'))
        return;
    std::strcpy(std::strrchr(path, '\\') + 1, "orxmkb-calls.txt");
    if (FILE* out = std::fopen(path, "ab")) {
        std::fprintf(out, "%s\n", call);
        std::fclose(out);
    }
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_self = instance;
    return TRUE;
}

#define ORX_HOOK_ACTION(name)                  \
    __declspec(dllexport) int __cdecl name()   \
    {                                          \
        Note(#name);                           \
        return 1;                              \
    }

ORX_HOOK_ACTION(InstallMouseHook)
ORX_HOOK_ACTION(RemoveMouseHook)
ORX_HOOK_ACTION(InstallHook)
ORX_HOOK_ACTION(RemoveHook)

__declspec(dllexport) int __cdecl NeedPrevent(int, int, int)
{
    Note("NeedPrevent");
    return 0;
}

__declspec(dllexport) int __cdecl NeedForce(int, int, int, int, int)
{
    Note("NeedForce");
    return 0;
}

} // extern "C"
