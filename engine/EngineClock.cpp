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
#ifdef ORX_TEST_SEAMS
EngineClock* g_testClock = nullptr;
#endif

} // namespace

EngineClock& GetEngineClock()
{
#ifdef ORX_TEST_SEAMS
    if (g_testClock)
        return *g_testClock;
#endif
    return g_systemClock;
}

#ifdef ORX_TEST_SEAMS
void SetEngineClockForTests(EngineClock* clock)
{
    g_testClock = clock;
}
#endif
