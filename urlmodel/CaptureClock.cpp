// urlmodel/CaptureClock.cpp
#include "urlmodel/CaptureClock.h"

#ifdef ORX_TEST_SEAMS
namespace {
CaptureClockFunction g_clock = nullptr;
} // namespace

void SetCaptureClockForTests(CaptureClockFunction clock)
{
    g_clock = clock;
}
#endif

time_t CaptureNow()
{
#ifdef ORX_TEST_SEAMS
    if (g_clock)
        return g_clock();
#endif
    return time(nullptr);
}
