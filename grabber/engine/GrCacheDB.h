// grabber/engine/GrCacheDB.h
#pragma once
#include "grabber/engine/GrArrays.h"
#include "grabber/engine/GrDbFile.h"
#include "platform/mfc/CCriticalSection.h"
#include <string>

// One fetched resource as the grabber's link table keeps it.
struct GrCacheRecord {
    std::string key;          // the resource's address
    std::string cookie;       // the request's cookie string (text 1)
    std::string localCopy;    // text 2
    std::string contentType;  // text 3
    std::string typeText;     // text 4: the download's content-type text
    std::string text5;
    __int64 size = 0;
    long status = 0;          // the fetch's DownloadStatus
    long result = 0;          // its DownloadResult
    BYTE placeholder = 0;     // the flag given when added: the empty page stands for a resource not fetched
    BYTE usable = 0;
};

// The resources a project has fetched, one record per address and cookie string, in a record file
// beside the project database ("<base>.cdb"), sorted in memory by address and then cookie.  Records
// are written once and never rewritten; a real record takes the key of a placeholder.  The indexes
// live in memory only, so the records of an earlier run are not found again.  Every operation holds
// the cache's lock.
class GrCacheDB {
public:
    enum { kHeaderSize = 40, kSpare = 8, kMaxSlot = 65535 };

    GrCacheDB();
    virtual ~GrCacheDB();
    GrCacheDB(const GrCacheDB&) = delete;
    GrCacheDB& operator=(const GrCacheDB&) = delete;

    DWORD Open(const wchar_t* basePath, bool keepExisting);
    // Nothing for an empty address, or when the address and cookie are stored already (unless the
    // stored record is a placeholder and this one is not).  False when nothing was stored.
    bool Add(const GrCacheRecord& record);
    bool Lookup(const char* key, const char* cookie, long& position);
    bool Find(const char* key, const char* cookie, GrCacheRecord& record);
    bool ReadRecord(long number, std::string& key, GrCacheRecord& record, bool sharedRead);
    void Reset(bool reopen);
    void Clear();
    long GetCount();

    // A record's bytes: the header, the texts in file order with their zero bytes, 8 spare bytes; ""
    // when it would pass the largest slot.  The cookie is given as it is stored.
    static std::string BuildRecord(const GrCacheRecord& record, const std::string& storedCookie);
    static bool ParseRecord(const std::string& slot, GrCacheRecord& record);

private:
    bool ReadSlot(long number, bool sharedRead, std::string& slot);
    // <0, 0, >0 as the record's key and cookie sort before, with or after the given ones; false when
    // it cannot be read.
    bool Compare(long number, const char* key, const char* cookie, int& result);
    bool Search(const char* key, const char* cookie, long& position, bool& found);
    void DeleteCopies();
    std::wstring FileName() const;

    CCriticalSection m_lock;
    GrDbFile m_file;
    GrQuadArray m_mainIndex;
    long m_count;
    std::wstring m_basePath;
    GrIntArray m_keyIndex;
};
