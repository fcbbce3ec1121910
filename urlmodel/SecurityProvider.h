// urlmodel/SecurityProvider.h
#pragma once
#include <windows.h>

class URL;

// Makes sure the provider list of HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Control\SecurityProviders" holds "schannel.dll" (Windows 95/98/ME only).
// Failures go to the download log of url when one is given.
bool RegisterSChannelProvider(const URL* url);

// Test seams.  The version reader fills the platform, major and minor version (GetVersionExA by
// default).  The key opener opens the provider key with the access asked for and returns the
// registry's error code; null restores the default of each.
typedef BOOL (*SecurityVersionReader)(OSVERSIONINFOA* info);
void SetSecurityVersionReader(SecurityVersionReader reader);
typedef LONG (*SecurityProvidersKeyOpener)(REGSAM access, HKEY* key);
void SetSecurityProvidersKeyOpener(SecurityProvidersKeyOpener opener);

// Reads the version through the seam; false when that fails.
bool ReadSecurityPlatformVersion(OSVERSIONINFOA& info);
