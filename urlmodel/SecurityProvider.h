// urlmodel/SecurityProvider.h
#pragma once
#include <windows.h>

class URL;

// Makes sure the provider list of HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Control\SecurityProviders" holds "schannel.dll" (Windows 95/98/ME only).
// Failures go to the download log of url when one is given.
bool RegisterSChannelProvider(const URL* url);

// The Windows version as GetVersionExA reports it; false when that fails.
bool ReadSecurityPlatformVersion(OSVERSIONINFOA& info);
// Opens HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Control\SecurityProviders" with the access
// asked for (created when write access is asked); the registry's error code.
LONG OpenSecurityProvidersKey(REGSAM access, HKEY* key);
