// tests/support/SchedulerTestClock.h
#pragma once
#include <ctime>
#include <string>

namespace orxtest {

// The scheduler's clock in tests: FixedNow answers whatever the test set last.
inline time_t g_now = 0;
inline time_t FixedNow() { return g_now; }

// A 32-bit little-endian field as the schedule files store it.
inline std::string Le32(long v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((static_cast<unsigned long>(v) >> (8 * i)) & 0xFF);
    return s;
}

} // namespace orxtest
