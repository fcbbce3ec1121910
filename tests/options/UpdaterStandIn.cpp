// tests/options/UpdaterStandIn.cpp
// Stands in for the vendor's updater: it writes its own path and its working folder to
// "updater-ran.txt" beside itself, and ends.
#include <windows.h>
#include <cstdio>
#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char self[MAX_PATH] = "", folder[MAX_PATH] = "", marker[MAX_PATH] = "", done[MAX_PATH] = "";
    GetModuleFileNameA(NULL, self, MAX_PATH);
    GetCurrentDirectoryA(MAX_PATH, folder);
    std::strcpy(marker, self);
    char* slash = std::strrchr(marker, '\\');
    if (!slash)
        return 1;
    std::strcpy(slash + 1, "updater-ran.tmp");
    FILE* out = std::fopen(marker, "wb");
    if (!out)
        return 1;
    std::fprintf(out, "%s\n%s\n", self, folder);
    std::fclose(out);
    // Complete once renamed, so that a reader never sees half a file.
    std::strcpy(done, marker);
    std::strcpy(std::strrchr(done, '\\') + 1, "updater-ran.txt");
    MoveFileA(marker, done);
    return 0;
}
