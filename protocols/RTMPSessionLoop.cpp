// protocols/RTMPSessionLoop.cpp
// The select loop of an rtmp run: the socket sets, further connections once the duration is
// known, the speed limiter's pauses, and the end of the run by media time.
#include "protocols/RTMPSession.h"
#include "protocols/RTMPConnection.h"
#include "engine/EngineClock.h"
#include "engine/EngineServices.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>

namespace {

const int kSelectSeconds = 3;
const long kReconnectPassUs = 100 * 1000;
const __int64 kRowIntervalMs = 250;
const __int64 kMaxPauseMs = 12000;
const int kEmptyPassesToWait = 10;
const int kMostWithoutLineSpeed = 8;

__int64 NowMs()
{
    return GetEngineClock().NowMs();
}

void Add(fd_set& set, SOCKET s)
{
    if (s != INVALID_SOCKET && set.fd_count < FD_SETSIZE)
        FD_SET(s, &set);
}

} // namespace

void RTMPSession::PauseFor(__int64 ms)
{
    WaitOnWakeSocket(wakeSocket, ms);
}

void RTMPSession::PostRows()
{
    if (!Wnd(progressWnd))
        return;
    for (int i = 0; i < kRtmpConnections; ++i)
        if (m_connections[i]->inUse && m_connections[i]->received > 0)
            m_connections[i]->PostConnInfo();
}

void RTMPSession::CheckTimeoutsAll()
{
    for (int i = 0; i < kRtmpConnections; ++i)
        if (m_connections[i]->inUse)
            m_connections[i]->CheckTimeouts();
}

// A connection out of its socket that will reconnect: its range is not complete and it brought
// bytes in this run.
bool RTMPSession::ReconnectPending() const
{
    for (ChunksListItem* p = chunks.head; p; p = p->next)
        if (!p->isCmpleted && p->conn && p->conn->inUse && p->conn->state == 0 && p->conn->totalReceived > 0)
            return true;
    return false;
}

// One select of the loop.  A connection out of its socket that reconnects at once is not kept
// waiting for a select that has nothing else to report.
int RTMPSession::SelectPass()
{
    timeval wait = {kSelectSeconds, 0};
    if (ReconnectPending())
        wait = {0, kReconnectPassUs};
    return select(0, &readSet, &writeSet, &exceptSet, &wait);
}

// The run's bound without a new byte.  A resume that skips the stream's start up to its stored
// keyframe (a server that cannot seek sends it all again) brings no byte for as long as that
// takes, but its media times move on towards them.
bool RTMPSession::NothingNewForTheBound()
{
    if (SkipsAdvanced()) {
        StartProgressWatch();
        return false;
    }
    return RunStalled();
}

bool RTMPSession::SkipsAdvanced()
{
    bool advanced = false;
    for (int i = 0; i < kRtmpConnections; ++i)
        advanced = m_connections[i]->TakeSkipAdvance() || advanced;
    return advanced;
}

// The last range ended where the server ended the stream (its record says so).
bool RTMPSession::TailEndsTheStream()
{
    ChunksListItem* tail = chunks.head;
    while (tail && tail->next)
        tail = tail->next;
    KeyframeRecord record;
    return tail && ReadKeyframeRecord(tail->ID, &record) && record.timestamp == kRtmpEndOfStream;
}

