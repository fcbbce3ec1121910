// protocols/FTPSessionLoop.cpp
// The select loop of an FTP run: the socket sets by state, one select for all connections, the
// speed limiter's pauses, and the end of the run.
#include "protocols/FTPSession.h"
#include "protocols/FTPConnection.h"
#include "engine/EngineClock.h"
#include "engine/EngineServices.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>

namespace {

const int kSelectSeconds = 3;
const __int64 kRowIntervalMs = 250;
const __int64 kMaxPauseMs = 12000;
const int kSecondReplySeconds = 10;
const int kProbeContinueMessage = 5127;

__int64 NowMs()
{
    return GetEngineClock().NowMs();
}

void Add(fd_set& set, SOCKET s)
{
    if (s != INVALID_SOCKET && set.fd_count < FD_SETSIZE)
        FD_SET(s, &set);
}

bool IsIn(SOCKET s, fd_set& set)
{
    return s != INVALID_SOCKET && FD_ISSET(s, &set);
}

} // namespace

void FTPSession::Pause(__int64 ms)
{
    WaitOnWakeSocket(wakeSocket, ms);
}

void FTPSession::PostRows()
{
    if (!Wnd(progressWnd))
        return;
    for (int i = 0; i < connectionsInUse && i < kFtpConnections; ++i)
        if (m_connections[i]->inUse && m_connections[i]->received > 0)
            m_connections[i]->PostConnInfo();
}

void FTPSession::QuitAndClose()
{
    AllQuit();
    chunks.CloseAllFiles();
}

int FTPSession::set_fds(fd_set& readSet, fd_set& writeSet, fd_set& exceptSet)
{
    try {
        // Complete: every byte of the size, or a file of unknown size that the server's 2xx ended.
        if ((fileSize > 0 && downloaded >= fileSize) || (fileSize == 0 && fileEnded))
            return 1;
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&exceptSet);
        int pending = 0;
        for (int i = 0; i < connectionsInUse && i < kFtpConnections; ++i) {
            FTPConnection& c = *m_connections[i];
            if (!c.inUse)
                continue;
            c.UpdateIdleTime();
            if (c.listenOpen && !c.dataOpen)
                Add(readSet, c.listenSocket);
            switch (c.state) {
            case 0:
                // A connection waiting out its reconnect delay still belongs to the run.
                if (c.loginState != 2)
                    ++pending;
                break;
            case 1:
                Add(writeSet, c.controlSocket);
                Add(exceptSet, c.controlSocket);
                ++pending;
                break;
            case 4:
            case 11:
                Add(readSet, c.controlSocket);
                ++pending;
                break;
            case 6:
                Add(readSet, c.controlSocket);
                Add(readSet, c.dataSocket);
                InfMsg(GetFixedText(20143), 0);
                ++pending;
                break;
            case 7:
                if (c.controlSocket != INVALID_SOCKET) {
                    Add(readSet, c.controlSocket);
                    ++pending;
                }
                break;
            case 8:
                Add(writeSet, c.dataSocket);
                Add(exceptSet, c.dataSocket);
                ++pending;
                break;
            case 12:
                if (c.idleSeconds >= kSecondReplySeconds) {
                    Log("Probably the server does not support command sequences.\n");
                    c.Restart();
                } else {
                    Add(readSet, c.controlSocket);
                    ++pending;
                }
                break;
            case 13:
                Add(readSet, c.dataSocket);
                ++pending;
                break;
            default:
                break;
            }
        }
        if (pending) {
            Add(readSet, wakeSocket);
            Add(exceptSet, wakeSocket);
            return 0;
        }
        return 30012;
    } catch (...) {
        Log("Unknown error during FTPSession::set_fds()\n");
        return -1;
    }
}

