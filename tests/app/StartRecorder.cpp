// tests/app/StartRecorder.cpp
// Stands in for a program that the main program starts (built as OrxIntegrator64.exe): it writes
// its command line's arguments and its working folder to "started.txt" beside itself.
#include <windows.h>
#include <cstdio>
#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int show)
{
    char self[MAX_PATH] = "", folder[MAX_PATH] = "";
    GetModuleFileNameA(NULL, self, MAX_PATH);
    char* slash = std::strrchr(self, '\\');
    if (!slash)
        return 1;
    std::strcpy(slash + 1, "started.tmp");
    GetCurrentDirectoryA(MAX_PATH, folder);
    FILE* out = std::fopen(self, "wb");
    if (!out)
        return 1;
    std::fprintf(out, "%s\n%s\n%d\n", arguments, folder, show);
    std::fclose(out);
    // Complete once renamed, so that a reader never sees half a file.
    char done[MAX_PATH];
    std::strcpy(done, self);
    std::strcpy(std::strrchr(done, '\\') + 1, "started.txt");
    MoveFileA(self, done);
    return 0;
}
