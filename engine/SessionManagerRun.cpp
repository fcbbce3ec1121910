// engine/SessionManagerRun.cpp
// A download's runs: start, worker thread, stop, cancel, status and the progress window.
#include <cstdio>
#include <cstring>
#include <ctime>
#include "engine/EngineServices.h"
#include "engine/CompletionState.h"
#include "engine/DownloadMessages.h"
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "engine/HttpDriver.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CWinThread.h"
#include "urlmodel/ContentSniffing.h"
#include "urlmodel/UrlScheme.h"

namespace {

ProtocolDriver* g_drivers[kUrlSchemeRtmp + 1];

// 16 connections of up to 18 KB live on the run's stack.
const UINT kWorkerStackSize = 1024 * 1024;

bool IsMirrorAddress(const URL& url)
{
    CString folder = ReadSettingString("ArchiveMirrorFolder", "");
    CString domain = ReadSettingString("ArchiveDomain", "");
    if (folder.IsEmpty() || domain.IsEmpty() || !url.serverPath || !url.serverName)
        return false;
    return std::strstr(url.serverPath, folder) && !std::strstr(url.serverName, domain);
}

void WriteItemValue(HKEY key, const char* name, const char* text)
{
    const char* t = text ? text : "";
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)t, (DWORD)std::strlen(t) + 1);
}

} // namespace

void SetProtocolDriver(DWORD scheme, ProtocolDriver* driver)
{
    g_drivers[NormalizeUrlScheme(scheme)] = driver;
}

ProtocolDriver* GetProtocolDriver(DWORD scheme)
{
    ProtocolDriver* driver = g_drivers[NormalizeUrlScheme(scheme)];
    if (!driver && (scheme == kUrlSchemeHttp || scheme == kUrlSchemeHttps))
        driver = &GetHttpDriver();
    return driver;
}

