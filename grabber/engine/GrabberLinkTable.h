// grabber/engine/GrabberLinkTable.h
#pragma once
#include "grabber/engine/GrCacheDB.h"
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CString.h"
#include <string>
#include <vector>

class SessionManager;

// Every resource the project has fetched, by address and cookie string, so that the crawl and the
// grabber helpers never fetch one twice, and the helper fetches still running.  The engine's two
// window threads use it at once: every operation holds the table's lock.
class GrabberLinkTable {
public:
    struct PendingFetch {
        long requestId;
        std::string address;
        std::string cookie;
        SessionManager* download;  // the entry's own until the fetch ends
        DWORD protocolHandle;
        DWORD sinkHandle;
    };

    GrabberLinkTable();
    // Stops what is still pending.
    virtual ~GrabberLinkTable();
    GrabberLinkTable(const GrabberLinkTable&) = delete;
    GrabberLinkTable& operator=(const GrabberLinkTable&) = delete;

    // A placeholder never takes the place of a real record of the same address and cookie.
    void Store(const char* address, const char* cookie, const char* localFile, const char* contentType,
               BYTE placeholder);
    // 1 when a record of the address and cookie (none given: an empty cookie) is stored, is no
    // placeholder when skipPlaceholders, and its local file exists.
    int Lookup(const char* address, const char* cookie, CString& file, CString& contentType, bool skipPlaceholders);
    int Find(const char* address, const char* cookie, GrCacheRecord& record, bool skipPlaceholders);
    int IsPending(const char* address, const char* cookie) const { return 0; }

    void AddPending(long requestId, const char* address, const char* cookie, SessionManager* download,
                    DWORD protocolHandle, DWORD sinkHandle);
    // Removes the entry of the download, which is the caller's then; false when there is none.
    bool RemovePending(SessionManager* download);
    // The same, with the entry as it was.
    bool TakePending(SessionManager* download, PendingFetch& entry);
    int GetPendingCount();
    // User-interface thread: each pending download's traces removed and the download deleted; one
    // that still runs is stopped and deleted by the deferred-deletion list once its thread has left
    // it, its traces removed then.
    void StopAll();

    GrCacheDB cache;

private:
    CCriticalSection m_lock;
    std::vector<PendingFetch> m_pending;
};
