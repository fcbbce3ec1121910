// protocols/MMSSession.cpp
// The run of an MMS download: the first connection, the select loop, further connections while the
// stream flows, the end of the run, the header repair and the join.
#include "protocols/MMSSession.h"
#include "protocols/AsfHeader.h"
#include "protocols/MMSConnection.h"
#include "engine/DialUpGate.h"
#include "engine/EngineServices.h"
#include "engine/EngineClock.h"
#include "engine/PROXY.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

const int kSelectSeconds = 3;
const __int64 kRowIntervalMs = 250;
const __int64 kMaxPauseMs = 12000;
const int kLookupRetries = 30;
const int kProbeContinueMessage = 5127;

__int64 NowMs()
{
    return GetEngineClock().NowMs();
}

bool IsIn(SOCKET s, fd_set& set)
{
    return s != INVALID_SOCKET && FD_ISSET(s, &set);
}

} // namespace

MMSSession::MMSSession(PROXY* proxySettings, MMSConnection* const* connections, URL* downloadUrl,
                       QvErrorHandler* downloadLog, void* contextValue)
    : headerParsed(0), wakeSocket(INVALID_SOCKET), skippedPackets(0), resultStored(false)
{
    try {
        url = downloadUrl;
        log = downloadLog;
        proxy = proxySettings;
        context = contextValue;
        chunks.log = log;
        fileSize = 0;
        GetSL();
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&exceptSet);
        wakeSocket = CreateWakeSocket();
        CDUP* dialUp = GetDialUpManager();
        for (int i = 0; i < kMmsConnections; ++i) {
            MMSConnection& c = *connections[i];
            m_connections[i] = &c;
            c.url = url;
            c.log = log;
            c.replyQueue.log = log;
            c.number = i;
            c.session = this;
            c.downloadedCounter = &downloaded;
            c.cycleCounter = &cycleBytes;
            c.progressWnd = &progressWnd;
            c.dialUp = dialUp;
            c.stopSocket = wakeSocket != INVALID_SOCKET ? &wakeSocket : NULL;
            c.sspi.url = url;
        }
    } catch (...) {
        Log("Unknown error in MMSSession constructor.\n");
    }
}

MMSSession::~MMSSession()
{
    try {
        for (int i = 0; i < kMmsConnections; ++i) {
            m_connections[i]->Disconnect();
            m_connections[i]->stopSocket = NULL;
        }
    } catch (...) {
        Log("Unknown error in MMSSession destructor.\n");
    }
    if (wakeSocket != INVALID_SOCKET)
        closesocket(wakeSocket);
}

void MMSSession::SendAllConnInfo()
{
    try {
        for (int i = 0; i < connectionsInUse && i < kMmsConnections; ++i)
            m_connections[i]->SendConnInfoToDemoWnd();
    } catch (...) {
        Log("Unkerr in MMSSss:SndAlCnInf\n");
    }
}

void MMSSession::Stop()
{
    try {
        stop = 1;
        if (wakeSocket != INVALID_SOCKET)
            send(wakeSocket, "s", 1, 0);  // ends the select at once; the handle stays the worker's
    } catch (...) {
    }
}

void MMSSession::SetResult(int code)
{
    savedError = code;
    resultStored = true;
}

void MMSSession::SetResumeCapability(bool yes)
{
    try {
        set_rest_cpbl(yes ? kResumeSupported : kResumeNotSupported);
        if (yes)
            return;
        for (int i = 1; i < kMmsConnections; ++i) {
            m_connections[i]->Disconnect();
            m_connections[i]->inUse = 0;
        }
    } catch (...) {
    }
}

bool MMSSession::StopAfterHeader(bool ask)
{
    const bool grabberItemWindow = grabberItem && grabberWnd;
    if ((chunks.hKey || Resuming()) && !grabberItemWindow)
        return false;
    if (grabberItemWindow)
        return SendMessageA(grabberWnd, kProbeContinueMessage, (WPARAM)grabberItem, 0) != 0;
    if (ask && grabberWnd)
        SendMessageA(grabberWnd, kProbeContinueMessage, (WPARAM)grabberItem, 0);
    return true;
}