int RTMPSession::PrepareSelect()
{
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    Add(readSet, wakeSocket);
    Add(exceptSet, wakeSocket);
    const u_int before = readSet.fd_count + writeSet.fd_count;
    for (int i = 0; i < kRtmpConnections; ++i)
        m_connections[i]->SetFds(&readSet, &writeSet, &exceptSet);
    if (readSet.fd_count + writeSet.fd_count > before)
        return 0;
    // No connection works: the download is finished by size or by media time, or it failed.
    if (fileSize > 0)
        return downloaded >= fileSize ? 1 : 30012;
    const double d = downloadedDuration;
    const double total = (double)url->duration;
    const bool allComplete = chunks.AllCompleted() && !chunks.fromRegistry && chunks.head;
    // Every range met the next at a keyframe and the last one reached the end the server gave:
    // the stream is whole, whatever its metadata said its duration was or how its times ran.
    if (allComplete && TailEndsTheStream()) {
        Log("set_fds - flagexit, s1\n");
        return 1;
    }
    if (total > 0 && d > 0) {
        if (allComplete && d >= 0.9 * total) {
            Log("set_fds - flagexit, s0\n");
            return 1;
        }
        if (emptyPasses < kEmptyPassesToWait && !allComplete && ReconnectPending())
            return 0;  // that connection reconnects
        if (d >= 0.99 * total)
            return 1;
    }
    if (total <= 0 && d > 0) {
        // A stream of unknown length is done when its ranges are, or when the server ended or
        // closed it (nothing tells a cut from the end of a live stream).
        if (allComplete)
            return 1;
        RTMPConnection& c = *m_connections[0];
        if (c.inUse && c.reachedTime > c.startTime && c.state == 0 && (savedError == 30009 || c.streamEnded)) {
            if (c.lpListItem) {
                c.partFile.Close();
                c.lpListItem->isCmpleted = 1;
            }
            return 1;
        }
    }
    return 30012;
}

void RTMPSession::TryStartNewConnections()
{
    try {
        if (url->duration <= 0 || connectionsStarted >= connectionsInUse || resumeCapability == kResumeNotSupported)
            return;
        if (lineSpeed && maxSpeed >= (__int64)lineSpeed * 85 / 100)
            return;
        if (IsSpeedLimiterOn() && maxSpeed >= CurrentSpeedLimiterValues().maxSpeed * 85 / 100)
            return;
        if (connectionsStarted >= 2) {
            if (!url->keyframeAligned)
                return;
        } else if (chunks.resumedBytes > 0 && !chunks.fromRegistry && !url->keyframeAligned) {
            return;
        }
        int active = 0, receiving = 0;
        for (int i = 0; i < kRtmpConnections; ++i) {
            const RTMPConnection& c = *m_connections[i];
            if (!c.inUse)
                continue;
            ++active;
            if (c.state > 20 && c.received > 0)
                ++receiving;
        }
        if (lineSpeed) {
            if (NowMs() / 1000 - activityStamp < 5)
                return;
        } else if (active >= kMostWithoutLineSpeed) {
            return;
        }
        if (active == connectionsInUse || receiving < active)
            return;
        int target;
        if (lineSpeed)
            target = maxSpeed < (__int64)lineSpeed * 7 / 10
                         ? connectionsStarted * 2
                         : connectionsStarted + (connectionsStarted < 2 ? 1 : connectionsStarted / 2);
        else
            target = connectionsStarted * 2;
        if (target > connectionsInUse)
            target = connectionsInUse;
        if (target > kRtmpConnections)
            target = kRtmpConnections;
        for (int i = connectionsStarted; i < target; ++i) {
            RTMPConnection& c = *m_connections[i];
            if (c.inUse)
                continue;
            c.inUse = 1;
            c.received = 0;
            c.fileSize = fileSize;
            const int rc = c.Connect(&c.m_socket);
            if (rc) {
                savedError = rc;
                if (rc == 30057)
                    Stop();
            }
        }
        connectionsStarted = target;
        StampTime();
    } catch (...) {
        Log("Unkerr in RTMPSess 14\n");
    }
}

void RTMPSession::CheckAllDone()
{
    try {
        chunks.splitUnit = url->dataGapMean >= 1.1 || speed < 116801 ? 11680 : 116800;
        if (chunks.NeedNewConnection(0))
            return;
        for (int i = 0; i < connectionsInUse && i < kRtmpConnections; ++i) {
            const RTMPConnection& c = *m_connections[i];
            if (c.inUse && c.state != 14 && !c.reachedNextRange)
                return;
        }
        InfMsg(GetFixedText(20898), 1);
    } catch (...) {
        Log("Unknerr in RTMPS::CWADTFM, 399\n");
    }
}

