// tests/app/TestClockHook.cpp
// Linked into the program built for the queue-run test: the schedules' clock runs ahead of (or
// behind) the system's by the seconds in the REG_SZ value TestClockOffset of the program key, read
// at every look, so that the test sets the time a schedule sees without touching the system clock.
#include "scheduler/ScheduleRule.h"
#include <windows.h>
#include <cstdlib>

namespace {

time_t ShiftedNow()
{
    long long offset = 0;
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char text[32] = "";
        DWORD size = sizeof(text) - 1, type = 0;
        if (RegQueryValueExA(key, "TestClockOffset", NULL, &type, reinterpret_cast<BYTE*>(text), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            offset = _atoi64(text);
        RegCloseKey(key);
    }
    return time(nullptr) + static_cast<time_t>(offset);
}

const SchedulerClock g_systemClock = SetSchedulerClock(ShiftedNow);

} // namespace
