// grabber/links/WideFiles.cpp
#include "grabber/links/WideFiles.h"
#include "platform/FileHandle.h"
#include <windows.h>

namespace {

HANDLE OpenForReading(const wchar_t* path)
{
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, NULL);
}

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

bool ReadWholeFileWide(const wchar_t* path, __int64 maxSize, std::string& content)
{
    if (!path || !*path)
        return false;
    FileHandle file(OpenForReading(path));
    if (!file.IsOpen())
        return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 || size.QuadPart > maxSize)
        return false;
    std::string buffer(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < buffer.size()) {
        DWORD chunk = buffer.size() - done > 0x100000 ? 0x100000 : static_cast<DWORD>(buffer.size() - done);
        DWORD read = 0;
        if (!ReadFile(file.Get(), &buffer[done], chunk, &read, NULL) || read == 0)
            return false;
        done += read;
    }
    content.swap(buffer);
    return true;
}

bool WriteFileReplacingWide(const wchar_t* path, const void* data, size_t size)
{
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::wstring temp = std::wstring(path) + L".new";
    bool ok;
    {
        FileHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
        if (!file.IsOpen())
            return false;
        ok = WriteAll(file.Get(), data, size) && FlushFileBuffers(file.Get()) && file.Close();
    }
    if (ok)
        ok = MoveFileExW(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!ok) {
        DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        SetLastError(error);
    }
    return ok;
}

__int64 FileLengthWide(const wchar_t* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return (static_cast<__int64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
