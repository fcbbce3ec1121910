// click_agent/AgentErrorLog.h
#pragma once

namespace click_agent {

// The agent's own "GlobalErrors.log": always in the agent's folder, its header's version text
// "CAgent v3".  One open-append-close per line, as the program's log.
void WriteAgentError(const char* text, bool withHeader = true);
// The agent's folder with its final backslash, empty when it cannot be told in full.
const wchar_t* AgentFolder();

} // namespace click_agent
