// scheduler/QueueCollection.h
#pragma once
#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"
#include <windows.h>
#include <vector>

class CDownloadQueue;

// All queues for the life of the main window: queue 1 (main), queue 2 (synchronization), then
// the user's queues, loaded from the Scheduler folder.  The collection owns the queues.
class QueueCollection {
public:
    QueueCollection();
    ~QueueCollection();
    QueueCollection(const QueueCollection&) = delete;
    QueueCollection& operator=(const QueueCollection&) = delete;

    // 0, 30022 when a folder cannot be created, -1 on an unexpected failure.
    int EnsureFolder(bool showErrors);
    void LoadQueues();

    int GetNewQueueId() const;
    CDownloadQueue* FindQueue(long queueId) const;
    CDownloadQueue* AddQueue(long queueId, const char* name);
    // Asks first when the queue has downloads, in a box owned by owner; after the answer the queue
    // is found again by its id.  False when it is not there, the answer is not Yes, or a delete of
    // the same queue is already under way (its question still open).
    bool DeleteQueue(long queueId, HWND owner = NULL);
    void AddDownloadToQueue(long queueId, long downloadId);
    void RemoveDownloadFromQueues(long downloadId, int createKey);
    void OnDownloadCompleted(long queueId, long downloadId);
    // Posts ID_QUEUE_START_BY_SCHEDULE or ID_QUEUE_STOP_BY_SCHEDULE to the window for each queue
    // whose schedule says so; at most one per queue and tick.
    void CheckSchedules(HWND window);

    INT_PTR GetCount() const { return queues.GetSize(); }
    CDownloadQueue* GetAt(INT_PTR index) const { return queues[index]; }

    bool folderOk;
    CString folder;
    CArray<CDownloadQueue*> queues;

private:
    void AddLoadedQueue(long queueId, const char* name);
    INT_PTR IndexOf(long queueId) const;
    bool IsBeingDeleted(long queueId) const;

    // Queues whose delete has begun: their question is open or their entries are let go.
    std::vector<long> m_deleting;
    unsigned m_serial;
};

// The one collection, set by the main window while it exists; null otherwise.
extern QueueCollection* QueueCollectionPtr;

// Index in a folder path from which its levels may have to be created: past the drive, or past
// the server and share of a network path.
size_t FirstCreatableFolderLevel(const char* path);

// The id a queue file's name gives ("q_5.dt" gives 5), or 0 when the name is no user queue's.
long QueueIdOfFileName(const char* name);
