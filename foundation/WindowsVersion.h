// foundation/WindowsVersion.h
#pragma once

// Read once at start-up (InitWindowsVersionFlags); the program branches on them.
extern bool g_isNtFamily;
extern bool g_isVistaOrLater;   // NT 6.0 and up
extern bool g_isWin7OrLater;    // NT 6.1 and up
extern bool g_wideFileFunctions;
extern unsigned long g_winMajorVersion;

// Reads the version and sets every flag.
void InitWindowsVersionFlags();
// Sets every flag from a version as GetVersionEx reports it.  Windows 7 and every later version
// (6.2, 10.0, ...) count as Windows 7 or later.
void ApplyWindowsVersion(unsigned long platformId, unsigned long major, unsigned long minor);
// Code that may run before the start-up has read the version (static construction, the settings
// recovery) calls this: it reads the version only when nothing has set the flags yet, so flags
// a test has set stay as they are.
void EnsureWindowsVersionFlags();
