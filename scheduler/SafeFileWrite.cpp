// scheduler/SafeFileWrite.cpp
#include "scheduler/SafeFileWrite.h"
#include "platform/FileHandle.h"
#include <windows.h>

namespace {

// Closes the handle on every path out.

bool WriteAll(HANDLE file, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD chunk = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, NULL) || written != chunk)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

} // namespace

bool WriteFileReplacing(const char* path, const void* data, size_t size)
{
    std::string temp = std::string(path) + ".new";
    bool ok;
    {
        FileHandle file(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
        if (!file.IsOpen())
            return false;
        ok = WriteAll(file.Get(), data, size) && FlushFileBuffers(file.Get()) && file.Close();
    }
    if (ok)
        ok = MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!ok) {
        DWORD error = GetLastError();
        DeleteFileA(temp.c_str());
        SetLastError(error);
    }
    return ok;
}

bool ReadWholeFileBounded(const char* path, size_t maxSize, std::string& content)
{
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsOpen())
        return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
        static_cast<unsigned __int64>(size.QuadPart) > maxSize)
        return false;
    std::string buffer(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!buffer.empty() && (!ReadFile(file.Get(), &buffer[0], static_cast<DWORD>(buffer.size()), &read, NULL) ||
                            read != buffer.size()))
        return false;
    content.swap(buffer);
    return true;
}
