// protocols/FTPSession.cpp
// The run of an FTP download: its connections started, the one-connection sequence when several
// do not work, the capabilities the connections learn for all, and the question whether to start
// again from the first byte.
#include "protocols/FTPSession.h"
#include "protocols/FTPConnection.h"
#include "engine/DialUpGate.h"
#include "engine/DownloadUi.h"
#include "engine/EngineClock.h"
#include "engine/PROXY.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

const int kAtStart = 4;
const __int64 kSlowLimit = 10240;
const int kMaxActiveWithoutLineSpeed = 7;

} // namespace

FTPSession::FTPSession(PROXY* proxySettings, FTPConnection* const* connections, URL* downloadUrl,
                       QvErrorHandler* downloadLog, void* dialUpContext)
    : sizeState(kFtpSizeNothing), loginsCounter(0), typeCounter(0), dataReadyCounter(0), sizeSupported(1),
      mdtmSupported(1), singleConnection(0), dateKnown(0), savedMaximum(1), fileFoundInListing(0), ftpPassive(0),
      connectionsAtStart(kAtStart), rangesGiven(0), recordedSize(0), startedMs(0), wakeSocket(INVALID_SOCKET),
      restartPending(false)
{
    try {
        for (int i = 0; i < kFtpConnections; ++i)
            m_connections[i] = connections[i];
        url = downloadUrl;
        log = downloadLog;
        proxy = proxySettings;
        context = dialUpContext;
        chunks.log = log;
        GetSL();
        InitSession(proxySettings, dialUpContext);
        wakeSocket = CreateWakeSocket();
        for (int i = 0; i < kFtpConnections; ++i)
            m_connections[i]->stopSocket = wakeSocket != INVALID_SOCKET ? &wakeSocket : NULL;
    } catch (...) {
        Log("Unknown error in FTPSession constructor.\n");
    }
}

FTPSession::~FTPSession()
{
    try {
        for (int i = 0; i < kFtpConnections; ++i) {
            m_connections[i]->Disconnect();
            m_connections[i]->stopSocket = NULL;
        }
    } catch (...) {
        Log("Unknown error in FTPSession destructor.\n");
    }
    if (wakeSocket != INVALID_SOCKET)
        closesocket(wakeSocket);
}

void FTPSession::InitSession(PROXY* proxySettings, void* dialUpContext)
{
    ftpPassive = ReadSettingDword("FtpPasive", 0) != 0;
    CDUP* dialUp = GetDialUpManager();
    for (int i = 0; i < kFtpConnections; ++i) {
        FTPConnection& c = *m_connections[i];
        c.url = url;
        c.log = log;
        c.replyQueue.log = log;
        c.number = i;
        c.session = this;
        c.downloadedCounter = &downloaded;
        c.cycleCounter = &cycleBytes;
        c.progressWnd = &progressWnd;
        c.dialUp = dialUp;
        c.proxy = proxySettings;
        c.quiet = quiet;
    }
}

void FTPSession::SendAllConnInfo()
{
    try {
        for (int i = 0; i < connectionsInUse && i < kFtpConnections; ++i)
            m_connections[i]->SendConnInfoToDemoWnd();
    } catch (...) {
        Log("Unkerr in FTPSss:SndAlCnInf\n");
    }
}

void FTPSession::Stop()
{
    try {
        stop = 1;
        if (wakeSocket != INVALID_SOCKET)
            send(wakeSocket, "s", 1, 0);  // ends the select at once; the handle stays ours
    } catch (...) {
    }
}

void FTPSession::set_rest_cpbl(int value)
{
    Session::set_rest_cpbl(value);
    if (value != kResumeNotSupported)
        return;
    FTPConnection* owner = FirstOwner();
    for (int i = 0; i < connectionsInUse && i < kFtpConnections; ++i)
        if (m_connections[i]->inUse && m_connections[i] != owner)
            m_connections[i]->RollBack();
}

void FTPSession::set_pasv_cpbl(int value)
{
    try {
        for (int i = 0; i < kFtpConnections; ++i)
            m_connections[i]->try_set_pasv_cpbl(value);
    } catch (...) {
        Log("Unknown error during FTPSession::set_pasv_cpbl().\n");
    }
}

void FTPSession::SetPasswordNeeded(int value)
{
    for (int i = 0; i < kFtpConnections; ++i) {
        m_connections[i]->passwordNeeded = value;
        if (value == 2)
            m_connections[i]->loginState = 1;
    }
}

void FTPSession::set_sequence_cpbl_ok()
{
    for (int i = 0; i < kFtpConnections; ++i)
        m_connections[i]->sequenceCapability = 1;
    for (int i = 0; i < connectionsStarted && i < kFtpConnections; ++i)
        if (m_connections[i]->inUse)
            m_connections[i]->SendInAddition();
}

