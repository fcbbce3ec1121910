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
extern WideString g_documentsFolder;      // the shell's "Personal" folder, filled at start-up
extern WideString g_documentsFolderName;  // its last component
