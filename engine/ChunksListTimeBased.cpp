// engine/ChunksListTimeBased.cpp
// Resume rebuild of time-based (RTMP) downloads: positions are stream milliseconds and every part
// has a keyframe record.
#include "engine/ChunksList.h"
#include "engine/ChunkFile.h"
#include "engine/DiskSpace.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include <cstdio>
#include <cstring>
#include <set>

namespace {

struct KeyframeRecord {
    __int64 offset;
    DWORD time;  // 0xFFFFFFFF: the part reaches the end of the stream
    DWORD opaque;
};
static_assert(sizeof(KeyframeRecord) == 16, "keyframe records are 16 bytes");

bool ReadKeyframe(HKEY key, int id, KeyframeRecord* kf)
{
    char name[24];
    ChListValueName(name, id, "kf");
    DWORD type, size = sizeof(*kf);
    return RegQueryValueExA(key, name, NULL, &type, (BYTE*)kf, &size) == ERROR_SUCCESS && size == sizeof(*kf);
}

void WriteKeyframe(HKEY key, int id, const KeyframeRecord& kf)
{
    char name[24];
    ChListValueName(name, id, "kf");
    RegSetValueExA(key, name, 0, REG_NONE, (const BYTE*)&kf, sizeof(kf));
}

void DeleteRecordAndKeyframe(HKEY key, int id)
{
    char name[24];
    ChListValueName(name, id);
    RegDeleteValueA(key, name);
    ChListValueName(name, id, "kf");
    RegDeleteValueA(key, name);
}

// "tbAppend": a part being appended to the one before it, written before the append: {the
// current part's ID, the appended part's ID, the current part's size before}.  The records can only
// be rewritten after the append, so without it a stop in between would append the part twice.
struct AppendMark {
    int curID;
    int partID;
    __int64 sizeBefore;
};
static_assert(sizeof(AppendMark) == 16, "append marks are 16 bytes");
const char kAppendMark[] = "tbAppend";

bool ReadAppendMark(HKEY key, AppendMark* mark)
{
    DWORD type = 0, size = sizeof(*mark);
    return RegQueryValueExA(key, kAppendMark, NULL, &type, (BYTE*)mark, &size) == ERROR_SUCCESS &&
           size == sizeof(*mark) && type == REG_NONE && mark->sizeBefore >= 0;
}

} // namespace

// An append a stop cut off: while the appended part's record is still there its bytes are taken
// back out of the current part (the append is done again); once the records were rewritten it is
// done, and only the part file may be left to delete.
void ChunksList::SettleAppendMark(const std::string& name)
{
    AppendMark mark;
    if (!hKey || !ReadAppendMark(hKey, &mark))
        return;
    const std::string curName = mark.curID ? PartFileName(name.c_str(), mark.curID) : name;
    const std::string part = PartFileName(name.c_str(), mark.partID);
    // The current part's record skips the appended one from the moment the append counts.
    ChListRecord cur;
    if (ReadChListRecord(hKey, mark.curID, &cur) == ERROR_SUCCESS && cur.nextID == mark.partID) {
        __int64 now = 0;
        if (GetFileSizeByName(curName.c_str(), &now) && now > mark.sizeBefore) {
            LogFormat(log, "An append was cut off; %s goes back to %I64d bytes.\n", curName.c_str(), mark.sizeBefore);
            HANDLE h = CreateFileA(curName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, NULL);
            if (h != INVALID_HANDLE_VALUE) {
                LARGE_INTEGER at;
                at.QuadPart = mark.sizeBefore;
                if (SetFilePointerEx(h, at, NULL, FILE_BEGIN))
                    SetEndOfFile(h);
                CloseHandle(h);
            }
        }
    } else {
        DeleteRecordAndKeyframe(hKey, mark.partID);
        DeleteFileA(part.c_str());
    }
    RegDeleteValueA(hKey, kAppendMark);
}

