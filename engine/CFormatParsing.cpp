// engine/CFormatParsing.cpp
// Opening the file, the dispatch by extension, and the AVI, WAV and MPEG readers.
#include "engine/CFormatParsing.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/mfc/CException.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const DWORD kAviListLimit = 102400;
const DWORD kMpegScanBytes = 10000;

DWORD Dword(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

WORD Word(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

bool TagIs(const BYTE* p, const char* tag)
{
    return _strnicmp(reinterpret_cast<const char*>(p), tag, 4) == 0;
}

// Seconds from a float length; a length that is no number or beyond any file counts as unknown.
__int64 WholeSeconds(float seconds)
{
    if (!(seconds >= 0) || seconds > 9.0e15f)
        return -1;
    return (__int64)seconds;
}

} // namespace

CFormatParsing::CFormatParsing()
    : descriptionIsUtf8(0), file(INVALID_HANDLE_VALUE), complete(0), fileSize(0), totalSize(0)
{
}

CFormatParsing::~CFormatParsing()
{
    Close();
}

void CFormatParsing::Close()
{
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
}

bool CFormatParsing::Initialize(const char* fileName, int isComplete)
{
    Close();
    file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            LogError("CreateFile() error %ld in CFormatParsing::Initialize()\r\n", (long)error);
        return false;
    }
    fileSize = GetFSize();
    complete = isComplete;
    return true;
}

__int64 CFormatParsing::GetFSize()
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        LogError("GetFileSize() error in CFormatParsing::GetFSize(), errcode = %ld.\r\n", (long)GetLastError());
        return 0;
    }
    return size.QuadPart;
}

bool CFormatParsing::ReadAt(__int64 offset, void* to, DWORD n, DWORD* got)
{
    DWORD read = 0;
    if (got)
        *got = 0;
    if (file == INVALID_HANDLE_VALUE || offset < 0)
        return false;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (!SetFilePointerEx(file, at, NULL, FILE_BEGIN))
        return false;
    if (!ReadFile(file, to, n, &read, NULL))
        return false;
    if (got)
        *got = read;
    return read == n;
}

void CFormatParsing::LogError(const char* format, long value)
{
    CString line;
    line.Format(format, value);
    GlobalErrorLog().Write(line, 1);
}

void CFormatParsing::LogException(const char* name)
{
    CString line;
    line.Format("Unknown error during CFormatParsing::%s\r\n", name);
    GlobalErrorLog().Write(line, 1);
    Close();
}

CString CFormatParsing::LengthText(__int64 s)
{
    CString text;
    if (s < 0)
        return CString(GetFixedText(20445));
    __int64 hours = s / 3600;
    int minutes = (int)(((s - s % 60) / 60) % 60);
    int seconds = (int)(s % 60);
    if (hours > 10000)
        text = " ";
    else if (hours)
        text.Format(GetFixedText(20421), (long)hours, minutes);
    else if (minutes)
        text.Format(GetFixedText(20422), minutes, seconds);
    else
        text.Format(GetFixedText(20423), seconds);
    return text;
}

