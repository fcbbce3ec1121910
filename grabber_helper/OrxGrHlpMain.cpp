// grabber_helper/OrxGrHlpMain.cpp
// The entry point of OrxGrHlp.exe and its one application object.
#include "grabber_helper/CGrabberHlpApp.h"
#include <windows.h>

namespace {

// Runs before the application object: the loader's search path loses the current folder.
struct EarlyStart {
    EarlyStart() { SetDllDirectoryA(""); }
};

EarlyStart earlyStart;
CGrabberHlpApp theApp;

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return AfxWinMain(instance);
}
