// grabber/engine/GrDbFile.cpp
#include "grabber/engine/GrDbFile.h"

GrDbFile::GrDbFile() : m_first(INVALID_HANDLE_VALUE), m_second(INVALID_HANDLE_VALUE), m_length(0) {}

GrDbFile::~GrDbFile()
{
    Close();
}

DWORD GrDbFile::Open(const wchar_t* path, bool keepExisting)
{
    Close();
    CSingleLock first(&m_firstLock, TRUE);
    CSingleLock second(&m_secondLock, TRUE);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    m_first = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, share, NULL, keepExisting ? OPEN_ALWAYS : CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, NULL);
    if (m_first == INVALID_HANDLE_VALUE)
        return GetLastError() ? GetLastError() : ERROR_OPEN_FAILED;
    m_second = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, share, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    LARGE_INTEGER size;
    if (m_second == INVALID_HANDLE_VALUE || !GetFileSizeEx(m_first, &size)) {
        DWORD error = GetLastError() ? GetLastError() : ERROR_OPEN_FAILED;
        first.Unlock();
        second.Unlock();
        Close();
        return error;
    }
    InterlockedExchange64(&m_length, size.QuadPart);
    return 0;
}

void GrDbFile::Close()
{
    CSingleLock first(&m_firstLock, TRUE);
    CSingleLock second(&m_secondLock, TRUE);
    if (m_first != INVALID_HANDLE_VALUE)
        CloseHandle(m_first);
    if (m_second != INVALID_HANDLE_VALUE)
        CloseHandle(m_second);
    m_first = m_second = INVALID_HANDLE_VALUE;
    InterlockedExchange64(&m_length, 0);
}

__int64 GrDbFile::GetLength() const
{
    return InterlockedCompareExchange64(const_cast<volatile LONGLONG*>(&m_length), 0, 0);
}

bool GrDbFile::ReadThrough(HANDLE handle, void* buffer, __int64 offset, DWORD length) const
{
    const __int64 end = GetLength();
    if (handle == INVALID_HANDLE_VALUE || offset < 0 || offset > end || length > end - offset)
        return false;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    return length == 0 || (ReadFile(handle, buffer, length, &read, &at) && read == length);
}

bool GrDbFile::WriteThrough(__int64 offset, const void* bytes, DWORD length)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    return length == 0 || (WriteFile(m_first, bytes, length, &written, &at) && written == length);
}

bool GrDbFile::ReadAt(void* buffer, __int64 offset, DWORD length, bool takeLock)
{
    CSingleLock lock(&m_firstLock, takeLock ? TRUE : FALSE);
    return ReadThrough(m_first, buffer, offset, length);
}

bool GrDbFile::ReadAtShared(void* buffer, __int64 offset, DWORD length)
{
    CSingleLock lock(&m_secondLock, TRUE);
    return ReadThrough(m_second, buffer, offset, length);
}

__int64 GrDbFile::Append(const void* bytes, DWORD length)
{
    CSingleLock lock(&m_firstLock, TRUE);
    if (m_first == INVALID_HANDLE_VALUE)
        return kFailed;
    const __int64 offset = GetLength();
    if (!WriteThrough(offset, bytes, length)) {
        // What was written of a failed append is cut off again: the file ends where it did.
        LARGE_INTEGER end;
        end.QuadPart = offset;
        if (SetFilePointerEx(m_first, end, NULL, FILE_BEGIN))
            SetEndOfFile(m_first);
        return kFailed;
    }
    InterlockedExchange64(&m_length, offset + length);
    return offset;
}

__int64 GrDbFile::WriteAt(__int64 offset, DWORD oldLength, DWORD newLength, const void* bytes)
{
    if (newLength > oldLength)
        return Append(bytes, newLength);
    CSingleLock lock(&m_firstLock, TRUE);
    if (m_first == INVALID_HANDLE_VALUE || offset < 0 || offset > GetLength() || newLength > GetLength() - offset)
        return kFailed;
    // A shared read never sees a record half rewritten.
    CSingleLock shared(&m_secondLock, TRUE);
    return WriteThrough(offset, bytes, newLength) ? offset : kFailed;
}
