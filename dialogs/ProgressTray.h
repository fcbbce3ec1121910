// dialogs/ProgressTray.h
#pragma once
#include <windows.h>

// What a progress window needs of the tray controller (TrayController): hidden windows listed
// in the tray's menu.  Null until the main window sets its controller.
class ProgressTray {
public:
    virtual ~ProgressTray() {}
    virtual void AddWindow(HWND window) = 0;
    virtual void RemoveWindow(HWND window) = 0;
    virtual bool HasWindow(HWND window) = 0;
    virtual void UpdateWindowTitle(HWND window) = 0;
};

extern ProgressTray* ProgressTrayPtr;
