// protocols/AsfHeader.cpp
// The ASF objects an MMS download reads and writes: the header walk, the simple index object and
// the repair of a finished file's header.  Every offset is checked against the bytes there.
#include "protocols/AsfHeader.h"
#include "protocols/MMSBytes.h"
#include <cstdio>
#include <cstring>
#include <vector>

using mmsbytes::Le16;
using mmsbytes::Le32;
using mmsbytes::Le64;
using mmsbytes::Put32;
using mmsbytes::Put64;

namespace {

const char kHeaderObject[] = "75B22630-668E-11CF-A6D9-00AA0062CE6C";
const char kFileProperties[] = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
const char kStreamProperties[] = "B7DC0791-A9B7-11CF-8EE6-00C00C205365";
const char kVideoStream[] = "BC19EFC0-5B4D-11CF-A8FD-00805F5C442B";
const char kContentDescription[] = "75B22633-668E-11CF-A6D9-00AA0062CE6C";
const char kHeaderExtension[] = "5FBF03B5-A92E-11CF-8EE3-00C00C205365";
const char kExtendedStreamProperties[] = "14E6A5CB-C672-4332-8399-A96952065B5A";
const char kDataObject[] = "75B22636-668E-11CF-A6D9-00AA0062CE6C";
const BYTE kIndexGuid[16] = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                             0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
const size_t kObjectHead = 24;  // GUID and 64-bit size
const size_t kDataObjectHead = 50;

bool IsGuid(const BYTE* p, const char* text)
{
    return _stricmp(AsfGuidText(p).c_str(), text) == 0;
}

// The size of the object at offset, or 0 when it is smaller than its head or runs past end.
size_t ObjectSize(const BYTE* bytes, size_t offset, size_t end)
{
    if (offset > end || end - offset < kObjectHead)
        return 0;
    unsigned __int64 size = Le64(bytes + offset + 16);
    if (size < kObjectHead || size > end - offset)
        return 0;
    return (size_t)size;
}

// UTF-16LE text of byteLength bytes, up to its terminator, in the ANSI code page.
std::string AnsiOf(const BYTE* p, size_t byteLength)
{
    size_t chars = byteLength / 2;
    std::wstring wide;
    for (size_t i = 0; i < chars; ++i) {
        wchar_t c = (wchar_t)Le16(p + 2 * i);
        if (!c)
            break;
        wide += c;
    }
    if (wide.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), (int)wide.size(), NULL, 0, NULL, NULL);
    if (n <= 0)
        return std::string();
    std::string out(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), (int)wide.size(), &out[0], n, NULL, NULL);
    return out;
}

void ReadFileProperties(const BYTE* o, size_t size, AsfHeaderInfo& info)
{
    if (size < 92)
        return;
    info.fileSize = (__int64)Le64(o + 40);
    info.packetCount = Le32(o + 56);
    double duration = (double)Le64(o + 64) * 1e-7;
    double preroll = (double)Le64(o + 80) * 0.001;
    if (preroll > 0 && preroll < duration)
        duration -= preroll;
    info.duration = duration;
    info.broadcast = (Le32(o + 88) & 1) != 0;
}

bool IsVideoStreamProperties(const BYTE* o, size_t size)
{
    return size >= 40 && IsGuid(o, kStreamProperties) && IsGuid(o + 24, kVideoStream);
}

void ReadContentDescription(const BYTE* o, size_t size, AsfHeaderInfo& info)
{
    if (size < 34)
        return;
    const size_t lengths[4] = {Le16(o + 24), Le16(o + 26), Le16(o + 28), Le16(o + 30)};
    size_t at = 34;
    std::string texts[4];
    for (int i = 0; i < 4; ++i) {
        if (lengths[i] > size - at)
            return;  // a string past the object: nothing of it is taken
        texts[i] = AnsiOf(o + at, lengths[i]);
        at += lengths[i];
    }
    info.title = texts[0];
    info.author = texts[1];
    info.description = texts[3];
}

// One extended stream properties object: past its names and payload extension systems, an
// embedded stream properties object may follow.
void ReadExtendedStreamProperties(const BYTE* o, size_t size, AsfHeaderInfo& info)
{
    if (size < 88)
        return;
    size_t names = Le16(o + 84), systems = Le16(o + 86);
    size_t at = 88;
    for (size_t i = 0; i < names; ++i) {
        if (size - at < 4)
            return;
        size_t length = Le16(o + at + 2);
        if (length > size - at - 4)
            return;
        at += 4 + length;
    }
    for (size_t i = 0; i < systems; ++i) {
        if (size - at < 22)
            return;
        size_t length = Le32(o + at + 18);  // the info length is 32 bits
        if (length > size - at - 22)
            return;
        at += 22 + length;
    }
    size_t embedded = ObjectSize(o, at, size);
    if (embedded && IsVideoStreamProperties(o + at, embedded))
        ++info.videoStreams;
}

void ReadHeaderExtension(const BYTE* o, size_t size, AsfHeaderInfo& info)
{
    if (size < 46)
        return;
    size_t dataSize = Le32(o + 42);
    size_t end = dataSize > size - 46 ? size : 46 + dataSize;
    for (size_t at = 46; at < end;) {
        size_t s = ObjectSize(o, at, end);
        if (!s) {
            info.stoppedAtBadObject = true;
            return;
        }
        if (IsGuid(o + at, kExtendedStreamProperties))
            ReadExtendedStreamProperties(o + at, s, info);
        at += s;
    }
}

} // namespace

