// integration/RebootComputer.h
#pragma once
#include <windows.h>

// Restarts the computer and ends the program with exit code 0, after the 20-second countdown
// when asked (the program reboots however the countdown closed).  Returns only where a test's
// restart stands in for the system's.
void RebootComputer(bool showCountdown);

// The notice that the network integration changed (OK only), then the reboot with the countdown.
void RebootAfterIntegrationChange();

// For tests (test builds only): what runs in place of ExitWindowsEx (with these flags) and the end of the process.
// Null restores the system's restart.
typedef void (*SystemRestartFunction)(UINT exitWindowsFlags);
void SetSystemRestartForTests(SystemRestartFunction restart);