FTPConnection* FTPSession::FirstOwner() const
{
    return chunks.head && chunks.head->conn ? static_cast<FTPConnection*>(chunks.head->conn) : nullptr;
}

void FTPSession::OnSizeKnown(__int64 size)
{
    set_fileSize(size, true);
    sizeState = kFtpSizeKnown;
    if (!singleConnection)
        CreateOptionalConnections();
    else if (FTPConnection* owner = FirstOwner()) {
        owner->fileSize = size;
        if (owner->end == 0)
            owner->end = size - 1;
    } else {
        m_connections[0]->fileSize = size;
    }
}

int FTPSession::CreateOptionalConnections()
{
    try {
        if (FTPConnection* owner = FirstOwner()) {
            owner->fileSize = fileSize;
            if (owner->end == 0)
                owner->end = fileSize - 1;
        }
        const int startedFirst = connectionsStarted;
        const int wanted = CalcConnectionsNumber();
        connectionsStarted = startedFirst;  // the count computes the wish, not what is started
        if (wanted == 1) {
            FTPConnection* owner = FirstOwner();
            for (int i = 0; i < startedFirst && i < kFtpConnections; ++i) {
                FTPConnection& c = *m_connections[i];
                if (!c.inUse || &c == owner)
                    continue;
                int front = 0;
                const bool loggingIn = c.replyQueue.Front(&front) == 0 &&
                                       (front == kFtpGreeting || front == kFtpUser || front == kFtpPass ||
                                        front == kFtpTypeI || front == kFtpCwd);
                if (owner || c.state == 10 || loggingIn)
                    c.RollBack();
            }
            Log("Optional connections not needed.\n");
            return 0;
        }
        for (int i = 0; i < startedFirst && i < kFtpConnections; ++i)
            if (m_connections[i]->inUse && m_connections[i]->state == 10)
                m_connections[i]->InsInChunksList();
        connectionsInUse = wanted > startedFirst ? wanted : startedFirst;
        if (connectionsInUse > kFtpConnections)
            connectionsInUse = kFtpConnections;
        int made = 0;
        if (connectionsInUse > startedFirst) {
            Log("Need optional connections.\n");
            const int items = chunks.ItemCount();
            const int upTo = items > startedFirst ? (items < connectionsInUse ? items : connectionsInUse) : startedFirst;
            for (int i = startedFirst; i < upTo; ++i) {
                FTPConnection& c = *m_connections[i];
                c.inUse = 1;
                c.needsRange = 1;
                c.Reconnect();
                ++made;
            }
            connectionsStarted = upTo;
            InfMsg(GetFixedText(20077), 1);
        }
        return made;
    } catch (...) {
        Log("Unknown error during FTPSession::CreateOptionalConnections().\n");
        return 0;
    }
}

void FTPSession::TryStartNewOptionalConnections()
{
    try {
        if (fileSize <= 0 || singleConnection || connectionsStarted >= connectionsInUse ||
            resumeCapability == kResumeNotSupported)
            return;
        if (lineSpeed && maxSpeed >= (__int64)lineSpeed * 85 / 100)
            return;
        if (connectionsStarted / 2 >= rangesGiven)
            return;
        if (IsSpeedLimiterOn() && maxSpeed >= CurrentSpeedLimiterValues().maxSpeed * 85 / 100)
            return;
        const __int64 nowS = GetEngineClock().NowMs() / 1000;
        int active = 0;
        for (int i = 0; i < connectionsInUse; ++i)
            active += m_connections[i]->inUse ? 1 : 0;
        if (lineSpeed && nowS - activityStamp < 10)
            return;
        if (!lineSpeed && active > kMaxActiveWithoutLineSpeed)
            return;
        if (active >= connectionsInUse)
            return;
        int target = lineSpeed && maxSpeed < (__int64)lineSpeed * 7 / 10
                         ? connectionsStarted * 2
                         : connectionsStarted + (connectionsStarted < 2 ? 1 : connectionsStarted / 2);
        if (target > connectionsInUse)
            target = connectionsInUse;
        for (int i = 0; i < target; ++i) {
            FTPConnection& c = *m_connections[i];
            // One that left after its attempts brought nothing is not started again.
            if (c.inUse || c.attempts.Empty() > AttemptCounter::kMaxEmptyAttempts)
                continue;
            c.inUse = 1;
            c.needsRange = 1;
            c.reused = i < connectionsStarted;
            c.Reconnect();
        }
        if (target > connectionsStarted)
            connectionsStarted = target;
        StampTime();
    } catch (...) {
        Log("Unknown error during FTPSession::TryStartNewOptionalConnections()\n");
    }
}

