// elevated_agent/SurrogateElevation.h
#pragma once
#include <windows.h>

// What decides whether the agent may change the file system.
struct SurrogateFacts {
    const wchar_t* programPath;  // full path of the process's program; null when it cannot be read
    bool isNt;
    DWORD majorVersion;
    bool integrityKnown;         // the token's integrity level could be read
    DWORD integrityLevel;        // the last sub-authority of the integrity SID
    bool enableLuaKnown;         // HKLM ...\Policies\System EnableLUA could be read as a DWORD
    DWORD enableLua;
};

// True when the facts show the system's DLL surrogate ("DllHost.exe") running elevated with user
// account control on.
bool IsElevatedSurrogateGiven(const SurrogateFacts& facts);
// Gathers the facts of this process (in test builds, unless a check has been set:
// elevated_agent/AgentTestHooks.h).
bool IsElevatedSurrogate();
