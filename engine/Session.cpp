// engine/Session.cpp
#include "engine/Session.h"
#include "engine/CompletionState.h"
#include "engine/EngineServices.h"
#include "engine/Connection.h"
#include "engine/DiskSpace.h"
#include "engine/DownloadUi.h"
#include "engine/EngineClock.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/ServerConnectionLimits.h"
#include "urlmodel/URL.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

Session::Session()
    : context(NULL), url(NULL), progressWnd(NULL), ownerWnd(NULL), infoWnd(NULL), sessionInfo(), stop(0), log(NULL),
      longSpeed(0), resumeCapability(kResumeUnknown), quiet(0), savedError(0), endPartFile(NULL), moveToTarget(1),
      proxy(NULL), grabberProject(0), grabberItem(0), grabberWnd(NULL), grabberItemIndex(-1), cacheEntry(NULL),
      downloadedDuration(0), speedLimiterMode(kLimiterFollowGlobal), maxConnections(16), connectionsInUse(1),
      connectionsStarted(0), activityStamp(0), fileSize(0), downloaded(0), speed(0), lineSpeed(0), maxSpeed(0),
      cycleStart(0), now(0), cycleBytes(0), bytesSinceBaseline(0), baselineBytes(0), baselineMs(0),
      msSinceBaseline(0), prevCycleMs(0), prevCycleBytes(0), prevWindowMs(0), prevWindowBytes(0), lastReportMs(0),
      workFileCopy(NULL), downloadId(0), downloadKey(NULL)
{
    InitializeCriticalSection(&m_childLock);
    cycleStart = now = baselineMs = GetEngineClock().NowMs();
    m_lifeMark = kSessionAlive;
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0)
        Log("Cannot find Winsock v1.1 or later!\n");
}

Session::~Session()
{
    try {
        if (cycleBytes != 0)
            CalcSpeed(true, false);
        std::free(workFileCopy);
        workFileCopy = NULL;
        if (downloadKey)
            RegCloseKey(downloadKey);
        downloadKey = NULL;
        if (url)
            url->fileStartSampleLength = 0;
        WSACleanup();
    } catch (...) {
        if (log)
            log->Write("Unk err in ~S\r\n");
    }
    m_lifeMark = kSessionGone;
    DeleteCriticalSection(&m_childLock);
}

void Session::AttachToParent(Session* parent)
{
    if (!parent || parent == this)
        return;
    EnterCriticalSection(&parent->m_childLock);
    parent->m_child = this;
    m_parent = parent;
    const bool stopped = parent->stop != 0;
    LeaveCriticalSection(&parent->m_childLock);
    if (stopped)
        Stop();  // the parent was stopped before this run began
}

// Before the nested run's session goes: a parent's Stop must not reach it afterwards.
void Session::DetachFromParent()
{
    Session* parent = m_parent;
    if (!parent)
        return;
    EnterCriticalSection(&parent->m_childLock);
    if (parent->m_child == this)
        parent->m_child = nullptr;
    m_parent = nullptr;
    LeaveCriticalSection(&parent->m_childLock);
}

void Session::StopChild()
{
    EnterCriticalSection(&m_childLock);
    if (m_child)
        m_child->Stop();
    LeaveCriticalSection(&m_childLock);
}

namespace {
volatile LONG g_usesOfGoneSessions = 0;
}

#ifdef ORX_TEST_SEAMS
LONG UsesOfGoneSessionsForTests()
{
    return g_usesOfGoneSessions;
}
#endif

// A call from outside the run that finds the session gone is counted, never carried out: it would
// touch freed memory.  The run lock makes it impossible; the count shows a test that it held.
bool Session::AliveForOutsideUse() const
{
    if (m_lifeMark == kSessionAlive)
        return true;
    InterlockedIncrement(&g_usesOfGoneSessions);
    return false;
}