FTPConnection* FTPSession::FindStalledConnection(bool test, int* waiting, int* busyWithoutRange)
{
    *waiting = *busyWithoutRange = 0;
    FTPConnection* best = nullptr;
    int bestIdle = -1;
    for (int i = 0; i < connectionsInUse && i < kFtpConnections; ++i) {
        FTPConnection& c = *m_connections[i];
        if (!c.inUse)
            continue;
        c.UpdateIdleTime();
        if ((c.state == 4 || c.state == 6) && c.lpListItem) {
            if (c.idleSeconds > 0)
                ++*waiting;
            if (c.idleSeconds > bestIdle && !c.lpListItem->isCmpleted && !c.lpListItem->altervative &&
                !c.lpListItem->altN) {
                best = &c;
                bestIdle = c.idleSeconds;
            }
        } else if (c.state != 0 && c.state != 7 && c.state != 14 && !c.lpListItem) {
            ++*busyWithoutRange;
        }
    }
    if (!best)
        return nullptr;
    if (!test)
        return bestIdle >= 2 ? best : nullptr;
    const bool data = best->state == 6;
    const double mean = data ? url->dataGapMean : url->replyDelayMean;
    const double variance = data ? url->dataGapVariance : url->replyDelayVariance;
    const double maximum = data ? url->dataGapMax : url->replyDelayMax;
    double threshold = 3 * std::sqrt(variance) + mean;
    if (threshold > maximum)
        threshold = maximum;
    return bestIdle > threshold ? best : nullptr;
}

bool FTPSession::NeedMoreConnections()
{
    if (resumeCapability == kResumeNotSupported || fileSize <= 0)
        return false;
    chunks.splitUnit = url->dataGapMean >= 1.1 || speed <= 116800 ? 11680 : 116800;
    if (chunks.NeedNewConnection(0))
        return true;
    int waiting = 0, busy = 0;
    return FindStalledConnection(false, &waiting, &busy) && busy < waiting;
}

bool FTPSession::InitialConnectionsIdle()
{
    for (int i = 0; i < connectionsAtStart && i < kFtpConnections; ++i)
        if (m_connections[i]->inUse && m_connections[i]->needsRange)
            return false;
    return true;
}

int FTPSession::AskRestartFromBeginning(int reason)
{
    if (!quiet) {
        const wchar_t* text =
            reason == 1 ? L"Cannot download this file, maybe this ftp server doesn't support download resume. "
                          L"Would you like to download the file from the beginning?"
                        : nullptr;
        WideString other(GetFixedText(20150));
        WideString caption(url && url->fileName ? url->fileName : "");
        if (GetDownloadUi().Ask(NULL, text ? text : other.GetText(), caption.GetText(),
                                MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST) != IDYES)
            return 1;
    }
    // The connections may be inside their own reply handling: the restart runs between rounds.
    restartPending = true;
    return 0;
}

void FTPSession::ApplyRestartFromBeginning()
{
    if (!restartPending)
        return;
    restartPending = false;
    Log("The download starts again from its first byte.\n");
    for (int i = 0; i < kFtpConnections; ++i) {
        FTPConnection& c = *m_connections[i];
        // The one connection of the blocking sequence holds no range yet: it goes on as it is.
        const bool holdsNothing = singleConnection && !c.lpListItem;
        if (c.inUse && i < connectionsInUse && !holdsNothing) {
            c.RestartOnNLM();
        } else {
            c.partFile.Close();
            c.lpListItem = nullptr;
        }
    }
    chunks.Erase();
    chunks.resumedBytes = 0;
    chunks.fileSize = 0;
    recordedSize = 0;
    downloaded = 0;
    dataReadyCounter = 0;
    rangesGiven = 0;
}

bool FTPSession::IsProbe() const
{
    return !chunks.hKey || (grabberItem && grabberWnd);
}

void FTPSession::AllQuit()
{
    try {
        for (int i = 0; i < kFtpConnections; ++i) {
            FTPConnection& c = *m_connections[i];
            if (c.controlSocket != INVALID_SOCKET && c.controlOpen)
                c.SendQuit();
        }
    } catch (...) {
        Log("Unkerr in FTPSss:AlQt\n");
    }
}

void FTPSession::WriteRunHeader()
{
    OSVERSIONINFOA version = {sizeof(version)};
    GetVersionExA(&version);
    char line[600];
    std::snprintf(line, sizeof(line), "Windows %d.%d\n", (int)version.dwMajorVersion, (int)version.dwMinorVersion);
    Log(line);
    const time_t now = time(NULL);
    const char* text = ctime(&now);
    SYSTEMTIME st;
    GetLocalTime(&st);
    std::snprintf(line, sizeof(line), "Orvex Time: %.19s.%03d %.4s (%ld)\n", text ? text : "", (int)st.wMilliseconds,
                  text ? text + 20 : "", (long)now);
    Log(line);
    std::snprintf(line, sizeof(line), "Url: ftp://%s %s%s\nUser : %s, password : xxx\n",
                  url->serverName ? url->serverName : "", url->serverPath ? url->serverPath : "",
                  url->fileName ? url->fileName : "", url->userName ? url->userName : "");
    Log(line);
}

