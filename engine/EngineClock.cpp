// engine/EngineClock.cpp
#include "engine/EngineClock.h"
#include <windows.h>

namespace {

class MonotonicClock : public EngineClock {
public:
    MonotonicClock()
    {
        LARGE_INTEGER f;
        m_frequency = QueryPerformanceFrequency(&f) ? f.QuadPart : 0;
    }
    __int64 NowMs() override
    {
        LARGE_INTEGER c;
        if (m_frequency > 0 && QueryPerformanceCounter(&c))
            return (__int64)((double)c.QuadPart * 1000.0 / (double)m_frequency);
        return (__int64)GetTickCount();  // QueryPerformanceCounter is there from Windows 2000 on
    }

private:
    __int64 m_frequency;
};

MonotonicClock g_systemClock;
EngineClock* g_testClock = nullptr;

} // namespace

EngineClock& GetEngineClock()
{
    return g_testClock ? *g_testClock : g_systemClock;
}

void SetEngineClockForTests(EngineClock* clock)
{
    g_testClock = clock;
}
