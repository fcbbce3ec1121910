// urlmodel/SecuritySystemAccess.cpp
// What the security provider check asks of the system.  Alone in its file: a test program links
// its own versions of both functions in their place to play other Windows versions and rights.
#include "urlmodel/SecurityProvider.h"
#include <cstring>

bool ReadSecurityPlatformVersion(OSVERSIONINFOA& info)
{
    std::memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    return GetVersionExA(&info) != FALSE;
}

LONG OpenSecurityProvidersKey(REGSAM access, HKEY* key)
{
    static const char kProvidersKey[] = "SYSTEM\\CurrentControlSet\\Control\\SecurityProviders";
    if (access & KEY_SET_VALUE)
        return RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProvidersKey, 0, NULL, REG_OPTION_NON_VOLATILE, access, NULL,
                               key, NULL);
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProvidersKey, 0, access, key);
}
