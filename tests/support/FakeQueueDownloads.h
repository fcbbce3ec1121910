// tests/support/FakeQueueDownloads.h
#pragma once
// The downloads array as the queues and the Scheduler dialog see it: downloads by id with the
// facts their rows show, and the reports the main window would pass on (a key names a report).
#include "scheduler/CDownloadQueue.h"
#include <map>

namespace orxtest {

class FakeQueueDownloads : public QueueDownloadLookup {
public:
    FakeQueueDownloads() : m_previous(SetQueueDownloadLookup(this)) {}
    ~FakeQueueDownloads() override { SetQueueDownloadLookup(m_previous); }
    FakeQueueDownloads(const FakeQueueDownloads&) = delete;
    FakeQueueDownloads& operator=(const FakeQueueDownloads&) = delete;

    QueueRowFacts& Add(long id, const wchar_t* name, __int64 size = 0, __int64 downloaded = 0, int status = 0)
    {
        QueueRowFacts& f = facts[id];
        f = QueueRowFacts();
        f.name = name;
        f.size = size;
        f.downloaded = downloaded;
        f.status = status;
        return f;
    }
    // A report under a key, for the forwarded commands.
    LPARAM Report(long id, int status, __int64 count, int speed = 0)
    {
        LPARAM key = ++m_lastKey + 1000;
        reports[key] = QueueReport{id, status, count, speed};
        return key;
    }

    SessionManager* FindDownload(long id) override
    {
        return facts.count(id) ? reinterpret_cast<SessionManager*>(static_cast<INT_PTR>(id) * 16) : nullptr;
    }
    void SetDownloadQueueId(SessionManager* download, long queueId) override
    {
        queueIds[static_cast<long>(reinterpret_cast<INT_PTR>(download) / 16)] = queueId;
    }
    bool GetRowFacts(long id, QueueRowFacts* out) override
    {
        auto it = facts.find(id);
        if (it == facts.end())
            return false;
        *out = it->second;
        return true;
    }
    bool ReadReport(UINT, LPARAM key, QueueReport* out) override
    {
        auto it = reports.find(key);
        if (it == reports.end())
            return false;
        *out = it->second;
        return true;
    }

    std::map<long, QueueRowFacts> facts;
    std::map<long, long> queueIds;
    std::map<LPARAM, QueueReport> reports;

private:
    QueueDownloadLookup* m_previous;
    LPARAM m_lastKey = 0;
};

} // namespace orxtest
