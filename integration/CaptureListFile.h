// integration/CaptureListFile.h
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "foundation/WideString.h"
#include "platform/mfc/CString.h"

// One entry of a capture list file: a text key and its value's bytes as held in memory.
struct CaptureListEntry {
    CString key;
    std::string value;
};

// The class library's archive form of a string map, little-endian: the count (16 bits, or 0xFFFF
// and 32 bits from 65535 on), then per entry the key's length (one byte below 255, 0xFF and 16 bits
// below 65534, else 0xFF 0xFFFF and 32 bits), the key's bytes and valueSize bytes of value.
//
// Reading refuses the whole file (false, nothing read) when it is larger than kMaxCaptureListBytes,
// when a count or a length reaches past its end, or when a key holds a zero byte; later entries of
// a key already read are skipped.  Bytes after the last entry are not read.
bool ReadCaptureListFile(const WideString& path, size_t valueSize, std::vector<CaptureListEntry>& entries);
// Written beside the old file and then put in its place, so that a failure leaves the old one.
bool WriteCaptureListFile(const WideString& path, size_t valueSize, const std::vector<CaptureListEntry>& entries);

// The archive bytes of the entries, and their reading back (the two file calls use them).
std::string EncodeCaptureList(size_t valueSize, const std::vector<CaptureListEntry>& entries);
bool DecodeCaptureList(const std::string& bytes, size_t valueSize, std::vector<CaptureListEntry>& entries);

// Larger files are not capture lists this program wrote.
const __int64 kMaxCaptureListBytes = 16 * 1024 * 1024;

// Writes the bytes to path + ".new", flushes them and moves the new file over the old one.
bool ReplaceFileWith(const WideString& path, const std::string& bytes);
// The whole file, when it exists and is no larger than maxBytes.
bool ReadWholeSmallFile(const WideString& path, __int64 maxBytes, std::string& bytes);
