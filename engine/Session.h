// engine/Session.h
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include "engine/ChunksList.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"

class URL;
class QvErrorHandler;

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

    int SetDownlID(long id, int moveToTargetFlag, long project, long item, int itemIndex, HWND grabberWindow);
    int Log(const char* text);
    int InfMsg(const char* text, int logIt);
    bool IsSpeedLimiterOn() const;
    void SetSpeedLimiter(bool checked);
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

protected:
    HWND Wnd(HWND* p) const { return p ? *p : NULL; }

private:
    CRITICAL_SECTION m_childLock;
    Session* m_child = nullptr;
    Session* m_parent = nullptr;
    void QuotaExchange(HWND wnd, QuotaReport& report, bool final, bool markFinal);
    bool SampleMatches(const BYTE* data, int n);
    bool ComparePartWithSample(const char* path, __int64 offset);
    bool AnyPartRepeatsFileStart();
    void ForEachStoredPart(const std::function<void(int)>& f);
    void WriteValue64(const char* name, const void* value);
};
