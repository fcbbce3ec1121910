// engine/HTTPConnectionEvents.cpp
// Steps of a connection outside the select result: the periodic check after a quiet wait, a
// server that repeats the start of the file again, and the web-mail portal's early close.
#include "engine/HTTPConnection.h"
#include "engine/ChunksList.h"
#include "engine/DownloadResult.h"
#include "engine/DownloadUi.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "foundation/WideString.h"
#include "urlmodel/URL.h"
#include <cstring>

namespace {

enum {
    kStallSeconds = 30,
    kStallSecondsNoResume = 300,
    kStalledIdleSeconds = 2,
    kMaxDisconnects = 20,
};

} // namespace

void HTTPConnection::Reconnect(int why)
{
    if (session) {
        session->ConnectAgain(*this, why);
        return;
    }
    Connect(&socket);
}

void HTTPConnection::ReuseForNextRange()
{
    Log("Reusing connection.\n");
    reused = 1;
    received = 0;
    start = -1;
    attempts.Reset();  // other work: its attempts count from here
    Reconnect(30012);
}

void HTTPConnection::AFR()
{
    try {
        UpdateIdleTime();
        const int resume = session ? session->resumeCapability : kResumeUnknown;
        switch (state) {
        case 0: {
            if (disconnectCount > kMaxDisconnects) {
                // Reconnects are bounded: a range no attempt could fetch ends this connection.
                inUse = 0;
                state = 14;
                if (session && !session->savedError)
                    session->savedError = 30012;
                return;
            }
            const int wait = session && failCount > session->reconnectWaitCap ? session->reconnectWaitCap : failCount;
            if (idleSeconds >= wait || totalReceived != 0)
                Reconnect(30012);
            return;
        }
        case 1:
        case 4:
            if (idleSeconds < kStallSeconds)
                return;
            if (state == 1)
                connected = 1;  // the socket is closed even before it connected
            Disconnect();
            Reconnect(kResultTimeout);
            return;
        case 6:
            if (idleSeconds < (resume == kResumeNotSupported ? kStallSecondsNoResume : kStallSeconds))
                return;
            Disconnect();
            if (received > 0) {
                if (resume == kResumeNotSupported) {
                    // The part file starts anew: the server cannot resume.
                    if (lpListItem && lpListItem->fileName)
                        partFile.Create(lpListItem->fileName);
                    ShowMessage(GetFixedText(20134), 1);
                    if (session)
                        session->downloaded = 0;
                    start = 0;
                } else {
                    OnComplete(0);
                    start += received;
                }
            }
            received = 0;
            OnChangeBounds();
            Reconnect(kResultTimeout);
            return;
        case 14: {
            if (!session || resume == kResumeNotSupported)
                return;
            int idle = 0, connecting = 0;
            HTTPConnection* stalled = session->FindStalledConnection(&idle, &connecting, false);
            if (stalled && stalled->idleSeconds >= kStalledIdleSeconds && idle > connecting && !session->failedRanges)
                ReuseForNextRange();
            return;
        }
        default:
            return;  // 7: the range is done
        }
    } catch (...) {
        Log("Err in HTTPC::AFR\n");
    }
}

// The range repeated the file start a second time: the server ignores ranges.
void HTTPConnection::OnFileStartRepeated()
{
    Disconnect();
    if (!session)
        return;
    session->savedError = 30015;
    if (url && url->fileStartCompareCount > 8 && url->fileStartHitCount == url->fileStartCompareCount)
        session->OnRangeReplyStatus(200);
    if (lpListItem && lpListItem == session->chunks.head && start > 0) {
        session->AskRestartFromBeginning();  // restarts this connection too, unless the user stops
        if (!session->stop)
            return;
    }
    inUse = 0;
    state = 14;
}

// The web-mail portal closes the connection at the end of the file without saying so: when every
// byte so far came in order up to this connection's position, the file ends here.
bool HTTPConnection::EndsAtPortalClose()
{
    if (!session || !url || fileSize <= 0 || !lpListItem || lpListItem->next)
        return false;
    const bool portal = portalMarker || (!portalPath.empty() && requestTarget.find(portalPath) != std::string::npos);
    if (!portal || start + received != session->downloaded)
        return false;
    session->set_fileSize(session->downloaded, false);
    session->fileSize = session->downloaded;
    fileSize = session->downloaded;
    session->endPartFile = lpListItem->fileName;
    session->savedError = 0;
    Disconnect();
    partFile.Close();
    lpListItem->isCmpleted = 1;
    state = 14;
    return true;
}

int HTTPSession::AuditForRestart(HTTPConnection& c)
{
    try {
        if (c.headerProbe)
            return OnProbeEvent(c, false, false, false);
        const bool buffered = c.prereadLen > 0 || c.TlsPending();
        if (!buffered && (c.state == 1 || c.state == 4 || c.state == 6)) {
            c.AFR();
            return 0;
        }
        return HandleConnection(c, false, false, false);
    } catch (...) {
        Log("Unknown error during HTTPSession::AuditForRestart()\n");
        return 0;
    }
}
