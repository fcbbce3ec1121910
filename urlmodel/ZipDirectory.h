// urlmodel/ZipDirectory.h
#pragma once
#include <windows.h>
#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"

const DWORD kZipEndRecordSignature = 0x06054B50;
const DWORD kZipCentralHeaderSignature = 0x02014B50;
const int kZipEndRecordSize = 22;       // with the comment length
const int kZipCentralHeaderSize = 46;
// Process_ECDR results.
const int kEcdr32 = 200;
const int kEcdr64 = 300;
const int kEcdrNone = 0;

// One file of an archive's central directory.
class ZipEntry {
public:
    ZipEntry();

    WORD Method() const;
    WORD ModTime() const;
    WORD ModDate() const;
    DWORD Crc32() const;
    DWORD CompressedSize() const;
    DWORD UncompressedSize() const;

    BYTE header[kZipCentralHeaderSize];  // as stored, little-endian
    DWORD localHeaderOffset;
    DWORD externalAttributes;
    CString name;       // the stored bytes: sanitise before any use as a path
    CString dateText;   // "%02d %s %d   %02d:%02d"
    int rowIndex;
};

// The central directory of a ZIP archive (32-bit form), for the zip preview.
class ZipDirectory {
public:
    ZipDirectory();
    virtual ~ZipDirectory();
    ZipDirectory(const ZipDirectory&) = delete;
    ZipDirectory& operator=(const ZipDirectory&) = delete;

    // Finds the end record in the last bytes of the archive: kEcdr32, kEcdr64, or kEcdrNone.
    int Process_ECDR(const BYTE* buffer, DWORD length);
    // Reads the entries from the directorySize bytes of the central directory.
    bool ParseCentralDir(const BYTE* buffer);

    WORD EntriesOnThisDisk() const;
    WORD TotalEntries() const;
    // Where the end record begins in the buffer given to Process_ECDR.
    DWORD EndRecordOffset() const { return m_endRecordOffset; }

    int ready;
    DWORD directoryOffset;
    DWORD directorySize;
    BYTE endRecord[20];
    WORD commentLength;
    CArray<ZipEntry, const ZipEntry&> entries;

private:
    void Clear();
    DWORD m_endRecordOffset;
};

// "%02d %s %d   %02d:%02d" from a DOS date and time; months outside 1-12 read "Jan".
CString ZipDateText(WORD date, WORD time);
