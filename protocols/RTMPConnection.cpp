// protocols/RTMPConnection.cpp
// The RTMP connection's life: construction, the socket sets, the state machine the session drives,
// disconnects, reconnects and time-outs.
#include "protocols/RTMPConnection.h"
#include "protocols/RTMPSession.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <ctime>

namespace {

const int kIdleLimitSeconds = 30;
const int kMaxReconnectDelay = 30;
// Steps run in one pass while more bytes wait: the other connections get their turn too.
const int kStepsPerPass = 64;

void AddToSet(fd_set* set, SOCKET s)
{
    if (set && s != INVALID_SOCKET && set->fd_count < FD_SETSIZE)
        FD_SET(s, set);
}

bool IsIn(SOCKET s, fd_set& set)
{
    return s != INVALID_SOCKET && FD_ISSET(s, &set);
}

} // namespace

DWORD GetMsClock()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    const unsigned __int64 ms =
        ((((unsigned __int64)ft.dwHighDateTime << 32) | ft.dwLowDateTime) - 116444736000000000ULL) / 10000;
    return (DWORD)(ms % 1000 + (ms / 1000) % 1000000 * 1000);
}

RTMPConnection::RTMPConnection()
    : m_socket(INVALID_SOCKET), session(nullptr), startPosition(0), downloadedDuration(nullptr),
      reachedNextRange(0), streamEnded(0), s0Received(0), s1Received(0), writeFlvHeader(1), skipUntilKeyframe(0),
      skippingMessage(0), keyframeComparePending(0), keyframeInMessage(0), resumeCompareArmed(0),
      mediaSinceResume(1), armedAtDisconnect(0), rebaseTimestamps(1), connected(0), s1Count(0), s2Count(0),
      chunkRemainder(0), nextPartScanPosition(0), nextRangeTime(0), chunkSizeIn(128), bytesReceived(0),
      bytesAcknowledged(0), streamId(0), bwCheckCount(0), bufferLength(300), lastTime(0), timeAtDisconnect(0),
      lastStoredKeyframeOffset(-1), keyframeBackCount(0), compareCount(0), m_channel(0), m_heldBytes(0),
      m_heldCount(0), m_firstMediaOfPlay(0), m_playAnswered(0), m_mediaLeftOut(0), m_invokeStreamId(0),
      m_resumeBase(0), m_skipReached(0), m_skipAdvanced(0), m_timesBeyondStream(0), m_stepResult(0),
      m_keepPart(0), m_append(0), m_appendKeyType(kRtmpVideo), m_resumeCut(0), m_keptEndTime(0), m_appendFrom(0),
      m_appendAt(0)
{
    start = -1;  // no range yet
    failCount = 2;  // the reconnect delay in seconds
    lastKeyframe.offset = -1;
    lastKeyframe.timestamp = lastKeyframe.dataSize = 0;
    m_header = HeaderRead();
    for (unsigned i = 0; i < 64; ++i)
        m_sent[i].channel = i;
}

RTMPConnection::~RTMPConnection()
{
    try {
        Disconnect();
    } catch (...) {
    }
}

ChunksList& RTMPConnection::Chunks() const
{
    return session->chunks;
}

void RTMPConnection::SetFds(fd_set* readSet, fd_set* writeSet, fd_set* exceptSet)
{
    if (!inUse || m_socket == INVALID_SOCKET)
        return;
    if (connected) {
        AddToSet(readSet, m_socket);
    } else if (state == 1) {
        AddToSet(writeSet, m_socket);
        AddToSet(exceptSet, m_socket);
    }
}

void RTMPConnection::Disconnect()
{
    try {
        if (connected || state == 1) {
            if (m_socket != INVALID_SOCKET)
                closesocket(m_socket);
            m_socket = INVALID_SOCKET;
            ShowMessage(GetFixedText(20084), 1);
            connected = 0;
            state = 0;
            ResetIdleTimer();
            if (failCount < kMaxReconnectDelay)
                ++failCount;
            ++disconnectCount;
            armedAtDisconnect = resumeCompareArmed;
            resumeCompareArmed = 0;
            nextPartScanPosition = 0;
            timeAtDisconnect = reachedTime;
            rebaseTimestamps = 1;
            compareCount = 0;
        }
    } catch (...) {
        Log("Unkerr in RTMPConn 03\n");
    }
    if (m_socket != INVALID_SOCKET)
        closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    ResetStreamState();
}

// A reconnect is an attempt of the range: after too many in a row that wrote nothing new, the
// connection gives its range up and the run decides the rest.
bool RTMPConnection::BeginReconnect()
{
    if (BeginAttempt())
        return true;
    char text[120];
    std::snprintf(text, sizeof(text), "The range is given up: %d attempts in a row brought no new byte.\n",
                  attempts.Empty());
    Log(text);
    inUse = 0;
    state = 14;
    return false;
}

void RTMPConnection::ReconnectAfterFailure(int code)
{
    if (code)
        session->savedError = code;
    if (!BeginReconnect())
        return;
    const int rc = Connect(&m_socket);
    if (rc) {
        session->savedError = rc;
        if (rc == 30057)
            session->Stop();
    }
}

