// engine/HTTPTransferLoop.cpp
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/DownloadResult.h"
#include "engine/HttpsTransport.h"
#include "engine/EngineClock.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <cmath>
#include <cstdio>

namespace {

enum {
    kConnections = 16,
    kStallSeconds = 30,
    kStallSecondsNoResume = 300,
    kMaxDisconnects = 20,
    kReadsPerTurn = 16,  // blocks one connection takes in a row before the others get their turn
    kHeldMs = 1000,
    kRowIntervalMs = 250,
    kMaxPauseMs = 12000,
    // Range replies refused for their numbers or their form before the run stops asking.
    kMaxRefusedRanges = 3,
};

__int64 NowMs()
{
    return GetEngineClock().NowMs();
}

// The connection leaves the run for good (its range stays for the others).
void Retire(HTTPConnection& c)
{
    c.Disconnect();
    c.inUse = 0;
    c.state = 14;
}

} // namespace

HTTPConnection* HTTPSession::FindStalledConnection(int* idleCount, int* connectingCount, bool strict)
{
    *idleCount = *connectingCount = 0;
    HTTPConnection* best = NULL;
    __int64 bestSilence = -1;
    const __int64 now = NowMs();
    for (int i = 0; i < connectionsInUse && i < kConnections; ++i) {
        HTTPConnection& c = m_connections[i];
        if (!c.inUse)
            continue;
        if (c.state == 1) {
            ++*connectingCount;
            continue;
        }
        if (c.state != 4 && c.state != 6)
            continue;
        const __int64 silence = (now - c.lastActivity) / 1000;
        c.idleSeconds = (int)silence;
        if (silence > bestSilence && c.lpListItem && !c.lpListItem->altN && !c.lpListItem->altervative) {
            best = &c;
            bestSilence = silence;
        }
        if (silence > 0)
            ++*idleCount;
    }
    if (!best)
        return NULL;
    if (!strict)
        return bestSilence >= 2 ? best : NULL;
    const bool receiving = best->state == 6;
    const double mean = url ? (receiving ? url->dataGapMean : url->replyDelayMean) : 0;
    const double variance = url ? (receiving ? url->dataGapVariance : url->replyDelayVariance) : 0;
    const double maximum = url ? (receiving ? url->dataGapMax : url->replyDelayMax) : 0;
    double limit = mean + 3 * std::sqrt(variance);
    if (limit > maximum)
        limit = maximum;
    return limit < (double)bestSilence ? best : NULL;
}

bool HTTPSession::WantsAnotherConnection()
{
    // A range that failed is not handed on: the connections that run finish theirs, the run ends
    // with its result and the next run resumes.
    if (resumeCapability == kResumeNotSupported || fileSize <= 0 || probeOnly || refusedRanges >= kMaxRefusedRanges ||
        failedRanges > 0)
        return false;
    chunks.splitUnit = (url && url->dataGapMean >= 1.1) || speed < 116801 ? 11680 : 116800;
    if (chunks.NeedNewConnection(0))
        return true;
    int idle = 0, connecting = 0;
    return FindStalledConnection(&idle, &connecting, false) && connecting < idle;
}

// A range raced by two connections: the first to bring data keeps it, the other stops.
void HTTPSession::SettleRace(HTTPConnection& winner)
{
    ChunksListItem* item = winner.lpListItem;
    if (!item || !item->altervative)
        return;
    HTTPConnection* loser = static_cast<HTTPConnection*>(item->altervative->conn);
    const __int64 lost = loser ? loser->received : 0;
    if (chunks.ApplyAlternative(item) != 0)
        return;
    if (!loser || loser == &winner)
        return;
    downloaded -= lost;
    loser->Disconnect();
    loser->state = 7;
    loser->received = 0;
    loser->start = -1;
    loser->lpListItem = NULL;
    if (HWND wnd = Wnd(progressWnd))
        SendMessageA(wnd, WM_COMMAND, ID_PRG_REPAINT_CHUNKS, 0);
}

bool HTTPSession::Completed()
{
    if (fileSize <= 0)
        return false;
    return chunks.head && chunks.AllCompleted();
}