void Session::FillRunView(RunView& view, int parts)
{
    if (!AliveForOutsideUse())
        return;
    view.running = true;
    view.resumeCapability = resumeCapability;
    view.speedLimiterOn = IsSpeedLimiterOn();
    view.fileSize = fileSize;
    view.downloaded = downloaded;
    view.speed = speed;
    view.longSpeed = longSpeed;
    view.downloadedDuration = downloadedDuration;
    view.resumedBytes = chunks.resumedBytes;
    view.storedFileSize = chunks.fileSize;
    view.storedDuration = chunks.duration;
    view.rebuilt = chunks.rebuilt != 0;
    {
        CSingleLock lock(&m_textLock, TRUE);
        view.infoText = lastInfoText;
    }
    if (parts & RunView::kRanges)
        chunks.GetMissingRanges(&view.missing, url ? (double)url->duration : 0);
    if (parts & RunView::kRows)
        CopyConnRows(view.rows);
}


int Session::Log(const char* text)
{
    return log && text ? log->Write(text) : 0;
}

int Session::InfMsg(const char* text, int logIt)
{
    try {
        if (!text || lastInfoText == text)
            return 0;
        if (HWND wnd = Wnd(progressWnd))
            SendRecordCommand(wnd, ID_PRG_INFO_TEXT, kRecordInfoText, text);
        if (logIt) {
            Log(text);
            Log("\n");
        }
        CSingleLock lock(&m_textLock, TRUE);
        lastInfoText = text;
        return 1;
    } catch (...) {
        Log(" Ss::InfMsg err\n");
        return 0;
    }
}

void Session::set_rest_cpbl(int value)
{
    int old = resumeCapability;
    resumeCapability = value;
    if (value != old)
        if (HWND wnd = Wnd(progressWnd))
            SendMessageA(wnd, WM_COMMAND, ID_PRG_RESUME_CAPABILITY, value != kResumeNotSupported);
}

bool Session::IsSpeedLimiterOn() const
{
    if (speedLimiterMode == kLimiterOn)
        return true;
    if (speedLimiterMode == kLimiterOff)
        return false;
    return CurrentSpeedLimiterValues().limiterOn != 0;
}

int Session::ReceiveBlock() const
{
    return IsSpeedLimiterOn() ? kRecvBlockSize : kReceiveBlockSize;
}

void Session::SetSpeedLimiter(bool checked)
{
    if (AliveForOutsideUse())
        speedLimiterMode = checked ? kLimiterOn : kLimiterOff;
}

void Session::SaveSpeedLimiterMode()
{
    if (!AliveForOutsideUse() || !downloadKey)
        return;
    if (CurrentSpeedLimiterValues().rememberExceptions && speedLimiterMode != kLimiterFollowGlobal) {
        DWORD v = (DWORD)speedLimiterMode;
        RegSetValueExA(downloadKey, "bUseSpeedLimiter", 0, REG_DWORD, (const BYTE*)&v, sizeof(v));
    } else {
        RegDeleteValueA(downloadKey, "bUseSpeedLimiter");
    }
}

void Session::LoadSpeedLimiterMode()
{
    if (!downloadKey || !CurrentSpeedLimiterValues().rememberExceptions)
        return;
    DWORD v = 0, type = 0, size = sizeof(v);
    if (RegQueryValueExA(downloadKey, "bUseSpeedLimiter", NULL, &type, (BYTE*)&v, &size) == ERROR_SUCCESS &&
        type == REG_DWORD && v <= kLimiterOff)
        speedLimiterMode = (int)v;
}

void Session::GetSL()
{
    lineSpeed = (int)ReadSettingDword("ConnectionSpeed", 0);
    if (url)
        maxConnections = GetServerConnectionLimits().Lookup(url->scheme, url->serverName ? url->serverName : "");
}

