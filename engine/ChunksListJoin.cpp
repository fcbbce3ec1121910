// engine/ChunksListJoin.cpp
// Joining the part files into the working file.  A join that cannot finish (or is stopped) drops
// the parts it appended and leaves every other part, its record and the chain from record "0" as
// they were, and the joined file as it was before the part that failed.
#include "engine/ChunksList.h"
#include "engine/CompletionState.h"
#include "engine/Connection.h"
#include "engine/DiskSpace.h"
#include "engine/EngineServices.h"
#include "engine/SessionRecords.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Blocks of 512 KiB: on this kind of machine a copy through buffers of 6 MB took three times as long
// (the buffer no longer stays in the processor's cache).
const DWORD kCopyBlock = 524288;
// The join's progress goes to the window this often at most, and at the end of each part: a message
// per block, answered by the window's thread, took longer than the copy itself.
const DWORD kAssembleReportMs = 100;

__int64 SizeOf(HANDLE h)
{
    LARGE_INTEGER s;
    return GetFileSizeEx(h, &s) ? s.QuadPart : -1;
}

bool SetSize(HANDLE h, __int64 size)
{
    LARGE_INTEGER d;
    d.QuadPart = size;
    return SetFilePointerEx(h, d, NULL, FILE_BEGIN) && SetEndOfFile(h);
}

} // namespace

int ChunksList::CheckDiskFree(__int64 needed, const char* drive)
{
    __int64 freeBytes;
    if (!GetDiskFreeBytes(drive, &freeBytes) || freeBytes > needed)
        return 0;
    Log("Not enough disk space to rebuild downloaded chunks.\n");
    return 1;
}

int ChunksList::AppendFile(HANDLE destination, const char* part, const char* drive, DWORD skip)
{
    HANDLE source = INVALID_HANDLE_VALUE;
    void* buffer = NULL;
    __int64 destinationStart = -1;
    int result = -1;
    try {
        source = CreateFileA(part, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        if (source == INVALID_HANDLE_VALUE) {
            LogFormat(log, "Error opening file %s, errcode = %ld.\n", part, (long)GetLastError());
            return 30005;
        }
        LARGE_INTEGER s;
        if (!GetFileSizeEx(source, &s)) {
            result = (int)GetLastError();
            LogFormat(log, "Error during GetFileSize(), errcode = %d.\n", result);
            if (log)
                log->SetExitMessage(GetFixedText(20043));
            CloseHandle(source);
            return result;
        }
        __int64 size = s.QuadPart;
        LogFormat(log, "Size of %s is %I64d\n", part, size);
        if (size == 0 || (__int64)skip >= size) {
            Log(size == 0 ? "fSize==0\n" : "startPos >= fSize\n");
            CloseHandle(source);
            return 30076;
        }
        if (CheckDiskFree(size, drive)) {
            char text[512];
            std::snprintf(text, sizeof(text), GetFixedText(20147), drive);
            if (log)
                log->SetExitMessage(text);
            Log("Disk is full. Cannot add next chunks.\n");
            CloseHandle(source);
            return 30047;
        }
        DWORD capacity = size < kCopyBlock ? (DWORD)size : kCopyBlock;
        buffer = VirtualAlloc(NULL, capacity, MEM_COMMIT, PAGE_READWRITE);
        if (!buffer) {
            LogFormat(log, "VirtualAlloc/malloc failed, error %d\n", (int)GetLastError());
            capacity /= 3;
            buffer = capacity ? VirtualAlloc(NULL, capacity, MEM_COMMIT, PAGE_READWRITE) : NULL;
            if (!buffer) {
                LogFormat(log, "VirtualAlloc/malloc failed, error %d\n", (int)GetLastError());
                if (log)
                    log->SetExitMessage(GetFixedText(20044));
                CloseHandle(source);
                return 30052;
            }
        }
        LARGE_INTEGER here = {}, zero = {};
        if (SetFilePointerEx(destination, zero, &here, FILE_CURRENT))
            destinationStart = here.QuadPart;
        __int64 count = 0;
        if (skip > 0) {
            LARGE_INTEGER d;
            d.QuadPart = skip;
            SetFilePointerEx(source, d, NULL, FILE_BEGIN);
            count = skip;
        }
        result = CopyBlocks(source, destination, buffer, capacity, count, size);
    } catch (...) {
        Log("Unknown error during ChunksList::AppendFile()\n");
        if (log)
            log->SetExitMessage(GetFixedText(20040));
        result = -1;
    }
    // A part that was only partly copied is taken back out, so a later attempt copies it whole.
    if (result != 0 && destinationStart >= 0) {
        __int64 now = SizeOf(destination);
        if (now > destinationStart) {
            assembledBytes -= now - destinationStart;
            SetSize(destination, destinationStart);
        }
    }
    if (buffer)
        VirtualFree(buffer, 0, MEM_RELEASE);
    if (source != INVALID_HANDLE_VALUE)
        CloseHandle(source);
    return result;
}

int ChunksList::CopyBlocks(HANDLE source, HANDLE destination, void* buffer, DWORD capacity, __int64 count,
                           __int64 size)
{
    DWORD reported = GetTickCount();
    while (count < size) {
        if (completion && completion->StopRequested()) {
            Log("Stopped while joining; what is joined stays.\n");
            return 30016;
        }
        DWORD got = 0, written = 0;
        if (!ReadFile(source, buffer, capacity, &got, NULL) || got == 0) {
            int e = (int)(GetLastError() ? GetLastError() : ERROR_HANDLE_EOF);
            LogFormat(log, "Fatal Read Error %d\n", e);
            if (log)
                log->SetExitMessage(GetFixedText(20046));
            return e;
        }
        if (!ChunkFileWriteRaw(destination, buffer, got, &written) || written != got) {
            int e = (int)(GetLastError() ? GetLastError() : ERROR_DISK_FULL);
            LogFormat(log, "Fatal Write Error %d\n", e);
            char text[512] = "";
            FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, (DWORD)e,
                           MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof(text), NULL);
            if (log)
                log->SetExitMessage(text);
            return e;
        }
        count += got;
        assembledBytes += got;
        if (Progress() && (count >= size || GetTickCount() - reported >= kAssembleReportMs)) {
            SendRecordCommand(Progress(), ID_ASSEMBLE_PROGRESS, kRecordAssembled, &assembledBytes);
            reported = GetTickCount();
        }
    }
    return 0;
}

