// engine/EngineClock.h
#pragma once
#include <windows.h>

// Milliseconds of a clock that never steps back (time synchronisation or a changed system time
// must not freeze or end a measuring window).  Tests install a clock of their own.
class EngineClock {
public:
    virtual ~EngineClock() {}
    virtual __int64 NowMs() = 0;
};

// The process's clock: the one set for tests, else the monotonic system clock.
EngineClock& GetEngineClock();
// Test builds only; null restores the system clock.  Set before any download runs.
void SetEngineClockForTests(EngineClock* clock);
