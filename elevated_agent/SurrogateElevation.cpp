// elevated_agent/SurrogateElevation.cpp
#include "elevated_agent/SurrogateElevation.h"
#include <vector>
#include <cwchar>

namespace {

SurrogateElevationCheck g_check = NULL;

const DWORD kHighIntegrityAbove = 0x2FFF;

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

bool ReadIntegrityLevel(DWORD* level)
{
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    bool known = false;
    DWORD size = 0;
    GetTokenInformation(token, TokenIntegrityLevel, NULL, 0, &size);
    if (size > 0) {
        std::vector<BYTE> buffer(size);
        if (GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) {
            PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
            if (sid && IsValidSid(sid) && *GetSidSubAuthorityCount(sid) > 0) {
                *level = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
                known = true;
            }
        }
    }
    CloseHandle(token);
    return known;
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
    facts.integrityKnown = ReadIntegrityLevel(&facts.integrityLevel);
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
    if (!facts.integrityKnown || facts.integrityLevel <= kHighIntegrityAbove)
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
