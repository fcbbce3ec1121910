// platform/SystemLibrary.h
#pragma once
#include <windows.h>

// A library of the system by its bare file name ("secur32.dll"), from the system folder only:
// never from the program's folder, the current folder or the PATH.  Null, with
// ERROR_INVALID_PARAMETER, for a name that holds a path.
HMODULE LoadSystemLibrary(const char* fileName);

// A library by its full path; the libraries it imports come only from its own folder and the
// system folder, never from the current folder.  Null, with ERROR_INVALID_PARAMETER, for a
// relative path.
HMODULE LoadLibraryFromFolder(const char* fullPath);
HMODULE LoadLibraryFromFolder(const wchar_t* fullPath);
