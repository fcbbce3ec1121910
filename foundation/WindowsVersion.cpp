// foundation/WindowsVersion.cpp
#include "foundation/WindowsVersion.h"
#include <windows.h>

bool g_isNtFamily = true;
bool g_isVistaOrLater = false;
bool g_isWin7OrLater = false;
bool g_wideFileFunctions = true;
unsigned long g_winMajorVersion = 0;

namespace {
volatile LONG g_versionRead = 0;
}

void InitWindowsVersionFlags()
{
    OSVERSIONINFOA info;
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    g_wideFileFunctions = true;
    if (GetVersionExA(&info)) {
        g_isNtFamily = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
        g_winMajorVersion = info.dwMajorVersion;
        g_isVistaOrLater = g_isNtFamily && info.dwMajorVersion >= 6;
        g_isWin7OrLater = g_isVistaOrLater && (info.dwMajorVersion > 6 || info.dwMinorVersion > 0);
        if (!g_isNtFamily)
            g_wideFileFunctions = false;
    }
    InterlockedExchange(&g_versionRead, 1);
}

void EnsureWindowsVersionFlags()
{
    if (!g_versionRead)
        InitWindowsVersionFlags();
}
