// tests/integration/UninstallStandIn.cpp
// Stands in for the driver installer "Uninstall.exe": appends its arguments as one line to
// "switches.txt" beside it and exits with the number in "exitcode.txt" beside it (1 without one).
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int)
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(NULL, path, MAX_PATH);
    std::string folder(path);
    folder.resize(folder.find_last_of('\\') + 1);
    if (FILE* log = std::fopen((folder + "switches.txt").c_str(), "ab")) {
        std::fprintf(log, "%s\n", arguments);
        std::fclose(log);
    }
    int code = 1;
    if (FILE* exit = std::fopen((folder + "exitcode.txt").c_str(), "rb")) {
        if (std::fscanf(exit, "%d", &code) != 1)
            code = 1;
        std::fclose(exit);
    }
    return code;
}
