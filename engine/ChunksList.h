// engine/ChunksList.h
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "engine/ChListRecord.h"
#include "engine/RunView.h"
#include "platform/mfc/CCriticalSection.h"

class CompletionObserver;
class Connection;
class QvErrorHandler;

// One range of a download: its connection, its part file and its ChList record.
class ChunksListItem {
public:
    ChunksListItem();
    ~ChunksListItem();
    ChunksListItem(const ChunksListItem&) = delete;
    ChunksListItem& operator=(const ChunksListItem&) = delete;

    void Log(const char* text);
    int set_fileName(const char* path);
    void savesk(DWORD count);
    DWORD getsk();
    void set_mmsPacketSize(DWORD size);
    void SetMmsIndexFlag();
    bool IsMmsIndex();
    void UpdateStartInReg();
    // The connection reached the next range: the next range, its part file and record go.
    void JoinWithNext();
    // Writes the item's record from what the item knows; the registry is never read for it.
    void WriteRecord();
    ChListRecord MakeRecord() const;

    Connection* conn;
    __int64 startPos;
    char* fileName;
    int isCmpleted;
    int altN;
    DWORD startTime;
    DWORD endTime;
    DWORD skipBytes;
    int nextRecID;
    std::string nextPartName;
    ChunksListItem* next;
    ChunksListItem* altervative;
    int ID;
    QvErrorHandler* log;
    HKEY hKey;

    // Where the part file begins in the file (the record's startPos) and the record's nextID.
    __int64 m_recordStart;
    int m_recordNext;
};
typedef ChunksListItem ChListItem;

// The byte ranges of one download while it runs, mirrored into its ChList records.  The worker
// thread changes it; the user-interface thread only takes snapshots (GetMissingRanges) under m_lock.
class ChunksList {
public:
    ChunksList();
    ~ChunksList();
    ChunksList(const ChunksList&) = delete;
    ChunksList& operator=(const ChunksList&) = delete;

    // Binds the list to the download's records; at resume rebuilds the stored chain first.
    int SetDownlID(long id, int timeBased, int moveToTarget, long project, long item, const char* workFile,
                   __int64 fileSize, HWND notifyWnd, int notifyParam);
    int InitFirst(Connection* conn, const char* path);
    // 1 when the connection got a range: a stored one first, else the upper half of the largest.
    int Insert(Connection* conn, int force, int unit, __int64 base);
    int NeedNewConnection(int unit);
    int InsertFromReg(Connection* conn);
    void CheckLast(ChunksListItem* item, int nextID);
    void MergeWithNext(ChunksListItem* item);
    // 1 when every range is complete and no stored range waits to be handed out.
    int AllCompleted();
    void CloseAllFiles();
    void SaveDataFromRAM();
    void Erase();
    void ResetChListKey();
    // Every value of the key but record "0".
    void DropRecordsButFirst();
    void SetZipCentralDir(__int64 pos, BYTE pending);
    int AddAlternative(ChunksListItem* slow, Connection* c2);
    int ApplyAlternative(ChunksListItem* winner);
    int CreateNewItem(ChunksListItem** out, Connection* conn);
    ChunksListItem* FindLargestRemaining(int unit, __int64* left);
    ChunksListItem* FindChunkWithZipCentralDir(__int64* left);
    void Log(const char* text);
    int ItemCount();

    // Joins the parts into the working file (the head's part file), where it lies, and writes the
    // completion record "joined" (engine/CompletionState.h); the file is moved to its name later,
    // by the controller.  flags: CompletionFlag values for the steps after the join.  0, or the
    // failure with every part not yet appended and its record kept: 30064 when a range is missing
    // or the parts do not meet end to end (nothing is touched then), 30047 short of space, 30016
    // stopped (the completion observer said so between two blocks).
    int JoinFile(DWORD skipLead, DWORD flags);
    int AppendFile(HANDLE destination, const char* part, const char* drive, DWORD skip);
    int CheckDiskFree(__int64 needed, const char* drive);

