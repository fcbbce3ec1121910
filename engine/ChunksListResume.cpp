// engine/ChunksListResume.cpp
// At resume: the stored chain is walked once and left clean for InitFirst and InsertFromReg.
#include "engine/ChunksList.h"
#include "engine/Connection.h"
#include "engine/DiskSpace.h"
#include "engine/EngineServices.h"
#include "engine/SessionRecords.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include <cstring>
#include <new>
#include <set>

namespace {

bool ReadDownloadValues(long id, std::string* workFile, __int64* size, double* duration, QvErrorHandler* log,
                        bool* haveName)
{
    char path[64];
    std::snprintf(path, sizeof(path), "Software\\OrvexData\\%ld", id);
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return false;
    char name[1040];
    DWORD type = 0, length = sizeof(name) - 1;
    *haveName = RegQueryValueExA(key, "LocalFileName", NULL, &type, (BYTE*)name, &length) == ERROR_SUCCESS &&
                (type == REG_SZ || type == REG_EXPAND_SZ) && length > 1;
    if (*haveName) {
        name[length] = 0;
        *workFile = name;
    }
    __int64 v = 0;
    length = sizeof(v);
    if (RegQueryValueExA(key, "FileSize", NULL, &type, (BYTE*)&v, &length) == ERROR_SUCCESS &&
        length == sizeof(v) && v >= 0) {
        *size = v;
        LogFormat(log, "Loading old file size %I64d Bytes from registry\n", v);
    } else {
        *size = 0;
        LogFormat(log, "Cannot find old file size in registry.\n");
    }
    double d = 0;
    length = sizeof(d);
    if (duration && RegQueryValueExA(key, "Duration", NULL, &type, (BYTE*)&d, &length) == ERROR_SUCCESS &&
        length == sizeof(d))
        *duration = d;
    RegCloseKey(key);
    return true;
}

// The part file's size when it can be opened for reading and writing; false when it cannot.
bool MeasurePart(const std::string& path, __int64* size)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    *size = 0;
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER s;
    bool ok = GetFileSizeEx(h, &s) != 0;
    CloseHandle(h);
    if (ok)
        *size = s.QuadPart;
    return ok;
}

// Whether the file at path holds, from offset on, the first bytes of the part (up to 64 KiB).
bool HoldsPartAt(const std::string& path, __int64 offset, const std::string& part)
{
    const DWORD kCompared = 65536;
    std::string a(kCompared, '\0'), b(kCompared, '\0');
    DWORD gotA = 0, gotB = 0;
    HANDLE h = CreateFileA(part.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool readB = ReadFile(h, &b[0], kCompared, &gotB, NULL) && gotB > 0;
    CloseHandle(h);
    h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    const bool readA = offset >= 0 && SetFilePointerEx(h, at, NULL, FILE_BEGIN) && ReadFile(h, &a[0], gotB, &gotA, NULL);
    CloseHandle(h);
    return readA && readB && gotA == gotB && a.compare(0, gotA, b, 0, gotB) == 0;
}

// A part whose range skipped packets holds its own bytes up to the skipped bytes before the next
// range, and a part appended to it starts there; the next part's count may already have been added
// to this one (a stop between the two writes), and then its bytes start later and the count is
// taken back.  Where this part's own bytes end, or `otherwise` when the bytes show neither.
__int64 OwnEndBeforeAppendedPart(HKEY key, const std::string& curName, const std::string& part, __int64 gap,
                                 const char* curSk, const char* recSk, DWORD packetSize, DWORD* skipped,
                                 __int64 otherwise, QvErrorHandler* log)
{
    const __int64 skippedBytes = (__int64)*skipped * packetSize;
    if (HoldsPartAt(curName, gap - skippedBytes, part))
        return gap - skippedBytes;
    DWORD recSkipped = 0;
    ReadChListDword(key, recSk, &recSkipped);
    const __int64 moved = (__int64)recSkipped * packetSize;
    if (moved <= 0 || moved > skippedBytes || !HoldsPartAt(curName, gap - skippedBytes + moved, part))
        return otherwise;
    LogFormat(log, "The skipped count of %s was added to %s already: it is taken back.\n", recSk, curSk);
    *skipped -= recSkipped;
    WriteChListDword(key, curSk, *skipped);
    return gap - skippedBytes + moved;
}

DWORD TruncateFile(const std::string& path, __int64 size, QvErrorHandler* log)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() ? GetLastError() : 1;
    LARGE_INTEGER d;
    d.QuadPart = size;
    DWORD rc = 0;
    if (!SetFilePointerEx(h, d, NULL, FILE_BEGIN)) {
        rc = GetLastError();
        LogFormat(log, "SetFilePointer failed, err = %ld\n", (long)rc);
    } else if (!SetEndOfFile(h)) {
        rc = GetLastError();
        LogFormat(log, "SetEndOfFile failed, err = %ld\n", (long)rc);
    }
    CloseHandle(h);
    return rc;
}

} // namespace