int FTPSession::StartFirstConnections(int count)
{
    int first = 0;
    int started = 0;
    for (int i = 0; i < count && i < kFtpConnections; ++i) {
        FTPConnection& c = *m_connections[i];
        int r = c.TryConnect();
        if (r == 0) {
            c.inUse = 1;
            ++started;
            continue;
        }
        if (!first)
            first = r;
        if (started == 0 && Connection::IsFatalError(r))
            break;
    }
    if (started == 0)
        return first ? first : 30008;
    connectionsInUse = connectionsStarted = count;
    rangesGiven = 0;
    return 0;
}

int FTPSession::Join()
{
    if (joined)
        return 0;
    joined = true;
    return JoinChunks();
}

int FTPSession::getFile()
{
    LogHold hold(log);
    try {
        WriteRunHeader();
        if (url->serverPath && std::strcmp(url->serverPath, "/") == 0)
            url->set_serverPath(NULL);
        const char* name = url->fileName ? url->fileName : "";
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            // A folder's own name or its parent's is no file: nothing is asked of the server.
            Log("The address names a folder, not a file.\n");
            if (log)
                log->SetExitMessage("The address names a folder (\".\" or \"..\"), not a file.");
            return 30028;
        }
        InfMsg(GetFixedText(20141), 1);
        recordedSize = chunks.fileSize;
        downloaded = Resuming() ? chunks.resumedBytes : 0;
        if (connectionsAtStart > maxConnections && maxConnections > 0)
            connectionsAtStart = maxConnections;
        if (IsProbe()) {
            savedMaximum = maxConnections;
            maxConnections = 1;
            connectionsAtStart = 1;
        }
        if (IsSpeedLimiterOn() && CurrentSpeedLimiterValues().maxSpeed <= kSlowLimit && connectionsAtStart > 2)
            connectionsAtStart = 2;
        bool quitSent = false;
        int r = 30008;
        // One bound for the whole run: the one-connection fall-back after a run that got nothing
        // goes on with the time already spent.
        StartProgressWatch();
        if (maxConnections > 1) {
            r = StartFirstConnections(connectionsAtStart);
            if (r)
                return r;
            r = ReceiveData();
            for (int i = 0; i < kFtpConnections; ++i)
                if (m_connections[i]->controlOpen && m_connections[i]->SendQuit() == 0)
                    quitSent = true;
        }
        if (maxConnections <= 1 || (r != 0 && !stop && sizeState != kFtpSizeKnown && downloaded == 0))
            return RunSingleConnection(quitSent);
        if (r == 0 && !stop)
            r = Join();
        for (int i = 0; i < connectionsInUse && i < kFtpConnections; ++i)
            m_connections[i]->Disconnect();
        return r;
    } catch (...) {
        Log("Unknown error during FTPSession::getFile()\n");
        return -1;
    }
}

int FTPSession::RunSingleConnection(bool quitSent)
{
    if (quitSent) {
        Log("sleep 1000\n");
        Pause(1000);  // the server frees the earlier connections' places
    }
    for (int i = 0; i < kFtpConnections; ++i) {
        FTPConnection& c = *m_connections[i];
        c.Disconnect();
        c.inUse = 0;
        c.state = 0;
    }
    singleConnection = 1;
    connectionsInUse = connectionsStarted = 1;
    rangesGiven = 1;
    dataReadyCounter = 0;
    savedError = 0;
    FTPConnection& c0 = *m_connections[0];
    c0.inUse = 1;
    c0.needsRange = 1;
    c0.reused = 0;
    c0.replyQueue.Erase();
    c0.attempts.Reset();  // the one connection starts afresh
    int r = c0.GetFileSize();
    ApplyRestartFromBeginning();
    if (r == 0 || r == 30014) {
        if (IsProbe()) {
            r = 0;
        } else {
            r = c0.StartRetr();
            if (r == 0) {
                r = ReceiveData();
                if (r == 0 && !stop)
                    r = Join();
            }
        }
    }
    if (c0.controlOpen && c0.SendQuit() == 0) {
        Log("sleep 1000\n");
        Pause(1000);
    }
    c0.Disconnect();
    // A file of unknown size is complete only when the server's reply ended it (then the loop
    // returned 0 and the parts are joined): the parts of a failed run stay for the next one.
    return r;
}
