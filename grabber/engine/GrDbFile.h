// grabber/engine/GrDbFile.h
#pragma once
#include "platform/mfc/CCriticalSection.h"
#include <windows.h>

// The random-access record file of a project database and of the resource cache.  Two handles on
// the one file: the engine's appends, rewrites and reads go through the first under its lock, so that
// positioning and writing stay together; the site window's reads go through the second under the
// second lock, and wait only for a rewrite in place (never for an append or another read).
class GrDbFile {
public:
    static const __int64 kFailed = -1;  // all ones

    GrDbFile();
    ~GrDbFile();
    GrDbFile(const GrDbFile&) = delete;
    GrDbFile& operator=(const GrDbFile&) = delete;

    // 0, or the system's error code.
    DWORD Open(const wchar_t* path, bool keepExisting);
    bool IsOpen() const { return m_first != INVALID_HANDLE_VALUE; }
    // Where the bytes were written, or kFailed (the file is then as long as before).
    __int64 Append(const void* bytes, DWORD length);
    // Only bytes the file holds are read: false for a range past its end.
    bool ReadAt(void* buffer, __int64 offset, DWORD length, bool takeLock);
    bool ReadAtShared(void* buffer, __int64 offset, DWORD length);
    // In place when the new length is not greater than the old one, else appended; where the bytes
    // went, or kFailed.
    __int64 WriteAt(__int64 offset, DWORD oldLength, DWORD newLength, const void* bytes);
    __int64 GetLength() const;
    void Close();

private:
    bool ReadThrough(HANDLE handle, void* buffer, __int64 offset, DWORD length) const;
    bool WriteThrough(__int64 offset, const void* bytes, DWORD length);

    HANDLE m_first;
    HANDLE m_second;
    volatile LONGLONG m_length;  // read and set in one interlocked step: the shared reads look at it too
    CCriticalSection m_firstLock;
    CCriticalSection m_secondLock;
};
