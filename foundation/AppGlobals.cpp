// foundation/AppGlobals.cpp
// The process-wide objects live in this one file so that they are constructed in this order
// and destroyed in the reverse order.
#include "foundation/AppGlobals.h"
#include "foundation/LanguageManager.h"
#include "foundation/WideString.h"

CString g_userDataFolder;
CString g_autoDownloadExceptionServer;
CString g_exePath;
CString g_programFolder;
bool g_programFolderKnown = false;
CString g_supportMailLink;
CString g_homePageLink;
CString g_welcomePageLink;
CString g_welcome2PageLink;
CString g_tellFriendLink;
LanguageManager g_languageManager;
WideString g_exePathW;
WideString g_programFolderW;
WideString g_documentsFolder;
WideString g_documentsFolderName;
