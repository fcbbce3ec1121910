// engine/HTTPSessionGather.cpp
// Waits of the transfer loop between passes: the limiter's pause and the short gathering wait that
// lets paced connections fill their socket buffers, so that each pass reads whole blocks.
#include "engine/HTTPSession.h"
#include "engine/HTTPConnection.h"
#include "engine/EngineClock.h"
#include "urlmodel/UrlScheme.h"

namespace {

enum {
    kConnections = 16,
    kGatherMs = 20,
    // Up to this speed a connection brings at most 30 KiB during a wait, well within a socket's
    // buffer, so that even a fast transfer slowed by the waits reads more than this and ends them.
    kGatherMaxSpeedPerConnection = 1536 * 1024,
};

} // namespace

// A wait that Stop ends at once: select on the wake socket alone; without one, a plain sleep.
void HTTPSession::WaitOnWake(__int64 ms)
{
    if (ms <= 0)
        return;
    if (wakeSocket == INVALID_SOCKET) {
        Sleep((DWORD)ms);
        return;
    }
    fd_set readSet, exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&exceptSet);
    FD_SET(wakeSocket, &readSet);
    FD_SET(wakeSocket, &exceptSet);
    timeval wait = {(long)(ms / 1000), (long)(ms % 1000) * 1000};
    select(0, &readSet, NULL, &exceptSet, &wait);
}

// After a pass that emptied every socket it read: when each active connection is plainly receiving
// at a modest speed, the next select would wake for a few bytes at a time, so the loop first waits
// a little.  Passes that left data behind, fast transfers, connections that connect, ask or shake
// hands, and the limiter (which paces by its own pauses) go on at once.
void HTTPSession::GatherBeforeNextPass(__int64 passStartMs, __int64 bytesBefore)
{
    if (m_turnFull || downloaded <= bytesBefore || stop)
        return;
    int receiving = 0;
    for (int i = 0; i < kConnections; ++i) {
        const HTTPConnection& c = m_connections[i];
        if (!c.inUse || c.state == 14 || c.state == 7)
            continue;
        if (c.state != 6 || c.prereadLen > 0 || c.TargetScheme() == kUrlSchemeHttps)
            return;
        ++receiving;
    }
    if (receiving == 0 || speed / receiving > kGatherMaxSpeedPerConnection)
        return;
    WaitOnWake(passStartMs + kGatherMs - GetEngineClock().NowMs());
}