bool MMSSession::CanReuse(DWORD packetSize)
{
    try {
        if (resumeCapability == kResumeNotSupported)
            return false;
        chunks.splitUnit = url && url->dataGapMean < 1.1 && speed > 116800 ? 116800 : 11680;
        return chunks.NeedNewConnection((int)packetSize) != 0;
    } catch (...) {
        return false;
    }
}

void MMSSession::WriteRunHeader()
{
    OSVERSIONINFOA version = {sizeof(version)};
    char line[700];
    if (GetVersionExA(&version)) {
        std::snprintf(line, sizeof(line), "Windows %d.%d\n", (int)version.dwMajorVersion,
                      (int)version.dwMinorVersion);
        Log(line);
    }
    const time_t now = time(NULL);
    const char* text = ctime(&now);
    SYSTEMTIME st;
    GetLocalTime(&st);
    std::snprintf(line, sizeof(line), "%s Time: %.19s.%hu %.4s (%ld sec)\nUrl ", "Orvex", text ? text : "",
                  st.wMilliseconds, text && std::strlen(text) > 20 ? text + 20 : "", (long)now);
    Log(line);
    if (chunks.hKey) {
        std::snprintf(line, sizeof(line), "mms://%s %s%s\nUser : %s, password : xxx\n",
                      url->serverName ? url->serverName : "", url->serverPath ? url->serverPath : "",
                      url->fileName ? url->fileName : "", url->userName ? url->userName : "");
        Log(line);
    }
    PROXY* p = static_cast<PROXY*>(proxy);
    if (p && p->host && *p->host) {
        std::snprintf(line, sizeof(line), "Downloading via proxy server %s:%ld\n", p->host, (long)p->port);
        Log(line);
    }
}

void MMSSession::Pause(__int64 ms)
{
    WaitOnWakeSocket(wakeSocket, ms);
}

void MMSSession::PostRows(bool all)
{
    if (!Wnd(progressWnd))
        return;
    for (int i = 0; i < connectionsInUse && i < kMmsConnections; ++i)
        if ((all || m_connections[i]->inUse) && m_connections[i]->received > 0)
            m_connections[i]->PostConnInfo();
}

int MMSSession::PrepareSelect()
{
    try {
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&exceptSet);
        u_int base = 0;
        if (wakeSocket != INVALID_SOCKET) {
            FD_SET(wakeSocket, &readSet);
            FD_SET(wakeSocket, &exceptSet);
            base = 1;
        }
        // A connection that lost its socket and connects again later keeps the run going.
        bool reconnecting = false;
        for (int i = 0; i < connectionsInUse && i < kMmsConnections; ++i) {
            m_connections[i]->SetFds(&readSet, &writeSet, &exceptSet);
            reconnecting = reconnecting || m_connections[i]->WaitsToReconnect();
        }
        if (readSet.fd_count > base || exceptSet.fd_count > base || writeSet.fd_count > 0 || reconnecting)
            return 0;
        if (fileSize <= 0)
            return 30012;
        const __int64 skippedBytes = (__int64)skippedPackets * m_connections[0]->packetSize;
        if (downloaded >= fileSize || downloaded + skippedBytes >= fileSize)
            return 1;
        return 30012;
    } catch (...) {
        Log("Unknown error during MMSSession::PrepareSelect()\n");
        return -1;
    }
}

int MMSSession::StartConnection(MMSConnection& c)
{
    const MMSConnection& first = *m_connections[0];
    c.inUse = 1;
    c.received = 0;
    c.fileSize = fileSize;
    c.packetSize = first.packetSize;
    c.packetCount = first.packetCount;
    c.headerSize = first.headerSize;
    c.duration = first.duration;
    c.videoStreams = first.videoStreams;
    c.live = first.live;
    return c.Reconnect();
}

