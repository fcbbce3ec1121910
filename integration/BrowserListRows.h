// integration/BrowserListRows.h
#pragma once
#include <windows.h>

struct BrowserInstall;
struct DetectedBrowser;

// The two browser dialogs' lists: the shell's small icons (the system image list, shared, never
// destroyed by the list), full-row select and grid lines; a row per copy.
void PrepareBrowserList(HWND list, DWORD extraStyle);
void AddBrowserColumn(HWND list, int index, const char* heading, int width);
// A row with the icon of the copy's program and "<short name> <version>"; its index.
int AddBrowserRow(HWND list, const DetectedBrowser& record, const BrowserInstall& install, LPARAM data);
