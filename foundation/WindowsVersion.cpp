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

void ApplyWindowsVersion(unsigned long platformId, unsigned long major, unsigned long minor)
{
    g_isNtFamily = platformId == VER_PLATFORM_WIN32_NT;
    g_winMajorVersion = major;
    g_isVistaOrLater = g_isNtFamily && major >= 6;
    g_isWin7OrLater = g_isVistaOrLater && (major > 6 || minor > 0);
    g_wideFileFunctions = g_isNtFamily;
    InterlockedExchange(&g_versionRead, 1);
}

void InitWindowsVersionFlags()
{
    OSVERSIONINFOA info;
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    if (GetVersionExA(&info)) {
        ApplyWindowsVersion(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
    } else {
        g_wideFileFunctions = true;
        InterlockedExchange(&g_versionRead, 1);
    }
}

void EnsureWindowsVersionFlags()
{
    if (!g_versionRead)
        InitWindowsVersionFlags();
}
