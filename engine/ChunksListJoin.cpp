// engine/ChunksListJoin.cpp
// Joining the part files into the target file.  A join that cannot finish leaves every part not
// yet appended, its record and the chain from record "0" as they were, and the joined file as it
// was before the part that failed.
#include "engine/ChunksList.h"
#include "engine/Connection.h"
#include "engine/DiskSpace.h"
#include "engine/SessionRecords.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/QvErrorHandler.h"
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

const DWORD kCopyBlock = 6291456;

std::wstring ToWide(const char* text)
{
    if (!text)
        return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    return out;
}

std::string ToAnsi(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, NULL, 0, NULL, NULL);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], n, NULL, NULL);
    return out;
}

void DriveOfWide(const std::wstring& path, char drive[3])
{
    GetDriveOfPath(ToAnsi(path.substr(0, 2)).c_str(), drive);
}

bool SetSize(HANDLE h, __int64 size)
{
    LARGE_INTEGER d;
    d.QuadPart = size;
    return SetFilePointerEx(h, d, NULL, FILE_BEGIN) && SetEndOfFile(h);
}

__int64 SizeOf(HANDLE h)
{
    LARGE_INTEGER s;
    return GetFileSizeEx(h, &s) ? s.QuadPart : -1;
}

// Makes every missing folder level of path's folder, from the first backslash after "C:\" on.
void MakeFolders(const std::wstring& target, int allow, QvErrorHandler* log)
{
    size_t slash = target.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return;
    std::wstring folder = target.substr(0, slash);
    if (FileExistsElevated(folder.c_str(), allow))
        return;
    if (log)
        log->Write("Folder does not exist! Creating...\n");
    for (size_t i = folder.find(L'\\', 3);; i = folder.find(L'\\', i + 1)) {
        std::wstring level = i == std::wstring::npos ? folder : folder.substr(0, i);
        if (!FileExistsElevated(level.c_str(), allow) && !CreateDirectoryElevated(level.c_str(), allow)) {
            LogFormat(log, "Can not create folder %s, error = %ld\n", ToAnsi(level).c_str(), (long)GetLastError());
            return;
        }
        if (i == std::wstring::npos)
            return;
    }
}

// Moves the file to target; an existing target is set aside first and put back when the move fails.
bool MoveToTarget(const std::wstring& from, const std::wstring& target, int allow, QvErrorHandler* log)
{
    std::wstring aside;
    if (FileExistsElevated(target.c_str(), allow)) {
        aside = target + L".orxold";
        DeleteFileElevated(aside.c_str(), allow);
        if (!MoveFileElevated(target.c_str(), aside.c_str(), allow))
            return false;
        LogFormat(log, "Delete old file %s\n", ToAnsi(target).c_str());
    }
    bool ok = MoveFileElevated(from.c_str(), target.c_str(), allow) != 0;
    if (!ok) {
        LogFormat(log, "Can not rename temp file %s to %s, error = %ld\n", ToAnsi(from).c_str(),
                  ToAnsi(target).c_str(), (long)GetLastError());
        MakeFolders(target, allow, log);
        ok = MoveFileElevated(from.c_str(), target.c_str(), allow) != 0;
    }
    if (!aside.empty()) {
        if (ok)
            DeleteFileElevated(aside.c_str(), allow);
        else
            MoveFileElevated(aside.c_str(), target.c_str(), allow);
    }
    return ok;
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
    while (count < size) {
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
        if (Progress())
            SendMessageA(Progress(), WM_COMMAND, ID_ASSEMBLE_PROGRESS, (LPARAM)&assembledBytes);
    }
    return 0;
}

