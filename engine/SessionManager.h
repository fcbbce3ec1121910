// engine/SessionManager.h
#pragma once
#include <memory>
#include <windows.h>
#include "foundation/GlobalErrorLog.h"
#include "foundation/WideString.h"
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CEvent.h"
#include "platform/mfc/CString.h"
#include "engine/CompletionState.h"
#include "engine/PROXY.h"
#include "engine/DownloadResult.h"
#include "engine/RunView.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlTarget.h"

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
    // Copies what the user-interface thread shows (RunView::Parts say which lists); called under
    // the controller's run lock, on another thread than the run's.
    virtual void FillRunView(RunView& view, int parts) = 0;
    // The progress window's "Use Speed Limiter" box; under the run lock, on another thread.
    virtual void SetSpeedLimiter(bool on) = 0;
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

// The controller of one download: owns its URL record, log, proxy record, worker thread and progress
// window.  Created by the downloads array (or the grabber and other owners of their own fetches).
class SessionManager : public UrlTarget {
public:
    SessionManager();
    ~SessionManager() override;
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // ---- What the URL model sees of a download ----
    URL& TargetUrl() override { return url; }
    long TargetId() const override { return id; }

    // ---- Mechanical setters: 0, 30011 out of memory, or -1 ----
    int SetURL(DWORD scheme, const char* server, const char* path, const char* fileName, int port) override;
    int SetLogin(const char* user, const char* password) override;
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
    // True while a thread body runs on this object.  Under the run lock: once it says false, the
    // thread that ran has left the object and it may be deleted.
    bool IsBusy() const;

    // ---- The run as other threads reach it (engine/RunView.h) ----
    // The driver, on the worker: the session of the run, and null before it destroys it.  A stop
    // that came before the session existed reaches it here.
    void SetRunningSession(SessionControl* running);
    // A copy of what the running session shows; view.running is false between runs.
    void ReadRunView(RunView& view, int parts = 0);
    bool HasRunningSession();
    void SetRunSpeedLimiter(bool on);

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
    // What the run's chunk list tells the controller while it joins (drivers hand it on).
    CompletionObserver* JoinObserver() { return &m_joinWatch; }
    // The steps between the join and the move (cut, decode) from the completion record: 0, 30016
    // stopped (the joined file stays), kResultBodyDamaged, or an error.  Worker thread.
    int FinishTransform();
    // Forgets the completion record (the file is fetched again, or it is complete).
    void ClearCompletion();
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
    SessionControl* session;    // null between runs; set and cleared by the worker under m_runLock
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
    // The last run ended because a reply to a range request was refused (its result's text says so).
    BYTE rangeReplyRefused = 0;
    void* ownerRecord;
    void* cacheEntry;
    WideString localSource;
    GlobalErrorLog errorLog;

    // Set by the main window: the wide name the caller asked for when the address arrived.
    WideString requestedName;
    // The user accepted a name that another download of the list uses.
    BYTE acceptedListedName;
    // A queue's run started this download (the queue check and the queue stop read it).
    // User-interface thread only.
    long startedByQueue = 0;
    // While the main window's content-type probe waits for this download: the probe's own flag,
    // which the Download File Info dialog clears when it closes.  User-interface thread only.
    volatile BYTE* probeAlive = nullptr;
    // A temporary download made for another run on the same thread (an owner page, a probe): the
    // run whose Stop reaches this one too, and the bounds of this run (0: none).
    class Session* parentRun = nullptr;
    __int64 byteLimit = 0;
    int secondsLimit = 0;

private:
    // A question of this download (AskDownloadQuestion): an unattended download takes quietAnswer,
    // a stop of its run ends the wait.
    int AskUser(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type, int quietAnswer);
    static UINT __cdecl ThreadEntry(void* self);
    int RunBody();
    int RunOnce();
    void ResetForRun();
    void RemoveCancelledTraces();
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
    void ForgetStoredResult();
    void RemoveLogAfterMove();
    bool CreateTargetFolder();
    // A start that finds the completion record finishes only the steps it names; the run's result,
    // or kNoStoredCompletion when the run goes to the driver.
    enum { kNoStoredCompletion = 1 };
    int ResumeStoredCompletion();
    bool CheckStoredCompletion(CompletionRecord& record);
    HKEY OpenCompletionKey();
    void StoreCompletion();

    class JoinWatch : public CompletionObserver {
    public:
        explicit JoinWatch(SessionManager& owner) : m_owner(owner) {}
        void OnJoining() override;
        void OnJoined(const CompletionRecord& record) override;
        bool StopRequested() override;

    private:
        SessionManager& m_owner;
    };
    JoinWatch m_joinWatch{*this};
    // The steps left after the join (step kStepNone while there are none).
    CompletionRecord m_finish = {};

    WideString m_renameSource;  // a finished file's present name while SetLocalName moves it
    // Guards session, busy's release, cancelled and moveChunksAfterRun between the worker and the
    // user-interface thread; held for the whole of each use of the session from outside the run.
    mutable CCriticalSection m_runLock;
    BYTE m_restartPending = 0;  // a start came while a stopped run was ending (under m_runLock)
    BYTE m_tracesRemoved = 0;   // a cancelled download's files and record are gone
    CEvent m_stopEvent;         // manual-reset, set by StopDownload: a worker waiting for the elevated agent wakes
};
