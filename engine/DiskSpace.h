// engine/DiskSpace.h
#pragma once
#include <windows.h>

// Free bytes available to the caller on the drive of path ("C:" or a longer path whose drive is
// taken).  False when unknown.  One 64-bit rule for every caller.
bool GetDiskFreeBytes(const char* path, __int64* freeBytes);
// "C:" of a path, or "" when it has no drive letter.
void GetDriveOfPath(const char* path, char drive[3]);

// Test seam (test builds only): answers in place of the system (return false for "unknown").  Null restores it.
typedef bool (*DiskFreeHook)(const char* drive, __int64* freeBytes);
void SetDiskFreeHookForTests(DiskFreeHook hook);