// Every range complete and the parts laid end to end: otherwise a join would shift or lose bytes.
bool ChunksList::CheckJoinable(DWORD skipLead, const char* firstPath)
{
    if (fromRegistry == 1) {
        Log("Stored parts are still to be fetched, nothing is joined.\n");
        return false;
    }
    bool plain = !m_timeBased && skipLead == 0;
    for (ChunksListItem* p = head; p; p = p->next) {
        if (!p->isCmpleted) {
            LogFormat(log, "This file has flag isCmpleted = 0, it has not been added.\n");
            return false;
        }
        if (p->altN == 2 || m_timeBased || p->skipBytes)
            continue;
        const char* path = p == head ? firstPath : p->fileName;
        if (ChunksListItem* n = p->next) {
            __int64 size = 0;
            GetFileSizeByName(path, &size);
            char skipName[24];
            ChListSkipName(skipName, p->ID);
            DWORD skipped = 0;
            if (ReadChListDword(hKey, skipName, &skipped) && skipped)
                continue;
            if ((p != head || plain) && p->m_recordStart + size != n->m_recordStart) {
                LogFormat(log, "Part %d ends at %I64d but part %d starts at %I64d.\n", p->ID, p->m_recordStart + size,
                          n->ID, n->m_recordStart);
                return false;
            }
        } else if (plain) {
            __int64 known = head->conn && head->conn->fileSize ? head->conn->fileSize : fileSize;
            __int64 size = 0;
            GetFileSizeByName(path, &size);
            if (known > 0 && p->m_recordStart + size != known) {
                LogFormat(log, "Part %d ends at %I64d, the file at %I64d.\n", p->ID, p->m_recordStart + size, known);
                return false;
            }
        }
    }
    return true;
}