void HTTPSession::PrepareSets(fd_set& readSet, fd_set& writeSet, fd_set& exceptSet)
{
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    if (wakeSocket != INVALID_SOCKET)
        FD_SET(wakeSocket, &readSet);
    for (int i = 0; i < kConnections; ++i) {
        HTTPConnection& c = m_connections[i];
        if (!c.inUse || c.socket == INVALID_SOCKET)
            continue;
        if (c.state == 1) {
            FD_SET(c.socket, &writeSet);
            FD_SET(c.socket, &exceptSet);
        } else if (c.state == 4 || c.state == 6 || c.state == 15 || c.state == 16) {
            FD_SET(c.socket, &readSet);
        }
    }
}

int HTTPSession::StartConnection(HTTPConnection& c, bool reuse)
{
    if (reuse) {
        c.Log("Reusing connection.\n");
        c.reused = 1;
    }
    c.inUse = 1;
    c.received = 0;
    c.start = -1;
    c.fileSize = fileSize;
    c.failCount = 0;
    c.attempts.Reset();  // other work: its attempts count from here
    c.BeginAttempt();
    int r = c.Connect(&c.socket);
    if (r) {
        c.state = 0;
        savedError = r;
    }
    return r;
}

void HTTPSession::ConnectAgain(HTTPConnection& c, int why)
{
    if (!c.BeginAttempt()) {
        char line[128];
        std::snprintf(line, sizeof(line), "No new byte in %d attempts in a row: the range is given up.\n",
                      (int)AttemptCounter::kMaxEmptyAttempts);
        c.Log(line);
        if (!savedError)
            savedError = why;
        ++failedRanges;
        c.partFile.Close();  // its bytes and record stay for the next run
        Retire(c);
        return;
    }
    int r = c.Connect(&c.socket);
    if (r) {
        savedError = r;
        if (r == kResultNoInternet2)
            stop = 1;
    }
}

void HTTPSession::RestartConnection(HTTPConnection& c, int why)
{
    c.Disconnect();
    if (c.received > 0) {
        c.OnComplete(0);
        c.start += c.received;
        c.received = 0;
        c.OnChangeBounds();
    }
    ConnectAgain(c, why);
}

void HTTPConnection::RestartOnNLM()
{
    try {
        Disconnect();
        ShowMessage(GetFixedText(20135), 1);
        partFile.Close();
        end = 0;
        if (number == 0) {
            start = 0;
            if (fileSize > 0)
                end = fileSize - 1;
        } else {
            start = -1;
        }
        received = 0;
        OnChangeBounds();
        lpListItem = NULL;
        attempts.Reset();  // the file from its start is other work
        BeginAttempt();
        Connect(&socket);
    } catch (...) {
        Log("Unkerr in HTTP:RestartOnNLM\n");
    }
}

// A closed range whose reply is read to its end leaves the socket ready for the next request: the
// next range then goes over the same TCP connection, which keeps the speed it has.
bool HTTPSession::KeepForNextRange(HTTPConnection& c)
{
    if (!c.closedRangeSent || c.chunked || c.statusCode != 206 || c.socket == INVALID_SOCKET || !c.contentLength ||
        c.requestedLast < c.end || c.requestedLast - c.end > 512)
        return false;
    // The bytes past the range are records to decrypt there: a TLS connection starts afresh.
    if (c.TargetScheme() == kUrlSchemeHttps)
        return false;
    // What the reply holds past the range end is read and dropped.
    int left = (int)(c.requestedLast - c.end);
    int fromBuffer = left < c.prereadLen ? left : c.prereadLen;
    c.prereadPos += fromBuffer;
    c.prereadLen -= fromBuffer;
    left -= fromBuffer;
    if (c.prereadLen > 0)
        return false;  // more than the reply: the server is not speaking plain HTTP/1.1
    char sink[512];
    for (int waits = 0; left > 0 && waits < 2; ++waits) {
        if (c.SelectForRead(c.socket, 1) != 0)
            return false;
        int got = recv(c.socket, sink, left, 0);
        if (got <= 0)
            return false;
        left -= got;
    }
    if (left > 0)
        return false;
    c.keptOpen = 1;
    return true;
}

