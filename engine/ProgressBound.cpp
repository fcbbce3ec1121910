// engine/ProgressBound.cpp
#include "engine/ProgressBound.h"

namespace {
#ifdef ORX_TEST_SEAMS
__int64 g_stallBoundMs = 0;
#endif
} // namespace

bool AttemptCounter::Begin(__int64 brought)
{
    if (m_mark >= 0 && brought <= m_mark)
        ++m_empty;
    else
        m_empty = 0;
    if (brought > m_mark)
        m_mark = brought;
    return m_empty <= kMaxEmptyAttempts;
}

void AttemptCounter::Reset()
{
    m_mark = -1;
    m_empty = 0;
}

void RunProgressWatch::Start(__int64 nowMs, __int64 bytes)
{
    m_highest = bytes;
    m_sinceMs = nowMs;
}

bool RunProgressWatch::Stalled(__int64 nowMs, __int64 bytes)
{
    if (bytes > m_highest) {
        m_highest = bytes;
        m_sinceMs = nowMs;
        return false;
    }
    return nowMs - m_sinceMs > RunStallBoundMs();
}

__int64 RunStallBoundMs()
{
#ifdef ORX_TEST_SEAMS
    if (g_stallBoundMs > 0)
        return g_stallBoundMs;
#endif
    return RunProgressWatch::kDefaultStallMs;
}

#ifdef ORX_TEST_SEAMS
void SetRunStallBoundForTests(__int64 ms)
{
    g_stallBoundMs = ms;
}
#endif
