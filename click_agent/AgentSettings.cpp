// click_agent/AgentSettings.cpp
#include "click_agent/AgentSettings.h"
#include <ctime>

namespace click_agent {

namespace {

HKEY g_settingsKey = NULL;
HKEY g_integrationKey = NULL;
bool g_integrationTried = false;

__int64 SystemClock()
{
    return static_cast<__int64>(time(NULL));
}

#ifdef ORX_TEST_SEAMS
AgentClock g_clock = SystemClock;
#endif

const char kAddOnSettings[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings\\{EDB8C8CE-387D-4935-B6C6-21BE2F03578E}";
const DWORD kAddOnAliveSeconds = 86400;

bool ReadDwordOf(HKEY key, const char* name, DWORD* value)
{
    DWORD type = 0, size = sizeof(*value);
    return RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof(*value);
}

} // namespace

__int64 AgentNow()
{
#ifdef ORX_TEST_SEAMS
    return g_clock();
#else
    return SystemClock();
#endif
}

#ifdef ORX_TEST_SEAMS
void SetAgentClock(AgentClock clock)
{
    g_clock = clock ? clock : SystemClock;
}
#endif

bool OpenAgentSettingsKey()
{
    if (g_settingsKey)
        return true;
    const char kPath[] = "Software\\OrvexData\\";
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPath, 0, KEY_ALL_ACCESS, &g_settingsKey) != ERROR_SUCCESS &&
        RegOpenKeyExA(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &g_settingsKey) != ERROR_SUCCESS)
        g_settingsKey = NULL;
    return g_settingsKey != NULL;
}

HKEY AgentSettingsKey()
{
    return g_settingsKey;
}

void CloseAgentKeys()
{
    if (g_integrationKey)
        RegCloseKey(g_integrationKey);
    if (g_settingsKey)
        RegCloseKey(g_settingsKey);
    g_integrationKey = g_settingsKey = NULL;
    g_integrationTried = false;
}

bool IsIEAddonAlive()
{
    HKEY addOn = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kAddOnSettings, 0, KEY_READ, &addOn) == ERROR_SUCCESS) {
        RegCloseKey(addOn);
        return false;
    }
    DWORD lastSign = 0;
    if (!g_settingsKey || !ReadDwordOf(g_settingsKey, "lstbhotime", &lastSign))
        return false;
    // In 64 bits: a sign of life from the future counts as fresh, as the subtraction would.
    return AgentNow() - static_cast<__int64>(lastSign) <= kAddOnAliveSeconds;
}

bool IsIEIntegrationOn()
{
    if (!g_integrationTried) {
        g_integrationTried = true;
        if (OpenAgentSettingsKey() &&
            RegOpenKeyExA(g_settingsKey, "OrxBI\\IEXPLORE", 0, KEY_READ, &g_integrationKey) != ERROR_SUCCESS)
            g_integrationKey = NULL;
    }
    DWORD on = 0;
    return g_integrationKey && ReadDwordOf(g_integrationKey, "int", &on) && on != 0;
}

DWORD ReadAgentDword(const char* subKey, const char* name, DWORD fallback)
{
    if (!g_settingsKey)
        return fallback;
    HKEY key = g_settingsKey;
    if (subKey && RegOpenKeyExA(g_settingsKey, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return fallback;
    DWORD value = 0;
    bool read = ReadDwordOf(key, name, &value);
    if (key != g_settingsKey)
        RegCloseKey(key);
    return read ? value : fallback;
}

bool ReadAgentText(const char* name, size_t limit, std::string* text)
{
    DWORD type = 0, size = 0;
    if (!g_settingsKey || RegQueryValueExA(g_settingsKey, name, NULL, &type, NULL, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size > limit)
        return false;
    std::string buffer(size + 1, '\0');
    if (RegQueryValueExA(g_settingsKey, name, NULL, &type, reinterpret_cast<BYTE*>(&buffer[0]), &size) != ERROR_SUCCESS)
        return false;
    buffer.resize(size);
    // The stored text ends at its first NUL, whether the value carries one or not.
    *text = buffer.substr(0, buffer.find('\0'));
    return true;
}

} // namespace click_agent
