// engine/SessionManagerFinish.cpp
// The steps between the join and the move, from the download's completion record: leading bytes
// cut and a gzip body decoded beside the working file; and, at a start, a stored record checked
// against the files before the steps it names are finished.
#include "engine/SessionManager.h"
#include "engine/ChListRecord.h"
#include "engine/CompletionState.h"
#include "engine/GzipDecoder.h"
#include "platform/FileHandle.h"
#include "platform/mfc/CException.h"
#include <cstdio>
#include <memory>
#include <string>

namespace {

const DWORD kBlock = 6291456;

__int64 SizeOfFile(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !*path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return ((__int64)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

__int64 SizeOfFile(const wchar_t* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !*path || !GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return ((__int64)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

int LastErrorOr(int fallback)
{
    DWORD e = GetLastError();
    return e ? (int)e : fallback;
}

bool WriteAll(HANDLE file, const BYTE* data, DWORD count)
{
    while (count) {
        DWORD written = 0;
        if (!WriteFile(file, data, count, &written, NULL) || written == 0)
            return false;
        data += written;
        count -= written;
    }
    return true;
}

// The source from offset skip on, copied into dest in large blocks.
int CopyTail(const char* source, __int64 skip, const char* dest, const volatile LONG* stop, __int64* size)
{
    FileHandle in(CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!in.IsOpen())
        return LastErrorOr(30005);
    FileHandle out(CreateFileA(dest, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!out.IsOpen())
        return LastErrorOr(-1);
    LARGE_INTEGER at;
    at.QuadPart = skip;
    if (!SetFilePointerEx(in.Get(), at, NULL, FILE_BEGIN))
        return LastErrorOr(-1);
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kBlock]);
    if (!buffer)
        return 30052;
    *size = 0;
    for (;;) {
        if (*stop)
            return 30016;
        DWORD got = 0;
        if (!ReadFile(in.Get(), buffer.get(), kBlock, &got, NULL))
            return LastErrorOr(-1);
        if (got == 0)
            break;
        if (!WriteAll(out.Get(), buffer.get(), got))
            return LastErrorOr(ERROR_DISK_FULL);
        *size += got;
    }
    FlushFileBuffers(out.Get());
    return 0;
}

// The gzip body from offset skip on, decoded into dest.  kResultBodyDamaged when it does not
// decode whole (the working file is kept as it is either way).
int DecodeTail(const char* source, __int64 skip, const char* dest, const volatile LONG* stop, __int64* size)
{
    FileHandle in(CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!in.IsOpen())
        return LastErrorOr(30005);
    LARGE_INTEGER length;
    if (!GetFileSizeEx(in.Get(), &length))
        return LastErrorOr(-1);
    if (length.HighPart)
        return kResultBodyDamaged;  // a 32-bit view cannot hold it: fetched again uncompressed
    FileHandle out(CreateFileA(dest, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!out.IsOpen())
        return LastErrorOr(-1);
    *size = 0;
    if (length.QuadPart <= skip) {
        FlushFileBuffers(out.Get());
        return 0;
    }
    HANDLE mapping = CreateFileMappingA(in.Get(), NULL, PAGE_READONLY, 0, 0, NULL);
    if (!mapping)
        return LastErrorOr(-1);
    BYTE* view = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    if (!view) {
        int e = LastErrorOr(-1);
        CloseHandle(mapping);
        return e;
    }
    GzipDecoder decoder;
    decoder.SetStopFlag(stop);
    ChainBlock input = {(DWORD)(length.QuadPart - skip), view + skip};
    __int64 decoded = input.count;
    int ok = decoder.Decode(&input, 1, decoded);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    if (!ok)
        return decoder.failure == kGzipStopped ? 30016 : kResultBodyDamaged;
    __int64 at = 0;
    for (DWORD i = 0; i < decoder.outputCount && at < decoded && decoder.output[i].count; ++i) {
        if (*stop)
            return 30016;
        DWORD n = decoder.output[i].count;
        if ((__int64)n > decoded - at)
            n = (DWORD)(decoded - at);
        if (!WriteAll(out.Get(), decoder.output[i].data, n))
            return LastErrorOr(ERROR_DISK_FULL);
        at += n;
    }
    if (at != decoded)
        return kResultBodyDamaged;
    FlushFileBuffers(out.Get());
    *size = decoded;
    return 0;
}

} // namespace

void SessionManager::JoinWatch::OnJoining()
{
    m_owner.SetStatus(kStatusAssembling);
}

void SessionManager::JoinWatch::OnJoined(const CompletionRecord& record)
{
    m_owner.m_finish = record;
}

bool SessionManager::JoinWatch::StopRequested()
{
    return m_owner.stopRequested != 0;
}

HKEY SessionManager::OpenCompletionKey()
{
    char path[160];
    if (!BuildChListKeyPath(id, grabberProject, grabberItemId, path))
        return NULL;
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return NULL;
    return key;
}

void SessionManager::StoreCompletion()
{
    if (HKEY key = OpenCompletionKey()) {
        WriteCompletionRecord(key, m_finish);
        RegCloseKey(key);
    }
}

void SessionManager::ClearCompletion()
{
    if (m_finish.step == kStepNone)
        return;
    m_finish = CompletionRecord();
    if (HKEY key = OpenCompletionKey()) {
        // The file that had the target's name before a move that was cut off: replaced now.
        std::wstring aside;
        if (ReadCompletionAside(key, &aside) && status == kStatusComplete &&
            _wcsicmp(aside.c_str(), url.localFileNameW.GetText()) != 0)
            DeleteFileW(aside.c_str());
        DeleteCompletionValues(key);
        RegCloseKey(key);
    }
}

int SessionManager::FinishTransform()
{
    try {
        if (m_finish.step != kStepJoined || (!(m_finish.flags & kCompletionGzip) && m_finish.skipLead == 0))
            return 0;
        const char* work = url.localFileName;
        if (!work || !*work)
            return -1;
        const std::string side = TransformedFileName(work);
        DeleteFileA(side.c_str());
        CompletionPoint("transform: begin");
        __int64 size = 0;
        int rc = (m_finish.flags & kCompletionGzip) ? DecodeTail(work, m_finish.skipLead, side.c_str(), &stopRequested, &size)
                                                     : CopyTail(work, m_finish.skipLead, side.c_str(), &stopRequested, &size);
        if (rc) {
            DeleteFileA(side.c_str());
            if (rc == 30016)
                log.Write("Stopped while finishing the file; the joined file stays.\n");
            return rc;
        }
        m_finish = {kStepTransformed, 0, size, 0};
        StoreCompletion();
        CompletionPoint("transformed");
        if (!MoveFileExA(side.c_str(), work, MOVEFILE_REPLACE_EXISTING))
            return LastErrorOr(-1);
        fileSize = downloaded = size;
        return 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    log.Write("Unknown error during SessionManager::FinishTransform()\n");
    return -1;
}

// True when the files bear out the record; the record may move on a step (a move or a replace that
// ended before it was written down).
bool SessionManager::CheckStoredCompletion(CompletionRecord& record)
{
    const char* work = url.localFileName;
    const __int64 workSize = SizeOfFile(work);
    const __int64 targetSize = url.localFileNameW.IsEmpty() ? -1 : SizeOfFile(url.localFileNameW.GetText());
    switch (record.step) {
    case kStepJoined:
        return workSize == record.size;
    case kStepTransformed: {
        const std::string side = TransformedFileName(work);
        if (SizeOfFile(side.c_str()) == record.size)
            return MoveFileExA(side.c_str(), work, MOVEFILE_REPLACE_EXISTING) != 0;
        return workSize == record.size;
    }
    case kStepMoving:
    case kStepMoved:
        if (workSize == record.size) {
            record.step = kStepMoving;
            return true;
        }
        if (targetSize == record.size) {
            record.step = kStepMoved;
            return true;
        }
        return false;
    }
    return false;
}

int SessionManager::ResumeStoredCompletion()
{
    HKEY key = OpenCompletionKey();
    if (!key)
        return kNoStoredCompletion;
    CompletionRecord record;
    if (!ReadCompletionRecord(key, &record)) {
        RegCloseKey(key);
        return kNoStoredCompletion;
    }
    if (!CheckStoredCompletion(record)) {
        // Cut back to what is really there: a working file continues as the only stored part.
        log.Write("The stored completion does not match the files; resuming from what is on disk.\n");
        DeleteCompletionValues(key);
        if (SizeOfFile(url.localFileName) > 0) {
            ChListRecord head = {0, -1, 0};
            WriteChListRecord(key, "0", head);
        }
        RegCloseKey(key);
        m_finish = CompletionRecord();
        return kNoStoredCompletion;
    }
    WriteCompletionRecord(key, record);
    RegCloseKey(key);
    m_finish = record;
    log.Write("Every byte is on disk: finishing the file.\n");
    SetStatus(kStatusAssembling);
    downloaded = record.size;
    if (fileSize <= 0)
        fileSize = record.size;
    if (record.step == kStepMoved)
        url.movedToTarget = 1;
    result = FinishTransform();
    if (result == kResultBodyDamaged) {
        // As after a fresh run: the download is fetched again, uncompressed.
        log.Write("The compressed file is damaged; downloading it again uncompressed.\n");
        url.noCompression = 1;
        url.gzipEncoded = 0;
        DeleteFileA(url.localFileName);
        ClearCompletion();
        result = 0;
        downloaded = 0;
        return kNoStoredCompletion;
    }
    FinishRun();
    return result;
}