bool RTMPConnection::ReconnectDue() const
{
    if (session->resumeCapability == kResumeNotSupported && startTime > 0)
        return false;
    return totalReceived > 0 || idleSeconds >= failCount;
}

void RTMPConnection::TimedOut()
{
    ShowMessage(GetFixedText(20051), 1);
    Disconnect();
    ReconnectAfterFailure(0);
}

void RTMPConnection::OnStepFailed(int code)
{
    session->savedError = code;
    Restart();
}

int RTMPConnection::Step()
{
    switch (state) {
    case 20: return RecvHandshake();
    case 21: return RecvBasicHeader();
    case 22: return RecvMessageHeader();
    case 23: return RecvPacketBody();
    case 24: return ReadMediaPacket(*Channel(m_channel));
    default: return 0;
    }
}

// The socket is connected: the connection takes or continues its range and begins the handshake.
void RTMPConnection::Connected()
{
    connected = 1;
    const int rc = TakeOrContinueRange();
    if (rc == 1) {
        // No range to fetch: none was left, or the stored one was complete already and the
        // connection goes on to the next at once (it holds no socket that a pass would report).
        if (state == 7 && !CanReuse()) {
            state = 14;
            OnComplete(1);
        }
        return;
    }
    if (rc) {
        Log("Error in RTMPCn:HndlS, st = WAIT_CONN\n");
        OnStepFailed(rc);
        return;
    }
    const int sent = SendHandshake();
    if (sent)
        OnStepFailed(sent);
}

void RTMPConnection::HandleStatus()
{
    try {
        UpdateIdleTime();
        const bool readable = IsIn(m_socket, session->readSet);
        switch (state) {
        case 0:
            if (ReconnectDue())
                ReconnectAfterFailure(0);
            break;
        case 1:
            if (IsIn(m_socket, session->exceptSet)) {
                if (totalReceived == 0) {
                    int error = 0;
                    int length = sizeof(error);
                    getsockopt(m_socket, SOL_SOCKET, SO_ERROR, (char*)&error, &length);
                    char text[700];
                    std::snprintf(text, sizeof(text), "Except fds set. Error code = %ld\n", (long)error);
                    Log(text);
                    std::snprintf(text, sizeof(text), GetFixedText(20036), ConnectHost(), (long)ConnectPort());
                    if (error == 0 || error == WSAENOTCONN) {
                        url->connectFailed = 1;
                        std::string exit = std::string(text) + "\r\n\r\n" + GetFixedText(20586);
                        if (log)
                            log->SetExitMessage(exit.c_str());
                    } else if (log) {
                        log->SetExitMessage(text);
                    }
                    session->savedError = error ? error : 30045;
                }
                connected = 1;
                Disconnect();
                if (totalReceived > 0)
                    ReconnectAfterFailure(0);
            } else if (IsIn(m_socket, session->writeSet)) {
                Connected();
            } else if (idleSeconds >= kIdleLimitSeconds) {
                connected = 1;
                Log("Connection restarted because of timeout\n");
                Disconnect();
                ReconnectAfterFailure(0);
            }
            break;
        case 7:
            if (!CanReuse()) {
                state = 14;
                OnComplete(1);
            }
            break;
        case 20:
        case 21:
        case 22:
        case 23:
        case 24:
            if (!readable) {
                if (idleSeconds >= kIdleLimitSeconds)
                    TimedOut();
                break;
            }
            for (int steps = 0; steps < kStepsPerPass && !session->stop; ++steps) {
                const int rc = Step();
                if (rc) {
                    OnStepFailed(rc);
                    break;
                }
                if (state < 20 || state > 24 || !connected || SelectForRead(m_socket, 0) != 0)
                    break;
            }
            break;
        default:
            break;
        }
    } catch (...) {
        char text[120];
        std::snprintf(text, sizeof(text), "Unkerr in RTMPConn, 12, time %I64d, status %d\n", (__int64)time(NULL),
                      state);
        Log(text);
    }
}

void RTMPConnection::CheckTimeouts()
{
    try {
        UpdateIdleTime();
        if (state == 0) {
            if (ReconnectDue())
                ReconnectAfterFailure(0);
        } else if (state == 1) {
            if (idleSeconds >= failCount) {
                Log("Connection restarted because of timeout\n");
                connected = 1;
                Disconnect();
                ReconnectAfterFailure(0);
            }
        } else if (state >= 20 && state <= 24 && idleSeconds >= kIdleLimitSeconds) {
            // A server that has gone silent: the time-out holds in quiet passes too.
            TimedOut();
        }
    } catch (...) {
        Log("Unknerr in RTMPS::AFR, 412\n");
    }
}

int RTMPConnection::Restart()
{
    try {
        Disconnect();
        if (session->resumeCapability == kResumeNotSupported && startTime > 0) {
            state = 7;
            inUse = 0;
            return 0;
        }
        if (session->savedError != 30075 || startTime == 0)
            return 0;  // it reconnects by the rule of state 0
        if (OneKeyFrameBack() != 0)
            StartRangeOver();
        if (!BeginReconnect())
            return 0;
        const int rc = Connect(&m_socket);
        if (rc) {
            session->savedError = rc;
            if (rc == 30057)
                session->Stop();
        }
        return rc;
    } catch (...) {
        return 0;
    }
}
