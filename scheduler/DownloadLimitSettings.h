// scheduler/DownloadLimitSettings.h
#pragma once
#include <windows.h>

// The download limit: no more than a number of megabytes every so many hours.  Kept as DWORD
// values of Software\OrvexData\Scheduler.
class DownloadLimitSettings {
public:
    DownloadLimitSettings();

    // Values that cannot be read (or are negative) take their defaults; a key that cannot be
    // opened leaves the settings as they are.  Hours outside 1..23 turn the limit off for the run.
    void Load();
    // Writes the four values; the byte limit becomes 98 percent of the megabytes.
    void Save();
    // Whether the volume tracker runs: limits on with hours 1..23.
    bool IsTracking() const { return limitEnabled != 0 && hours >= 1 && hours <= 23; }

    long limitEnabled;
    long megabytes;
    long hours;
    long warning;
    __int64 byteLimit;
    long resumeTime;
    long resumePending;
};
