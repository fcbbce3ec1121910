// grabber/engine/GrPrDB.h
#pragma once
#include "grabber/engine/FileTypeIconCache.h"
#include "grabber/engine/GrArrays.h"
#include "grabber/engine/GrDbFile.h"
#include "platform/mfc/CCriticalSection.h"
#include <functional>
#include <string>
#include <vector>

class GrItem;

// An item's secrets as its record keeps them: protected, or as an older file held them.
struct GrStoredSecrets {
    std::string cookie;
    std::string password;
    std::string postData;
};

// The project database: every item's record in the ".pdb" file, addressed by the main index, and the
// sorted indexes that give the site window its orders and the engine its searches.  Items are never
// deleted, only the whole database is.  One lock is held over every change and search of the indexes,
// the main index and the item count: the engine's two threads and the site window use them at once.
class GrPrDB {
public:
    enum {
        kHeaderSize = 120,
        kTrailerSize = 36,
        kSpare = 256,
        kMaxSlot = 65535,
        kMaxRecord = kMaxSlot - kSpare,  // header and strings (with the trailer or the compact arrays)
        kCompactLimit = 5000,
        kFlagExtended = 1,
        kFlagWide = 2,
    };
    enum { kNoMemory = -3 };
    // The sort and search indexes, in their files' order.
    enum Index {
        kUrlIndex,
        kFileNameIndex,
        kSavePathIndex,
        kNameRegistry,
        kTypeIndex,
        kDescriptionIndex,
        kSizeIndex,
        kStatusIndex,
        kIndexCount,
    };
    // Pack and unpack work in blocks of this many bytes.
    enum { kBlock = 102400 };
    enum { kDiskFull = 30047 };

    GrPrDB();
    virtual ~GrPrDB();
    GrPrDB(const GrPrDB&) = delete;
    GrPrDB& operator=(const GrPrDB&) = delete;

    DWORD Open(const wchar_t* basePath, bool keepExisting);
    void Reset();
    int LoadIndexes();
    // False (and a line in the global error log) when an index file could not be written.
    bool SaveIndexes();
    // The new item's index, or kNoMemory when its record cannot be built (also when it would not fit
    // the largest slot).
    long AddItem(long urlCountSeen, long urlPosition, const GrItem& item);
    // False when the record could not be built or written; the item's old record stays then.
    bool WriteItem(long index, const GrItem& item);
    bool ReadItem(long index, GrItem& item, bool sharedRead);
    // Reads many items at once, as a view of the whole project needs them: the records are read in
    // the file's order, a block at a time, and each one that reads right is given to take with its
    // place in indexes.  Reads through the shared handle, as ReadItem with sharedRead.
    void ReadItems(const std::vector<long>& indexes, const std::function<void(size_t at, GrItem& item)>& take);
    bool FindByUrl(const char* url, long& out);
    // Every entry of an equal name is looked at: the item found is one other than self when there is
    // one (self -1: any).
    bool FindLocalName(const wchar_t* path, long& position, long& item, long self = -1);
    bool FindLocalPath(const wchar_t* path, long& out);
    void AddLocalNameIndex(const wchar_t* path, long item);
    void SetLocalPathIndex(const wchar_t* path, long item, bool removeOld);
    void SetTypeIndex(long typeId, long item, bool removeOld);
    void SetDescriptionIndex(const char* text, long item, bool removeOld);
    void SetSizeIndex(__int64 size, long item, bool removeOld);
    void SetStatusIndex(BYTE status, long item, bool removeOld);
    void AddNameIndex(const char* fileName, long item);
    BYTE HasDownloadRecord(long index);
    void ListFiles();
    void DeleteFiles();
    void Close();
    int PackFiles();
    int UnpackFiles();

    long GetItemCount();
    // The item index of an entry of an index (a copy, taken under the lock); -1 outside it.
    long GetIndexCount(Index which);
    long GetIndexEntry(Index which, long position);
    const std::vector<std::wstring>& GetFiles() const { return m_files; }
    const std::wstring& GetBasePath() const { return m_basePath; }

