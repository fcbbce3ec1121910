// engine/SessionManager.h
#pragma once
#include <memory>
#include <windows.h>
#include "foundation/GlobalErrorLog.h"
#include "foundation/WideString.h"
#include "platform/mfc/CEvent.h"
#include "platform/mfc/CString.h"
#include "engine/PROXY.h"
#include "engine/DownloadResult.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"

class SessionManager;
class ProgressWindow;
class CategoryFolders;
class QueueMembership;
class RegValueSnapshot;

// DownloadStatus (field `status`, registry value `Status`); 1 and 5 count as active.
enum DownloadStatus {
    kStatusStopped = 0,
    kStatusDownloading = 1,
    kStatusStoppedByUser = 2,
    kStatusComplete = 3,
    kStatusCancelled = 4,
    kStatusAssembling = 5,
};

// DownloadRunMode (field `runMode`).
enum DownloadRunMode {
    kRunOrdinary = 0,
    kRunUpdateCheck = 1,
    kRunServiceQuiet30062 = 3,
    kRunSilentService = 4,
    kRunGrabberLoginPage = 5,
};

// What the controller needs of the session of a running download; the protocol session derives
// from it and the driver points `session` at it for the length of the run.
class SessionControl {
public:
    virtual ~SessionControl() {}
    // Ends every select of the run at once; called on another thread than the run's.
    virtual void Stop() = 0;
    // Stores the session's speed-limiter choice (bUseSpeedLimiter) in the record.
    virtual void SaveSpeedLimiterMode() = 0;
    // The chunk list erases its part files and records (the download is being removed).
    virtual void EraseChunks() = 0;
};

// The protocol driver of a scheme (RunHttp and the others call it on the worker thread).  It runs
// the session, keeps the outcome in the controller and ends with SessionManager::FinishRun.
class ProtocolDriver {
public:
    virtual ~ProtocolDriver() {}
    virtual int Run(SessionManager& download) = 0;
};
// The driver of a UrlScheme code; null: the run ends with kResultCannotDownload.
void SetProtocolDriver(DWORD scheme, ProtocolDriver* driver);
ProtocolDriver* GetProtocolDriver(DWORD scheme);

// The password of "anonymous" logins (e-mail form), a setting with this default.
inline constexpr char kAnonymousPassword[] = "DaZodi@";
CString GetAnonymousPassword();

// The controller of one download: owns its URL record, log, proxy record, worker thread and progress
// window.  Created by the downloads array (or the grabber and other owners of their own fetches).
class SessionManager {
public:
    SessionManager();
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // ---- Mechanical setters: 0, 30011 out of memory, or -1 ----
    int SetURL(DWORD scheme, const char* server, const char* path, const char* fileName, int port);
    int SetLogin(const char* user, const char* password);
    int set_Referer(const char* text);
    int set_Cookie(const char* text);
    int SetUserAgent(const char* text);
    int SetProxy(const char* host, int port);
    int SetProxy(const char* host, int port, const char* user, const char* password);
    void set_ownerWnd(HWND wnd) { ownerWnd = wnd; }
    void set_infoWnd(HWND wnd) { infoWnd = wnd; }
    int SetDescription(const char* text);
    void SetCategory(DWORD categoryId);
    void SaveGrabberProjectId();
    int SetLocalName(const wchar_t* name);

    // ---- Run control ----
    int DoDownload(int threaded);
    int StartThread();
    int ThreadProc();
    int StartDownload();
    void StopDownload();
    void StopOrFinish();
    void StopAndCloseProgress();
    int CancelDownload();
    void ProcessCancelDownload();
    int SetStatus(int newStatus);
    void ShowProgressDlg();
    void DeleteFromRegistry();
    // True while a thread body runs on this object.
    bool IsBusy() const { return busy != 0; }

    // ---- Protocol drivers ----
    int RunFtp();
    int RunHttp();
    int RunMms();
    int RunRtmp();

    // ---- Results ----
    void OnDownloadResult(BYTE showMessages, int retryAfterLogin, const char* caption);
    static void FormatSize(__int64 bytes, CString& out);