int ChunksList::SetDownlID(long id, int timeBased, int moveToTargetFlag, long project, long item,
                           const char* workFile, __int64 size, HWND notify, int notifyValue)
{
    try {
        downloadId = id;
        m_timeBased = timeBased;
        moveToTarget = moveToTargetFlag;
        grabberProject = project;
        grabberItem = item;
        notifyWnd = notify;
        notifyParam = notifyValue;
        resumedBytes = 0;
        downloadedSeconds = 0;
        fileSize = 0;
        duration = 0;
        lastPartStart = 0;
        lastPartID = 0;
        maxID = 0;
        valuesCount = 0;
        m_fromRegSteps = 0;
        if (!BuildChListKeyPath(id, project, item, m_keyPath)) {
            if (hKey)
                RegCloseKey(hKey);
            hKey = NULL;
            return 0;
        }
        OpenKey(m_keyPath);
        if (!hKey)
            return 0;
        if (timeBased)
            return OnSDID(workFile, size);
        fromRegistry = 0;
        ChListRecord rec0;
        if (ReadChListRecord(hKey, "0", &rec0) == ERROR_SUCCESS) {
            std::string name;
            if (id) {
                bool haveName = false;
                ReadDownloadValues(id, &name, &fileSize, NULL, log, &haveName);
                if (!haveName) {
                    Log("Cannot find old localFileName in registry.\n");
                    return -1;
                }
                LogFormat(log, "Loading old localFileName - %s from registry\n", name.c_str());
            } else {
                if (!workFile)
                    return -1;
                name = workFile;
                fileSize = size;
            }
            CheckAlternative(0, name.c_str());
            Log("Rebuilding old downloaded files before resume.\n");
            __int64 first = 0;
            DWORD error = 0;
            if (!GetFileSizeByName(name.c_str(), &first, &error))
                LogFormat(log, "Error reading first chunk, errcode = %d.\n", (int)error);
            resumedBytes = assembledBytes = first;
            fromRegistry = 1;
            int rc = RebuildChain(name.c_str());
            if (rc)
                return rc;
            rc = CutLastPartToTheFile(name.c_str());
            if (rc)
                return rc;
        }
        RegFlushKey(hKey);
        OpenKey(m_keyPath);
        DWORD values = CountChListValues(hKey);
        valuesCount = (int)values;
        if (values)
            LogFormat(log, "Values counter in the registry subkey = %d\n", valuesCount);
        else
            Log("Cannot find registry subkeys counter.\n");
        m_fromRegLimit = valuesCount + 1;
        int largest = LargestChListId(hKey);
        maxID = largest > 0 ? largest : 0;
        rebuilt = 1;
        if (resumedBytes && fileSize && Progress()) {
            SessionInfo info = {fileSize, resumedBytes, 0};
            SendRecordCommand(Progress(), ID_PRG_SESSION_INFO, kRecordSessionInfo, &info);
        }
        return 0;
    } catch (...) {
        Log("Unknown error during ChunksList::SetDownlID()\n");
        if (log)
            log->SetExitMessage(GetFixedText(20047));
        return -1;
    }
}

// Walks the chain from record "0".  Parts that touch are joined, an overlap is trimmed, a missing or
// empty part is dropped.  A loop, a broken link or a range out of order ends the chain at the
// current part, whose connection then fetches the rest again.
int ChunksList::RebuildChain(const char* workFile)
{
    RebuildCursor cur = {0, 0};
    ChListRecord rec;
    if (ReadChListRecord(hKey, "0", &rec) != ERROR_SUCCESS)
        return 0;
    std::set<int> seen;
    seen.insert(0);
    DWORD limit = CountChListValues(hKey) + 1;
    for (DWORD steps = 0;; ++steps) {
        if (rec.nextID == -1) {
            // The part that now ends the chain: the last record's own when it was kept, else the one
            // it was appended to or dropped into (whose bytes may run past the file's end).
            lastPartID = cur.id;
            lastPartStart = cur.start;
            Log("This is the last chunk. End rebuilding.\n");
            return 0;
        }
        if (steps >= limit || seen.count(rec.nextID))
            return EndChainAt(cur, "The chain of stored parts turns round. End rebuilding.\n");
        int nextID = rec.nextID;
        seen.insert(nextID);
        CheckAlternative(nextID, workFile);
        ChListRecord next;
        LONG rc = ReadChListRecord(hKey, nextID, &next);
        if (rc != ERROR_SUCCESS) {
            LogFormat(log, "Error reading registry, errCode = %d. End rebuilding.\n", (int)rc);
            return EndChainAt(cur, "The chain of stored parts is broken. End rebuilding.\n");
        }
        LogFormat(log, "Read record num. %d from registry: ID = %d, startPos = %I64d, nextID = %d\n", nextID, next.ID,
                  next.startPos, next.nextID);
        if (next.ID != nextID || next.startPos <= cur.start || (fileSize && next.startPos >= fileSize))
            return EndChainAt(cur, "A stored part is out of order. End rebuilding.\n");
        rec = next;
        int result = SettlePart(workFile, cur, rec);
        if (result)
            return result;
    }
}

