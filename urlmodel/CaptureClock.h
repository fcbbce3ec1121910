// urlmodel/CaptureClock.h
#pragma once
#include <ctime>

// The seconds clock (the C library's) of the link capture's memories and lists.  Tests install
// one of their own so that windows of seconds and days are exact without waiting.
time_t CaptureNow();

#ifdef ORX_TEST_SEAMS
typedef time_t (*CaptureClockFunction)();
// Null restores the system clock.
void SetCaptureClockForTests(CaptureClockFunction clock);
#endif
