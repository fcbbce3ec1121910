// app/AppPointers.cpp
#include "app/AppPointers.h"

HWND MainWindowHandle = NULL;
HWND SchedulerWindowHandle = NULL;
DWORD UiThreadId = 0;
CSessionsArray* DownloadsArrayPtr = nullptr;
SpeedLimiterSettings* SpeedLimiterSettingsPtr = nullptr;
CWnd* LinksListDialogPtr = nullptr;

int DocumentsFolderKnown = 0;
