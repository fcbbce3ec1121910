// elevated_agent/SurrogateElevation.cpp
#include "elevated_agent/SurrogateElevation.h"
#include "foundation/ProcessIntegrity.h"
#include <vector>
#include <cwchar>

namespace {

SurrogateElevationCheck g_check = NULL;

// Letters A to Z only, whatever the user's locale.
bool SameAsciiNoCase(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        wchar_t x = (*a >= L'a' && *a <= L'z') ? static_cast<wchar_t>(*a - 32) : *a;
        wchar_t y = (*b >= L'a' && *b <= L'z') ? static_cast<wchar_t>(*b - 32) : *b;
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

bool ReadEnableLua(DWORD* value)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = sizeof(*value);
    LONG rc = RegQueryValueExW(key, L"EnableLUA", NULL, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(*value);
}

bool RealCheck()
{
    std::vector<wchar_t> path(32768, L'\0');
    DWORD n = GetModuleFileNameW(NULL, path.data(), static_cast<DWORD>(path.size()));
    SurrogateFacts facts = {};
    facts.programPath = (n > 0 && n < path.size()) ? path.data() : NULL;
    OSVERSIONINFOW version;
    ZeroMemory(&version, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    if (GetVersionExW(&version)) {
        facts.isNt = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
        facts.majorVersion = version.dwMajorVersion;
    }
    facts.integrityKnown = ReadProcessIntegrityLevel(&facts.integrityLevel);
    facts.enableLuaKnown = ReadEnableLua(&facts.enableLua);
    return IsElevatedSurrogateGiven(facts);
}

} // namespace

bool IsElevatedSurrogateGiven(const SurrogateFacts& facts)
{
    if (!facts.programPath)
        return false;
    const wchar_t* name = wcsrchr(facts.programPath, L'\\');
    if (!name || !SameAsciiNoCase(name + 1, L"DllHost.exe"))
        return false;
    if (!facts.isNt || facts.majorVersion <= 5)
        return false;
    if (!facts.integrityKnown || !IsHighIntegrityLevel(facts.integrityLevel))
        return false;
    return facts.enableLuaKnown && facts.enableLua != 0;
}

bool IsElevatedSurrogate()
{
    return g_check ? g_check() : RealCheck();
}

void SetSurrogateElevationCheck(SurrogateElevationCheck check)
{
    g_check = check;
}
