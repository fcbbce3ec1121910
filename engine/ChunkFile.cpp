// engine/ChunkFile.cpp
#include "engine/ChunkFile.h"
#include <cstdlib>

namespace {

#ifdef ORX_TEST_SEAMS
ChunkFileWriteHook g_writeHook = NULL;
#endif

DWORD LastErrorOr1()
{
    DWORD e = GetLastError();
    return e ? e : 1;
}

DWORD ReadBigEndian32(const BYTE* p)
{
    return ((DWORD)p[0] << 24) | ((DWORD)p[1] << 16) | ((DWORD)p[2] << 8) | p[3];
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetChunkFileWriteHookForTests(ChunkFileWriteHook hook)
{
    g_writeHook = hook;
}
#endif

BOOL ChunkFileWriteRaw(HANDLE file, const void* data, DWORD length, DWORD* written)
{
#ifdef ORX_TEST_SEAMS
    if (g_writeHook)
        return g_writeHook(file, data, length, written);
#endif
    return WriteFile(file, data, length, written, NULL);
}

ChunkFile::ChunkFile() : handle(INVALID_HANDLE_VALUE) {}

ChunkFile::~ChunkFile()
{
    Close();
}

void ChunkFile::Close()
{
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

DWORD ChunkFile::Create(const char* path)
{
    Close();
    handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, NULL);
    return handle == INVALID_HANDLE_VALUE ? LastErrorOr1() : 0;
}

DWORD ChunkFile::OpenForAppend(const char* path)
{
    Close();
    handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return LastErrorOr1();
    return MoveTo(0, FILE_END);
}

DWORD ChunkFile::MoveTo(__int64 distance, DWORD method)
{
    LARGE_INTEGER d;
    d.QuadPart = distance;
    if (!SetFilePointerEx(handle, d, NULL, method)) {
        DWORD e = LastErrorOr1();
        Close();
        return e;
    }
    return 0;
}

DWORD ChunkFile::CutEnd(DWORD n)
{
    if (!IsOpen())
        return ERROR_INVALID_HANDLE;
    DWORD rc = MoveTo(-(__int64)n, FILE_END);
    if (rc)
        return rc;
    if (!SetEndOfFile(handle))
        return LastErrorOr1();
    return 0;
}

BOOL ChunkFile::Write(const void* data, DWORD length, DWORD* written)
{
    DWORD got = 0;
    BOOL ok = FALSE;
    if (IsOpen())
        ok = ChunkFileWriteRaw(handle, data, length, &got);
    m_written += got;
    if (written)
        *written = got;
    return ok && got == length;
}

void ChunkFile::Flush()
{
    if (IsOpen())
        FlushFileBuffers(handle);
}

int ChunkFile::GetSize(__int64* size)
{
    *size = 0;
    if (!IsOpen())
        return 0;
    LARGE_INTEGER s;
    if (!GetFileSizeEx(handle, &s)) {
        *size = (__int64)LastErrorOr1();
        return 0;
    }
    *size = s.QuadPart;
    return 1;
}

bool ChunkFile::ReadExact(void* buffer, DWORD length, DWORD* got)
{
    *got = 0;
    return ReadFile(handle, buffer, length, got, NULL) && *got == length;
}

int ChunkFile::FindLastFlvKeyframe(BYTE audio, __int64* position, BYTE** buffer, DWORD* length, BYTE* read)
{
    *read = 0;
    *buffer = NULL;
    *length = 0;
    if (!IsOpen())
        return -1;
    // Each step moves back by at least the 4-byte size field, so the walk ends.
    for (;;) {
        DWORD rc = MoveTo(*position - 4, FILE_BEGIN);
        if (rc)
            return (int)rc;
        BYTE sizeField[4];
        DWORD got;
        if (!ReadExact(sizeField, 4, &got))
            return -1;
        DWORD p = ReadBigEndian32(sizeField);
        if (p == 0)
            return -1;
        *position = *position - 4 - (__int64)p;
        if (*position <= 0)
            return -1;
        rc = MoveTo(*position, FILE_BEGIN);
        if (rc)
            return (int)rc;
        BYTE tag[12];
        if (!ReadExact(tag, 12, &got))
            return -1;
        bool wanted = audio ? tag[0] == 8 : (tag[0] == 9 && (tag[11] >> 4) == 1);
        if (!wanted)
            continue;
        DWORD n = p < 50000 ? p : 50000;
        BYTE* data = (BYTE*)std::malloc(n);
        if (!data)
            return -1;
        *buffer = data;
        *length = n;
        return (int)ReadTagAt(*position, p, data, n, read);
    }
}

DWORD ChunkFile::ReadTagAt(__int64 position, DWORD tagSize, BYTE* buffer, DWORD length, BYTE* read)
{
    *read = 0;
    if (!IsOpen())
        return ERROR_INVALID_HANDLE;
    DWORD rc = MoveTo(position, FILE_BEGIN);
    if (rc)
        return rc;
    DWORD got = 0;
    if (ReadFile(handle, buffer, length, &got, NULL) && got == length)
        *read = 1;
    rc = MoveTo(position + tagSize + 4, FILE_BEGIN);
    if (rc)
        return rc;
    if (!SetEndOfFile(handle))
        return LastErrorOr1();
    return 0;
}

int GetFileSizeByName(const char* path, __int64* size, DWORD* error)
{
    *size = 0;
    if (error)
        *error = 0;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        if (error)
            *error = LastErrorOr1();
        return 0;
    }
    LARGE_INTEGER s;
    BOOL ok = GetFileSizeEx(h, &s);
    DWORD e = ok ? 0 : LastErrorOr1();
    CloseHandle(h);
    if (!ok) {
        if (error)
            *error = e;
        return 0;
    }
    *size = s.QuadPart;
    return 1;
}
