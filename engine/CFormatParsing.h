// engine/CFormatParsing.h
#pragma once
#include <windows.h>
#include <vector>
#include "platform/mfc/CString.h"

class ZipDirectory;

// Check results.
const int kFormatFound = 0;
const int kFormatUnknown = 1;
const int kFormatNeedData = 3;
const int kFormatFoundWithTags = 5;
// Results of the ZIP directory reader.
const int kZipReady = 0;
const int kZipNoEndRecord = 1;
const int kZipError = 6;
const int kZipInEarlierPart = 7;

// The headers the AVI reader looks for in the header list.
struct AviHeaderInfo {
    BYTE streamHeaderFound;
    BYTE mainHeaderFound;
    BYTE mainHeader[56];     // "avih"
    BYTE streamHeader[64];   // the first "strh" of a "strl" list, with what follows it
    int samplesPerSecond;
    float lengthSeconds;     // negative when the rates do not give it
    int width;
    int height;

    AviHeaderInfo();
    void ParseHeaderList(const BYTE* list, DWORD n);
    void Summarize();
};

struct WavFormatInfo {
    int channels;
    int sampleRate;
    int byteRate;
    int bitsPerSample;
    float lengthSeconds;
    BYTE formatSeen;
    BYTE riffHeader[12];
    BYTE chunkHeader[8];
    BYTE format[16];

    WavFormatInfo();
    bool CheckRiffHeader(__int64 totalSize) const;
};

struct MpegSequenceHeader {
    int width;
    int height;
    int aspectRatioCode;
    int frameRateCode;
    int bitRate;             // the 18-bit field, in units of 400 bit/s
    int marker;
    int bufferSize;
    int constrained;
    int intraMatrix;
    double pelAspectRatio;
    double frameRate;

    MpegSequenceHeader();
    // The offset of the first sequence header start code in data, or -1.
    static int Find(const BYTE* data, DWORD n);
    // 1 sequence header, 2 pack header, 0 any other bytes.
    static int ClassifyStartCode(const BYTE* code);
    bool Parse(const BYTE* bits);
    void LookUpRates();
};

// One part file of a download holding the file from start on; the ZIP reader walks them in order.
struct ZipPartFile {
    __int64 start;
    const char* path;
};

// Reads the format details of a media file, partly downloaded or complete, and the central
// directory of a ZIP archive.
class CFormatParsing {
public:
    CFormatParsing();
    virtual ~CFormatParsing();
    CFormatParsing(const CFormatParsing&) = delete;
    CFormatParsing& operator=(const CFormatParsing&) = delete;

    bool Initialize(const char* fileName, int complete);
    int CheckFileType(const char* extension);
    int GetLastMp3();
    void Close();

    // The directory of a ZIP archive into *slot (the URL's; null reads and drops it).  partFileName
    // holds the archive's end; parts, when given, are the download's part files in order, the
    // first one holding the directory's start.
    static int FillZipFormatStruct(ZipDirectory** slot, __int64 totalSize, const char* partFileName,
                                   const ZipPartFile* parts, int partCount);
    // The same, walking the chunk list from its item: any list item with startPos, fileName and next.
    template <class Item>
    static int FillZipFormatStruct(ZipDirectory** slot, __int64 totalSize, const char* partFileName, Item* first)
    {
        std::vector<ZipPartFile> parts;
        for (Item* p = first; p; p = p->next)
            parts.push_back(ZipPartFile{p->startPos, p->fileName});
        return FillZipFormatStruct(slot, totalSize, partFileName, parts.empty() ? NULL : &parts[0],
                                   (int)parts.size());
    }

    // "%ld hour(s) %d min", "%d min %d sec", "%d sec", or "Unknown" for a negative length.
    static CString LengthText(__int64 seconds);
    static void LogError(const char* format, long value);

    CString description;
    BYTE descriptionIsUtf8;
    HANDLE file;
    int complete;
    __int64 fileSize;
    __int64 totalSize;

private:
    int PreCheckAvi();
    int PreCheckMp3();
    int PreCheckWav();
    int PreCheckMpg();
    int NotEnoughData() const { return complete ? kFormatUnknown : kFormatNeedData; }
    __int64 GetFSize();
    // Reads n bytes at offset; false on an error or when fewer came.
    bool ReadAt(__int64 offset, void* to, DWORD n, DWORD* got = NULL);
    bool ReadList(__int64 offset, DWORD n, const char* noMemory, const char* readError, AviHeaderInfo& info);
    void LogException(const char* name);
    int ReadEndRecord(ZipDirectory*& directory, const char* partFileName, DWORD& n);
    int ReadZipDirectory(ZipDirectory*& directory, __int64 totalSize, const ZipPartFile* parts, int partCount,
                         const char* partFileName);
    bool CollectFromParts(BYTE* to, __int64 D, DWORD S, __int64 totalSize, const ZipPartFile* parts, int partCount);
};