int ChunksList::JoinFile(DWORD skipLead, int* moved, const wchar_t* target)
{
    HANDLE destination = INVALID_HANDLE_VALUE;
    try {
        if (!head)
            return 0;
        CloseAllFiles();
        // After an earlier attempt that could not move it back, the first part lies at the target.
        std::string firstPath = *moved == 1 && target && target[0] ? ToAnsi(target) : std::string(head->fileName);
        if (!CheckJoinable(skipLead, firstPath.c_str())) {
            char text[1024];
            std::snprintf(text, sizeof(text), GetFixedText(20588), log ? log->GetLogPath() : "");
            if (log)
                log->SetExitMessage(text);
            return 30064;
        }
        Log("Assembling all downloaded portions into one file...\n");
        if (Progress())
            SendMessageA(Progress(), WM_COMMAND, ID_STATUS_CHANGED, 0);
        if (notifyWnd)
            SendMessageA(notifyWnd, WM_COMMAND, ID_STATUS_CHANGED, (LPARAM)notifyParam);
        std::wstring first = ToWide(head->fileName);
        std::wstring targetText = target ? target : L"";
        bool toTarget = !targetText.empty() && moveToTarget == 1 && lstrcmpiW(targetText.c_str(), first.c_str()) != 0;
        bool movedFirst = false;
        if (toTarget) {
            int rc = FirstPartToTarget(skipLead, moved, first, targetText, &movedFirst);
            if (rc)
                return rc;
        }
        if (skipLead > 0 && !movedFirst) {
            int rc = SkipLeadInPlace(skipLead);
            if (rc)
                return rc;
        }
        std::wstring destinationName = *moved == 1 ? targetText : first;
        destination = CreateFileW(destinationName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        if (destination == INVALID_HANDLE_VALUE)
            return OpenForWritingFailed();
        char drive[3];
        DriveOfWide(destinationName, drive);
        int rc = JoinParts(destination, ToAnsi(destinationName).c_str(), drive);
        if (rc) {
            CloseHandle(destination);
            destination = INVALID_HANDLE_VALUE;
            if (*moved == 1) {
                if (MoveFileElevated(targetText.c_str(), first.c_str(), 0)) {
                    LogFormat(log, "Rename back file %s to %s.\n", ToAnsi(targetText).c_str(), head->fileName);
                    *moved = 0;
                } else {
                    LogFormat(log, "Can not rename back file %s to %s, errno = %ld\n", ToAnsi(targetText).c_str(),
                              head->fileName, (long)GetLastError());
                }
            }
            return rc;
        }
        realSize = SizeOf(destination);
        if (realSize < 0) {
            LogFormat(log, "Error during GetFileSize(), errcode = %ld.\n", (long)GetLastError());
            realSize = 0;
        }
        CloseHandle(destination);
        destination = INVALID_HANDLE_VALUE;
        ResetChListKey();
        LogFormat(log, "Rebuilding complete, real size = %I64d\n", realSize);
        FinishJoin(toTarget, moved, first, targetText);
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

// The first part goes to the target: copied without its leading bytes, or moved.
int ChunksList::FirstPartToTarget(DWORD skipLead, int* moved, const std::wstring& first, const std::wstring& target,
                                  bool* movedFirst)
{
    if (skipLead == 0) {
        if (MoveToTarget(first, target, 0, log)) {
            LogFormat(log, "Rename temp file %s to %s.\n", head->fileName, ToAnsi(target).c_str());
            *moved = 1;
        } else {
            LogFormat(log, "Can not rename temp file %s to %s, errno = %ld\n", head->fileName, ToAnsi(target).c_str(),
                      (long)GetLastError());
        }
        return 0;
    }
    MakeFolders(target, 1, log);
    HANDLE t = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (t == INVALID_HANDLE_VALUE)
        return OpenForWritingFailed();
    char drive[3];
    DriveOfWide(target, drive);
    int rc = AppendFile(t, head->fileName, drive, skipLead);
    CloseHandle(t);
    if (rc != 0 && rc != 30076) {
        DeleteFileW(target.c_str());
        return rc;
    }
    *movedFirst = true;
    LogFormat(log, "Rename2 temp file %s to %s.\n", head->fileName, ToAnsi(target).c_str());
    *moved = 1;
    if (!DeleteFileA(head->fileName))
        LogFormat(log, "Could not delete temp file %s\n", head->fileName);
    return 0;
}

// The leading bytes leave the first part through a copy beside it; a failure puts the part back.
int ChunksList::SkipLeadInPlace(DWORD skipLead)
{
    std::string aside = std::string(head->fileName) + "_tmp";
    if (!MoveFileA(head->fileName, aside.c_str())) {
        LogFormat(log, "Step5, can not rename temp file %s to %s, errno = %ld\n", head->fileName, aside.c_str(),
                  (long)GetLastError());
        return 0;
    }
    HANDLE f = CreateFileA(head->fileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) {
        int e = OpenForWritingFailed();
        MoveFileA(aside.c_str(), head->fileName);
        return e;
    }
    char drive[3];
    GetDriveOfPath(head->fileName, drive);
    int rc = AppendFile(f, aside.c_str(), drive, skipLead);
    CloseHandle(f);
    if (rc != 0 && rc != 30076) {
        MoveFileExA(aside.c_str(), head->fileName, MOVEFILE_REPLACE_EXISTING);
        return rc;
    }
    LogFormat(log, "Skip first bytes via temp file %s.\n", aside.c_str());
    if (!DeleteFileA(aside.c_str()))
        LogFormat(log, "Could not delete temp file %s\n", aside.c_str());
    return 0;
}

int ChunksList::OpenForWritingFailed()
{
    int e = (int)GetLastError();
    LogFormat(log, "Error opening local file for writing, errcode = %ld.\n", (long)e);
    if (log)
        log->SetExitMessage(GetFixedText(20042));
    return e ? e : -1;
}

// The joined file goes to the target (a failure leaves it at the first part's name, still a
// success of the join), and the download's log goes unless logs are kept.
void ChunksList::FinishJoin(bool toTarget, int* moved, const std::wstring& first, const std::wstring& target)
{
    if (toTarget && *moved == 0) {
        if (MoveToTarget(first, target, 1, log)) {
            LogFormat(log, "Rename temp file %s to %s.\n", head->fileName, ToAnsi(target).c_str());
            *moved = 1;
        } else {
            LogFormat(log, "Can not rename temp file %s to %s, errno = %ld\n", head->fileName, ToAnsi(target).c_str(),
                      (long)GetLastError());
        }
    }
    if (*moved == 1 && ReadSettingDword("bSaveLogs", 0) != 1 && log) {
        std::string logPath = log->GetLogPath();
        log->DeleteLogFile();
        size_t slash = logPath.find_last_of('\\');
        if (slash != std::string::npos)
            RemoveDirectoryA(logPath.substr(0, slash).c_str());  // stays unless empty
    }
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
        SendMessageA(Progress(), WM_COMMAND, ID_ASSEMBLE_PROGRESS, (LPARAM)&assembledBytes);
    LogFormat(log, "Size of %s is %I64d\n", destinationName, size);
    LARGE_INTEGER zero = {};
    SetFilePointerEx(destination, zero, NULL, FILE_END);
    // Each appended part leaves the list, so a later attempt on the same list goes on from there.
    for (ChunksListItem* p = head->next; p; p = head->next) {
        LogFormat(log, "Adding file %s to file %s.\n", p->fileName, destinationName);
        int rc = AppendFile(destination, p->fileName, drive, p->skipBytes);
        if (rc != 0 && rc != 30076)
            return rc;
        // The joined bytes reach the disk before the chain stops naming the part and the part goes.
        FlushFileBuffers(destination);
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
    }
    return 0;
}
