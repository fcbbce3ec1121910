// engine/HTTPSession.cpp
#include "engine/HTTPSession.h"
#include "engine/HTTPConnection.h"
#include "engine/CompletionState.h"
#include "engine/DialUpGate.h"
#include "engine/DownloadUi.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <cstdio>
#include <cstring>

namespace {

enum {
    kConnections = 16,
    kNameRetries = 30,
    kFirstRequestRetries = 5,
    kCheckFileTypeCommand = 5112,
};

bool IsRefusal(int r)
{
    return r == 30018 || r == 30053 || r == 30054 || r == 30074;
}

bool IsTimeout(int r)
{
    return r == 30002 || r == 30003;
}

bool Begins(const char* text, const char* prefix)
{
    return text && prefix && _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

bool Empty(const char* t)
{
    return !t || !*t;
}

} // namespace

bool IsSameFile(__int64 S, __int64 F, const char* T, const char* FT, bool zeroLengthSeen)
{
    if (S > 0 && F > 0) {
        if (F == S || F - 1 == S || (S > 512000 && F < 102400))
            return true;
        if (Begins(FT, "text/html") && !Empty(T) && !Begins(T, "text/html"))
            return true;
        if (!Empty(FT) && !Empty(T))
            return Begins(T, FT);
        if (Begins(T, "text/html") || (!Empty(FT) && Empty(T)))
            return false;
        return true;
    }
    if (!Empty(FT) && !Empty(T) && !Begins(T, FT))
        return false;
    return !(F > 0 && S == 0 && zeroLengthSeen);
}

bool IsSameFileOnResume(__int64 R, __int64 F, __int64 K, const char* T, const char* FT, bool zeroLengthSeen)
{
    if (R > 0 && F > 0) {
        if (F == R || F - 1 == R)
            return true;
        if (K > 0 && K != R && K - 1 != R)
            return false;
        if (R > 512000 && F < 102400)
            return true;
        return Begins(FT, "text/html") && !Empty(T) && !Begins(T, "text/html");
    }
    if (!Empty(FT) && !Empty(T) && !Begins(T, FT))
        return false;
    if (K > 0) {
        if (R > 0 && K != R && K - 1 != R)
            return false;
        if (R <= 0 && K > 1048576 && Begins(T, "text/html"))
            return false;
    }
    return !(F > 0 && R == 0 && zeroLengthSeen);
}

HTTPSession::HTTPSession(HTTPConnection* connections, URL* downloadUrl, QvErrorHandler* downloadLog)
    : extraRangeByte(0), zeroLengthSeen(0), probeOnly(0), lastModifiedChanged(0), wakeSocket(INVALID_SOCKET),
      reconnectWaitCap(30),
      m_connections(connections), m_wakePeer(INVALID_SOCKET), m_turnFull(false)
{
    try {
        url = downloadUrl;
        log = downloadLog;
        chunks.log = log;
        GetSL();
        InitSession();
        CreateWakeSocket();
    } catch (...) {
        if (log)
            log->Write("Unknown error in HTTPSession constructor.\n");
    }
}

HTTPSession::~HTTPSession()
{
    DetachFromParent();
    try {
        for (int i = 0; i < kConnections; ++i) {
            m_connections[i].Disconnect();
            m_connections[i].stopSocket = NULL;
        }
    } catch (...) {
        if (log)
            log->Write("Unknown error in HTTPSession destructor.\n");
    }
    if (wakeSocket != INVALID_SOCKET)
        closesocket(wakeSocket);
    if (m_wakePeer != INVALID_SOCKET)
        closesocket(m_wakePeer);
}

void HTTPSession::InitSession()
{
    try {
        for (int i = 0; i < kConnections; ++i) {
            HTTPConnection& c = m_connections[i];
            c.url = url;
            c.log = log;
            c.number = i;
            c.downloadedCounter = &downloaded;
            c.cycleCounter = &cycleBytes;
            c.session = this;
            c.progressWnd = &progressWnd;
            c.dialUp = GetDialUpManager();
            c.quiet = quiet;
            c.SetBasicAuthStr();
        }
    } catch (...) {
        if (log)
            log->Write("Unknown error during HTTPSession::InitSession().\n");
    }
}

// Stop writes one datagram to the wake socket, which ends every select of the run at once.
void HTTPSession::CreateWakeSocket()
{
    wakeSocket = Session::CreateWakeSocket();
    for (int i = 0; i < kConnections; ++i)
        m_connections[i].stopSocket = wakeSocket != INVALID_SOCKET ? &wakeSocket : NULL;
}

void HTTPSession::Stop()
{
    try {
        if (!AliveForOutsideUse())
            return;
        stop = 1;
        if (wakeSocket != INVALID_SOCKET)
            send(wakeSocket, "s", 1, 0);
        StopChild();  // a temporary download this run waits for
    } catch (...) {
    }
}

void HTTPSession::CopyConnRows(std::vector<ConnInfo>& rows)
{
    for (int i = 0; i < connectionsInUse && i < kConnections; ++i) {
        const HTTPConnection& c = m_connections[i];
        if (!c.inUse)
            continue;
        ConnInfo info;
        c.FillConnInfo(&info);
        rows.push_back(info);
    }
}

void HTTPSession::SendAllConnInfo()
{
    try {
        for (int i = 0; i < connectionsInUse && i < kConnections; ++i)
            m_connections[i].SendConnInfoToDemoWnd();
    } catch (...) {
        Log("Unknown error during HTTPSession::SendAllConnInfo()\n");
    }
}

HTTPConnection* HTTPSession::Conn(int i)
{
    return &m_connections[i];
}

void HTTPSession::RebuildBasicAuthLines()
{
    for (int i = 0; i < kConnections; ++i)
        m_connections[i].SetBasicAuthStr();
}

bool HTTPSession::AnyConnectionBusy()
{
    for (int i = 0; i < kConnections; ++i) {
        const HTTPConnection& c = m_connections[i];
        if (c.inUse && (c.connected || c.state == 1))
            return true;
    }
    return false;
}

int HTTPSession::OnRangeReplyStatus(int status)
{
    if (status == 206) {
        set_rest_cpbl(kResumeSupported);
        return 1;
    }
    if (status == 200) {
        set_rest_cpbl(kResumeNotSupported);
        for (int i = 1; i < connectionsInUse && i < kConnections; ++i) {
            m_connections[i].Disconnect();
            m_connections[i].inUse = 0;
            m_connections[i].state = 14;
        }
        return 0;
    }
    return 1;
}

int HTTPSession::AskRestartFromBeginning()
{
    if (!quiet && url &&
        GetDownloadUi().Ask(NULL,
                            L"Cannot download this file, maybe this server doesn't support download resume. "
                            L"Would you like to download the file from the beginning?",
                            WideString(url->fileName ? url->fileName : "").GetText(),
                            MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST) != IDYES) {
        stop = 1;
        return 0;
    }
    // The file starts over: what the run had is gone, and the time the question was up no stall.
    StartProgressWatch();
    for (int i = 0; i < kConnections; ++i) {
        if (i < connectionsInUse && m_connections[i].inUse) {
            m_connections[i].RestartOnNLM();
        } else {
            // Its range goes with the list: no pointer into it may stay behind.
            m_connections[i].partFile.Close();
            m_connections[i].lpListItem = NULL;
        }
    }
    const bool hadItems = chunks.head != NULL;
    chunks.Erase();
    chunks.resumedBytes = 0;
    chunks.fileSize = 0;
    downloaded = 0;
    return hadItems && url ? chunks.InitFirst(&m_connections[0], url->localFileName) : 0;
}

int HTTPSession::FirstRequest(bool* connectFailed)
{
    HTTPConnection& c0 = m_connections[0];
    *connectFailed = true;
    int result = c0.Connect(&c0.socket);
    for (int retry = 0; result == 11002 && retry < kNameRetries && !stop; ++retry)
        result = c0.Connect(&c0.socket);
    if (result)
        return result;
    *connectFailed = false;
    result = c0.GetInfo(0);
    if (result == 30016) {
        c0.Disconnect();
        return 30016;
    }
    int retries = (!chunks.fromRegistry && !chunks.hKey) || (grabberItem && grabberWnd) ? kFirstRequestRetries : 0;
    while (IsTimeout(result)) {
        if (++retries > kFirstRequestRetries)
            return result;
        c0.Disconnect();
        result = c0.Connect(&c0.socket);
        if (result) {
            *connectFailed = true;
            return result;
        }
        result = c0.GetInfo(0);
        if (result == 30016) {
            c0.Disconnect();
            return 30016;
        }
    }
    return result;
}

// What the first request found is kept, so that a later run can tell whether the address still
// gives the same file.
void HTTPSession::RememberFirstReply()
{
    HTTPConnection& c0 = m_connections[0];
    bool changed = false;
    if (url->FRFileSize == 0 && c0.fileSize > 0) {
        url->FRFileSize = c0.fileSize;
        changed = true;
    }
    if (url->FRCType.IsEmpty() && url->contentType && *url->contentType) {
        url->FRCType = url->contentType;
        changed = true;
    }
    if (url->FR_FNCD.IsEmpty() && !url->dispositionName.IsEmpty()) {
        url->FR_FNCD = url->dispositionName;
        changed = true;
    }
    if (changed && downloadId)
        url->SaveExtraValuesToReg(downloadId);
    if (downloadId) {
        HWND wnd = !url->localFileNameW.IsEmpty() ? Wnd(ownerWnd) : Wnd(infoWnd);
        if (wnd)
            SendMessageA(wnd, WM_COMMAND, kCheckFileTypeCommand, (LPARAM)downloadId);
    }
    url->firstReplySeen = 1;
    url->set_GIComplFlags(downloadId, 1, IsInfoRequestOnly() ? 1 : 0);
}

int HTTPSession::Join()
{
    return JoinChunks();
}

int HTTPSession::getFile()
{
    LogHold hold(log);
    try {
        WriteLogHeader();
        ApplyMusicStoreRule();
        if (url && downloadId) {
            // This request is kept as the download's first (the record's values were read when it
            // was loaded), but only the original address's own: its login must not go to another host.
            CString current;
            url->ToString(current, FALSE);
            if (url->Url0.IsEmpty() || url->Url0.CompareNoCase(current) == 0)
                url->KeepOriginalRequest(downloadId);
        }
        InfMsg(GetFixedText(20141), 1);
        HTTPConnection& c0 = m_connections[0];
        if (url && url->scheme == kUrlSchemeHttps && !url->CheckRegSecurityProvider()) {
            if (log)
                log->SetExitMessage(GetFixedText(20241));
            return 30060;
        }
        const bool resuming = chunks.fromRegistry == 1;
        c0.inUse = 1;
        connectionsInUse = 1;
        int result;
        if (resuming) {
            c0.fileSize = chunks.fileSize;
            result = chunks.InitFirst(&c0, url->localFileName);
            if (result)
                return result;
            // The rebuild may have joined every stored part (a run stopped or killed inside its
            // join): the first part then holds the whole file, and the leading bytes the last range
            // carries.
            const __int64 whole = chunks.fileSize + (url ? url->exLenToSkip : 0);
            if (chunks.fileSize > 0 && c0.start == whole && chunks.resumedBytes == whole && chunks.head &&
                !chunks.head->next) {
                fileSize = chunks.fileSize;
                downloaded = chunks.resumedBytes;
                chunks.head->isCmpleted = 1;
                Log("The file already downloaded (con.0: startPos == fileSize).\n");
                return Join();
            }
            downloaded = chunks.resumedBytes;
            bool connectFailed = false;
            result = FirstRequest(&connectFailed);
            if (result == 0 && !ReplyIsSameFile(true)) {
                c0.ResetSizes();
                c0.Disconnect();
                result = 30074;
            }
            if (!connectFailed && IsRefusal(result))
                result = RecoverFirstRequest(result, true);
            if (result)
                return result;
            if (c0.fileSize <= 0 && chunks.fileSize > 0)
                c0.fileSize = chunks.fileSize;
            if (c0.statusCode == 206) {
                set_rest_cpbl(kResumeSupported);
            } else if (c0.start > 0) {
                // The server ignored the range: the file starts again from its first byte.
                Log("The server does not support transfer restarts.\n");
                if (!quiet && GetDownloadUi().Ask(NULL, WideString(GetFixedText(20587)).GetText(),
                                                  WideString(url->fileName ? url->fileName : "").GetText(),
                                                  MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST) != IDYES) {
                    c0.Disconnect();
                    return 30016;
                }
                set_rest_cpbl(kResumeNotSupported);
                chunks.CloseAllFiles();
                chunks.Erase();
                c0.Disconnect();
                c0.start = c0.end = c0.received = 0;
                c0.ResetSizes();
                downloaded = 0;
                result = c0.Connect(&c0.socket);
                if (result == 0)
                    result = c0.GetInfo(0);
                if (result)
                    return result;
                c0.end = c0.fileSize > 0 ? c0.fileSize - 1 : 0;
                result = chunks.InitFirst(&c0, url->localFileName);
                if (result)
                    return result;
            }
        } else {
            result = StartFresh();
            if (result != kFirstReplyGoesOn)
                return result;
        }
        if (c0.fileSize > 0 && c0.fileSize != fileSize)
            set_fileSize(c0.fileSize, true);
        if (c0.fileSize > 0 && c0.end == 0)
            c0.end = c0.fileSize - 1;
        fileSize = c0.fileSize;
        if (resuming && AnswerInfoRequest(true))
            return 30016;
        return StartTransfer();
    } catch (...) {
        Log("Unknown error during HTTPSession::getFile()\n");
        return -1;
    }
}

int HTTPSession::ConnectionsToStart(int itemCount)
{
    int n = connectionsInUse < 2 ? connectionsInUse : 2;
    if (itemCount > n)
        n = itemCount < connectionsInUse ? itemCount : connectionsInUse;
    // The limiter's own maximum, not the fastest speed this run has reached (0 at the start).
    if (IsSpeedLimiterOn() && n > 2)
        n = CurrentSpeedLimiterValues().maxSpeed < 3073 ? 1 : 2;
    if (probeOnly)
        n = 1;
    // Without a line speed no more than eight connections run at once, a resume's ranges too.
    if (!lineSpeed && n > kMaxActiveWithoutLineSpeed)
        n = kMaxActiveWithoutLineSpeed;
    return n;
}

int HTTPSession::StartTransfer()
{
    HTTPConnection& c0 = m_connections[0];
    c0.state = 6;
    if (fileSize == 0 && c0.HasEmptyBody()) {
        // The reply said its body is empty: the file is complete, with nothing to wait for.
        c0.Disconnect();
        c0.partFile.Close();
        if (c0.lpListItem)
            c0.lpListItem->isCmpleted = 1;
        c0.state = 14;
        return Join();
    }
    if (resumeCapability == kResumeNotSupported || fileSize == 0) {
        int r = ReceiveData();
        return r == 0 ? Join() : (r == 30058 ? 0 : r);
    }
    connectionsInUse = CalcConnectionsNumber();
    if (connectionsInUse == 1 && maxConnections > 1)
        connectionsInUse = 2;
    if (connectionsInUse > kConnections)
        connectionsInUse = kConnections;
    if (url && url->gzipEncoded && !url->keepCompressed)
        connectionsInUse = 1;
    InfMsg(GetFixedText(20144), 1);
    connectionsStarted = ConnectionsToStart(chunks.ItemCount());
    if (url)
        url->skipCheck = url->postDataSent = 0;
    for (int j = 1; j < connectionsStarted; ++j)
        StartConnection(m_connections[j], false);
    int r = ReceiveData();
    if (r == 0)
        r = Join();
    return r == 30058 ? 0 : r;
}
