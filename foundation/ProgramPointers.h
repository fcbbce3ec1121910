// foundation/ProgramPointers.h
#pragma once
#include <windows.h>

class CSessionsArray;
class SpeedLimiterSettings;

// Program-wide handles and pointers of the objects that the application and its main window own:
// set once by the program before their readers start, null (0) before and after.  Declared at the
// bottom so that every layer may read them.
extern HWND MainWindowHandle;
extern HWND SchedulerWindowHandle;
extern DWORD UiThreadId;
extern CSessionsArray* DownloadsArrayPtr;
extern SpeedLimiterSettings* SpeedLimiterSettingsPtr;

// Set at start-up when the shell's "Personal" folder (g_documentsFolder) has a last component
// (g_documentsFolderName); the version flags are those of foundation/WindowsVersion.h.
extern int DocumentsFolderKnown;