// The connection reached its range end: a barely started neighbour's range is taken over, else the
// range is done.
int HTTPSession::OnRangeDone(HTTPConnection& c)
{
    char line[128];
    std::snprintf(line, sizeof(line), "conn. %d dowload complete\n", c.number);
    c.Log(line);
    ChunksListItem* item = c.lpListItem;
    if (item && item->next && !item->next->isCmpleted && item->next->conn) {
        HTTPConnection* other = static_cast<HTTPConnection*>(item->next->conn);
        if (!c.closedRangeSent && (other->received <= 64 || other->probe48) && other->start == c.end + 1) {
            std::snprintf(line, sizeof(line), "The file chunk of connection %d is reassigned to connection %d.\n",
                          other->number, c.number);
            c.Log(line);
            if (!other->probe48)
                downloaded -= other->received;
            other->probe48 = 0;
            other->Disconnect();
            other->partFile.Close();
            other->received = 0;
            other->lpListItem = NULL;
            other->state = 7;
            chunks.MergeWithNext(item);
            return 0;  // this connection goes on receiving
        }
    }
    if (!KeepForNextRange(c))
        c.Disconnect();
    c.disconnectCount = 0;
    c.state = 7;
    c.partFile.Close();
    if (item)
        item->isCmpleted = 1;
    c.OnComplete(1);
    if (item && item->next && item->next->conn) {
        std::snprintf(line, sizeof(line), "next %d\n", item->next->conn->number);
        c.Log(line);
    } else {
        c.Log("This is the last chunk.\n");
        if (item && fileSize == c.end + 1)
            endPartFile = item->fileName;  // the file's end is here, for the check at the end
    }
    c.lpListItem = NULL;
    return 0;
}

int HTTPSession::OnReceivable(HTTPConnection& c)
{
    const int block = ReceiveBlock();
    for (int turn = 0; turn < kReadsPerTurn; ++turn) {
        int n = c.ProcessRecv(c.socket, 1, block);
        // The last chunk ends a download without a size, also when it came without a data byte.
        if (n >= 0 && c.chunked && c.lastChunkSeen && fileSize == 0) {
            if (n > 0)
                SettleRace(c);
            set_fileSize(downloaded, false);
            fileSize = downloaded;
            c.Disconnect();
            c.partFile.Close();
            if (c.lpListItem) {
                c.lpListItem->isCmpleted = 1;
                endPartFile = c.lpListItem->fileName;
            }
            c.state = 14;
            savedError = 0;
            return 1;
        }
        if (n > 0) {
            c.failCount = 0;
            SettleRace(c);
            // An end of 0 is no end, but for a file of one byte, whose only byte it is.
            if (c.fileSize > 0 && (c.end > 0 || c.fileSize == 1) && c.start + c.received > c.end)
                return OnRangeDone(c);
            // A short block emptied the socket: the next select says when more is there.
            if (n < block && c.prereadLen == 0 && c.TargetScheme() != kUrlSchemeHttps)
                return 0;
            continue;
        }
        if (n == 0)
            return 0;
        if (n == -6) {
            // A broken chunked body: asking again gets the same reply.
            savedError = 30049;
            c.Disconnect();
            c.inUse = 0;
            c.state = 14;
            return 0;
        }
        if (n == -4 && fileSize == 0 && c.chunked && !c.lastChunkSeen) {
            // A chunked body ends with its last chunk: a close before it cut the file short.
            savedError = 30009;
            c.Disconnect();
            c.inUse = 0;
            c.state = 14;
            return 0;
        }
        if (n == -4 && fileSize == 0) {
            // No size was given: the server's close ends the file.
            savedError = 0;
            c.Disconnect();
            c.partFile.Close();
            if (c.lpListItem) {
                c.lpListItem->isCmpleted = 1;
                endPartFile = c.lpListItem->fileName;
            }
            c.state = 14;
            return 1;
        }
        if (n == -5) {
            stop = 1;
            c.Disconnect();
            return 0;
        }
        if (n == -7) {
            c.probe48 = 1;
            c.Disconnect();
            ConnectAgain(c, 30015);
            return 0;
        }
        if (n == -8) {
            c.OnFileStartRepeated();
            return 0;
        }
        if (n == -4 && c.EndsAtPortalClose())
            return 0;
        if (n == -2 || n == -3 || n == -4 || n == -9) {
            if (c.end == 0 && n == -4 && c.fileSize != 1) {
                c.Disconnect();
                c.state = 14;
                return 0;
            }
            // A server that answers and then closes before any byte of the body, again and again,
            // gets no more requests from this connection (an accepted reply resets the disconnects).
            c.emptyRounds = c.received > 0 ? 0 : c.emptyRounds + 1;
            if (c.emptyRounds > kMaxDisconnects) {
                c.Log("The server closes every connection before the data: the connection gives up.\n");
                if (!savedError)
                    savedError = 30009;
                Retire(c);
                return 0;
            }
            RestartConnection(c, kResultCannotDownload);
            return 0;
        }
        c.Disconnect();
        c.state = 14;
        return 0;
    }
    m_turnFull = true;  // every block was full: more is likely waiting
    return 0;
}

