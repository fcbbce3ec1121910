// app/OrxAppMain.cpp
// The entry point of OrxApp.exe and its one application object.
#include "app/CDownloaderApp.h"
#include "foundation/GlobalErrorLog.h"
#include <windows.h>
#include <cstdlib>

namespace {

// Runs before the application object: the loader's search path loses the current folder, and a
// crash anywhere afterwards is logged.
struct EarlyStart {
    EarlyStart()
    {
        SetDllDirectoryA("");
        RedirectUserKeyForTests();
        InstallCrashLogger();
    }

    // ORX_TEST_USER_KEY names a key below HKEY_CURRENT_USER that stands in for the whole of it
    // (and its "Classes" subkey for HKEY_CLASSES_ROOT), so that the tests' runs of the program
    // never touch the real settings.  HKEY_LOCAL_MACHINE stays the system's: the system's own
    // components read it in this process (the computer name that COM's local calls need).
    static void RedirectUserKeyForTests()
    {
        const char* path = std::getenv("ORX_TEST_USER_KEY");
        if (!path || !*path)
            return;
        HKEY user = NULL, classes = NULL;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &user, NULL) != ERROR_SUCCESS)
            std::exit(1);
        RegCreateKeyExA(user, "Classes", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &classes, NULL);
        if (!classes || RegOverridePredefKey(HKEY_CLASSES_ROOT, classes) != ERROR_SUCCESS ||
            RegOverridePredefKey(HKEY_CURRENT_USER, user) != ERROR_SUCCESS)
            std::exit(1);
    }
};

EarlyStart earlyStart;
CDownloaderApp theApp;

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return AfxWinMain(instance);
}
