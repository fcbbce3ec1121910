// engine/ChunkFile.h
#pragma once
#include <windows.h>

// One part file of a download, opened for reading and writing and shared for reading.  Owns its
// handle: destruction closes it.  Errors come back as system error codes; nothing is shown.
class ChunkFile {
public:
    ChunkFile();
    virtual ~ChunkFile();
    ChunkFile(const ChunkFile&) = delete;
    ChunkFile& operator=(const ChunkFile&) = delete;

    void Close();
    // Creates the file empty.  0 or the system error (1 when the system gives none).
    DWORD Create(const char* path);
    // Opens or creates the file and moves to its end.  0 or the system error.
    DWORD OpenForAppend(const char* path);
    // Ends the file n bytes before its current end.
    DWORD CutEnd(DWORD n);
    // Non-zero when all bytes were written.
    BOOL Write(const void* data, DWORD length, DWORD* written);
    void Flush();
    // 1 and the size; 0 when no file is open, or 0 with the system error in the low half of size.
    int GetSize(__int64* size);
    bool IsOpen() const { return handle != INVALID_HANDLE_VALUE; }
    // Every byte written through this object, over all the files it opened; never goes back.
    __int64 BytesWritten() const { return m_written; }

    // FLV: walks back from position to the last video keyframe (or audio tag), hands out a copy of
    // its data (the caller frees it with free()) and cuts the file after that tag.  0, -1 or an error.
    int FindLastFlvKeyframe(BYTE audio, __int64* position, BYTE** buffer, DWORD* length, BYTE* read);
    DWORD ReadTagAt(__int64 position, DWORD tagSize, BYTE* buffer, DWORD length, BYTE* read);

    HANDLE handle;

private:
    __int64 m_written = 0;
    DWORD MoveTo(__int64 distance, DWORD method);
    bool ReadExact(void* buffer, DWORD length, DWORD* got);
};

// 1 and the size of the file at path, or 0 with the system error (size 0).
int GetFileSizeByName(const char* path, __int64* size, DWORD* error = NULL);

// Test seam (test builds only): every ChunkFile::Write passes through the hook when one is set; it may write less
// than asked (a full disk) and set the last error.  Null restores the plain write.
typedef BOOL (*ChunkFileWriteHook)(HANDLE file, const void* data, DWORD length, DWORD* written);
void SetChunkFileWriteHookForTests(ChunkFileWriteHook hook);
BOOL ChunkFileWriteRaw(HANDLE file, const void* data, DWORD length, DWORD* written);
