// click_agent/AgentErrorLog.h
#pragma once

namespace click_agent {

// The agent's own "GlobalErrors.log": always in the agent's folder, its header's version text
// "CAgent v3".  One open-append-close per line, as the program's log.
void WriteAgentError(const char* text, bool withHeader = true);
// The agent's folder with its final backslash, empty when it cannot be told in full.
const wchar_t* AgentFolder();

#ifdef ORX_TEST_SEAMS
// Tests put the agent's folder (with its final backslash) where they want it; null restores it.
void SetAgentFolder(const wchar_t* folder);
#endif

} // namespace click_agent