    // ---- Record and ids ----
    long CreateNewId(int keepSize, int makeFolder);
    int LoadUrlFromReg(long recordId, QueueMembership* mainQueue);
    // The same from the record read ahead (null: read here); it takes over the record's open key.
    int LoadUrlFromReg(long recordId, QueueMembership* mainQueue, std::unique_ptr<RegValueSnapshot> readAhead);
    void MoveGrabberChunks(int copyNames);

    // ---- Local names ----
    // 0, or kResultPathTooLong when the folder leaves no room for a name (path then empty).
    int GetDefaultlocalName(CategoryFolders* tree, WideString& path, int replaceStar);
    void MakeLocalFileName(const char* name8, UINT codePage, WideString& name, int replaceStar, int tryUtf8,
                           int forceUtf8);
    int FixExtensionByContentType(CategoryFolders* tree, const char* contentType, WideString& path);
    void GetDisplayFileName(WideString& out);

    // ---- Completion ----
    void FinishRun();
    void RenameLocalFile(int showCompletion);
    void OpenFileOrFolder();
    void VirusChecking(const wchar_t* file, HWND progress, QvErrorHandler* runLog);
    bool NdDlMP3OOM3U();
    int CoverUpTheTraces();

    // ---- Fields, in the order the controller keeps them ----
    void* context;
    int runMode;                // DownloadRunMode
    int unattended;
    int autoDelete;
    HWND progressWnd;
    HWND ownerWnd;
    HWND infoWnd;
    URL url;
    long id;
    long queueId;
    __int64 fileSize;
    __int64 downloaded;
    __int64 mediaDuration;
    int speed;
    int cancelled;
    ProgressWindow* progressDlg;
    QvErrorHandler log;
    SessionControl* session;    // null between runs
    int status;                 // DownloadStatus
    volatile LONG busy;         // taken with one interlocked step
    PROXY proxy;
    int result;                 // DownloadResult of the last run
    BYTE itemDownload;
    HWND notifyWnd;
    int notifyItem;
    volatile LONG stopRequested;
    long grabberProject;
    long grabberItemId;
    BYTE coverUpOnDelete;
    BYTE moveChunksAfterRun;
    BYTE dataDirReady;
    BYTE useBrowserCache;
    BYTE noResultMessage;
    void* ownerRecord;
    void* cacheEntry;
    WideString localSource;
    GlobalErrorLog errorLog;

    // Set by the main window: the wide name the caller asked for when the address arrived.
    WideString requestedName;
    // The user accepted a name that another download of the list uses.
    BYTE acceptedListedName;
    // While the main window's content-type probe waits for this download: the probe's own flag,
    // which the Download File Info dialog clears when it closes.  User-interface thread only.
    volatile BYTE* probeAlive = nullptr;
    // A temporary download made for another run on the same thread (an owner page, a probe): the
    // run whose Stop reaches this one too, and the bounds of this run (0: none).
    class Session* parentRun = nullptr;
    __int64 byteLimit = 0;
    int secondsLimit = 0;

private:
    static UINT __cdecl ThreadEntry(void* self);
    int RunBody();
    int RunDriver();
    void ApplyAutomaticReferer();
    int CopyLocalSource();
    int CreateDataFolderPath();
    void WriteGrabberItemNames();
    void MoveGrabberChunksNow(int copyNames);
    void LoadValues(RegValueSnapshot& key);
    int LoadTexts(RegValueSnapshot& key);
    int SetStatus(int newStatus, bool store);
    void BuildResultText(WideString& text);
    void AppendExpiredHints(WideString& text, bool& waitForAddress);
    bool HandleLoginPrompt(int retry);
    void ShowResultBox(const WideString& text, const char* caption);
    void RecordResult(const WideString& text);
    void ShowServiceResult(const WideString& text, BYTE showMessages);
    bool MoveToTarget(const WideString& source);
    bool FinishSuccess();
    bool CreateTargetFolder();

    WideString m_renameSource;  // a finished file's present name while SetLocalName moves it
    CEvent m_stopEvent;         // manual-reset, set by StopDownload: a worker waiting for the elevated agent wakes
};
