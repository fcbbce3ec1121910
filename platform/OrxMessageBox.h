// platform/OrxMessageBox.h
#pragma once
#include <windows.h>

// Every message box of the program goes through these, so that tests can answer the boxes and check
// their texts, flags and owner (platform/MessageBoxSeam.h, test builds only).  Without a handler the
// system shows the box.
int OrxMessageBox(HWND owner, const char* text, const char* caption, UINT flags);
// With only a narrow handler installed, the wide texts reach it converted to the ANSI code page.
int OrxMessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags);