// Every range complete and the parts laid end to end, in server offsets: the leading bytes that are
// not the file's lie at the start of the first part, and the last range carries as many more at
// the end of the file.  Otherwise a join would shift or lose bytes.
bool ChunksList::CheckJoinable(DWORD skipLead)
{
    if (fromRegistry == 1) {
        Log("Stored parts are still to be fetched, nothing is joined.\n");
        return false;
    }
    for (ChunksListItem* p = head; p; p = p->next) {
        if (!p->isCmpleted) {
            LogFormat(log, "This file has flag isCmpleted = 0, it has not been added.\n");
            return false;
        }
        if (p->altN == 2 || m_timeBased || p->skipBytes)
            continue;
        __int64 size = 0;
        GetFileSizeByName(p->fileName, &size);
        if (ChunksListItem* n = p->next) {
            char skipName[24];
            ChListSkipName(skipName, p->ID);
            DWORD skipped = 0;
            if (ReadChListDword(hKey, skipName, &skipped) && skipped)
                continue;
            if (p->m_recordStart + size != n->m_recordStart) {
                LogFormat(log, "Part %d ends at %I64d but part %d starts at %I64d.\n", p->ID, p->m_recordStart + size,
                          n->ID, n->m_recordStart);
                return false;
            }
        } else {
            __int64 known = head->conn && head->conn->fileSize ? head->conn->fileSize : fileSize;
            if (known > 0 && p->m_recordStart + size != known + (__int64)skipLead) {
                LogFormat(log, "Part %d ends at %I64d, the file at %I64d.\n", p->ID, p->m_recordStart + size,
                          known + (__int64)skipLead);
                return false;
            }
        }
    }
    return true;
}

int ChunksList::JoinFile(DWORD skipLead, DWORD flags)
{
    // A join logs a few lines per part: the log stays open for all of them.
    LogHold hold(log);
    HANDLE destination = INVALID_HANDLE_VALUE;
    try {
        if (!head)
            return 0;
        CloseAllFiles();
        if (!CheckJoinable(skipLead)) {
            char text[1024];
            std::snprintf(text, sizeof(text), GetFixedText(20588), log ? log->GetLogPath() : "");
            if (log)
                log->SetExitMessage(text);
            return 30064;
        }
        Log("Assembling all downloaded portions into one file...\n");
        CompletionPoint("join: begin");
        if (completion)
            completion->OnJoining();
        if (Progress())
            SendMessageA(Progress(), WM_COMMAND, ID_STATUS_CHANGED, 0);
        if (notifyWnd)
            SendMessageA(notifyWnd, WM_COMMAND, ID_STATUS_CHANGED, (LPARAM)notifyParam);
        // The parts go onto the working file where it lies; the file reaches its name only after
        // the join (SessionManager::RenameLocalFile), so no name ever holds a part-joined file.
        destination = CreateFileA(head->fileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        if (destination == INVALID_HANDLE_VALUE)
            return OpenForWritingFailed();
        char drive[3];
        GetDriveOfPath(head->fileName, drive);
        int rc = JoinParts(destination, head->fileName, drive);
        if (rc) {
            CloseHandle(destination);
            return rc;
        }
        realSize = SizeOf(destination);
        if (realSize < 0) {
            LogFormat(log, "Error during GetFileSize(), errcode = %ld.\n", (long)GetLastError());
            realSize = 0;
        }
        FlushFileBuffers(destination);
        CloseHandle(destination);
        destination = INVALID_HANDLE_VALUE;
        CompletionRecord record = {kStepJoined, flags & kCompletionGzip, realSize,
                                   (__int64)skipLead < realSize ? (__int64)skipLead : realSize};
        if (hKey)
            WriteCompletionRecord(hKey, record);
        CompletionPoint("joined");
        ClearRangeRecords();
        LogFormat(log, "Rebuilding complete, real size = %I64d\n", realSize);
        if (completion)
            completion->OnJoined(record);
        return 0;
    } catch (...) {
        if (destination != INVALID_HANDLE_VALUE)
            CloseHandle(destination);
        Log("Unknown error during ChunksList::JoinFile()\n");
        if (log)
            log->SetExitMessage(GetFixedText(20041));
        return -1;
    }
}

void ChunksList::DropRecordsButFirst()
{
    ClearValues(true);
}

// The ranges' records go once the completion record stands: it alone says what is left.
void ChunksList::ClearRangeRecords()
{
    ClearValues(false);
}

void ChunksList::ClearValues(bool keepFirst)
{
    if (!hKey)
        return;
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof(name);
        LONG rc = RegEnumValueA(hKey, i, name, &length, NULL, NULL, NULL, NULL);
        if (rc == ERROR_MORE_DATA)
            continue;
        if (rc != ERROR_SUCCESS)
            break;
        if (!IsCompletionValueName(name) && !(keepFirst && std::strcmp(name, "0") == 0))
            names.push_back(name);
    }
    for (const std::string& name : names)
        DeleteChListValue(hKey, name.c_str());
    RegFlushKey(hKey);
}