int Session::CalcConnectionsNumber()
{
    bool rtmp = url && url->scheme == kUrlSchemeRtmp;
    __int64 left;
    if (rtmp)
        left = (__int64)(int)((double)url->duration - downloadedDuration) * 10000;
    else
        left = fileSize - (downloaded ? downloaded : chunks.resumedBytes);
    int items = chunks.ItemCount();
    if (left <= 10240) {
        int n = items ? items : 1;
        return n > 16 ? 16 : n;
    }
    __int64 n = left / 10240;
    if (n > maxConnections)
        n = maxConnections;
    if (items > n)
        n = items < maxConnections ? items : maxConnections;
    if (n > 16)
        n = 16;
    if (n < 1)
        n = 1;
    if (!rtmp)
        connectionsStarted = (int)n;
    return (int)n;
}

void Session::WriteValue64(const char* name, const void* value)
{
    if (downloadKey)
        RegSetValueExA(downloadKey, name, 0, REG_NONE, (const BYTE*)value, 8);
}

namespace {

// The part files need the size and a tenth more, less what is stored: never more than 64 bits hold.
__int64 NeededForParts(__int64 size, __int64 stored)
{
    if (size <= 0)
        return 0;
    const __int64 tenth = size / 10;
    const __int64 needed = size > LLONG_MAX - tenth ? LLONG_MAX : size + tenth;
    return stored > 0 ? needed - stored : needed;
}

} // namespace

void Session::set_fileSize(__int64 size, bool check)
{
    try {
        fileSize = size;
        if (HWND wnd = Wnd(progressWnd))
            SendRecordCommand(wnd, ID_PRG_FILE_SIZE, kRecordProgressSize, &size);
        FileSizeInfo info = {(int)downloadId, size};
        ScopedRecordKey record(kRecordFileSize, &info);
        if (HWND wnd = Wnd(ownerWnd))
            SendMessageA(wnd, WM_COMMAND, ID_FILE_SIZE_INFO, record.Key());
        if (HWND wnd = Wnd(infoWnd))
            SendMessageA(wnd, WM_COMMAND, ID_FILE_SIZE_INFO, record.Key());
        WriteValue64("FileSize", &size);
        if (check && url)
            CheckDiskForSize(size);
    } catch (...) {
        Log("Unknown error during Session::set_fileSize()\n");
    }
}

// The free-space warnings never hold the worker: they go to the window thread as notices, and an
// unattended run only logs them (a short working drive then ends the run with ERROR_DISK_FULL).
void Session::CheckDiskForSize(__int64 size)
{
    DownloadQuestion notice;
    notice.caption = L"Orvex";
    notice.type = MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST;
    notice.quiet = quiet != 0;
    notice.stop = &stop;
    char drive[3];
    GetDriveOfPath(url->localFileName, drive);
    __int64 freeBytes;
    char text[1024];
    if (GetDiskFreeBytes(url->localFileName, &freeBytes) && freeBytes <= NeededForParts(size, chunks.resumedBytes)) {
        stop = 1;
        m_partsDriveShort = true;
        std::snprintf(text, sizeof(text), GetFixedText(20146), url->fileName ? url->fileName : "", size, drive);
        const WideString wide(text);
        notice.text = wide.GetText();
        AskDownloadQuestion(notice);
        if (quiet) {
            Log(text);
            Log("\n");
        }
        Log("Not enough disk space to store files chunks, canceling download.\n");
    }
    const wchar_t* target = url->localFileNameW.GetText();
    if (!target || !target[0] || target[1] != L':')
        return;
    char targetDrive[3] = {(char)target[0], ':', 0};
    if (std::strcmp(targetDrive, drive) == 0)
        return;
    if (GetDiskFreeBytes(targetDrive, &freeBytes) && freeBytes <= size) {
        std::snprintf(text, sizeof(text), GetFixedText(20032), url->fileName ? url->fileName : "", size, targetDrive,
                      url->localFileName ? url->localFileName : "");
        const WideString wide(text);
        notice.text = wide.GetText();
        AskDownloadQuestion(notice);
        if (quiet) {
            Log(text);
            Log("\n");
        }
    }
}

