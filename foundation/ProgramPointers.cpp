// foundation/ProgramPointers.cpp
#include "foundation/ProgramPointers.h"

HWND MainWindowHandle = NULL;
HWND SchedulerWindowHandle = NULL;
DWORD UiThreadId = 0;
CSessionsArray* DownloadsArrayPtr = nullptr;
SpeedLimiterSettings* SpeedLimiterSettingsPtr = nullptr;

int DocumentsFolderKnown = 0;