int CFormatParsing::CheckFileType(const char* extension)
{
    try {
        description.Empty();
        CString upper(extension);
        upper.MakeUpper();
        if (upper.Find(".AVI") >= 0)
            return PreCheckAvi();
        if (upper.Find(".MP3") >= 0)
            return PreCheckMp3();
        if (upper.Find(".WAV") >= 0)
            return PreCheckWav();
        if (upper.Find(".MPG") >= 0 || upper.Find(".MPEG") >= 0)
            return PreCheckMpg();
        return kFormatFound;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    LogException("CheckFileType()");
    return kFormatUnknown;
}

// ---- AVI ----

AviHeaderInfo::AviHeaderInfo()
    : streamHeaderFound(0), mainHeaderFound(0), samplesPerSecond(0), lengthSeconds(0), width(0), height(0)
{
    std::memset(mainHeader, 0, sizeof(mainHeader));
    std::memset(streamHeader, 0, sizeof(streamHeader));
}

// Chunks of the list: id, size, data, a pad byte after odd data.  Nothing is copied from beyond n.
void AviHeaderInfo::ParseHeaderList(const BYTE* list, DWORD n)
{
    unsigned __int64 offset = 4;  // past the list type
    while (offset + 8 < n) {
        const BYTE* id = list + offset;
        const unsigned __int64 size = Dword(id + 4);
        offset += 8;
        if (TagIs(id, "avih")) {
            if (offset + sizeof(mainHeader) <= n) {
                std::memcpy(mainHeader, list + offset, sizeof(mainHeader));
                mainHeaderFound = 1;
            }
        } else if (TagIs(id, "LIST") && offset + 4 <= n && TagIs(list + offset, "strl") && !streamHeaderFound) {
            if (offset + 12 + sizeof(streamHeader) <= n) {
                std::memcpy(streamHeader, list + offset + 12, sizeof(streamHeader));
                streamHeaderFound = 1;
            }
        }
        offset += size;
        if (offset < n && list[offset] == 0)
            ++offset;
    }
}

void AviHeaderInfo::Summarize()
{
    width = (int)Dword(mainHeader + 32);
    height = (int)Dword(mainHeader + 36);
    const DWORD totalFrames = Dword(mainHeader + 16);
    const DWORD scale = Dword(streamHeader + 20);
    const DWORD rate = Dword(streamHeader + 24);
    samplesPerSecond = 0;
    lengthSeconds = -1;
    // A zero rate or scale leaves the length unknown.
    if (scale != 0) {
        samplesPerSecond = (int)(rate / scale);
        if (rate != 0)
            lengthSeconds = (float)((double)totalFrames / rate * scale);
    }
}

bool CFormatParsing::ReadList(__int64 offset, DWORD n, const char* noMemory, const char* readError,
                              AviHeaderInfo& info)
{
    std::vector<BYTE> list;
    try {
        list.resize(n);
    } catch (...) {
        LogError(noMemory, (long)GetLastError());
        return false;
    }
    if (!ReadAt(offset, &list[0], n)) {
        LogError(readError, (long)GetLastError());
        return false;
    }
    info.ParseHeaderList(&list[0], n);
    return true;
}

int CFormatParsing::PreCheckAvi()
{
    try {
        if (fileSize < 20)
            return NotEnoughData();
        BYTE riff[20];
        if (!ReadAt(0, riff, sizeof(riff))) {
            LogError("PreCheckAvi st1, err %ld\r\n", (long)GetLastError());
            return kFormatUnknown;
        }
        const __int64 n = Dword(riff + 16);
        if (!TagIs(riff, "RIFF") || !TagIs(riff + 12, "LIST") || n == 0 || n > kAviListLimit)
            return kFormatUnknown;
        if (fileSize < n + 20)
            return NotEnoughData();
        AviHeaderInfo info;
        if (!ReadList(20, (DWORD)n, "PreCheckAvi st2, err %ld\r\n", "PreCheckAvi st3, err %ld\r\n", info))
            return kFormatUnknown;
        if (fileSize < n + 28)
            return NotEnoughData();
        BYTE chunk[8];
        if (!ReadAt(n + 20, chunk, sizeof(chunk))) {
            LogError("PreCheckAvi st4, err %ld\r\n", (long)GetLastError());
            return kFormatUnknown;
        }
        if (TagIs(chunk, "LIST")) {
            const __int64 m = Dword(chunk + 4);
            if (m > kAviListLimit)
                return kFormatUnknown;
            if (fileSize < n + m + 28)
                return NotEnoughData();
            if (m > 0 && !ReadList(n + 28, (DWORD)m, "PreCheckAvi st5, err %ld\r\n", "PreCheckAvi st6, err %ld\r\n",
                                   info))
                return kFormatUnknown;
        }
        if (!info.mainHeaderFound || !info.streamHeaderFound)
            return kFormatUnknown;
        info.Summarize();
        description.Format(GetFixedText(20394), info.width, info.height, info.samplesPerSecond,
                           (const char*)LengthText(WholeSeconds(info.lengthSeconds)));
        return kFormatFound;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    LogException("PreCheckAvi()");
    return kFormatUnknown;
}

// ---- WAV ----

WavFormatInfo::WavFormatInfo()
    : channels(0), sampleRate(0), byteRate(0), bitsPerSample(0), lengthSeconds(0), formatSeen(0)
{
    std::memset(riffHeader, 0, sizeof(riffHeader));
    std::memset(chunkHeader, 0, sizeof(chunkHeader));
    std::memset(format, 0, sizeof(format));
}

bool WavFormatInfo::CheckRiffHeader(__int64 total) const
{
    if (!TagIs(riffHeader, "RIFF") || !TagIs(riffHeader + 8, "WAVE"))
        return false;
    return total == 0 || (__int64)Dword(riffHeader + 4) + 8 == total;
}

int CFormatParsing::PreCheckWav()
{
    try {
        if (fileSize < 12)
            return NotEnoughData();
        WavFormatInfo info;
        if (!ReadAt(0, info.riffHeader, sizeof(info.riffHeader)) || !info.CheckRiffHeader(totalSize))
            return kFormatUnknown;
        __int64 offset = 12;
        for (;;) {
            if (offset + 8 > fileSize)
                return NotEnoughData();
            if (!ReadAt(offset, info.chunkHeader, sizeof(info.chunkHeader)))
                return kFormatUnknown;
            const __int64 size = Dword(info.chunkHeader + 4);
            if (TagIs(info.chunkHeader, "data")) {
                if (!info.formatSeen)
                    return kFormatUnknown;
                info.channels = Word(info.format + 2);
                info.sampleRate = (int)Dword(info.format + 4);
                info.byteRate = (int)Dword(info.format + 8);
                info.bitsPerSample = Word(info.format + 14);
                __int64 seconds = -1;
                if (info.byteRate > 0) {
                    info.lengthSeconds = (float)((double)size / info.byteRate);
                    seconds = size / info.byteRate;
                }
                description.Format(GetFixedText(20400), info.sampleRate, info.bitsPerSample,
                                   (const char*)LengthText(seconds));
                return kFormatFound;
            }
            if (TagIs(info.chunkHeader, "fmt ")) {
                if (size < (__int64)sizeof(info.format))
                    return kFormatUnknown;
                if (offset + 8 + (__int64)sizeof(info.format) > fileSize)
                    return NotEnoughData();
                if (!ReadAt(offset + 8, info.format, sizeof(info.format)))
                    return kFormatUnknown;
                info.formatSeen = 1;
            }
            // RIFF chunks are padded to an even size.
            offset += 8 + size + (size & 1);
            if (offset > fileSize)
                return NotEnoughData();
        }
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    LogException("PreCheckWav()");
    return kFormatUnknown;
}

// ---- MPEG ----

MpegSequenceHeader::MpegSequenceHeader()
    : width(0), height(0), aspectRatioCode(0), frameRateCode(0), bitRate(0), marker(0), bufferSize(0),
      constrained(0), intraMatrix(0), pelAspectRatio(0), frameRate(0)
{
}

int MpegSequenceHeader::ClassifyStartCode(const BYTE* code)
{
    if (code[0] != 0 || code[1] != 0 || code[2] != 1)
        return 0;
    if (code[3] == 0xB3)
        return 1;
    return code[3] == 0xBA ? 2 : 0;
}

int MpegSequenceHeader::Find(const BYTE* data, DWORD n)
{
    for (DWORD i = 0; n >= 4 && i <= n - 4; ++i)
        if (ClassifyStartCode(data + i) == 1)
            return (int)i;
    return -1;
}

bool MpegSequenceHeader::Parse(const BYTE* b)
{
    width = (b[0] << 4) | (b[1] >> 4);
    height = ((b[1] & 0x0F) << 8) | b[2];
    aspectRatioCode = b[3] >> 4;
    frameRateCode = b[3] & 0x0F;
    bitRate = (b[4] << 10) | (b[5] << 2) | (b[6] >> 6);
    marker = (b[6] >> 5) & 1;
    bufferSize = ((b[6] & 0x1F) << 5) | (b[7] >> 3);
    constrained = (b[7] >> 2) & 1;
    intraMatrix = (b[7] >> 1) & 1;
    return aspectRatioCode >= 1 && aspectRatioCode <= 14 && frameRateCode >= 1 && frameRateCode <= 8 &&
           bitRate != 0 && bufferSize != 0;
}

void MpegSequenceHeader::LookUpRates()
{
    // ISO/IEC 11172-2, tables 2-D.1 and 2-D.2.
    static const double kPelAspect[15] = {0,      1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                          0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015};
    static const double kFrameRates[9] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
    pelAspectRatio = aspectRatioCode >= 0 && aspectRatioCode < 15 ? kPelAspect[aspectRatioCode] : 0;
    frameRate = frameRateCode >= 0 && frameRateCode < 9 ? kFrameRates[frameRateCode] : 0;
}

int CFormatParsing::PreCheckMpg()
{
    try {
        DWORD n = kMpegScanBytes;
        if (fileSize < (__int64)kMpegScanBytes) {
            if (!complete)
                return kFormatNeedData;
            n = (DWORD)fileSize;
        }
        std::vector<BYTE> data(n + 1);
        if (n && !ReadAt(0, &data[0], n)) {
            LogError("ReadFile() error %ld in CFormatParsing::PreCheckMpg()\r\n", (long)GetLastError());
            return kFormatUnknown;
        }
        MpegSequenceHeader header;
        const int at = MpegSequenceHeader::Find(&data[0], n);
        // The header's eight bytes must lie within what was read.
        if (at < 0 || (DWORD)at + 12 > n || !header.Parse(&data[at + 4]))
            return kFormatUnknown;
        header.LookUpRates();
        description.Format(GetFixedText(20401), header.width, header.height, header.frameRate, header.bitRate);
        return kFormatFound;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    LogException("PreCheckMpg()");
    return kFormatUnknown;
}