void Session::SaveDuration()
{
    if (!url)
        return;
    int kept = connectionsStarted;
    connectionsInUse = CalcConnectionsNumber();
    connectionsStarted = kept;
    if (HWND wnd = Wnd(progressWnd))
        SendMessageA(wnd, WM_COMMAND, ID_DURATION_KNOWN, 0);
    if (HWND wnd = Wnd(ownerWnd))
        SendMessageA(wnd, WM_COMMAND, ID_DURATION_KNOWN, (LPARAM)downloadId);
    if (HWND wnd = Wnd(infoWnd))
        SendMessageA(wnd, WM_COMMAND, ID_DURATION_KNOWN, 0);
    double d = (double)url->duration;
    WriteValue64("Duration", &d);
}

int Session::LoadDuration()
{
    if (!downloadKey || !url)
        return ERROR_INVALID_HANDLE;
    double d = 0;
    DWORD type, size = sizeof(d);
    LONG rc = RegQueryValueExA(downloadKey, "Duration", NULL, &type, (BYTE*)&d, &size);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (size != sizeof(d))
        return ERROR_INVALID_DATA;
    url->duration = (__int64)d;
    int kept = connectionsStarted;
    connectionsInUse = CalcConnectionsNumber();
    connectionsStarted = kept;
    if (HWND wnd = Wnd(progressWnd))
        SendMessageA(wnd, WM_COMMAND, ID_DURATION_KNOWN, 0);
    if (HWND wnd = Wnd(ownerWnd))
        SendMessageA(wnd, WM_COMMAND, ID_DURATION_KNOWN, (LPARAM)downloadId);
    if (HWND wnd = Wnd(infoWnd))
        SendMessageA(wnd, WM_COMMAND, ID_DURATION_KNOWN, 0);
    return 0;
}

int Session::SetDownlID(long id, int moveToTargetFlag, long project, long item, int itemIndex, HWND grabberWindow)
{
    try {
        downloadId = id;
        moveToTarget = moveToTargetFlag;
        grabberProject = project;
        grabberItem = item;
        grabberItemIndex = itemIndex;
        grabberWnd = grabberWindow;
        if (id) {
            char path[64];
            std::snprintf(path, sizeof(path), "Software\\OrvexData\\%ld", id);
            if (downloadKey)
                RegCloseKey(downloadKey);
            downloadKey = NULL;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL,
                                &downloadKey, NULL) != ERROR_SUCCESS)
                downloadKey = NULL;
            LoadSpeedLimiterMode();
        }
        chunks.log = log;
        chunks.progressWnd = progressWnd;
        InfMsg(GetFixedText(20140), 1);
        if (HWND wnd = Wnd(progressWnd))
            SendMessageA(wnd, WM_COMMAND, ID_TRANSFER_INFO, 1);
        bool rtmp = url && url->scheme == kUrlSchemeRtmp;
        chunks.leadBytes = url ? url->exLenToSkip : 0;
        int rc = chunks.SetDownlID(id, rtmp, moveToTargetFlag, project, item, url ? url->localFileName : NULL,
                                   fileSize, grabberWindow, itemIndex);
        if (rc)
            return rc;
        downloadedDuration = chunks.downloadedSeconds;
        if (HWND wnd = Wnd(progressWnd))
            SendMessageA(wnd, WM_COMMAND, ID_TRANSFER_INFO, 0);
        InfMsg(GetFixedText(20141), 1);
        if (HWND wnd = Wnd(progressWnd)) {
            if (chunks.resumedBytes) {
                SessionInfo info = {chunks.fileSize, chunks.resumedBytes, 0};
                SendRecordCommand(wnd, ID_PRG_SESSION_INFO, kRecordSessionInfo, &info);
            }
            SendMessageA(wnd, WM_COMMAND, ID_PRG_REDRAW_MISSING, 0);
        }
        return 0;
    } catch (...) {
        Log("Unknown error during Session::SetDownlID()\n");
        return -1;
    }
}

