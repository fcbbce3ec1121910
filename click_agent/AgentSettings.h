// click_agent/AgentSettings.h
#pragma once
#include <windows.h>
#include <string>

namespace click_agent {

// HKCU "Software\OrvexData\", opened once (full access, else read access) and kept for the
// agent's life; true when it is open.  The agent never creates it.
bool OpenAgentSettingsKey();
HKEY AgentSettingsKey();
// Closes the settings key and the integration key (the end of the agent, and tests).
void CloseAgentKeys();

// The add-on of Internet Explorer counts as alive while Internet Explorer keeps no settings for it
// and its last sign of life (`lstbhotime`) is at most a day old.
bool IsIEAddonAlive();
// `int` under "OrxBI\IEXPLORE" reads and is not 0.
bool IsIEIntegrationOn();

// A DWORD of the settings key (or of its subkey), `fallback` when it cannot be read.
DWORD ReadAgentDword(const char* subKey, const char* name, DWORD fallback);
// A text of the settings key of at most `limit` bytes with its NUL; false when it cannot be read
// or is longer.
bool ReadAgentText(const char* name, size_t limit, std::string* text);

// Seconds since 1970.
__int64 AgentNow();

#ifdef ORX_TEST_SEAMS
typedef __int64 (*AgentClock)();
// Tests put the clock where they want it; null restores the system's.
void SetAgentClock(AgentClock clock);
#endif

} // namespace click_agent
