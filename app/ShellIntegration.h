// app/ShellIntegration.h
#pragma once

// The shell extension, the browser modules and the event monitor at start-up: registered or
// started only when they are not yet, each by its full path in the program's folder; failures
// are quiet.  installerRun: the program was started with /rtr.
void RunShellIntegration(bool installerRun);