int Session::JoinChunks()
{
    if (stop)
        return 30016;
    if (chunks.ItemCount() > 1)
        InfMsg(GetFixedText(20076), 1);
    // A gzip body is decoded after the join, before the move (SessionManager::FinishTransform).
    DWORD flags = url && url->gzipEncoded && !url->keepCompressed ? kCompletionGzip : 0;
    int r = chunks.JoinFile(url ? url->exLenToSkip : 0, flags);
    return r == 30058 ? 0 : r;
}

SOCKET Session::CreateWakeSocket()
{
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET)
        return s;
    sockaddr_in self;
    std::memset(&self, 0, sizeof(self));
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(self);
    if (bind(s, (sockaddr*)&self, sizeof(self)) != 0 || getsockname(s, (sockaddr*)&self, &length) != 0 ||
        connect(s, (sockaddr*)&self, sizeof(self)) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

void Session::WaitOnWakeSocket(SOCKET wake, __int64 ms)
{
    if (ms <= 0)
        return;
    if (wake == INVALID_SOCKET) {
        Sleep((DWORD)ms);
        return;
    }
    fd_set readSet, exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&exceptSet);
    FD_SET(wake, &readSet);
    FD_SET(wake, &exceptSet);
    timeval wait = {(long)(ms / 1000), (long)(ms % 1000) * 1000};
    select(0, &readSet, NULL, &exceptSet, &wait);
}

bool Session::StopsAfterInformation() const
{
    return url && url->infoRequest && !StartsImmediately();
}

int RunDownloadSession(SessionManager& d, Session& session, const std::function<void(int)>& setQuiet)
{
    session.context = d.context;
    session.progressWnd = &d.progressWnd;
    session.chunks.progressWnd = &d.progressWnd;
    session.ownerWnd = &d.ownerWnd;
    session.infoWnd = &d.infoWnd;
    session.chunks.completion = d.JoinObserver();
    // A temporary download for another run: that run's Stop reaches it, and its bounds hold.
    session.byteLimit = d.byteLimit;
    if (d.secondsLimit > 0)
        session.deadlineMs = GetEngineClock().NowMs() + (__int64)d.secondsLimit * 1000;
    session.AttachToParent(d.parentRun);
    d.SetRunningSession(&session);
    // Quiet from the first question on: the size check of a grabber item asks before the binding.
    session.quiet = d.unattended;
    setQuiet(d.unattended);
    d.rangeReplyRefused = 0;
    if (d.grabberProject && d.grabberItemId && d.fileSize > 0)
        session.set_fileSize(d.fileSize, true);
    d.result = session.SetDownlID(d.id, !d.itemDownload, d.grabberProject, d.grabberItemId, d.notifyItem,
                                  d.notifyWnd);
    if (d.result == 0) {
        // A stop that came before the run could start (SetRunningSession passed it on).
        d.result = session.stop ? (int)kResultStopped : session.getFile();
        // Unattended, no box said why the run stopped: its result does.
        if (d.result != 0 && session.quiet && session.PartsDriveShort())
            d.result = ERROR_DISK_FULL;
        // A reply to a range request that was refused (it held other bytes than asked, or none).
        if (d.result == kResultMayHaveExpired &&
            (session.savedError == kResultNoResumeAfterBreak || session.savedError == kResultMayHaveExpired))
            d.rangeReplyRefused = 1;
        if (session.fileSize)
            d.fileSize = session.fileSize;
        d.ProcessCancelDownload();
        d.downloaded = session.downloaded;
        if (d.id)
            session.WriteCounters();
    }
    // The user-interface thread may be reading the session: it is taken back under the run lock.
    d.SetRunningSession(NULL);
    session.DetachFromParent();
    return d.result;
}

void Session::StartProgressWatch()
{
    progressWatch.Start(GetEngineClock().NowMs(), downloaded);
}

bool Session::RunStalled()
{
    const __int64 nowMs = GetEngineClock().NowMs();
    if (!progressWatch.Stalled(nowMs, downloaded))
        return false;
    char text[128];
    std::snprintf(text, sizeof text, "No new byte came for %I64d seconds: the run ends.\n",
                  progressWatch.SinceProgressMs(nowMs) / 1000);
    Log(text);
    return true;
}
