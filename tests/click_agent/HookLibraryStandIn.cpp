// tests/click_agent/HookLibraryStandIn.cpp
// Stands in for the outside hook library "orxmkb.dll": its six exports hook nothing, each call
// appends its name (and its arguments) to "orxmkb-calls.txt" beside the library, and the two
// tests answer what the variable ORX_HOOK_ANSWER of the process says ("1": the keys are held).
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

int Answer()
{
    char answer[4] = "";
    return GetEnvironmentVariableA("ORX_HOOK_ANSWER", answer, sizeof(answer)) == 1 && answer[0] == '1';
}

__declspec(dllexport) int __cdecl NeedPrevent(int alt, int shift, int ctrl)
{
    char call[64];
    std::snprintf(call, sizeof(call), "NeedPrevent %d %d %d", alt, shift, ctrl);
    Note(call);
    return Answer();
}

__declspec(dllexport) int __cdecl NeedForce(int alt, int shift, int ctrl, int insert, int mouse)
{
    char call[64];
    std::snprintf(call, sizeof(call), "NeedForce %d %d %d %d %d", alt, shift, ctrl, insert, mouse);
    Note(call);
    return Answer();
}

} // extern "C"