bool RTMPSession::LimiterPause(__int64 sampleMs, __int64 sampleBytes)
{
    const __int64 limit = CurrentSpeedLimiterValues().maxSpeed;
    __int64 t = NowMs() - sampleMs;
    if (t < 1)
        t = 1;
    const __int64 b = downloaded - sampleBytes;
    if (limit <= 0 || b <= 0)
        return false;
    const __int64 s = b * 1000 / t;
    if (s <= limit)
        return false;
    __int64 pause = (s - limit) * t / limit;
    if (speed < limit / 2)
        pause /= 20;
    else if (speed < limit * 9 / 10)
        pause /= 2;
    if (pause > kMaxPauseMs)
        pause = kMaxPauseMs;
    PauseFor(pause);
    return true;
}

int RTMPSession::Finish(int loopResult)
{
    char text[200];
    if (loopResult == 30012 || loopResult == -1) {
        _snprintf(text, sizeof(text) - 1, GetFixedText(20145), downloaded);
        text[sizeof(text) - 1] = 0;
        InfMsg(text, 1);
        return savedError && loopResult == 30012 ? savedError : loopResult;
    }
    _snprintf(text, sizeof(text) - 1, GetFixedText(20142), downloaded);
    text[sizeof(text) - 1] = 0;
    InfMsg(text, 1);
    if (fileSize > 0 && downloaded != fileSize)
        return downloaded < fileSize ? -1 : 30064;
    PostRows();
    return 0;
}

int RTMPSession::ReceiveData()
{
    try {
        InfMsg(GetFixedText(20143), 1);
        SetSpeedBaseline();
        StampTime();
        ResetDownlInCycle();
        __int64 lastRows = NowMs();
        StartProgressWatch();
        int prepared = PrepareSelect();
        while (prepared == 0) {
            if (stop) {
                chunks.CloseAllFiles();
                if (HWND wnd = Wnd(progressWnd)) {
                    SessionInfo info = {fileSize, downloaded, 0};
                    SendRecordCommand(wnd, ID_PRG_SESSION_INFO, kRecordSessionInfo, &info);
                }
                return 30016;
            }
            const bool limiterOn = IsSpeedLimiterOn();
            const __int64 sampleMs = NowMs(), sampleBytes = downloaded;
            const int n = SelectPass();
            if (stop) {
                chunks.CloseAllFiles();
                return 30016;
            }
            if (NothingNewForTheBound()) {
                chunks.CloseAllFiles();
                return StalledResult();
            }
            if (n > 0) {
                emptyPasses = 0;
                for (int i = 0; i < kRtmpConnections; ++i) {
                    if (!m_connections[i]->inUse)
                        continue;
                    if (stop) {
                        chunks.CloseAllFiles();
                        return 30016;
                    }
                    m_connections[i]->HandleStatus();
                }
            } else {
                CheckTimeoutsAll();
                ++emptyPasses;
            }
            CalcSpeed(false, limiterOn);
            if (NowMs() - lastRows >= kRowIntervalMs) {
                lastRows = NowMs();
                PostRows();
            }
            RTMPConnection& first = *m_connections[0];
            if (StopsAfterInformation() && (url->duration > 0 || first.reachedTime > 100)) {
                Log("Stop downloading, wait while the Start btn will be pressed\n");
                first.Disconnect();
                chunks.CloseAllFiles();
                return 30016;
            }
            if (limiterOn && downloaded > 1024)
                LimiterPause(sampleMs, sampleBytes);
            prepared = PrepareSelect();
            if (prepared == 0) {
                const int startedBefore = connectionsStarted;
                TryStartNewConnections();
                if (connectionsStarted != startedBefore)
                    PrepareSelect();  // the new sockets join this pass's select
            }
        }
        Log("Flagexit\n");
        if (stop) {
            chunks.CloseAllFiles();
            return 30016;
        }
        return Finish(prepared);
    } catch (...) {
        Log("Unkerr in RTMPSess 12\n");
        return -1;
    }
}
