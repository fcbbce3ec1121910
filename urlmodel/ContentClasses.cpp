// urlmodel/ContentClasses.cpp
#include "urlmodel/ContentClasses.h"
#include <windows.h>
#include <cctype>
#include <cstring>

namespace {

const char* const kBinaryExtensions[] = {".mp3", ".m3u", ".mpg", ".mpeg", ".avi", ".exe", ".zip", ".rar",
                                         ".wav", ".arj", ".gz",  ".gzip", ".tar", ".bin", ".asf", ".mov",
                                         ".wma", ".wmv", ".rm",  ".mp4",  ".ogg", ".ogv", ".m4v"};
const char* const kMediaExtensions[] = {".mp3", ".mpg", ".mpeg", ".avi"};
const char* const kMp3ZipExtensions[] = {".mp3", ".zip"};

template <size_t N>
bool InList(const char* extension, const char* const (&list)[N])
{
    if (!extension)
        return false;
    for (const char* e : list)
        if (_stricmp(extension, e) == 0)
            return true;
    return false;
}

} // namespace

bool IsBinaryExtension(const char* extension)
{
    return InList(extension, kBinaryExtensions);
}

bool IsMediaExtension(const char* extension)
{
    return InList(extension, kMediaExtensions);
}

bool IsMp3OrZipExtension(const char* extension)
{
    return InList(extension, kMp3ZipExtensions);
}

bool FileStartsLikeHtml(const char* fileName)
{
    HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char data[129] = {0};
    DWORD read = 0;
    BOOL ok = ReadFile(file, data, 128, &read, NULL);
    CloseHandle(file);
    if (!ok || read == 0)
        return false;
    // The bytes may hold zeros: compare over all of them.
    for (DWORD i = 0; i < read; ++i)
        data[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(data[i])));
    static const char* const kMarks[] = {"<HTML", "< HTML", "<BODY", "< BODY", "<HEAD", "< HEAD"};
    for (const char* mark : kMarks) {
        const size_t length = std::strlen(mark);
        for (DWORD i = 0; i + length <= read; ++i) {
            if (std::memcmp(data + i, mark, length) == 0)
                return true;
        }
    }
    return false;
}