void MMSSession::TryStartNewConnections()
{
    try {
        if (connectionsStarted >= connectionsInUse || resumeCapability == kResumeNotSupported)
            return;
        if (lineSpeed && maxSpeed >= (__int64)lineSpeed * 85 / 100)
            return;
        const __int64 nowS = NowMs() / 1000;
        if (IsSpeedLimiterOn() &&
            (maxSpeed >= CurrentSpeedLimiterValues().maxSpeed * 85 / 100 || nowS - activityStamp < 5))
            return;
        int active = 0, receiving = 0;
        for (int i = 0; i < kMmsConnections; ++i) {
            const MMSConnection& c = *m_connections[i];
            if (!c.inUse)
                continue;
            ++active;
            if ((c.state == 6 || c.state == kMmsWaitDataPacket) && c.received > 0)
                ++receiving;
        }
        if (active >= 4) {
            if (lineSpeed && nowS - activityStamp < 5)
                return;
            if (!lineSpeed && active >= 8)
                return;
        }
        if (active >= connectionsInUse || receiving <= active / 2)
            return;
        int target = lineSpeed && maxSpeed < (__int64)lineSpeed * 7 / 10
                         ? connectionsStarted * 2
                         : connectionsStarted + connectionsStarted / 2 + (connectionsStarted == 1 ? 1 : 0);
        if (target > connectionsInUse)
            target = connectionsInUse;
        if (Resuming()) {
            if (chunks.valuesCount > target)
                target = chunks.valuesCount < maxConnections ? chunks.valuesCount : maxConnections;
        }
        if (target > kMmsConnections)
            target = kMmsConnections;
        int made = 0;
        for (int i = connectionsStarted; i < target; ++i) {
            MMSConnection& c = *m_connections[i];
            if (c.inUse)
                continue;
            if (!Resuming() && made >= connectionsStarted)
                break;
            StartConnection(c);
            ++made;
        }
        if (target > connectionsStarted)
            connectionsStarted = target;
        StampTime();
    } catch (...) {
        Log("Unk err in MMSS:TrStNCn\n");
    }
}

int MMSSession::ReceiveData()
{
    try {
        InfMsg(GetFixedText(20143), 1);
        SetSpeedBaseline();
        StampTime();
        ResetDownlInCycle();
        StartProgressWatch();
        __int64 lastRows = NowMs();
        int built = PrepareSelect();
        while (built == 0) {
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
            timeval wait = {kSelectSeconds, 0};
            const int n = select(0, &readSet, &writeSet, &exceptSet, &wait);
            if (stop || IsIn(wakeSocket, readSet)) {
                chunks.CloseAllFiles();
                return 30016;
            }
            if (n == SOCKET_ERROR) {
                FD_ZERO(&readSet);
                FD_ZERO(&writeSet);
                FD_ZERO(&exceptSet);
            }
            if (RunStalled())
                return StalledResult();
            // Every pass, also when select found nothing: a connection's idle time is its own test.
            for (int i = 0; i < connectionsInUse && i < kMmsConnections; ++i) {
                MMSConnection& c = *m_connections[i];
                if (!c.inUse)
                    continue;
                if (stop) {
                    chunks.CloseAllFiles();
                    return 30016;
                }
                const SOCKET s = c.sock;
                c.HandleStatus(n > 0 && IsIn(s, readSet), n > 0 && IsIn(s, writeSet), n > 0 && IsIn(s, exceptSet));
            }
            CalcSpeed(false, limiterOn);
            if (NowMs() - lastRows >= kRowIntervalMs) {
                lastRows = NowMs();
                PostRows(false);
            }
            if (StopsAfterInformation() && fileSize > 0) {
                Log("Stop downloading, wait while the Start btn will be pressed\n");
                url->infoSize = fileSize;
                chunks.CloseAllFiles();
                stop = 1;
                return 30016;
            }
            if (limiterOn && downloaded > 1024) {
                __int64 ms = NowMs() - sampleMs;
                if (ms < 1)
                    ms = 1;
                const __int64 b = downloaded - sampleBytes;
                const __int64 limit = CurrentSpeedLimiterValues().maxSpeed;
                if (b > 0 && limit > 0) {
                    const __int64 rate = b * 1000 / ms;
                    if (rate > limit) {
                        __int64 pause = (rate - limit) * ms / limit;
                        if (speed < limit / 2)
                            pause /= 20;
                        else if (speed < limit * 9 / 10)
                            pause /= 2;
                        Pause(pause > kMaxPauseMs ? kMaxPauseMs : pause);
                    }
                }
            }
            built = PrepareSelect();
            if (built == 0)
                TryStartNewConnections();
        }
        return Finish(built);
    } catch (...) {
        Log("Unknown error during MMSSession::ReceiveData()\n");
        return -1;
    }
}

