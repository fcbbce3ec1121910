// app/QueueDownloadsView.h
#pragma once
#include "scheduler/CDownloadQueue.h"

class CSessionsArray;

// The downloads array as the queues and the Scheduler dialog see it: the main window installs it
// while it runs.  Its rows' facts are copies made on the user-interface thread; the reports it reads
// are the keyed records the engine sends the main window.
class QueueDownloadsView : public QueueDownloadLookup {
public:
    explicit QueueDownloadsView(CSessionsArray* downloads) : m_downloads(downloads) {}

    SessionManager* FindDownload(long downloadId) override;
    void SetDownloadQueueId(SessionManager* download, long queueId) override;
    bool GetRowFacts(long downloadId, QueueRowFacts* facts) override;
    bool ReadReport(UINT commandId, LPARAM lParam, QueueReport* report) override;

private:
    CSessionsArray* m_downloads;
};
