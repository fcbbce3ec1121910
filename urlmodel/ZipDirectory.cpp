// urlmodel/ZipDirectory.cpp
#include "urlmodel/ZipDirectory.h"
#include "platform/mfc/CException.h"
#include <cstring>

namespace {

WORD Word(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

DWORD Dword(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

// Offsets in the central directory file header.
const int kHeaderMethod = 10;
const int kHeaderTime = 12;
const int kHeaderDate = 14;
const int kHeaderCrc = 16;
const int kHeaderCompressed = 20;
const int kHeaderUncompressed = 24;
const int kHeaderNameLength = 28;
const int kHeaderExtraLength = 30;
const int kHeaderCommentLength = 32;
const int kHeaderExternal = 38;
const int kHeaderLocalOffset = 42;

} // namespace

ZipEntry::ZipEntry() : localHeaderOffset(0), externalAttributes(0), rowIndex(0)
{
    std::memset(header, 0, sizeof(header));
}

WORD ZipEntry::Method() const { return Word(header + kHeaderMethod); }
WORD ZipEntry::ModTime() const { return Word(header + kHeaderTime); }
WORD ZipEntry::ModDate() const { return Word(header + kHeaderDate); }
DWORD ZipEntry::Crc32() const { return Dword(header + kHeaderCrc); }
DWORD ZipEntry::CompressedSize() const { return Dword(header + kHeaderCompressed); }
DWORD ZipEntry::UncompressedSize() const { return Dword(header + kHeaderUncompressed); }

CString ZipDateText(WORD date, WORD time)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = (date >> 5) & 0x0F;
    const char* name = month >= 1 && month <= 12 ? kMonths[month - 1] : "Jan";
    CString text;
    text.Format("%02d %s %d   %02d:%02d", date & 0x1F, name, (date >> 9) + 1980, time >> 11, (time >> 5) & 0x3F);
    return text;
}

ZipDirectory::ZipDirectory()
    : ready(0), directoryOffset(0), directorySize(0), commentLength(0), m_endRecordOffset(0)
{
    std::memset(endRecord, 0, sizeof(endRecord));
}

ZipDirectory::~ZipDirectory()
{
    Clear();
}

void ZipDirectory::Clear()
{
    entries.RemoveAll();
    ready = 0;
}

WORD ZipDirectory::EntriesOnThisDisk() const
{
    return Word(endRecord + 8);
}

WORD ZipDirectory::TotalEntries() const
{
    return Word(endRecord + 10);
}

int ZipDirectory::Process_ECDR(const BYTE* buffer, DWORD length)
{
    if (!buffer || length < (DWORD)kZipEndRecordSize)
        return kEcdrNone;
    for (DWORD i = length - kZipEndRecordSize + 1; i-- > 0;) {
        const BYTE* p = buffer + i;
        if (Dword(p) != kZipEndRecordSignature)
            continue;
        // A record whose comment would run past the archive's end is not the end record: the
        // signature's bytes may also stand inside the comment.
        WORD comment = Word(p + 20);
        if ((unsigned __int64)i + kZipEndRecordSize + comment > length)
            continue;
        std::memcpy(endRecord, p, sizeof(endRecord));
        commentLength = comment;
        m_endRecordOffset = i;
        directorySize = Dword(endRecord + 12);
        directoryOffset = Dword(endRecord + 16);
        // ZIP64 marks its sizes and offsets with all bits set in the 32-bit record.
        if (directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
            return kEcdr64;
        return kEcdr32;
    }
    return kEcdrNone;
}

bool ZipDirectory::ParseCentralDir(const BYTE* buffer)
{
    try {
        Clear();
        if (!buffer && directorySize)
            return false;
        const unsigned __int64 size = directorySize;
        unsigned __int64 offset = 0;
        const int count = EntriesOnThisDisk();
        for (int i = 0; i < count; ++i) {
            if (offset + kZipCentralHeaderSize > size)
                return false;
            const BYTE* p = buffer + offset;
            if (Dword(p) != kZipCentralHeaderSignature)
                return false;
            const WORD nameLength = Word(p + kHeaderNameLength);
            const unsigned __int64 next = offset + kZipCentralHeaderSize + nameLength +
                                          Word(p + kHeaderExtraLength) + Word(p + kHeaderCommentLength);
            if (next > size)
                return false;
            ZipEntry entry;
            std::memcpy(entry.header, p, kZipCentralHeaderSize);
            entry.localHeaderOffset = Dword(p + kHeaderLocalOffset);
            entry.externalAttributes = Dword(p + kHeaderExternal);
            entry.name = CString(reinterpret_cast<const char*>(p + kZipCentralHeaderSize), nameLength);
            entry.dateText = ZipDateText(entry.ModDate(), entry.ModTime());
            // Folders and empty files have nothing to show.
            if (entry.UncompressedSize() != 0)
                entries.Add(entry);
            offset = next;
        }
        return true;
    } catch (CException* e) {
        e->Delete();
        Clear();
        return false;
    } catch (...) {
        Clear();
        return false;
    }
}
