// foundation/AppGlobals.cpp
// The process-wide objects live in this one file so that they are constructed in this order
// and destroyed in the reverse order.
#include "foundation/AppGlobals.h"

CString g_userDataFolder;
CString g_autoDownloadExceptionServer;
CString g_exePath;
CString g_programFolder;
bool g_programFolderKnown = false;