int HTTPSession::OnDisconnected(HTTPConnection& c)
{
    if (resumeCapability == kResumeUnknown && c.start > 0 && c.disconnectCount > kMaxDisconnects) {
        OnRangeReplyStatus(200);
        return 0;
    }
    if (resumeCapability == kResumeNotSupported && c.start != 0) {
        c.inUse = 0;
        return 0;
    }
    if (c.disconnectCount > kMaxDisconnects) {
        // Reconnects are bounded: a range that no attempt could fetch ends this connection.
        c.inUse = 0;
        c.state = 14;
        if (!savedError)
            savedError = 30012;
        return 0;
    }
    if (c.idleSeconds >= (c.failCount < reconnectWaitCap ? c.failCount : reconnectWaitCap) ||
        (c.totalReceived && c.disconnectCount < 4))
        ConnectAgain(c, 30012);
    return 0;
}

int HTTPSession::OnConnecting(HTTPConnection& c, bool writable, bool failed)
{
    if (failed) {
        c.connected = 1;
        c.Disconnect();
        return 0;
    }
    if (!writable) {
        if (c.idleSeconds >= kStallSeconds) {
            c.connected = 1;
            c.Log("Connection restarted because of timeout\n");
            RestartConnection(c, 30002);
        }
        return 0;
    }
    c.connected = 1;
    c.state = 2;
    if (c.start == -1) {
        c.attempts.Reset();  // a new range: its attempts count from here
        c.BeginAttempt();
        c.fileSize = fileSize;
        int idle = 0, connecting = 0;
        HTTPConnection* stalled =
            c.reused && !chunks.fromRegistry ? FindStalledConnection(&idle, &connecting, false) : NULL;
        if (stalled && stalled != &c && chunks.AddAlternative(stalled->lpListItem, &c)) {
            c.Log("Racing a stalled range.\n");
        } else if (!chunks.Insert(&c, 0, 0, 0)) {
            c.Disconnect();
            c.inUse = 0;
            c.state = 14;
            return 0;
        }
        if (c.start > c.end)
            return OnRangeDone(c);
    }
    // A later https connection shakes hands step by step from this loop (state 15).
    if (c.TargetScheme() == kUrlSchemeHttps && !(c.tls && c.tls->handshakeFinished)) {
        int started = c.TunnelsTls() ? c.HttpsProxyConnect(0) : c.StartTls(false);
        if (started) {
            c.Disconnect();
            savedError = started;
        }
        return 0;
    }
    int r = c.SendGet(0);
    if (r) {
        c.Disconnect();
        savedError = r;
    }
    return 0;
}

int HTTPSession::OnReplyWaiting(HTTPConnection& c, bool readable)
{
    if (!readable && !c.TlsPending()) {
        if (c.idleSeconds >= kStallSeconds) {
            c.ShowMessage(GetFixedText(20052), 1);
            c.Disconnect();
            ConnectAgain(c, 30002);
        }
        return 0;
    }
    int r = c.GetRetrRangeReply();
    if (r == 30065) {
        c.Disconnect();
        ConnectAgain(c, 30018);
        return 0;
    }
    if (r == 30003 || r == WSAEWOULDBLOCK)
        return 0;
    if (r == 0 && resumeCapability == kResumeUnknown && c.start > 0) {
        if (!OnRangeReplyStatus(c.statusCode)) {
            // The whole file again: never written at this range's start.  The first connection
            // held the file's start, so the rest cannot come.
            if (c.number == 0 && !savedError)
                savedError = kResultNoResumeAfterBreak;
            Retire(c);
            return 0;
        }
    } else if (r == 0 && c.statusCode == 200 && c.start > 0) {
        if (c.number == 0 && !savedError)
            savedError = kResultNoResumeAfterBreak;
        Retire(c);  // a server that ignores ranges: this connection cannot help
        return 0;
    }
    if (r == 0)
        return OnReceivable(c);
    c.Disconnect();
    if ((r == 30018 && savedError == 30071) || r == 30049) {
        // The reply disagreed with the range asked for, or could not be read: this connection's
        // range is not written, and a server that keeps doing so gets no new connections.
        savedError = r;
        ++refusedRanges;
        Retire(c);
    } else if (c.disconnectCount > kMaxDisconnects) {
        savedError = r;
        Retire(c);
    }
    return 0;
}

