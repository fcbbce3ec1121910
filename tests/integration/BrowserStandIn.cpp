// tests/integration/BrowserStandIn.cpp
// Stands in for a browser started with the extension package: it writes "browser-ran.txt" beside
// itself with its command line, its working folder and whether the handle named by
// ORX_PROBE_HANDLE (a handle the test made inheritable) reached it, then ends.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char self[MAX_PATH] = "", folder[MAX_PATH] = "", probe[32] = "";
    GetModuleFileNameA(NULL, self, MAX_PATH);
    GetCurrentDirectoryA(MAX_PATH, folder);
    const char* inherited = "none";
    if (GetEnvironmentVariableA("ORX_PROBE_HANDLE", probe, sizeof(probe)) > 0) {
        DWORD flags = 0;
        HANDLE handle = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(std::strtoul(probe, nullptr, 10)));
        if (GetHandleInformation(handle, &flags))
            inherited = "inherited";
    }
    char* slash = std::strrchr(self, '\\');
    if (!slash)
        return 1;
    char marker[MAX_PATH], done[MAX_PATH];
    std::strcpy(slash + 1, "browser-ran.tmp");
    std::strcpy(marker, self);
    std::strcpy(slash + 1, "browser-ran.txt");
    std::strcpy(done, self);
    FILE* out = std::fopen(marker, "wb");
    if (!out)
        return 1;
    std::fprintf(out, "%s\n%s\n%s\n", GetCommandLineA(), folder, inherited);
    std::fclose(out);
    MoveFileA(marker, done);
    return 0;
}