std::string AsfGuidText(const BYTE* b)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", (unsigned long)Le32(b),
                  (unsigned)Le16(b + 4), (unsigned)Le16(b + 6), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

AsfHeaderInfo ParseAsfHeaderBytes(const BYTE* bytes, size_t length)
{
    AsfHeaderInfo info;
    if (!bytes || length < 30 || !IsGuid(bytes, kHeaderObject))
        return info;
    info.isHeader = true;
    unsigned __int64 headerObjectSize = Le64(bytes + 16);
    size_t end = headerObjectSize >= 30 && headerObjectSize < length ? (size_t)headerObjectSize : length;
    DWORD count = Le32(bytes + 24);
    size_t at = 30;
    for (DWORD i = 0; i < count && at < end; ++i) {
        size_t s = ObjectSize(bytes, at, end);
        if (!s) {
            info.stoppedAtBadObject = true;
            return info;
        }
        const BYTE* o = bytes + at;
        if (IsGuid(o, kFileProperties))
            ReadFileProperties(o, s, info);
        else if (IsVideoStreamProperties(o, s))
            ++info.videoStreams;
        else if (IsGuid(o, kContentDescription))
            ReadContentDescription(o, s, info);
        else if (IsGuid(o, kHeaderExtension))
            ReadHeaderExtension(o, s, info);
        at += s;
    }
    // The data object follows the header object: its total counts when the properties gave none.
    if (info.packetCount == 0 && at < length && length - at >= kDataObjectHead && IsGuid(bytes + at, kDataObject)) {
        DWORD total = Le32(bytes + at + 40);
        if (total)
            info.packetCount = total;
    }
    return info;
}

void BuildAsfIndexObject(BYTE (&out)[kAsfIndexObjectSize])
{
    std::memset(out, 0, sizeof(out));
    std::memcpy(out, kIndexGuid, 16);
    Put64(out + 16, kAsfIndexObjectSize);
    Put64(out + 40, 10000000);  // one entry a second, in 100-ns units
    Put32(out + 48, 1);
    Put32(out + 52, 1);
    Put32(out + 56, 0);
    out[60] = 1;
}

namespace {

// The repair of the header's bytes in memory; false when they hold no ASF header.
bool RepairHeader(BYTE* bytes, size_t length, __int64 fileSize, DWORD packetCount, DWORD packetSize)
{
    if (length < 30 || !IsGuid(bytes, kHeaderObject))
        return false;
    unsigned __int64 headerObjectSize = Le64(bytes + 16);
    size_t end = headerObjectSize >= 30 && headerObjectSize <= length ? (size_t)headerObjectSize : length;
    DWORD count = Le32(bytes + 24);
    size_t at = 30;
    for (DWORD i = 0; i < count && at < end; ++i) {
        size_t s = ObjectSize(bytes, at, end);
        if (!s)
            break;
        BYTE* o = bytes + at;
        if (s >= 92 && IsGuid(o, kFileProperties)) {
            Put64(o + 40, (unsigned __int64)fileSize);
            Put64(o + 56, packetCount);
            Put32(o + 88, (Le32(o + 88) & ~1u) | 2u);
        }
        at += s;
    }
    if (at == end && at <= length && length - at >= kDataObjectHead && IsGuid(bytes + at, kDataObject)) {
        Put64(bytes + at + 16, (unsigned __int64)packetCount * packetSize + kDataObjectHead);
        Put64(bytes + at + 40, packetCount);
    }
    return true;
}

} // namespace

void ClearAsfRepairFields(BYTE* bytes, size_t length)
{
    RepairHeader(bytes, length, 0, 0, 0);
    // What the repair set is cleared again, so that only the server's own fields remain.
    if (length < 30)
        return;
    size_t end = Le64(bytes + 16) >= 30 && Le64(bytes + 16) <= length ? (size_t)Le64(bytes + 16) : length;
    DWORD count = Le32(bytes + 24);
    size_t at = 30;
    for (DWORD i = 0; i < count && at < end; ++i) {
        size_t s = ObjectSize(bytes, at, end);
        if (!s)
            break;
        if (s >= 92 && IsGuid(bytes + at, kFileProperties))
            Put32(bytes + at + 88, Le32(bytes + at + 88) & ~3u);
        at += s;
    }
}

int FixAsfHeader(const char* path, DWORD headerSize, __int64 fileSize, DWORD packetCount, DWORD packetSize)
{
    HANDLE file = INVALID_HANDLE_VALUE, mapping = NULL;
    void* view = NULL;
    int result = -1;
    try {
        file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, NULL);
        if (file == INVALID_HANDLE_VALUE)
            return 1;
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file, &size)) {
            CloseHandle(file);
            return 2;
        }
        // Only the header is mapped: a file past the process's address space is repaired as well.
        unsigned __int64 span = (unsigned __int64)size.QuadPart < headerSize ? (unsigned __int64)size.QuadPart
                                                                              : (unsigned __int64)headerSize;
        if (span == 0) {
            CloseHandle(file);
            return 5;
        }
        mapping = CreateFileMappingA(file, NULL, PAGE_READWRITE, 0, 0, NULL);
        if (!mapping) {
            result = 3;
        } else if (!(view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, (SIZE_T)span))) {
            result = 4;
        } else {
            result = RepairHeader(static_cast<BYTE*>(view), (size_t)span, fileSize, packetCount, packetSize) ? 0 : 5;
            FlushViewOfFile(view, 0);
        }
    } catch (...) {
        result = -1;
    }
    if (view)
        UnmapViewOfFile(view);
    if (mapping)
        CloseHandle(mapping);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return result;
}