int ChunksList::OnSDID(const char* workFile, __int64 size)
{
    try {
        ChListRecord rec;
        if (ReadChListRecord(hKey, "0", &rec) != ERROR_SUCCESS) {
            fromRegistry = 0;
            return 0;
        }
        fromRegistry = 1;
        std::string name = workFile ? workFile : "";
        if (downloadId) {
            if (!ReadTimeBasedValues(&name))
                return -1;
        } else {
            fileSize = size;
        }
        SettleAppendMark(name);
        int curID = 0;
        __int64 curStart = rec.startPos;
        std::set<int> seen;
        seen.insert(0);
        DWORD limit = CountChListValues(hKey) + 1;
        __int64 first = 0;
        DWORD error = 0;
        if (!GetFileSizeByName(name.c_str(), &first, &error))
            LogFormat(log, "Err 1231, f=%s, e=%ld.\n", name.c_str(), (long)error);
        resumedBytes = first;
        for (DWORD steps = 0; rec.nextID != -1; ++steps) {
            if (steps >= limit || seen.count(rec.nextID)) {
                ChListRecord cut = {curID, -1, curStart};
                WriteChListRecord(hKey, curID, cut);
                Log("The chain of stored parts turns round. End rebuilding.\n");
                break;
            }
            seen.insert(rec.nextID);
            ChListRecord next;
            LONG rc = ReadChListRecord(hKey, rec.nextID, &next);
            if (rc != ERROR_SUCCESS) {
                LogFormat(log, "Error reading registry, errCode = %d. End rebuilding.\n", (int)rc);
                if (log)
                    log->SetExitMessage(GetFixedText(20047));
                return -1;
            }
            rec = next;
            int result = SettleTimePart(name, &curID, &curStart, rec);
            if (result)
                return result;
        }
        lastPartID = rec.ID;
        lastPartStart = rec.startPos;
        RegFlushKey(hKey);
        OpenKey(m_keyPath);
        DWORD values = CountChListValues(hKey);
        valuesCount = (int)values / 2;
        m_fromRegLimit = (int)values + 1;
        int largest = LargestChListId(hKey);
        maxID = largest > 0 ? largest : 0;
        rebuilt = 1;
        CalcDownloadedSeconds();
        return 0;
    } catch (...) {
        Log("Unkerr ing ChLst::OnSDID 1515\n");
        if (log)
            log->SetExitMessage(GetFixedText(20047));
        return -1;
    }
}

bool ChunksList::ReadTimeBasedValues(std::string* name)
{
    char path[64];
    std::snprintf(path, sizeof(path), "Software\\OrvexData\\%ld", downloadId);
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        Log("Cannot find old localFileName (e1148)\n");
        return false;
    }
    char text[520];
    DWORD type, length = sizeof(text) - 1;
    bool found = RegQueryValueExA(key, "LocalFileName", NULL, &type, (BYTE*)text, &length) == ERROR_SUCCESS &&
                 length > 1;
    if (found) {
        text[length] = 0;
        *name = text;
    }
    length = sizeof(fileSize);
    if (RegQueryValueExA(key, "FileSize", NULL, &type, (BYTE*)&fileSize, &length) != ERROR_SUCCESS)
        fileSize = 0;
    length = sizeof(duration);
    if (RegQueryValueExA(key, "Duration", NULL, &type, (BYTE*)&duration, &length) == ERROR_SUCCESS)
        LogFormat(log, "Loading duration from registry: %f sec\n", duration);
    RegCloseKey(key);
    if (!found)
        Log("Cannot find old localFileName (e1148)\n");
    return found;
}

