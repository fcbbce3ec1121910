// options/OptionsSheet.h
#pragma once
#include <windows.h>

class COrxFoldersTree;
class DownloadQuota;
class EventSounds;

// What the main window lends the options sheet for one run.
struct OptionsSheetContext {
    COrxFoldersTree* categories;
    EventSounds* sounds;
    DownloadQuota* volumeTracker;  // null while the main window has none
    HWND mainWindow;
};

// Runs the options sheet modally with the context; its result is not used.  The sheet installs
// its runner; while none is installed the command opens nothing.
typedef void (*OptionsSheetRunner)(const OptionsSheetContext& context);
void SetOptionsSheetRunner(OptionsSheetRunner runner);
void RunOptionsSheet(const OptionsSheetContext& context);