// One step of a later connection's TLS handshake; its request goes out once it is done.
int HTTPSession::OnTlsHandshake(HTTPConnection& c, bool readable)
{
    const bool canStep = c.tls && (readable ||
                                   (c.tls->handshake.held > 0 && c.tls->handshake.status != SEC_E_INCOMPLETE_MESSAGE) ||
                                   !c.tls->handshake.readFirst);
    if (!canStep) {
        if (c.idleSeconds >= kStallSeconds) {
            c.ShowMessage(GetFixedText(20051), 1);
            RestartConnection(c, 30002);
        }
        return 0;
    }
    int r = c.ContinueTls();
    if (r == 0 && c.tls->HandshakeInProgress())
        return 0;
    if (r == 0 && c.tls->handshakeFinished) {
        r = c.SendGet(0);
        if (r) {
            c.Disconnect();
            savedError = r;
        }
        return 0;
    }
    // A refused certificate ends the run's hope for this server; another failure is tried again.
    c.Disconnect();
    if (r == kResultCertificateRefused || r == kResultSsl3OnlyServer)
        savedError = r;
    else if (resumeCapability != kResumeNotSupported && c.totalReceived > 0)
        ConnectAgain(c, r ? r : 30002);
    return 0;
}

int HTTPSession::HandleConnection(HTTPConnection& c, bool readable, bool writable, bool failed)
{
    c.UpdateIdleTime();
    if (c.headerProbe)
        return OnProbeEvent(c, readable, writable, failed);
    switch (c.state) {
    case 0:
        return OnDisconnected(c);
    case 1:
        return OnConnecting(c, writable, failed);
    case 4:
        return OnReplyWaiting(c, readable);
    case 6:
        if (readable || c.prereadLen > 0 || c.TlsPending())
            return OnReceivable(c);
        if (c.idleSeconds >= (resumeCapability == kResumeNotSupported ? kStallSecondsNoResume : kStallSeconds)) {
            c.Log("Connection restarted because of timeout\n");
            RestartConnection(c, 30002);
        }
        return 0;
    case 15:
        return OnTlsHandshake(c, readable);
    case 16:
        return OnTunnelReply(c, readable);
    case 7:
        if (WantsAnotherConnection()) {
            if (c.keptOpen) {
                c.Log("Reusing connection.\n");
                c.reused = 1;
                c.received = 0;
                c.start = -1;
                c.keptOpen = 0;
                return OnConnecting(c, true, false);  // the request goes out on the open socket
            }
            StartConnection(c, true);
        } else {
            if (c.keptOpen)
                c.Disconnect();
            c.state = 14;  // idle, kept for a range that stalls later
        }
        return 0;
    case 14: {
        int idle = 0, connecting = 0;
        if (resumeCapability != kResumeNotSupported && !chunks.fromRegistry && failedRanges == 0 &&
            FindStalledConnection(&idle, &connecting, false) && connecting < idle)
            StartConnection(c, true);
        return 0;
    }
    default:
        return 0;
    }
}

