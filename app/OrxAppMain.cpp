// app/OrxAppMain.cpp
// The entry point of OrxApp.exe and its one application object.
#include "app/CDownloaderApp.h"
#include "foundation/GlobalErrorLog.h"
#include <windows.h>

namespace {

// Runs before the application object: the loader's search path loses the current folder, and a
// crash anywhere afterwards is logged.
struct EarlyStart {
    EarlyStart()
    {
        SetDllDirectoryA("");
        InstallCrashLogger();
    }
};

EarlyStart earlyStart;
CDownloaderApp theApp;

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return AfxWinMain(instance);
}
