// engine/HTTPSessionEarlyProbe.cpp
// The early second connection of a download whose first reply gave no size: it asks for the whole
// file as a range and reads only the headers, then leaves.  A reply that agrees with connection
// 0's gives the size the body must reach, so that a body cut short is no complete file; one that
// disagrees changes nothing.
#include "engine/HTTPSession.h"
#include "engine/HTTPConnection.h"
#include "urlmodel/URL.h"
#include <cstdio>

namespace {

enum { kProbeWaitSeconds = 30, kProbeReconnects = 3 };

bool IsBlankLine(const std::string& line)
{
    return line == "\n" || line.compare(0, 2, "\r\n") == 0;
}

bool StillWaiting(int r)
{
    return r == 30003 || r == WSAEWOULDBLOCK;
}

// The probe leaves the run; it never held a range, so nothing of the file changes.
void EndProbe(HTTPConnection& c)
{
    c.Disconnect();
    c.headerProbe = 0;
    c.inUse = 0;
    c.state = 14;
}

// A reply that is none, or not of the same file.
void Disagrees(HTTPConnection& c)
{
    EndProbe(c);
    c.Log("The second reply does not agree with the first: the connection is closed.\n");
}

} // namespace

void HTTPSession::StartEarlySecondConnection()
{
    if (fileSize != 0 || probeOnly || maxConnections <= 1 || !url || !url->earlySecondConnection)
        return;
    HTTPConnection& c = m_connections[1];
    c.headerProbe = 1;
    c.probeReply = HeaderProbeReply();
    c.inUse = 1;
    c.start = c.end = 0;
    c.received = 0;
    c.fileSize = 0;
    c.failCount = 0;
    c.disconnectCount = 0;
    c.lpListItem = NULL;
    connectionsStarted = connectionsInUse = 2;
    if (c.Connect(&c.socket) != 0)
        EndProbe(c);
}

int HTTPSession::OnProbeEvent(HTTPConnection& c, bool readable, bool writable, bool failed)
{
    // The probe's own failures are no failure of the download.
    const int kept = savedError;
    c.UpdateIdleTime();
    if (c.disconnectCount > kProbeReconnects) {
        EndProbe(c);
    } else if (c.state == 1) {
        if (failed || (!writable && c.idleSeconds >= kProbeWaitSeconds))
            EndProbe(c);
        else if (writable)
            OnConnecting(c, true, false);  // start 0: no range is taken, the request goes out
    } else if (c.state == 15) {
        OnTlsHandshake(c, readable);
    } else if (c.state == 16) {
        OnTunnelReply(c, readable);
    } else if (c.state == 4) {
        ReadProbeHeaders(c, readable);
    } else {
        EndProbe(c);
    }
    if (c.headerProbe && (c.socket == INVALID_SOCKET || (c.state != 1 && c.state != 4 && c.state != 15 && c.state != 16)))
        EndProbe(c);
    savedError = kept;
    return 0;
}

void HTTPSession::ReadProbeHeaders(HTTPConnection& c, bool readable)
{
    if (!readable && c.prereadLen == 0 && !c.TlsPending()) {
        if (c.idleSeconds >= kProbeWaitSeconds)
            EndProbe(c);
        return;
    }
    HeaderProbeReply& reply = c.probeReply;
    if (reply.status == 0) {
        int r = c.RecvState();
        if (StillWaiting(r))
            return;
        if (r) {
            Disagrees(c);
            return;
        }
        reply.status = c.statusCode > 0 ? c.statusCode : -1;
    }
    for (;;) {
        int r = c.GetNextReplyLine();
        if (StillWaiting(r))
            return;
        if (r || reply.headerLines >= kMaxReplyHeaders) {
            Disagrees(c);
            return;
        }
        if (IsBlankLine(c.replyLine))
            break;
        TakeHeaderProbeLine(reply, c.replyLine.c_str());
    }
    TakeProbeAnswer(c);
}

void HTTPSession::TakeProbeAnswer(HTTPConnection& c)
{
    HTTPConnection& c0 = m_connections[0];
    __int64 size = 0;
    if (fileSize == 0 && c0.inUse && c0.state == 6 && c0.end == 0 && url) {
        const ProbeComparison known = {url->contentType, url->gzipEncoded != 0, url->FRFileSize, c0.start + c0.received};
        size = AgreedProbeSize(c.probeReply, known);
    }
    if (size <= 0) {
        Disagrees(c);
        return;
    }
    EndProbe(c);
    // Only a check: connection 0's body stays the file, read to its end as before, and a range
    // reply of another server's making never bounds or splits it.
    probedSize = size;
    char text[96];
    std::snprintf(text, sizeof(text), "The second reply gives the file's size: %I64d.\n", size);
    c.Log(text);
}

int HTTPSession::CheckProbedSize() const
{
    if (probedSize <= 0 || downloaded == probedSize)
        return 0;
    return downloaded < probedSize ? -1 : 30064;
}