void HTTPSession::TryStartNewOptionalConnections()
{
    try {
        if (stop || connectionsStarted >= connectionsInUse || resumeCapability == kResumeNotSupported || failedRanges)
            return;
        if (probeOnly || (url && url->sniffState == 2 && IsInfoRequestOnly()))
            return;  // the type is still to be found on the first connection
        if (lineSpeed && maxSpeed >= (__int64)lineSpeed * 85 / 100)
            return;
        const __int64 limit = CurrentSpeedLimiterValues().maxSpeed;
        if (IsSpeedLimiterOn() && maxSpeed >= limit * 85 / 100)
            return;
        int active = 0, receiving = 0;
        for (int i = 0; i < connectionsInUse && i < kConnections; ++i) {
            const HTTPConnection& c = m_connections[i];
            if (!c.inUse)
                continue;
            ++active;
            if (c.state == 6 && c.received > 0)
                ++receiving;
        }
        if (lineSpeed && NowMs() / 1000 - activityStamp < 5)
            return;
        if (!lineSpeed && active >= kMaxActiveWithoutLineSpeed)
            return;
        // New connections only while every running one is receiving.
        if (active == connectionsInUse || receiving < active)
            return;
        int last = maxSpeed < (__int64)lineSpeed * 7 / 10 ? connectionsStarted * 2
                                                           : connectionsStarted + (connectionsStarted / 2 > 1 ? connectionsStarted / 2 : 1);
        if (last > connectionsInUse)
            last = connectionsInUse;
        int started = 0;
        const int step = connectionsStarted;
        for (int j = connectionsStarted; j < last && j < kConnections && started < step; ++j) {
            HTTPConnection& c = m_connections[j];
            if (c.inUse)
                continue;
            if (!lineSpeed && active + started >= kMaxActiveWithoutLineSpeed)
                break;  // without a line speed no more than eight run at once
            StartConnection(c, false);
            ++started;
        }
        connectionsStarted = last;
        StampTime();
    } catch (...) {
        Log("Unknown error during HTTPSession::TryStartNewOptionalConnections()\n");
    }
}

void HTTPSession::PaceForLimiter(__int64 sampleMs, __int64 sampleBytes)
{
    const __int64 limit = CurrentSpeedLimiterValues().maxSpeed;
    if (limit <= 0 || downloaded <= 1024)
        return;
    const __int64 delta = downloaded - sampleBytes;
    if (delta <= 0)
        return;
    __int64 t = NowMs() - sampleMs;
    if (t <= 0)
        t = 1;
    const __int64 rate = delta * 1000 / t;
    if (rate <= limit)
        return;
    __int64 pause = (rate - limit) * t / limit;
    if (speed < limit / 2)
        pause /= 20;
    else if (speed < limit * 9 / 10)
        pause /= 2;
    if (pause > kMaxPauseMs)
        pause = kMaxPauseMs;
    WaitOnWake(pause);
}

void HTTPSession::PostRows()
{
    if (!Wnd(progressWnd))
        return;
    for (int i = 0; i < kConnections; ++i) {
        HTTPConnection& c = m_connections[i];
        if (c.inUse && c.received > 0)
            c.PostConnInfo();
    }
}

// Bytes against the size once every range is done: 0, 30064 too many, -1 too few.
int HTTPSession::CheckByteCount()
{
    if (fileSize == 0 || downloaded == fileSize)
        return CheckProbedSize();
    const __int64 expected = fileSize + (url ? url->exLenToSkip : 0);
    if (downloaded == expected)
        return 0;
    return downloaded < expected ? -1 : 30064;
}

