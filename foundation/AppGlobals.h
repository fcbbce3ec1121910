// foundation/AppGlobals.h
#pragma once
#include "platform/mfc/CString.h"

// Process-wide folder and name values, filled during start-up and read everywhere.
extern CString g_userDataFolder;              // per-user data folder, ends with a backslash; empty until known
extern CString g_autoDownloadExceptionServer; // server of the automatic download being cancelled
extern CString g_exePath;                     // long path of the running program file
extern CString g_programFolder;               // g_exePath cut after its last backslash
extern bool g_programFolderKnown;

class WideString;
// The same two as wide text: the only form that holds a folder outside the ANSI code page (the
// narrow ones then carry '?'); paths and registry values built from them use these.
extern WideString g_exePathW;
extern WideString g_programFolderW;
extern WideString g_documentsFolder;      // the shell's "Personal" folder, filled at start-up
extern WideString g_documentsFolderName;  // its last component
