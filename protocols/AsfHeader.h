// protocols/AsfHeader.h
#pragma once
#include <windows.h>
#include <string>

// What an ASF header tells an MMS download: sizes, counts, the duration and the content texts.
struct AsfHeaderInfo {
    bool isHeader = false;        // the bytes start with an ASF header object
    __int64 fileSize = 0;         // file properties: the whole file
    DWORD packetCount = 0;        // file properties, else the data object's total (low 32 bits)
    double duration = 0;          // seconds of play, the preroll taken off
    bool broadcast = false;       // file properties flag bit 0
    int videoStreams = 0;         // stream properties of the video type, in the header and its extension
    std::string title, author, description;  // content description, in the ANSI code page
    bool stoppedAtBadObject = false;         // the walk met an object whose size does not fit
};

// Walks the header objects of bytes (an ASF header as received, at most its length): each object
// must be at least 24 bytes and lie inside the bytes, every string and count inside its object;
// the walk stops at the first object that breaks that.
AsfHeaderInfo ParseAsfHeaderBytes(const BYTE* bytes, size_t length);

// The GUID of 16 bytes in its text form, upper case ("75B22630-668E-11CF-A6D9-00AA0062CE6C").
std::string AsfGuidText(const BYTE* bytes);

enum { kAsfIndexObjectSize = 62 };

// The ASF simple index object the download appends once per video stream after its last packet.
void BuildAsfIndexObject(BYTE (&out)[kAsfIndexObjectSize]);

// Repairs the header of a finished download in place (the first part file): the file properties
// get the file size, the packet count, broadcast cleared and seekable set; the data object, when
// it lies inside the header size, its size and packet count.  0; 1 cannot open, 2 no size, 3 cannot
// map, 4 no view, 5 no ASF header; -1 on any other failure.
int FixAsfHeader(const char* path, DWORD headerSize, __int64 fileSize, DWORD packetCount, DWORD packetSize);

// For the comparison of a stored header with the server's: the fields FixAsfHeader writes are
// cleared, so a header repaired before a stop still compares equal.
void ClearAsfRepairFields(BYTE* header, size_t length);
