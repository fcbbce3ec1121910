// engine/CFormatParsingZip.cpp
// The central directory of a ZIP archive, from the part file that holds its end or across the
// part files of a partial download.
#include "engine/CFormatParsing.h"
#include "urlmodel/ZipDirectory.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/mfc/CException.h"
#include <new>

namespace {

const DWORD kEndSearchBytes = 11680;
// A directory of this size lists about a million files; a larger size is no archive to preview.
const DWORD kMaxDirectorySize = 64 * 1024 * 1024;

// A LocalAlloc block freed on every path.
class LocalBuffer {
public:
    explicit LocalBuffer(DWORD size) : m_data(static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size ? size : 1))) {}
    ~LocalBuffer()
    {
        if (m_data)
            LocalFree(m_data);
    }
    LocalBuffer(const LocalBuffer&) = delete;
    LocalBuffer& operator=(const LocalBuffer&) = delete;
    BYTE* Get() const { return m_data; }

private:
    BYTE* m_data;
};

void Drop(ZipDirectory*& directory)
{
    delete directory;
    directory = NULL;
}

} // namespace

int CFormatParsing::FillZipFormatStruct(ZipDirectory** slot, __int64 totalSize, const char* partFileName,
                                        const ZipPartFile* parts, int partCount)
{
    ZipDirectory* unused = NULL;
    ZipDirectory*& directory = slot ? *slot : unused;
    CFormatParsing parser;
    int rc = kZipError;
    try {
        rc = parser.ReadZipDirectory(directory, totalSize, parts, parts ? partCount : 0, partFileName);
    } catch (CException* e) {
        e->Delete();
        parser.LogException("FillZipFormatStruct()");
        Drop(directory);
        rc = kZipError;
    } catch (...) {
        parser.LogException("FillZipFormatStruct()");
        Drop(directory);
        rc = kZipError;
    }
    delete unused;
    return rc;
}

// Steps 1-4: the last bytes of the part file and the end record in them, into a new directory.
int CFormatParsing::ReadEndRecord(ZipDirectory*& directory, const char* partFileName, DWORD& n)
{
    if (!partFileName || !Initialize(partFileName, 1))
        return kZipError;
    n = fileSize < (__int64)kEndSearchBytes ? (DWORD)fileSize : kEndSearchBytes;
    LocalBuffer tail(n);
    if (!tail.Get()) {
        LogError("LocalAlloc error %ld in CFormatParsing::FillZipFormatStruct()\r\n", (long)GetLastError());
        return kZipError;
    }
    LARGE_INTEGER at;
    at.QuadPart = fileSize - n;
    if (!SetFilePointerEx(file, at, NULL, FILE_BEGIN)) {
        LogError("SetFilePointer() error %ld in CFormatParsing::FillZipFormatStruct()\r\n", (long)GetLastError());
        return kZipError;
    }
    DWORD got = 0;
    if (!ReadFile(file, tail.Get(), n, &got, NULL) || got != n) {
        LogError("ReadFile() error %ld in CFormatParsing::FillZipFormatStruct()\r\n", (long)GetLastError());
        return kZipError;
    }
    Drop(directory);
    directory = new (std::nothrow) ZipDirectory;
    if (!directory) {
        LogError("new operator error %ld in CFormatParsing::FillZipFormatStruct()\r\n", (long)GetLastError());
        return kZipError;
    }
    if (directory->Process_ECDR(tail.Get(), n) != kEcdr32) {
        LogError("Error %ld (ECDR_32 != Process_ECDR()) in CFormatParsing::FillZipFormatStruct()\r\n",
                 (long)GetLastError());
        Drop(directory);
        return kZipNoEndRecord;
    }
    return kZipReady;
}

int CFormatParsing::ReadZipDirectory(ZipDirectory*& directory, __int64 total, const ZipPartFile* parts,
                                     int partCount, const char* partFileName)
{
    DWORD n = 0;
    int rc = ReadEndRecord(directory, partFileName, n);
    if (rc != kZipReady)
        return rc;

    // Positions in the archive, 64-bit: the part file holds the archive's last fileSize bytes.
    if (total <= 0)
        total = fileSize;
    const __int64 partStart = total - fileSize;
    const __int64 endRecordAt = partStart + (fileSize - n) + directory->EndRecordOffset();
    const __int64 D = directory->directoryOffset;
    const DWORD S = directory->directorySize;
    if (partStart < 0 || D + S > endRecordAt || S > kMaxDirectorySize) {
        LogError("Error %ld (central directory out of bounds) in CFormatParsing::FillZipFormatStruct()\r\n",
                 (long)S);
        Drop(directory);
        return kZipError;
    }
    if (D < partStart && partCount <= 0)
        return kZipInEarlierPart;

    LocalBuffer data(S);
    if (!data.Get()) {
        LogError("LocalAlloc error %ld in CFormatParsing::FillZipFormatStruct()\r\n", (long)GetLastError());
        Drop(directory);
        return kZipError;
    }
    bool read = D < partStart ? CollectFromParts(data.Get(), D, S, total, parts, partCount)
                              : ReadAt(D - partStart, data.Get(), S);
    if (!read) {
        if (D >= partStart)
            LogError("ReadFile() error %ld in CFormatParsing::FillZipFormatStruct()\r\n", (long)GetLastError());
        Drop(directory);
        return kZipError;
    }
    if (!directory->ParseCentralDir(data.Get())) {
        GlobalErrorLog().Write("ParseCentralDir failed in CFormatParsing::FillZipFormatStruct()\r\n", 1);
        Drop(directory);
        return kZipError;
    }
    directory->ready = 1;
    return kZipReady;
}

// The S bytes from archive offset D, from the parts in order.  A part holds the archive from its
// start up to the next part's start (the last one up to the end); a gap between what the parts
// hold fails the walk rather than filling it with other bytes.
bool CFormatParsing::CollectFromParts(BYTE* to, __int64 D, DWORD S, __int64 total, const ZipPartFile* parts,
                                      int partCount)
{
    __int64 pos = D;
    DWORD collected = 0;
    for (int i = 0; i < partCount && collected < S; ++i) {
        const __int64 start = parts[i].start;
        const __int64 end = i + 1 < partCount ? parts[i + 1].start : total;
        if (end <= pos)
            continue;
        if (start > pos || !parts[i].path || !Initialize(parts[i].path, 1))
            return false;
        __int64 held = start + fileSize < end ? start + fileSize : end;
        if (held <= pos)
            continue;
        DWORD count = S - collected;
        if (held - pos < (__int64)count)
            count = (DWORD)(held - pos);
        if (!ReadAt(pos - start, to + collected, count)) {
            LogError("ReadFile() error %ld in CFormatParsing::FillZipFormatStruct()\r\n", (long)GetLastError());
            return false;
        }
        collected += count;
        pos += count;
    }
    return collected == S;
}
