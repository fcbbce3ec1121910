// engine/HTTPSessionRefresh.cpp
#include "engine/HTTPSession.h"
#include "engine/HTTPConnection.h"
#include "urlmodel/URL.h"

namespace {

bool IsRefusal(int result)
{
    return result == 30018 || result == 30053 || result == 30054 || result == 30074;
}

} // namespace

int HTTPSession::RecoverExpiredAddress(int result, bool anyRefusal)
{
    if (!url || !IsRefusal(result))
        return result;
    if (!anyRefusal && (url->FRFileSize <= 0 || url->FRCType.IsEmpty()))
        return result;
    HTTPConnection& c0 = m_connections[0];
    c0.Disconnect();
    if (stop)
        return 30016;
    if (RefreshExpiredLink() == 0)
        return result;
    if (stop)
        return 30016;
    // The new address replaces whatever target the old one had been sent on to; a resumed range
    // is asked of it from the same byte.
    delete c0.newLocation;
    c0.newLocation = NULL;
    const __int64 start = c0.start, end = c0.end;
    c0.ResetReplyValues();
    c0.start = start;
    c0.end = end;
    c0.inUse = 1;
    int r = c0.Connect(&c0.socket);
    if (r)
        return r;
    return c0.GetInfo(0);
}
