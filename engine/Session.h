// engine/Session.h
#pragma once
#include <windows.h>
#include <winsock.h>
#include <functional>
#include <string>
#include <vector>
#include "engine/ChunksList.h"
#include "engine/ProgressBound.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"

class URL;
class QvErrorHandler;

// Calls from outside a run that found its session destroyed (see Session::AliveForOutsideUse);
// test builds only.
LONG UsesOfGoneSessionsForTests();

enum ResumeCapability { kResumeUnknown = 0, kResumeSupported = 1, kResumeNotSupported = 2 };
enum SpeedLimiterMode { kLimiterFollowGlobal = 0, kLimiterOn = 1, kLimiterOff = 2 };

// The base of the protocol sessions: one object per run of one download, on its worker thread.
// Owns the chunk list, the counters, the speed measurement and limiter, the reports to the
// windows and the download's registry key.
class Session : public SessionControl {
public:
    Session();
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    virtual void SendAllConnInfo() = 0;
    virtual int getFile() = 0;
    virtual void set_rest_cpbl(int value);
    void SaveSpeedLimiterMode() override;
    void EraseChunks() override { chunks.Erase(); }
    void FillRunView(RunView& view, int parts) override;
    // The rows of the connections in use, for a RunView.
    virtual void CopyConnRows(std::vector<ConnInfo>& rows) { (void)rows; }
    // False (and counted) when a call from outside the run finds the session already destroyed.
    bool AliveForOutsideUse() const;

    int SetDownlID(long id, int moveToTargetFlag, long project, long item, int itemIndex, HWND grabberWindow);
    int Log(const char* text);
    int InfMsg(const char* text, int logIt);
    bool IsSpeedLimiterOn() const;
    // Bytes one receive asks for: the Part's small block while the limiter paces the reads (a block
    // is what it measures a pass by), else the large block.
    int ReceiveBlock() const;
    void SetSpeedLimiter(bool checked) override;
    void LoadSpeedLimiterMode();
    void SetMaxConnections(int n) { maxConnections = n; }
    void GetSL();
    int CalcConnectionsNumber();
    void CalcSpeed(bool final, bool limiterOn);
    void ResetDownlInCycle();
    void SetSpeedBaseline();
    void WriteCounters();
    void StampTime();
    void set_fileSize(__int64 size, bool check);
    // set_fileSize found the part files' drive too small for the size: the run was stopped.
    bool PartsDriveShort() const { return m_partsDriveShort; }
    void SaveDuration();
    int LoadDuration();
    int CheckFormat();
    int AddDescription(int code, int isUtf8, const char* text, int fromBeginning);
    void DropChunksMatchingFileStart();
    // An expired address found again from the page it came from: 0 nothing found, 1 the URL holds
    // a new address, 30016 stopped.
    int RefreshExpiredLink();
    int RefetchOwnerPage();
    // The URL's scheme, port, host, path and file name from an address text; false when it does not parse.
    bool SetUrlFromText(const char* text);
    // A run nested in this one on the same thread (a temporary download for it): a Stop of this
    // run stops the nested one too, also when it came before the nested run began.
    void AttachToParent(Session* parent);
    void DetachFromParent();
    void StopChild();
    __int64 byteLimit = 0;   // the run ends with 30009 past this many bytes (0: none)
    __int64 deadlineMs = 0;  // and with 30002 past this time of the engine clock (0: none)
    // Every protocol's end of a complete transfer: the parts joined into the working file (and moved
    // to the target when the list does that), the URL told whether it was moved.  0 or the result.
    int JoinChunks();
    // A loopback UDP socket connected to itself: a byte sent to it ends every select that watches it,
    // and the handle stays open (and the session's) until the session goes.  INVALID_SOCKET on failure.
    static SOCKET CreateWakeSocket();
    // Waits up to ms for a byte on the wake socket (a stop ends the wait at once); a plain sleep
    // without one.
    static void WaitOnWakeSocket(SOCKET wake, __int64 ms);
    // The one bound of every protocol's loop on a run that brings nothing: the watch starts with
    // the run's loop; true once no byte past the most the run ever had came for the bound (the
    // loop then ends with StalledResult, keeping every byte).
    void StartProgressWatch();
    bool RunStalled();
    int StalledResult() const { return savedError ? savedError : 30002; }
    // The download runs behind its open "Download File Info" dialog while new downloads do not start
    // at once: the run stops once it knows what the dialog shows.
    bool StopsAfterInformation() const;

    void* context;
    URL* url;
    HWND* progressWnd;
    HWND* ownerWnd;
    HWND* infoWnd;
    SessionInfo sessionInfo;
    volatile LONG stop;
    QvErrorHandler* log;
    int longSpeed;
    ChunksList chunks;
    std::string lastInfoText;
    int resumeCapability;
    int quiet;
    int savedError;
    char* endPartFile;
    int moveToTarget;
    void* proxy;
    long grabberProject;
    long grabberItem;
    HWND grabberWnd;
    int grabberItemIndex;
    void* cacheEntry;
    double downloadedDuration;
    int speedLimiterMode;
    int maxConnections;
    int connectionsInUse;
    int connectionsStarted;
    int activityStamp;
    __int64 fileSize;
    __int64 downloaded;
    int speed;
    int lineSpeed;
    int maxSpeed;
    __int64 cycleStart;  // monotonic milliseconds
    __int64 now;
    __int64 cycleBytes;
    __int64 bytesSinceBaseline;
    __int64 baselineBytes;
    __int64 baselineMs;
    __int64 msSinceBaseline;
    __int64 prevCycleMs;
    __int64 prevCycleBytes;
    __int64 prevWindowMs;
    __int64 prevWindowBytes;
    __int64 lastReportMs;
    char* workFileCopy;
    long downloadId;
    HKEY downloadKey;
    RunProgressWatch progressWatch;

protected:
    HWND Wnd(HWND* p) const { return p ? *p : NULL; }
    // Guards lastInfoText, which the worker changes and a RunView copies.
    CCriticalSection m_textLock;

private:
    CRITICAL_SECTION m_childLock;
    Session* m_child = nullptr;
    Session* m_parent = nullptr;
    enum : DWORD { kSessionAlive = 0x53455353, kSessionGone = 0xDEADDEAD };
    volatile DWORD m_lifeMark = 0;
    bool m_partsDriveShort = false;
    void CheckDiskForSize(__int64 size);
    void QuotaExchange(HWND wnd, QuotaReport& report, bool final, bool markFinal);
    bool SampleMatches(const BYTE* data, int n);
    bool ComparePartWithSample(const char* path, __int64 offset);
    bool AnyPartRepeatsFileStart();
    void ForEachStoredPart(const std::function<void(int)>& f);
    void WriteValue64(const char* name, const void* value);
};

// The run every protocol driver makes of its session (built with its connections): tied to the
// controller for the run (window pointers, `session`), bound to the download's record, run, and its
// size, bytes and counters taken back; untied before the driver destroys it.  `setQuiet` gives the
// connections the unattended flag.  The run's result, also kept in the controller.
int RunDownloadSession(SessionManager& d, Session& session, const std::function<void(int)>& setQuiet);
