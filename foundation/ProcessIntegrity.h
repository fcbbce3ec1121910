// foundation/ProcessIntegrity.h
#pragma once
#include <windows.h>

// The last sub-authority of this process's integrity SID (0x2000 medium, 0x3000 high, 0x4000
// system); false when the token or its level cannot be read.  Shared with the elevated agent.
bool ReadProcessIntegrityLevel(DWORD* level);
// High or system integrity, as an elevated process has.
inline bool IsHighIntegrityLevel(DWORD level) { return level > 0x2FFF; }
