// engine/DialUpGate.cpp
#include "engine/DialUpGate.h"

namespace {

enum { kResultNoDialUpManager = 30056, kDialWaitMs = 200 };

} // namespace

int DialUpGate::EnsureConnected(CDUP* dup)
{
    if (!dup)
        return kResultNoDialUpManager;
    if (InterlockedCompareExchange(&dup->dialing, 1, 0) != 0) {
        // Another download dials: its result is this one's too.
        while (dup->dialing)
            Sleep(kDialWaitMs);
        return dup->lastDialResult;
    }
    int result = dup->iCntd(1) ? 0 : dup->DDU();
    InterlockedExchange(&dup->lastDialResult, result);
    InterlockedExchange(&dup->dialing, 0);
    return result;
}