int HTTPSession::ReceiveData()
{
    try {
        StartEarlySecondConnection();
        InfMsg(GetFixedText(20143), 1);
        SetSpeedBaseline();
        StampTime();
        activityStamp -= 5;
        ResetDownlInCycle();
        const __int64 loopStart = NowMs();
        __int64 lastRows = loopStart;
        StartProgressWatch();
        m_connections[0].attempts.Reset();
        m_connections[0].BeginAttempt();
        __int64 loopStartBytes = downloaded, stallStart = 0;
        // Every range is in: the bytes are counted and the received file gets its format check.
        auto finish = [this] {
            const int counted = CheckByteCount();
            if (counted == 0)
                CheckFormat();
            return counted;
        };
        for (;;) {
            if (stop) {
                chunks.CloseAllFiles();
                return 30016;
            }
            if (Completed())
                return finish();
            const bool limiterOn = IsSpeedLimiterOn();
            const __int64 sampleMs = NowMs(), sampleBytes = downloaded;
            fd_set readSet, writeSet, exceptSet;
            PrepareSets(readSet, writeSet, exceptSet);
            bool buffered = false;
            for (int i = 0; i < kConnections; ++i)
                buffered = buffered ||
                           (m_connections[i].inUse && (m_connections[i].state == 4 || m_connections[i].state == 6) &&
                            (m_connections[i].prereadLen > 0 || m_connections[i].TlsPending()));
            timeval wait = {buffered ? 0 : 1, 0};
            int n = select(0, &readSet, &writeSet, &exceptSet, &wait);
            if (n == SOCKET_ERROR) {
                int e = WSAGetLastError();
                if (e != WSAEINVAL)
                    return e;
            }
            if (stop || (wakeSocket != INVALID_SOCKET && FD_ISSET(wakeSocket, &readSet))) {
                chunks.CloseAllFiles();
                return 30016;
            }
            // No byte past the most the run had, for the bound: it ends, keeping every byte.
            if (RunStalled()) {
                chunks.CloseAllFiles();
                return StalledResult();
            }
            // The bounds of a temporary download: a page past what its reader takes, or past its time.
            if (byteLimit > 0 && (downloaded > byteLimit || fileSize > byteLimit)) {
                Log("The page is larger than any page this run reads.\n");
                chunks.CloseAllFiles();
                return 30009;
            }
            if (deadlineMs > 0 && NowMs() > deadlineMs) {
                chunks.CloseAllFiles();
                return 30002;
            }
            bool ended = false;
            int active = 0;
            const __int64 bytesBefore = downloaded;
            m_turnFull = false;
            for (int i = 0; i < kConnections; ++i) {
                HTTPConnection& c = m_connections[i];
                if (!c.inUse)
                    continue;
                const bool has = c.socket != INVALID_SOCKET;
                int r = n == 0 || n == SOCKET_ERROR
                            ? AuditForRestart(c)
                            : HandleConnection(c, has && FD_ISSET(c.socket, &readSet),
                                               has && FD_ISSET(c.socket, &writeSet),
                                               has && FD_ISSET(c.socket, &exceptSet));
                if (r == 1)
                    ended = true;
                if (c.inUse && c.state != 14)
                    ++active;
            }
            if (ended && fileSize == 0) {
                if (savedError == 0)
                    savedError = CheckProbedSize();
                if (savedError == 0)
                    CheckFormat();
                return savedError;
            }
            const __int64 beforeSpeed = NowMs();
            CalcSpeed(false, limiterOn);
            // A volume limit holds the run inside CalcSpeed: that wait is no stall of the server.
            if (NowMs() - beforeSpeed >= kHeldMs)
                StartProgressWatch();
            if (NowMs() - lastRows >= kRowIntervalMs) {
                lastRows = NowMs();
                PostRows();
            }
            if (int checked = RefreshWhenStalled(stallStart, loopStartBytes, sampleBytes))
                return checked;
            if (int checked = CheckForWebPage()) {
                if (checked == 30016 || checked == 30058)
                    chunks.CloseAllFiles();
                return checked;
            }
            if (limiterOn)
                PaceForLimiter(sampleMs, sampleBytes);
            if (Completed())
                return finish();
            if (chunks.head && !chunks.AllCompleted())
                TryStartNewOptionalConnections();
            CheckFormat();
            if (active == 0 && !WantsAnotherConnection() && !Completed()) {
                // Nothing runs and nothing can start: a range was left that no connection can fetch.
                char text[160];
                _snprintf(text, sizeof(text) - 1, GetFixedText(20145), downloaded);
                text[sizeof(text) - 1] = 0;
                InfMsg(text, 1);
                return savedError ? savedError : 30012;
            }
            if (active == 0 && WantsAnotherConnection()) {
                // Every connection finished: one takes the next range.
                for (int i = 0; i < connectionsInUse && i < kConnections; ++i)
                    if (!m_connections[i].inUse || m_connections[i].state == 14) {
                        StartConnection(m_connections[i], true);
                        break;
                    }
            }
            // After the new connections started: while they connect the loop does not wait.
            if (!limiterOn)
                GatherBeforeNextPass(sampleMs, bytesBefore);
        }
    } catch (...) {
        Log("Unknown error during HTTPSession::ReceiveData()\n");
        return -1;
    }
}
