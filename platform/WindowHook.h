// platform/WindowHook.h
#pragma once
#include <windows.h>
#include <commctrl.h>

// A window's procedure put in front of the one it has, with the same procedures and data as
// comctl32's SetWindowSubclass, but found in a table of the process: comctl32 finds its chain
// through a window property, and under Wine each property lookup is a round trip to the server,
// three for every message (a list view row costs some thirty of them to fill).  One hook per
// window; the hook goes by itself after the window's WM_NCDESTROY, which its procedure sees first.
bool SetWindowHook(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
// Takes the hook out of the window's chain; when another procedure was put in front of it since,
// it stays in the chain and passes every message on.
void RemoveWindowHook(HWND window, SUBCLASSPROC proc, UINT_PTR id);
// What the window's procedure before the hook answers: the hook procedure's DefSubclassProc.
LRESULT DefWindowHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