// A part that repeats the end of the current one (skip bytes in its record) is appended without
// them and its keyframe moves along; a part that stands alone needs a keyframe record to stay.
int ChunksList::SettleTimePart(const std::string& name, int* curID, __int64* curStart, const ChListRecord& rec)
{
    std::string part = PartFileName(name.c_str(), rec.ID);
    std::string curName = *curID ? PartFileName(name.c_str(), *curID) : name;
    __int64 partSize = 0;
    DWORD error = 0;
    if (!GetFileSizeByName(part.c_str(), &partSize, &error))
        LogFormat(log, "Err 1275, f=%s, e=%ld.\n", part.c_str(), (long)error);
    DWORD skip = (DWORD)((unsigned __int64)rec.startPos >> 32);
    KeyframeRecord kf;
    bool haveKf = ReadKeyframe(hKey, rec.ID, &kf);
    ChListRecord c = {*curID, rec.nextID, *curStart};
    bool drop = partSize == 0;
    if (!drop && skip) {
        __int64 curSize = 0;
        GetFileSizeByName(curName.c_str(), &curSize);
        HANDLE dest = CreateFileA(curName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        if (dest == INVALID_HANDLE_VALUE)
            return (int)(GetLastError() ? GetLastError() : 1);
        LARGE_INTEGER zero = {};
        SetFilePointerEx(dest, zero, NULL, FILE_END);
        char drive[3];
        GetDriveOfPath(name.c_str(), drive);
        AppendMark mark = {*curID, rec.ID, curSize};
        RegSetValueExA(hKey, kAppendMark, 0, REG_NONE, (const BYTE*)&mark, sizeof(mark));
        RegFlushKey(hKey);
        int result = AppendFile(dest, part.c_str(), drive, skip);
        if (result == 0)
            FlushFileBuffers(dest);
        CloseHandle(dest);
        if (result != 0 && result != 30076) {
            RegDeleteValueA(hKey, kAppendMark);
            return result;
        }
        if (result == 0) {
            if (!haveKf)
                Log("error!!! No keyframe found(0)\n");
            WriteChListRecord(hKey, *curID, c);
            if (haveKf) {
                kf.offset += curSize - skip;
                WriteKeyframe(hKey, *curID, kf);
            }
            DeleteRecordAndKeyframe(hKey, rec.ID);
            DeleteFileA(part.c_str());
            RegDeleteValueA(hKey, kAppendMark);
            resumedBytes += partSize - skip;
            return 0;
        }
        RegDeleteValueA(hKey, kAppendMark);
        drop = true;
    } else if (!drop && !haveKf) {
        Log("No keyframe found\n");
        drop = true;
    }
    if (drop) {
        WriteChListRecord(hKey, *curID, c);
        DeleteRecordAndKeyframe(hKey, rec.ID);
        if (DeleteFileA(part.c_str()))
            LogFormat(log, "Delete temp file %s\n", part.c_str());
        else
            LogFormat(log, "Could not delete temp file %s\n", part.c_str());
        return 0;
    }
    resumedBytes += partSize;
    *curID = rec.ID;
    *curStart = rec.startPos;
    LogFormat(log, "Set curID %d, curPos %I64d\n", *curID, *curStart);
    return 0;
}

void ChunksList::CalcDownloadedSeconds()
{
    try {
        ChListRecord rec;
        if (ReadChListRecord(hKey, "0", &rec) != ERROR_SUCCESS)
            return;
        DWORD limit = CountChListValues(hKey) + 1;
        std::set<int> seen;
        for (DWORD steps = 0; steps < limit; ++steps) {
            seen.insert(rec.ID);
            DWORD s = (DWORD)rec.startPos;
            KeyframeRecord kf;
            bool haveKf = ReadKeyframe(hKey, rec.ID, &kf);
            if (haveKf) {
                if (kf.time == 0xFFFFFFFF) {
                    if (s / 1000.0 < duration)
                        downloadedSeconds += duration - s / 1000.0;
                } else if (kf.time > s) {
                    downloadedSeconds += (kf.time - s) / 1000.0;
                } else if (kf.time < s) {
                    LogFormat(log, "error in chlist, id=%d, next=%d, starttime=%ld, ts=%ld\n", rec.ID, rec.nextID,
                              (long)s, (long)kf.time);
                }
            }
            if (rec.nextID == -1 || seen.count(rec.nextID))
                return;
            ChListRecord next;
            if (ReadChListRecord(hKey, rec.nextID, &next) != ERROR_SUCCESS)
                return;
            DWORD s2 = (DWORD)next.startPos;
            if (haveKf && kf.time != 0xFFFFFFFF && kf.time > s2)
                downloadedSeconds -= (kf.time - s2) / 1000.0;
            rec = next;
        }
    } catch (...) {
    }
}
