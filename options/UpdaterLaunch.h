// options/UpdaterLaunch.h
#pragma once
#include <windows.h>

// The last steps of an update: the updater downloaded and checked is started from the program
// folder and the program exits so that it can replace the installed files.

// Windows Vista and later: the compatibility-mode entries for the updater's path, of the
// current user and of the machine (its 64-bit view on 64-bit Windows), are removed.
void RemoveUpdaterCompatibilityEntries(const wchar_t* updaterPath);

// Closes the help viewer's windows ("Orvex Manual") by WM_CLOSE: each answer is waited for a
// second at most and at most rounds rounds are made; the number of windows still there.
int CloseHelpViewers(int rounds);

// Starts the updater by its full path with the verb "open", working in the program folder;
// false when it is missing or does not start.
bool StartUpdater(const wchar_t* path, const wchar_t* folder);

// What releases the program's single-instance mutex; the application installs it.
typedef void (*InstanceReleaser)();
void SetInstanceReleaser(InstanceReleaser releaser);
// Releases the instance and sends Exit (32772) to the main window.
void ExitForUpdater();
