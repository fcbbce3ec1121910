// platform/SystemLibrary.h
#pragma once
#include <windows.h>

// A library of the system, by its bare file name ("shell32.dll"), from the system folder only: never
// from the program's or the current directory, whatever the DLL search path says.  Its own imports
// come from the same folder.  Null when the name has a folder part or the library cannot be loaded.
HMODULE LoadSystemLibrary(const char* name);
