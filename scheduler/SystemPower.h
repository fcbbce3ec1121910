// scheduler/SystemPower.h
#pragma once
#include <windows.h>

// Turns SeShutdownPrivilege on in the process token; false when the token or the privilege is
// not there.
bool EnableShutdownPrivilege();

// Shuts the computer down (or whatever the ExitWindowsEx flags say) after turning the privilege
// on; a privilege that cannot be had is no reason not to try.
void ExitWindowsWithPrivilege(UINT flags);

// For tests (test builds only): what runs in place of ExitWindowsEx.  Null restores the system's call.
typedef void (*ExitWindowsFunction)(UINT flags);
void SetExitWindowsForTests(ExitWindowsFunction function);