int ChunksList::OpenForWritingFailed()
{
    int e = (int)GetLastError();
    LogFormat(log, "Error opening local file for writing, errcode = %ld.\n", (long)e);
    if (log)
        log->SetExitMessage(GetFixedText(20042));
    return e ? e : -1;
}

int ChunksList::JoinParts(HANDLE destination, const char* destinationName, const char* drive)
{
    __int64 size = SizeOf(destination);
    if (size < 0) {
        LogFormat(log, "Error during GetFileSize(), errcode = %d.\n", (int)GetLastError());
        size = 0;
    }
    assembledBytes = size;
    if (Progress())
        SendRecordCommand(Progress(), ID_ASSEMBLE_PROGRESS, kRecordAssembled, &assembledBytes);
    LogFormat(log, "Size of %s is %I64d\n", destinationName, size);
    LARGE_INTEGER zero = {};
    SetFilePointerEx(destination, zero, NULL, FILE_END);
    // Every part is appended first, with the chain and the parts left as they are: a kill meanwhile
    // leaves a working file longer than record "0" says, which the next start's rebuild cuts back.
    // One flush then brings all the joined bytes to the disk before any part goes (a flush after
    // each part cost as much again as the copy).
    int rc = 0;
    ChunksListItem* appendedEnd = head->next;
    for (; appendedEnd; appendedEnd = appendedEnd->next) {
        LogFormat(log, "Adding file %s to file %s.\n", appendedEnd->fileName, destinationName);
        rc = AppendFile(destination, appendedEnd->fileName, drive, appendedEnd->skipBytes);
        if (rc == 30076)
            rc = 0;
        if (rc)
            break;
        CompletionPoint("join: part appended");
    }
    if (head->next != appendedEnd) {
        FlushFileBuffers(destination);
        DropAppendedParts(appendedEnd);
    }
    return rc;
}

// The parts before `end` are in the working file and on disk: each leaves the chain, its record
// and its file go, so a later attempt on the same list goes on from `end`.
void ChunksList::DropAppendedParts(ChunksListItem* end)
{
    for (ChunksListItem* p = head->next; p && p != end; p = head->next) {
        if (hKey) {
            char skipName[24];
            ChListSkipName(skipName, p->ID);
            DWORD skipped = 0, skip0 = 0;
            if (ReadChListDword(hKey, skipName, &skipped) && skipped > 0) {
                ReadChListDword(hKey, "sk0", &skip0);
                WriteChListDword(hKey, "sk0", skip0 + skipped);
                DeleteChListValue(hKey, skipName);
            }
            ChListRecord rec0 = {0, p->next ? p->next->ID : -1, 0};
            WriteChListRecord(hKey, "0", rec0);
            LogFormat(log, "Updating record with ID 0, set nextID %d\n", rec0.nextID);
            char name[24];
            ChListValueName(name, p->ID);
            DeleteChListValue(hKey, name);
            LogFormat(log, "Deleting record %s from registry\n", name);
        }
        if (DeleteFileA(p->fileName))
            LogFormat(log, "Deleting temp file %s\n", p->fileName);
        else
            LogFormat(log, "Could not delete temp file %s\n", p->fileName);
        Unlink(p);
        if (p->conn && p->conn->lpListItem == p)
            p->conn->lpListItem = NULL;
        DestroyItem(p);
        CompletionPoint("join: part dropped");
    }
}
