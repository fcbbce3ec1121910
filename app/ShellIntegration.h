// app/ShellIntegration.h
#pragma once

// The shell extension, the browser modules and the event monitor at start-up: registered or
// started only when they are not yet, each by its full path in the program's folder; failures
// are quiet.  installerRun: the program was started with /rtr.
void RunShellIntegration(bool installerRun);
// The same for the 64-bit system (wow64) or the 32-bit one, whatever this process runs on.
void RunShellIntegration(bool installerRun, bool wow64);
