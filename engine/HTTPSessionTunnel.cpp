// engine/HTTPSessionTunnel.cpp
// A later https connection through the proxy waits for the proxy's answer to its CONNECT in the
// session's loop (state 16), then shakes hands inside the tunnel (state 15).
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"

namespace {

enum { kTunnelWaitSeconds = 30 };

} // namespace

int HTTPSession::OnTunnelReply(HTTPConnection& c, bool readable)
{
    if (!readable) {
        if (c.idleSeconds >= kTunnelWaitSeconds) {
            c.ShowMessage(GetFixedText(20052), 1);
            c.Disconnect();
            c.Connect(&c.socket);
        }
        return 0;
    }
    const int r = c.StepTunnel();
    if (r == 0 || r == 30003 || r == WSAEWOULDBLOCK)
        return 0;
    c.Disconnect();
    if (r == 30041 || r == 30016)
        savedError = r;
    else if (c.totalReceived > 0)
        c.Connect(&c.socket);
    return 0;
}