int FTPSession::ReceiveData()
{
    try {
        startedMs = NowMs();
        SetSpeedBaseline();
        StampTime();
        ResetDownlInCycle();
        __int64 lastRows = startedMs;
        fd_set readSet, writeSet, exceptSet;
        int built = set_fds(readSet, writeSet, exceptSet);
        for (;;) {
            if (stop) {
                QuitAndClose();
                if (HWND wnd = Wnd(progressWnd)) {
                    SessionInfo info = {fileSize, downloaded, 0};
                    SendRecordCommand(wnd, ID_PRG_SESSION_INFO, kRecordSessionInfo, &info);
                }
                return 30016;
            }
            if (built == 0) {
                const bool limiterOn = IsSpeedLimiterOn();
                const __int64 sampleMs = NowMs(), sampleBytes = downloaded;
                timeval wait = {kSelectSeconds, 0};
                const int n = select(0, &readSet, &writeSet, &exceptSet, &wait);
                if (stop || IsIn(wakeSocket, readSet)) {
                    QuitAndClose();
                    return 30016;
                }
                if (RunStalled()) {
                    QuitAndClose();
                    return StalledResult();
                }
                for (int i = 0; i < connectionsInUse && i < kFtpConnections; ++i) {
                    FTPConnection& c = *m_connections[i];
                    if (!c.inUse)
                        continue;
                    if (stop) {
                        chunks.CloseAllFiles();
                        return 30016;
                    }
                    if (n > 0)
                        c.HandleStatus(IsIn(c.controlSocket, readSet), IsIn(c.controlSocket, writeSet),
                                       IsIn(c.controlSocket, exceptSet),
                                       IsIn(c.dataSocket, readSet) || IsIn(c.listenSocket, readSet),
                                       IsIn(c.dataSocket, writeSet), IsIn(c.dataSocket, exceptSet));
                    else
                        c.AuditForRestart();
                }
                if (sizeMismatch) {
                    QuitAndClose();
                    return 30064;
                }
                ApplyRestartFromBeginning();
                CalcSpeed(false, limiterOn);
                if (NowMs() - lastRows >= kRowIntervalMs) {
                    lastRows = NowMs();
                    PostRows();
                }
                if (IsProbe() && (fileSize > 0 || m_connections[0]->state == 6)) {
                    if (!(grabberItem && grabberWnd &&
                          SendMessageA(grabberWnd, kProbeContinueMessage, (WPARAM)grabberItem, 0) == 0)) {
                        QuitAndClose();
                        return 0;
                    }
                    maxConnections = connectionsAtStart = savedMaximum;  // the probe goes on as a run
                    grabberWnd = NULL;
                }
                if (StopsAfterInformation() && fileSize > 0) {
                    Log("Stop downloading, wait while the Start btn will be pressed\n");
                    url->infoSize = fileSize;
                    QuitAndClose();
                    stop = 1;
                    return 30016;
                }
                if (limiterOn && downloaded > 1024) {
                    __int64 ms = NowMs() - sampleMs;
                    if (ms < 1)
                        ms = 1;
                    const __int64 rate = (downloaded - sampleBytes) * 1000 / ms;
                    const __int64 limit = CurrentSpeedLimiterValues().maxSpeed;
                    if (limit > 0 && rate > limit) {
                        __int64 pause = (rate - limit) * ms / limit;
                        if (speed < limit / 2)
                            pause /= 20;
                        else if (speed < limit * 9 / 10)
                            pause /= 2;
                        Pause(pause > kMaxPauseMs ? kMaxPauseMs : pause);
                    }
                }
            }
            built = set_fds(readSet, writeSet, exceptSet);
            if (built == 0) {
                TryStartNewOptionalConnections();
                CheckFormat();
                continue;
            }
            AllQuit();
            if (stop) {
                chunks.CloseAllFiles();
                return 30016;
            }
            if (built == 30012)
                return savedError ? savedError : 30012;
            if (built == -1)
                return -1;
            // Every byte is there: a range whose connection has nothing left to fetch is complete
            // even when no transfer ended it (a resumed part that already held its whole range).
            if (fileSize > 0 && downloaded == fileSize)
                for (int i = 0; i < kFtpConnections; ++i) {
                    FTPConnection& c = *m_connections[i];
                    if (c.lpListItem && !c.lpListItem->isCmpleted && c.end > 0 && c.start + c.received > c.end)
                        c.lpListItem->isCmpleted = 1;
                }
            char text[160];
            _snprintf(text, sizeof(text) - 1, GetFixedText(20142), downloaded);
            text[sizeof(text) - 1] = 0;
            InfMsg(text, 1);
            PostRows();
            if (fileSize > 0 && downloaded > fileSize)
                return 30064;
            if (fileSize > 0 && downloaded < fileSize)
                return -1;
            CheckFormat();
            return 0;
        }
    } catch (...) {
        Log("Unknown error during FTPSession::ReceiveData()\n");
        return -1;
    }
}
