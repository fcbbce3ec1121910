// bench/BenchMeasures.h
#pragma once
// What the engine's benchmarks measure of their own process: CPU seconds, the Wine server's, and
// the working set.
#include <windows.h>
#include <psapi.h>
#include <cstdlib>
#include <cstring>

namespace orxbench {

inline double CpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return (double)(((unsigned __int64)t.dwHighDateTime << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Under Wine a Unix file is opened by the Wine server, so "self" is the server itself: its CPU
// time is part of every call a Windows program makes.  -1 when that is not what the file shows.
inline double ServerCpuSeconds()
{
    HANDLE f = CreateFileA("Z:\\proc\\self\\stat", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return -1;
    char text[1024] = "";
    DWORD got = 0;
    ReadFile(f, text, sizeof(text) - 1, &got, NULL);
    CloseHandle(f);
    text[got] = 0;
    const char* name = std::strchr(text, '(');
    const char* p = std::strrchr(text, ')');
    if (!name || !p || std::strncmp(name, "(wineserver", 11) != 0)
        return -1;
    // Fields after the name: state is 3, utime 14, stime 15 (clock ticks of 1/100 s).
    int field = 2;
    double utime = 0, stime = 0;
    for (++p; *p && field < 15;) {
        while (*p == ' ')
            ++p;
        ++field;
        if (field == 14)
            utime = std::atof(p);
        if (field == 15)
            stime = std::atof(p);
        while (*p && *p != ' ')
            ++p;
    }
    return (utime + stime) / 100.0;
}

inline double WorkingSetMiB(bool peak)
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return (peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize) / 1048576.0;
}

} // namespace orxbench