    // The record of an item: its slot (header, strings, and the arrays or the trailer) and, in the
    // extended form, the extension area after it.  Lengths in 32 bits: 0 when it passes kMaxRecord.
    static DWORD RecordLength(const GrItem& item, const GrStoredSecrets& secrets, DWORD* extensionLength);
    static std::string BuildRecord(const GrItem& item, const GrStoredSecrets& secrets, DWORD slotLength,
                                   DWORD extensionLength);
    // Fills the item from a slot and its extension area; false when the bytes do not hold a record.
    static bool ParseRecord(const std::string& slot, const std::string& extension, GrItem& item);
    // The trailer's extension length of an extended slot, 0 for a compact one or bytes of neither.
    static DWORD ExtensionLengthOf(const std::string& slot);
    // Protects the item's secrets for its record.
    static GrStoredSecrets StoreSecrets(const GrItem& item);
    // The strings of a record, in their order.
    enum Field {
        kFieldUrl,
        kFieldContentType,
        kFieldFileName,
        kFieldTempFile,
        kFieldSavePath,
        kFieldCookie,
        kFieldDescription,
        kFieldUserName,
        kFieldPassword,
        kFieldTypeName,
        kFieldCachedCopy,
        kFieldFinalUrl,
        kFieldLastModified,
        kFieldOriginalName,
        kFieldCount,
    };
    // One string of a slot (narrow, or wide for the two wide fields); false when the slot does not
    // hold it whole.
    static bool RecordText(const std::string& slot, int field, std::string& narrow, std::wstring& wide);

    FileTypeIconCache fileTypes;

private:
    struct Place {
        __int64 offset;
        DWORD slot;
    };
    bool PlaceOf(long index, Place& place);
    bool ReadRecord(const Place& place, bool sharedRead, std::string& slot, std::string& extension);
    bool ReadKey(long item, int field, std::string& narrow, std::wstring& wide);
    // The record's old length for a rewrite: its slot, and its extension area when it has one.
    __int64 OldLength(const Place& place);
    struct SearchResult {
        bool found;
        long position;
        bool unreadable;
    };
    SearchResult Search(long count, const std::function<bool(long, int&)>& compare);
    SearchResult SearchNarrow(GrIntArray& index, int field, const char* key);
    SearchResult SearchWide(GrIntArray& index, const wchar_t* key);
    SearchResult SearchType(long typeId);
    SearchResult SearchSize(__int64 size);
    SearchResult SearchStatus(BYTE status);
    template<class Array>
    void RemoveItemEntry(Array& index, long item);
    void InsertNarrow(GrIntArray& index, int field, const char* key, long item);
    void InsertWide(GrIntArray& index, const wchar_t* key, long item);
    void InsertUrl(long urlCountSeen, long urlPosition, const char* url, long item);
    std::vector<long> EqualNames(long position, const wchar_t* key);
    bool IndexNamesOnlyItems();
    std::wstring FileName(const wchar_t* suffix) const;

    CCriticalSection m_lock;
    GrDbFile m_file;
    GrQuadArray m_mainIndex;
    long m_count;
    std::wstring m_basePath;
    std::vector<std::wstring> m_files;
    GrIntArray m_urlIndex;
    GrIntArray m_fileNameIndex;
    GrIntArray m_savePathIndex;
    GrIntArray m_nameRegistry;
    GrPairArray m_typeIndex;
    GrIntArray m_descriptionIndex;
    GrQuadArray m_sizeIndex;
    GrPairArray m_statusIndex;
};

// True when the drive of the path has more than the bytes free for the current user, and also when
// the free space cannot be learned.
bool HasFreeSpace(const wchar_t* path, __int64 bytes);

#ifdef ORX_TEST_SEAMS
#include <cstdio>
#include <zlib.h>
// Test builds only: the calls packing and unpacking make, replaced (null members: the real calls);
// null restores them all.  freeSpace answers 1 with the free bytes, 0 when it cannot tell.
struct GrPackHooks {
    int (*gzWrite)(gzFile file, const void* data, unsigned length);
    int (*gzClose)(gzFile file);
    size_t (*fileWrite)(const void* data, size_t length, FILE* file);
    int (*freeSpace)(const wchar_t* root, unsigned __int64* bytes);
};
void SetGrPackHooksForTests(const GrPackHooks* hooks);
#endif
