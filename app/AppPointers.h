// app/AppPointers.h
#pragma once
#include <windows.h>

class CSessionsArray;
class SpeedLimiterSettings;

// Program-wide handles and pointers of the objects that the application and its main window own:
// set once before their readers start, null (0) before and after.
extern HWND MainWindowHandle;
extern HWND SchedulerWindowHandle;
extern DWORD UiThreadId;
extern CSessionsArray* DownloadsArrayPtr;
extern SpeedLimiterSettings* SpeedLimiterSettingsPtr;
// The links list while it runs: Exit closes it.
extern class CWnd* LinksListDialogPtr;

// Set at start-up when the shell's "Personal" folder (g_documentsFolder) has a last component
// (g_documentsFolderName); the version flags are those of foundation/WindowsVersion.h.
extern int DocumentsFolderKnown;
