// app/UiWorkerThreads.h
#pragma once
#include <windows.h>
#include <string>
#include <vector>

class CSessionsArray;

// One cell's wide text (LVM_SETITEMTEXTW).
BOOL SetListItemTextW(HWND list, int subItem, int item, const wchar_t* text);
// The wide call on NT, else the path in the system code page; INVALID_FILE_ATTRIBUTES on failure.
DWORD GetFileAttributesWide(const wchar_t* path);

// The icon pass over the downloads from `first` on: the names are taken here, on the window's
// thread, and a thread of the lowest priority asks the shell for each icon and posts
// WM_SET_ITEM_ICON (icon, download id) to the window while it exists.
struct IconPassItem {
    long id;
    std::wstring name;
};
bool StartIconPass(HWND mainWindow, CSessionsArray& downloads, int first);
// The thread (argument: a heap IconPass it frees); exposed for the tests.
DWORD WINAPI SetIconsOnUrlListProc(LPVOID pass);
struct IconPass {
    HWND mainWindow;
    std::vector<IconPassItem> items;
};