// The last stored part ends at the file's end at most (the leading bytes that are not the file's
// counted, which the last range carries): bytes past it are no part of the file and are cut off.
int ChunksList::CutLastPartToTheFile(const char* workFile)
{
    if (fileSize <= 0)
        return 0;
    const std::string last = lastPartID ? PartFileName(workFile, lastPartID) : std::string(workFile);
    __int64 size = 0;
    if (!GetFileSizeByName(last.c_str(), &size))
        return 0;
    const __int64 room = fileSize + (__int64)leadBytes - lastPartStart;
    if (room < 0 || size <= room)
        return 0;
    LogFormat(log, "Part %d runs past the end of the file; it is cut to %I64d bytes.\n", lastPartID, room);
    DWORD rc = TruncateFile(last, room, log);
    if (rc)
        return (int)rc;
    resumedBytes -= size - room;
    if (lastPartID == 0)
        assembledBytes = room;
    return 0;
}

int ChunksList::EndChainAt(const RebuildCursor& cur, const char* why)
{
    Log(why);
    WriteCursorRecord(cur, -1);
    lastPartID = cur.id;
    lastPartStart = cur.start;
    return 0;
}

void ChunksList::WriteCursorRecord(const RebuildCursor& cur, int nextID)
{
    ChListRecord r = {cur.id, nextID, cur.start};
    WriteChListRecord(hKey, cur.id, r);
    LogFormat(log, "Adding record with ID %d, startPos %I64d, nextID %d\n", cur.id, cur.start, nextID);
}

// The current record skips the part before the part's record and file go, so a stop in between
// leaves either the old chain or the new one.
void ChunksList::RemoveStoredPart(const RebuildCursor& cur, const ChListRecord& rec, const std::string& part,
                                  bool deleteFile)
{
    WriteCursorRecord(cur, rec.nextID);
    char name[24];
    ChListValueName(name, rec.ID);
    DeleteChListValue(hKey, name);
    LogFormat(log, "Deleting record %s from registry\n", name);
    // A dropped part's skipped packets go with it: the range before grows over it and counts them
    // again (an appended part's count was added to the part before).
    ChListSkipName(name, rec.ID);
    DeleteChListValue(hKey, name);
    if (deleteFile && !DeleteFileA(part.c_str()))
        LogFormat(log, "Could not delete temp file %s\n", part.c_str());
}

// One stored part after the current one: dropped, appended to it, or the new current part.
int ChunksList::SettlePart(const char* workFile, RebuildCursor& cur, const ChListRecord& rec)
{
    std::string part = PartFileName(workFile, rec.ID);
    __int64 partSize = 0;
    bool opened = MeasurePart(part, &partSize);
    if (!opened)
        LogFormat(log, "Error opening file %s, errcode = %ld.\n", part.c_str(), (long)GetLastError());
    else
        LogFormat(log, "next file %s, size %I64d\n", part.c_str(), partSize);
    if (!opened || partSize == 0) {
        // Dropped: the current part's range grows over it and is fetched again.
        RemoveStoredPart(cur, rec, part, opened);
        return 0;
    }
    resumedBytes += partSize;
    std::string curName = cur.id ? PartFileName(workFile, cur.id) : std::string(workFile);
    __int64 curSize = 0;
    if (!MeasurePart(curName, &curSize))
        LogFormat(log, "Error opening file %s.\n", curName.c_str());
    LogFormat(log, "this file %s, size %I64d\n", curName.c_str(), curSize);
    char curSk[24], recSk[24];
    ChListSkipName(curSk, cur.id);
    ChListSkipName(recSk, rec.ID);
    DWORD skipped = 0, packetSize = 0;
    __int64 skippedBytes = 0;
    if (ReadChListDword(hKey, curSk, &skipped) && skipped && ReadChListDword(hKey, "mmsPacketSize", &packetSize))
        skippedBytes = (__int64)skipped * packetSize;
    const __int64 gap = rec.startPos - cur.start;
    __int64 keep = curSize > gap ? gap : -1;
    if (curSize > 0 && skippedBytes > 0 && curSize + skippedBytes > gap) {
        keep = OwnEndBeforeAppendedPart(hKey, curName, part, gap, curSk, recSk, packetSize, &skipped, keep, log);
        skippedBytes = (__int64)skipped * packetSize;
    }
    if (curSize > 0 && keep >= 0 && keep < curSize) {
        LogFormat(log, "Chunk order violation error, cInf.ID %d, startPos %I64d\n", cur.id, cur.start);
        LogFormat(log, "Try rollback, set chunksize to %I64d\n", keep);
        DWORD trc = TruncateFile(curName, keep, log);
        if (trc)
            return (int)trc;
        resumedBytes -= curSize - keep;
        if (cur.id == 0)
            assembledBytes = keep;
        // Cut back, it touches the part (a join stopped before it dropped the parts it had
        // appended leaves the working file so): the part is appended as any touching part is.
        curSize = keep;
    }
    if (curSize + skippedBytes == gap) {
        int result = AppendStoredPart(curName, part, workFile);
        if (result)
            return result;
        DWORD recSkipped = 0;
        if (ReadChListDword(hKey, recSk, &recSkipped)) {
            WriteChListDword(hKey, curSk, skipped + recSkipped);
            DeleteChListValue(hKey, recSk);
        }
        RemoveStoredPart(cur, rec, part, true);
        return 0;
    }
    cur.id = rec.ID;
    cur.start = rec.startPos;
    LogFormat(log, "Set curID %d, curPos %I64d\n", cur.id, cur.start);
    return 0;
}

