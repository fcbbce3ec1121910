// options/CheckUpdate.h
#pragma once
#include <windows.h>

class CDUP;

// The size a version file may have; a longer one is no version file.
const int kLongestVersionFile = 65536;

// Asks the update host whether a newer release exists, on the calling worker thread.  automatic
// 0: the user asked (a progress dialog, and a message when nothing is newer); 1: the update timer
// (no window unless a newer release exists, or the update notice is due).  True when the check
// ran to its end.
bool CheckUpdate(int automatic, CDUP* dialUp);

// Thread procedures of the update command (argument the dial-up manager) and of the update timer.
DWORD WINAPI UpdateCheckThreadProc(LPVOID dialUp);
DWORD WINAPI AutoUpdateCheckThreadProc(LPVOID dialUp);