int MMSSession::Finish(int loopResult)
{
    if (stop) {
        chunks.CloseAllFiles();
        return 30016;
    }
    char text[200];
    if (loopResult == 30012 || loopResult == -1) {
        const int result = loopResult == 30012 && resultStored ? savedError : loopResult;
        if (result != 0) {
            _snprintf(text, sizeof(text) - 1, GetFixedText(20145), downloaded);
            text[sizeof(text) - 1] = 0;
            InfMsg(text, 1);
            return result;
        }
    }
    _snprintf(text, sizeof(text) - 1, GetFixedText(20142), downloaded);
    text[sizeof(text) - 1] = 0;
    InfMsg(text, 1);
    const __int64 packetBytes = m_connections[0]->packetSize;
    const __int64 withSkipped = downloaded + (__int64)skippedPackets * packetBytes;
    if (fileSize > 0 && downloaded != fileSize && withSkipped != fileSize) {
        char line[200];
        std::snprintf(line, sizeof(line), "Error NMSD, ttd=%lld, ttsp=%ld, mpln=%ld, s1=%lld, fsize=%lld\n",
                      downloaded, (long)skippedPackets, (long)packetBytes, withSkipped, fileSize);
        Log(line);
        return downloaded > fileSize ? 30064 : -1;
    }
    PostRows(false);
    return 0;
}

void MMSSession::RepairHeader()
{
    const MMSConnection& c0 = *m_connections[0];
    if (!((skippedPackets > 0 && chunks.head) || c0.live))
        return;
    const __int64 stored = c0.live ? (__int64)c0.currentPacket - skippedPackets : (__int64)c0.packetCount - skippedPackets;
    if (stored < 0)
        return;
    // The join measures the last part against the file's end, where the ranges put it: the last
    // range's skipped packets are not on disk.
    if (!c0.live && chunks.tail) {
        const __int64 joinEnd = fileSize - (__int64)chunks.tail->getsk() * c0.packetSize;
        chunks.fileSize = joinEnd;
        if (chunks.head && chunks.head->conn)
            chunks.head->conn->fileSize = joinEnd;
    }
    fileSize = stored * c0.packetSize + (__int64)kAsfIndexObjectSize * c0.videoStreams + c0.headerSize;
    if (chunks.head && chunks.head->fileName && GetFileAttributesA(chunks.head->fileName) != INVALID_FILE_ATTRIBUTES) {
        int r = FixAsfHeader(chunks.head->fileName, c0.headerSize, fileSize, (DWORD)stored, c0.packetSize);
        char line[80];
        std::snprintf(line, sizeof(line), "The header is repaired: %d\n", r);
        Log(line);
    }
    set_fileSize(fileSize, false);
}

int MMSSession::getFile()
{
    try {
        WriteRunHeader();
        std::free(workFileCopy);
        workFileCopy = url->localFileName ? _strdup(url->localFileName) : NULL;
        if (!workFileCopy)
            Log("Not enough memory!\n");
        MMSConnection& c0 = *m_connections[0];
        c0.inUse = 1;
        downloaded = 0;
        cycleBytes = 0;
        InfMsg(GetFixedText(20141), 1);
        int r = c0.Connection::Connect(&c0.sock);
        for (int tries = 0; r == 11002 && tries < kLookupRetries && !stop; ++tries)
            r = c0.Connection::Connect(&c0.sock);
        if (r)
            return r;
        connectionsStarted = 1;
        connectionsInUse = CalcConnectionsNumber();
        connectionsStarted = 1;
        r = ReceiveData();
        if (!stop && r == 0) {
            RepairHeader();
            r = JoinChunks();
        }
        char line[40];
        std::snprintf(line, sizeof(line), "time %ld\n", (long)time(NULL));
        Log(line);
        if (r == kMmsStoppedAfterHeader) {
            if (downloaded == c0.headerSize)
                downloaded = 0;
            r = 0;
        }
        if ((DWORD)r >= 0x80072711u && (DWORD)r <= 0x80072AFCu)
            r &= 0xFFFF;
        return r;
    } catch (...) {
        Log("Unkerr in MMSSess, 11\n");
        return -1;
    }
}