    int OnSDID(const char* workFile, __int64 size);
    void CheckAlternative(int id, const char* workFile);
    void CalcDownloadedSeconds();

    // Missing ranges of the items that have a connection, copied under the lock.
    void GetMissingRanges(std::vector<MissingRange>* out, double durationSeconds);

    int moveToTarget;
    long grabberProject;
    long grabberItem;
    HWND notifyWnd;
    int notifyParam;
    double downloadedSeconds;
    ChunksListItem* head;
    ChunksListItem* tail;
    long downloadId;
    int lastID;
    int maxID;
    __int64 resumedBytes;
    __int64 fileSize;
    __int64 realSize;
    double duration;
    __int64 splitUnit;
    int valuesCount;
    int fromRegistry;
    int rebuilt;
    QvErrorHandler* log;
    HWND* progressWnd;
    HKEY hKey;
    ChunksListItem* zipItem;
    BYTE zipPending;
    __int64 zipPos;
    int lastPartID;
    __int64 lastPartStart;
    __int64 assembledBytes;

    int m_timeBased;
    // Bytes at the start of the file that are not the file's (the URL's exLenToSkip): the last
    // range carries as many more.
    DWORD leadBytes = 0;
    // The download's controller while a driver runs the list (null: nobody to tell).
    CompletionObserver* completion = nullptr;
    // Guards the links of the items against a reader on another thread.
    CCriticalSection m_lock;

private:
    HWND Progress() const { return progressWnd ? *progressWnd : NULL; }
    int TakeNewId();
    void LinkInOrder(ChunksListItem* item);
    void Unlink(ChunksListItem* item);
    void DestroyItem(ChunksListItem* item);
    void DeletePartFile(const char* path);
    void OpenKey(const char* path);
    bool SplitStart(Connection* conn, ChunksListItem* chosen, ChunksListItem* item, __int64 left, bool zipMode,
                    int force, int unit, __int64 base, __int64* start);
    void LinkSplit(ChunksListItem* chosen, ChunksListItem* item);
    bool StoredRangeEnd(Connection* conn, ChunksListItem* item, const ChListRecord& rec);
    int ResumeFirst(Connection* conn, ChunksListItem* item, const char* path, ChListRecord* rec0);
    bool m_lastFromRegComplete;
    int m_fromRegSteps;
    int m_fromRegLimit;
    char m_keyPath[160];
    // Resume rebuild and join helpers (ChunksListResume.cpp, ChunksListJoin.cpp).
    struct RebuildCursor {
        int id;
        __int64 start;
    };
    int RebuildChain(const char* workFile);
    int EndChainAt(const RebuildCursor& cur, const char* why);
    int CutLastPartToTheFile(const char* workFile);
    void WriteCursorRecord(const RebuildCursor& cur, int nextID);
    void RemoveStoredPart(const RebuildCursor& cur, const ChListRecord& rec, const std::string& part,
                          bool deleteFile);
    int SettlePart(const char* workFile, RebuildCursor& cur, const ChListRecord& rec);
    int AppendStoredPart(const std::string& curName, const std::string& part, const char* workFile);
    int JoinParts(HANDLE destination, const char* destinationName, const char* drive);
    void DropAppendedParts(ChunksListItem* end);
    bool CheckJoinable(DWORD skipLead);
    void ClearRangeRecords();
    void ClearValues(bool keepFirst);
    bool ReadTimeBasedValues(std::string* name);
    void SettleAppendMark(const std::string& name);
    int SettleTimePart(const std::string& name, int* curID, __int64* curStart, const ChListRecord& rec);
    int OpenForWritingFailed();
    int CopyBlocks(HANDLE source, HANDLE destination, void* buffer, DWORD capacity, __int64 count, __int64 size);
};

// "%s%d": the part file of a range.
std::string PartFileName(const char* workFile, int id);
// printf into the download log.
void LogFormat(QvErrorHandler* log, const char* format, ...);