int SessionManager::DoDownload(int threaded)
{
    bool taken = false;
    try {
        if (status == kStatusComplete)
            return 0;
        // One step takes the object: a second start while a run is going changes nothing, but a
        // start after a stop (Pause, then Start) runs again once the stopped run has ended.
        if (InterlockedCompareExchange(&busy, 1, 0) != 0) {
            CSingleLock lock(&m_runLock, TRUE);
            if (busy && stopRequested && !cancelled)
                m_restartPending = 1;
            return 0;
        }
        taken = true;
        if (id <= 0 && !itemDownload)
            CreateNewId(0, 1);
        ResetForRun();
        if (!threaded) {
            taken = false;
            return RunBody();  // `busy` stays taken for this thread
        }
        if (StartThread() == 0)
            return 0;
        InterlockedExchange(&busy, 0);
        SetStatus(kStatusStopped);
        return -1;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    if (taken)
        InterlockedExchange(&busy, 0);
    log.Write("Unknown error during SessionManager::DoDownload()\n");
    return -1;
}

// What every start clears: the result, a stop, a removal that was not carried out.
void SessionManager::ResetForRun()
{
    result = 0;
    InterlockedExchange(&stopRequested, 0);
    m_stopEvent.ResetEvent();
    {
        CSingleLock lock(&m_runLock, TRUE);
        cancelled = 0;
        m_restartPending = 0;
    }
    m_tracesRemoved = 0;
    rangeReplyRefused = 0;
    SetStatus(kStatusDownloading);
}

int SessionManager::StartThread()
{
    CWinThread* thread = AfxBeginThread(&SessionManager::ThreadEntry, this, THREAD_PRIORITY_NORMAL, kWorkerStackSize);
    return thread ? 0 : -1;
}

UINT __cdecl SessionManager::ThreadEntry(void* self)
{
    // DoDownload took `busy` for this thread.
    return (UINT) static_cast<SessionManager*>(self)->RunBody();
}

int SessionManager::ThreadProc()
{
    if (InterlockedCompareExchange(&busy, 1, 0) != 0)
        return 0;
    return RunBody();
}

bool SessionManager::IsBusy() const
{
    CSingleLock lock(&m_runLock, TRUE);
    return busy != 0;
}

int SessionManager::RunOnce()
{
    int runResult = -1;
    HANDLE outerStopEvent = NULL;  // a run nested in another download's (an owner-page fetch) gives it back
    try {
        // Whatever code of the run asks, it asks as this run: quietly when unattended, seeing its stop.
        RunQuestionScope questions(unattended != 0, &stopRequested, &progressWnd, &ownerWnd);
        // One open log for every line of the run, whichever protocol writes it.
        LogHold hold(&log);
        outerStopEvent = SetElevationStopEvent(m_stopEvent);
        runResult = StartDownload();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    SetElevationStopEvent(outerStopEvent);
    return runResult;
}

int SessionManager::RunBody()
{
    int runResult = RunOnce();
    // What the user-interface thread asked for while the run went on is done here, on the worker,
    // before busy is cleared: a grabber item's move, the removal of a cancelled download, a start
    // after a stop.  busy is cleared under the run lock, so that nothing asked after the last look
    // is lost (it then sees busy clear and does it itself).
    for (;;) {
        bool move = false, remove = false, restart = false;
        try {
            CSingleLock lock(&m_runLock, TRUE);
            move = moveChunksAfterRun != 0;
            remove = cancelled && !m_tracesRemoved;
            restart = m_restartPending && !cancelled && !autoDelete && status != kStatusComplete;
            moveChunksAfterRun = 0;
            m_restartPending = 0;
            if (!move && !remove && !restart) {
                if (!autoDelete) {
                    InterlockedExchange(&busy, 0);
                    return runResult;
                }
                break;
            }
            lock.Unlock();
            if (move)
                MoveGrabberChunksNow(0);
            if (remove)
                RemoveCancelledTraces();
            if (restart) {
                ResetForRun();
                runResult = RunOnce();
            }
        } catch (CException* e) {
            e->Delete();
        } catch (...) {
        }
    }
    try {
        if (coverUpOnDelete)
            CoverUpTheTraces();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    delete this;
    return kResultDeletedByThread;
}

void SessionManager::RemoveCancelledTraces()
{
    m_tracesRemoved = 1;
    url.DeleteFileChunks(id, grabberProject, grabberItemId);
    if (url.localFileName && *url.localFileName)
        DeleteFileA(TransformedFileName(url.localFileName).c_str());
    CoverUpTheTraces();
}

void SessionManager::SetRunningSession(SessionControl* running)
{
    CSingleLock lock(&m_runLock, TRUE);
    session = running;
    // A stop that came before the session existed (a pause at once, a cancel) ends its run.
    if (running && stopRequested)
        running->Stop();
}

void SessionManager::ReadRunView(RunView& view, int parts)
{
    view = RunView();
    CSingleLock lock(&m_runLock, TRUE);
    if (session)
        session->FillRunView(view, parts);
}

bool SessionManager::HasRunningSession()
{
    CSingleLock lock(&m_runLock, TRUE);
    return session != NULL;
}

void SessionManager::SetRunSpeedLimiter(bool on)
{
    CSingleLock lock(&m_runLock, TRUE);
    if (session)
        session->SetSpeedLimiter(on);
}

int SessionManager::CreateDataFolderPath()
{
    const char* folder = url.localPath;
    if (!folder || GetFileAttributesA(folder) != INVALID_FILE_ATTRIBUTES)
        return 0;
    CString path(folder);
    for (int i = 3; i < path.GetLength(); ++i) {
        if (path[i] != '\\')
            continue;
        CString level = path.Left(i);
        if (GetFileAttributesA(level) != INVALID_FILE_ATTRIBUTES || CreateDirectoryA(level, NULL))
            continue;
        DWORD error = GetLastError();
        char system[512] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, system,
                       sizeof(system), NULL);
        CString text;
        text.Format("Cannot create the folder!\r\n%s", system);
        const WideString message(text.GetString()), caption(folder);
        DownloadQuestion question;
        question.text = message.GetText();
        question.caption = caption.GetText();
        question.type = MB_ICONWARNING | MB_OK;
        question.quiet = unattended != 0;
        AskDownloadQuestion(question);
        return kResultFolderNotCreated;
    }
    return 0;
}

void SessionManager::WriteGrabberItemNames()
{
    HKEY key = NULL;
    char path[160];
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\GrabberSts\\Projects\\", 0, NULL, 0, KEY_ALL_ACCESS,
                    NULL, &key, NULL);
    if (key)
        RegCloseKey(key);
    std::snprintf(path, sizeof(path), "Software\\OrvexData\\GrabberSts\\Projects\\%ld\\", grabberProject);
    key = NULL;
    RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    if (key)
        RegCloseKey(key);
    std::snprintf(path, sizeof(path), "Software\\OrvexData\\GrabberSts\\Projects\\%ld\\%ld\\", grabberProject,
                  grabberItemId);
    key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    WriteItemValue(key, "LocalFileName", url.localFileName);
    WriteItemValue(key, "LocalPath", url.localPath);
    WriteItemValue(key, "LogFileName", log.GetLogPath());
    RegCloseKey(key);
}

void SessionManager::ApplyAutomaticReferer()
{
    if (url.referer && *url.referer)
        return;
    DWORD scheme = NormalizeUrlScheme(url.scheme);
    if ((scheme != kUrlSchemeHttp && scheme != kUrlSchemeHttps) || notifyWnd || !url.serverName)
        return;
    if (IsMirrorAddress(url))
        return;
    CString port;
    if (!((scheme == kUrlSchemeHttp && url.port == 80) || (scheme == kUrlSchemeHttps && url.port == 443)))
        port.Format(":%ld", (long)url.port);
    const char* path = url.serverPath ? url.serverPath : "";
    CString referer;
    referer.Format("%s://%s%s%s%s", scheme == kUrlSchemeHttp ? "http" : "https", url.serverName, port.GetString(),
                   path[0] == '/' ? "" : "/", path);
    if (url.set_Referer(referer) == 0) {
        url.syntheticReferer = 1;
        url.suppressReferer1 = 1;
    }
}

int SessionManager::StartDownload()
{
    try {
        if (id || !dataDirReady) {
            const RunQuestionScope questions(unattended != 0, NULL, &progressWnd, &ownerWnd);
            url.MakeDataDir(id, itemDownload ? grabberProject : 0, itemDownload ? grabberItemId : 0);
            dataDirReady = 1;
        } else {
            int rc = CreateDataFolderPath();
            if (rc) {
                // The run never began: the download does not stay "downloading".
                result = rc;
                SetStatus(kStatusStopped);
                return rc;
            }
        }
        if (grabberProject && grabberItemId)
            WriteGrabberItemNames();
        url.set_lastTryDate(id);
        if (ownerWnd)
            PostMessageA(ownerWnd, WM_COMMAND, ID_UPDATE_LAST_TRY, (LPARAM)id);
        result = 0;
        SetStatus(kStatusDownloading);
        log.FreeExitMessage();
        ApplyAutomaticReferer();
        url.movedToTarget = 0;
        url.networkError = 0;
        url.runStartTime = (DWORD)time(NULL);
        // Every byte already on disk (a kill or a failed move after the join): only the steps left.
        m_finish = CompletionRecord();
        int stored = ResumeStoredCompletion();
        if (stored != kNoStoredCompletion)
            return stored;
        if (!localSource.IsEmpty()) {
            int rc = CopyLocalSource();
            if (rc != 1)
                return rc;
        }
        int rc;
        switch (NormalizeUrlScheme(url.scheme)) {
        case kUrlSchemeFtp: rc = RunFtp(); break;
        case kUrlSchemeHttp:
        case kUrlSchemeHttps: rc = RunHttp(); break;
        case kUrlSchemeRtmp: rc = RunRtmp(); break;
        default: rc = RunMms(); break;
        }
        url.checkCachedCopy = 0;
        url.checkForChange = 0;
        url.bChCnt = 0;
        return rc;
    } catch (CException* e) {
        log.LogMessage(e, "StartDownload()");
    } catch (...) {
        log.Write("Unknown error during StartDownload()\n");
    }
    SetStatus(kStatusStopped);
    return -1;
}

// 1: go on over the network; otherwise the run's result.
int SessionManager::CopyLocalSource()
{
    WideString source = localSource;
    localSource.Empty();
    HANDLE file = CreateFileW(source.GetText(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    LARGE_INTEGER size;
    fileSize = GetFileSizeEx(file, &size) ? size.QuadPart : 0;
    CloseHandle(file);
    if (itemDownload)
        return 0;
    WideString target;
    target.AssignMultiByte(url.localFileName ? url.localFileName : "", CP_ACP);
    if (target.IsEmpty() || !CopyFileW(source.GetText(), target.GetText(), FALSE))
        return 1;
    downloaded = fileSize;
    result = 0;
    if (id && (url.regKey || url.OpenQvRegSubKey(id))) {
        RegSetValueExA(url.regKey, "Downloaded", 0, REG_NONE, (const BYTE*)&downloaded, sizeof(downloaded));
        RegSetValueExA(url.regKey, "FileSize", 0, REG_NONE, (const BYTE*)&fileSize, sizeof(fileSize));
    }
    status = kStatusComplete;
    if (!url.localFileNameW.IsEmpty()) {
        if (progressWnd)
            SendMessageA(progressWnd, WM_COMMAND, ID_PRG_CLOSE, 0);
        RenameLocalFile(1);
    }
    return 0;
}

int SessionManager::SetStatus(int newStatus)
{
    return SetStatus(newStatus, true);
}

int SessionManager::SetStatus(int newStatus, bool store)
{
    try {
        status = newStatus;
        if (store && id && !cancelled && (url.regKey || url.OpenQvRegSubKey(id))) {
            DWORD value = (DWORD)newStatus;
            RegSetValueExA(url.regKey, "Status", 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
        }
        if (!ownerWnd)
            return 0;
        StatusChange change = {(INT32)id, (INT32)newStatus};
        ScopedRecordKey record(kRecordStatusChange, &change);
        return (int)SendMessageA(ownerWnd, WM_COMMAND, ID_STATUS_CHANGED, record.Key());
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    log.Write("Unknown error during SessionManager::SetStatus()\n");
    return 0;
}

void SessionManager::StopDownload()
{
    try {
        InterlockedExchange(&stopRequested, 1);
        m_stopEvent.SetEvent();
        CSingleLock lock(&m_runLock, TRUE);
        if (session) {
            session->SaveSpeedLimiterMode();
            session->Stop();
        }
    } catch (...) {
        log.Write("Unkerr in SM::StopDownload\n");
    }
}

void SessionManager::StopOrFinish()
{
    // A run that is still being prepared or finished has no session: the stop reaches it all the same.
    if (IsBusy())
        StopDownload();
    else if (result)
        OnDownloadResult(1, 0, NULL);
}

void SessionManager::StopAndCloseProgress()
{
    StopOrFinish();
    try {
        // A window that closes clears progressDlg itself; one that refuses (the file is being
        // assembled) stays the controller's, so that it never outlives the controller.
        if (progressDlg)
            progressDlg->TryClose();
    } catch (...) {
    }
}

int SessionManager::CancelDownload()
{
    try {
        bool running;
        {
            CSingleLock lock(&m_runLock, TRUE);
            cancelled = 1;
            running = busy != 0;
        }
        if (progressWnd)
            SendMessageA(progressWnd, WM_COMMAND, ID_PRG_CLOSE, 0);
        // While a thread runs, with or without its session yet, the thread removes what the
        // download left: it is still using the record and the files.
        if (!running) {
            SetStatus(kStatusCancelled);
            m_tracesRemoved = 1;
            url.DeleteFileChunks(id, grabberProject, grabberItemId);
            if (url.localFileName && *url.localFileName)
                DeleteFileA(TransformedFileName(url.localFileName).c_str());
            return CoverUpTheTraces();
        }
        StopDownload();
        return 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    log.Write("Unknown error during SessionManager::CancelDownload()\n");
    return 0;
}

void SessionManager::ProcessCancelDownload()
{
    try {
        if (downloaded > 0 && ownerWnd && (stopRequested || result)) {
            TransferInfo info = {(INT32)id, downloaded, (INT32)speed};
            ScopedRecordKey record(kRecordTransferInfo, &info);
            SendMessageA(ownerWnd, WM_COMMAND, ID_TRANSFER_INFO, record.Key());
        }
        if (cancelled) {
            m_tracesRemoved = 1;
            url.DeleteFileChunks(id, grabberProject, grabberItemId);
            if (session)
                session->EraseChunks();
            CoverUpTheTraces();
        }
    } catch (CException* e) {
        e->Delete();
        log.Write("Unknown error during SessionManager::ProcessCancelDownload()\n");
    } catch (...) {
        log.Write("Unknown error during SessionManager::ProcessCancelDownload()\n");
    }
}

void SessionManager::ShowProgressDlg()
{
    if (status == kStatusComplete || (result && !stopRequested)) {
        if (result)
            OnDownloadResult(1, 1, NULL);
        return;
    }
    if (progressDlg) {
        try {
            if (IsWindow(progressDlg->GetHwnd())) {
                if (!progressDlg->IsInTray())
                    ShowWindow(progressDlg->GetHwnd(), SW_SHOW);
                progressDlg->visible = 1;
                progressDlg->SetPauseText("Pause");
                return;
            }
        } catch (...) {
            log.Write("SsMgr err1\n");
        }
        delete progressDlg;
        progressDlg = NULL;
    }
    try {
        int show = unattended ? SW_HIDE : SW_SHOW;
        switch (ReadSettingDword("PrgrDlgVisiblity", 0)) {
        case 1: if (!unattended) show = SW_MINIMIZE; break;
        case 2: return;
        case 3: show = SW_HIDE; break;
        default: break;
        }
        progressDlg = GetDownloadUi().CreateProgressWindow(*this);
        if (!progressDlg) {
            log.Write("SsMgr err2\n");
            return;
        }
        if (show != SW_SHOW)
            progressDlg->createdHidden = 1;
        HWND wnd = progressDlg->GetHwnd();
        if (status == kStatusComplete || (result && !stopRequested)) {
            SendMessageA(wnd, WM_COMMAND, ID_PRG_CLOSE, 0);
            return;
        }
        ShowWindow(wnd, show);
        if (show == SW_HIDE) {
            progressDlg->HideToTray();
        } else if (show == SW_SHOW) {
            SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
            SetWindowPos(wnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
        }
    } catch (...) {
        log.Write("SsMgr err3\n");
        try {
            delete progressDlg;
        } catch (...) {
            log.Write("SsMgr err4\n");
        }
        progressDlg = NULL;
    }
}

void SessionManager::DeleteFromRegistry()
{
    try {
        if (url.regKey) {
            RegCloseKey(url.regKey);
            url.regKey = NULL;
        }
        if (!id)
            return;
        char path[96];
        std::snprintf(path, sizeof(path), "Software\\OrvexData\\%ld\\ChList", id);
        const char* paths[2] = {path, NULL};
        char record[64];
        std::snprintf(record, sizeof(record), "Software\\OrvexData\\%ld", id);
        paths[1] = record;
        for (const char* p : paths) {
            LONG rc = RegDeleteKeyA(HKEY_CURRENT_USER, p);
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
                char line[200];
                std::snprintf(line, sizeof(line), "Can not delete subkey %s from registry, error code = %ld\n", p,
                              (long)rc);
                log.Write(line);
            }
        }
    } catch (...) {
        log.Write("Unknown error during SessionManager::DeleteFromRegistry()\n");
    }
}

int SessionManager::RunFtp() { return RunDriver(); }
int SessionManager::RunHttp() { return RunDriver(); }
int SessionManager::RunMms() { return RunDriver(); }
int SessionManager::RunRtmp() { return RunDriver(); }

int SessionManager::RunDriver()
{
    ProtocolDriver* driver = GetProtocolDriver(url.scheme);
    // An ftp address through an HTTP proxy is a request to the proxy like any other.
    if (!driver && NormalizeUrlScheme(url.scheme) == kUrlSchemeFtp && proxy.host && *proxy.host)
        driver = &GetHttpDriver();
    if (driver)
        return driver->Run(*this);
    result = kResultCannotDownload;
    FinishRun();
    return result;
}