int ChunksList::AppendStoredPart(const std::string& curName, const std::string& part, const char* workFile)
{
    HANDLE dest = CreateFileA(curName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (dest == INVALID_HANDLE_VALUE)
        return (int)(GetLastError() ? GetLastError() : 1);
    LARGE_INTEGER zero = {};
    SetFilePointerEx(dest, zero, NULL, FILE_END);
    char drive[3];
    GetDriveOfPath(workFile, drive);
    int result = AppendFile(dest, part.c_str(), drive, 0);
    if (result == 0)
        FlushFileBuffers(dest);
    CloseHandle(dest);
    return result == 30076 ? 0 : result;
}

void ChunksList::CheckAlternative(int a, const char* workFile)
{
    try {
        char altName[24];
        ChListValueName(altName, a, "a");
        ChListRecord alt;
        if (!hKey || ReadChListRecord(hKey, altName, &alt) != ERROR_SUCCESS)
            return;
        std::string raced = a ? PartFileName(workFile, a) : std::string(workFile);
        std::string other = PartFileName(workFile, alt.ID);
        // A race is settled only on the range it raced: its own part file (no part of the chain),
        // starting where that range starts.  Anything else would move bytes over another part or
        // to another offset.
        ChListRecord racedRecord, named;
        const bool racedKnown = ReadChListRecord(hKey, a, &racedRecord) == ERROR_SUCCESS;
        const bool namesPart = alt.ID > 0 && ReadChListRecord(hKey, alt.ID, &named) == ERROR_SUCCESS;
        if (alt.ID <= 0 || alt.ID == a || namesPart || !racedKnown || alt.startPos != racedRecord.startPos) {
            LogFormat(log, "The stored race %s does not fit its range; it is dropped.\n", altName);
            if (alt.ID > 0 && alt.ID != a && !namesPart)
                DeleteFileA(other.c_str());
            DeleteChListValue(hKey, altName);
            return;
        }
        {
            ChunkFile rf, of;
            DWORD rc = rf.OpenForAppend(raced.c_str());
            if (!rc)
                rc = of.OpenForAppend(other.c_str());
            if (rc) {
                LogFormat(log, "Opening file error during check alternative for record %d, errcode = %ld\n", a,
                          (long)rc);
                return;
            }
            __int64 racedSize, otherSize;
            if (!rf.GetSize(&racedSize) || !of.GetSize(&otherSize)) {
                LogFormat(log, "Getting file size error during check alternative for record %d, errcode = %ld\n",
                          a, (long)GetLastError());
                return;
            }
            rf.Close();
            of.Close();
            if (otherSize > racedSize) {
                // One step: when the move fails the raced part is still there.
                if (!MoveFileExA(other.c_str(), raced.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                    LogFormat(log, "Could not rename temp file %s, errcode = %ld\n", other.c_str(),
                              (long)GetLastError());
                    return;
                }
            } else if (!DeleteFileA(other.c_str())) {
                LogFormat(log, "Could not delete temp file %s\n", other.c_str());
            }
        }
        LONG rc = DeleteChListValue(hKey, altName);
        if (rc != ERROR_SUCCESS)
            LogFormat(log, "Error during deleting record with num %s, errcode = %ld\n", altName, (long)rc);
    } catch (...) {
        Log("Unknown error during ChunksList::CheckAlternative().\n");
    }
}
