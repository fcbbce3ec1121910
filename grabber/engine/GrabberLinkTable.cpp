// grabber/engine/GrabberLinkTable.cpp
#include "grabber/engine/GrabberLinkTable.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"

GrabberLinkTable::GrabberLinkTable() {}

GrabberLinkTable::~GrabberLinkTable()
{
    StopAll();
}

void GrabberLinkTable::Store(const char* address, const char* cookie, const char* localFile, const char* contentType,
                             BYTE placeholder)
{
    CSingleLock lock(&m_lock, TRUE);
    GrCacheRecord record;
    record.key = address ? address : "";
    record.cookie = cookie ? cookie : "";
    record.localCopy = localFile ? localFile : "";
    record.contentType = contentType ? contentType : "";
    record.placeholder = placeholder ? 1 : 0;
    cache.Add(record);
}

int GrabberLinkTable::Find(const char* address, const char* cookie, GrCacheRecord& record, bool skipPlaceholders)
{
    CSingleLock lock(&m_lock, TRUE);
    if (!cache.Find(address ? address : "", cookie ? cookie : "", record))
        return 0;
    if (skipPlaceholders && record.placeholder)
        return 0;
    return GetFileAttributesA(record.localCopy.c_str()) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int GrabberLinkTable::Lookup(const char* address, const char* cookie, CString& file, CString& contentType,
                             bool skipPlaceholders)
{
    GrCacheRecord record;
    if (!Find(address, cookie, record, skipPlaceholders))
        return 0;
    file = record.localCopy.c_str();
    contentType = record.contentType.c_str();
    return 1;
}

void GrabberLinkTable::AddPending(long requestId, const char* address, const char* cookie, SessionManager* download,
                                  DWORD protocolHandle, DWORD sinkHandle)
{
    CSingleLock lock(&m_lock, TRUE);
    m_pending.push_back({requestId, address ? address : "", cookie ? cookie : "", download, protocolHandle, sinkHandle});
}

bool GrabberLinkTable::RemovePending(SessionManager* download)
{
    PendingFetch entry;
    return TakePending(download, entry);
}

bool GrabberLinkTable::TakePending(SessionManager* download, PendingFetch& entry)
{
    CSingleLock lock(&m_lock, TRUE);
    for (size_t i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].download == download) {
            entry = m_pending[i];
            m_pending.erase(m_pending.begin() + i);
            return true;
        }
    }
    return false;
}

int GrabberLinkTable::GetPendingCount()
{
    CSingleLock lock(&m_lock, TRUE);
    return static_cast<int>(m_pending.size());
}

void GrabberLinkTable::StopAll()
{
    std::vector<PendingFetch> pending;
    {
        CSingleLock lock(&m_lock, TRUE);
        pending.swap(m_pending);
    }
    for (const PendingFetch& p : pending) {
        SessionManager* download = p.download;
        if (!download)
            continue;
        try {
            if (!download->IsBusy()) {
                download->CoverUpTheTraces();
                delete download;
                continue;
            }
            // Its thread still uses it: stopped now, its traces removed and the object deleted once
            // the thread has left it (a flag set here could come too late for the thread to see).
            download->coverUpOnDelete = 1;
            download->StopDownload();
            GetPendingDeleteList().Add(download);
        } catch (...) {
        }
    }
}
