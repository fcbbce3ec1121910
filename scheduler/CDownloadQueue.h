// scheduler/CDownloadQueue.h
#pragma once
#include "platform/mfc/CList.h"
#include "platform/mfc/CString.h"
#include "scheduler/QueueSchedule.h"
#include <string>

class SessionManager;

// One entry of a queue; attempts and done live in memory only.
struct QueueItem {
    long downloadId;
    long attempts;
    BYTE done;
};

// What the Scheduler dialog's queue page shows of a download: a copy made on the user-interface
// thread from what that thread owns.
struct QueueRowFacts {
    std::wstring name;  // the display file name
    __int64 size;       // 0 while unknown
    __int64 downloaded;
    int status;         // DownloadStatus
    int result;         // DownloadResult of the last run
    int speed;          // bytes per second
};

// A report of a download that the main window passes on to the Scheduler dialog
// (ID_STATUS_CHANGED, ID_ASSEMBLE_PROGRESS, ID_TRANSFER_INFO): the download and what the report
// carries, copied while its sender waits.
struct QueueReport {
    long downloadId;
    int status;     // ID_STATUS_CHANGED
    __int64 count;  // ID_ASSEMBLE_PROGRESS: the size; ID_TRANSFER_INFO: the bytes downloaded
    int speed;      // ID_TRANSFER_INFO: the session's rate
};

// The queues' view of the downloads array: the program installs it, so the queues reach the
// downloads' controllers without depending on them.  Without one, every lookup finds nothing.
class QueueDownloadLookup {
public:
    virtual ~QueueDownloadLookup() {}
    // The controller with that id (a linear search of the downloads array), null when absent.
    virtual SessionManager* FindDownload(long downloadId) = 0;
    virtual void SetDownloadQueueId(SessionManager* download, long queueId) = 0;
    // The facts of the download with that id; false when there is none.
    virtual bool GetRowFacts(long downloadId, QueueRowFacts* facts)
    {
        (void)downloadId, (void)facts;
        return false;
    }
    // The report a forwarded command carries (its lParam as the main window got it); false when
    // it names none.
    virtual bool ReadReport(UINT commandId, LPARAM lParam, QueueReport* report)
    {
        (void)commandId, (void)lParam, (void)report;
        return false;
    }
};
// The lookup in place, or null.
QueueDownloadLookup* GetQueueDownloadLookup();
// Returns the lookup it replaced; null removes it.
QueueDownloadLookup* SetQueueDownloadLookup(QueueDownloadLookup* lookup);

// An ordered list of downloads run a few at a time, with its schedule; kept in q_<id>.dt and
// s_<id>.dt of the Scheduler folder, queue 1 also in the registry.
class CDownloadQueue : public CList<QueueItem> {
public:
    CDownloadQueue();
    virtual ~CDownloadQueue();

    void Load();
    void LoadFromRegistry();
    // Writes q_<id>.dt (and for queue 1 the registry's "Queue"); false when the file is not written.
    bool SaveQueueFile();
    void SaveToRegistry(const char* text);
    void LoadSchedule();
    void SaveSchedule();

    void AddDownload(long downloadId);
    void RemoveDownload(long downloadId, int createKey);
    void DeleteQueueData();
    bool MoveUp(long downloadId, long* otherId);
    bool MoveDown(long downloadId, long* otherId);
    bool MoveItem(long downloadId, long targetId, bool after);
    void RequeueAfterFailure(long downloadId);
    void OnDownloadCompleted(long downloadId);
    bool IsProcessed() const;
    bool Contains(long downloadId) const;
    long GetFilesAtTheSameTime() const { return schedule.FilesAtTheSameTime; }
    SessionManager* FindDownloadRecord(long downloadId) const;

    CString QueueFilePath() const;
    CString ScheduleFilePath() const;
    // The queue file's text of the entries; and the parse of such a text into entries.
    CString BuildQueueText() const;
    void ParseQueueText(const char* text, size_t length, bool logBadTokens);

    long running;
    long stoppedByLimit;
    QueueSchedule schedule;
    long id;

private:
    POSITION FindFirst(long downloadId) const;
    void SetDownloadQueue(long downloadId, long queueId, bool createKey);
};

// The Scheduler folder of the per-user data folder, with its final backslash.
CString GetSchedulerFolder();
