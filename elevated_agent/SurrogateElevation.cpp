// elevated_agent/SurrogateElevation.cpp
#include "elevated_agent/SurrogateElevation.h"
#include "elevated_agent/AgentTestHooks.h"
#include "foundation/ProcessIntegrity.h"
#include "platform/TextHelpers.h"
#include <vector>
#include <cwchar>

namespace {

#ifdef ORX_AGENT_TEST_HOOKS
SurrogateElevationCheck g_check = NULL;
#endif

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
    if (!name || !EqualsNoCase(name + 1, L"DllHost.exe"))
        return false;
    if (!facts.isNt || facts.majorVersion <= 5)
        return false;
    if (!facts.integrityKnown || !IsHighIntegrityLevel(facts.integrityLevel))
        return false;
    return facts.enableLuaKnown && facts.enableLua != 0;
}

bool IsElevatedSurrogate()
{
#ifdef ORX_AGENT_TEST_HOOKS
    if (g_check)
        return g_check();
#endif
    return RealCheck();
}

// Only the test build of the agent's class can have its elevation check replaced: the shipped
// module holds no way around it.
#ifdef ORX_AGENT_TEST_HOOKS
void SetSurrogateElevationCheck(SurrogateElevationCheck check)
{
    g_check = check;
}
#endif
