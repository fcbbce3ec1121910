// integration/CBrowsersIntegrator.h
#pragma once
#include <windows.h>

// The browser integration object of the application.  Its start-up pass runs once per start,
// before the main window exists.
class CBrowsersIntegrator {
public:
    // The start-up pass.  Of it this program has the removal of the compatibility-mode entries
    // that make the system run it as an older Windows (or elevated) on Windows Vista and later;
    // the add-on, driver and provider set-up comes with the integration itself.  The result is
    // not used.
    int IntegrateOnStart();

    // Entries under "...\AppCompatFlags\Layers" of the root: the program's own when it names a
    // Windows version, "RUNAS" or "VISTA"; those of "Uninstall.exe" and "OrxGrHlp.exe" beside it
    // when they name a Windows version.
    static void ClearCompatibilityFlags(HKEY root, const wchar_t* exePath, const wchar_t* programFolder);

    // Set by the pass when the first-run offer was made: the main window then opens the welcome
    // page.
    bool firstRunIntegrationOffered = false;
};
