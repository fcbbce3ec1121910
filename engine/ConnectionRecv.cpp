// engine/ConnectionRecv.cpp
// The receive step of the connection base: counters, chunked decoding and the start-of-file check.
#include "engine/Connection.h"
#include "engine/ChunksList.h"
#include "engine/EngineClock.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const int kMatchLength = 512;
const int kRepeatMatchLength = 64;
const int kProbeShift = 48;
const size_t kMaxChunkLine = 100;
// No server sends chunks this large; a bigger size line is hostile.
const __int64 kMaxChunkSize = (__int64)1 << 40;

bool ParseHexSize(const std::string& line, __int64* size)
{
    __int64 v = 0;
    size_t i = 0;
    for (; i < line.size(); ++i) {
        char c = line[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            break;
        v = v * 16 + d;
        if (v > kMaxChunkSize)
            return false;
    }
    if (i == 0)
        return false;
    *size = v;
    return true;
}

} // namespace

int Connection::ProcessRecv(SOCKET s, BYTE moreAllowed, int wanted)
{
    try {
        __int64 rangeLen = fileSize != 0 ? end - start + 1 : 0;
        if (url && url->exLenToSkip && end != 0 && end == fileSize - 1 && fileSize != 0)
            rangeLen += url->exLenToSkip;
        if (rangeLen <= 0 && fileSize != 0) {
            Log("Completed0.\n");
            return 0;
        }
        int n = kReceiveBlockSize;
        if (wanted >= 1 && wanted <= kReceiveBlockSize)
            n = wanted;
        // Bytes past the range's end belong to the next range: they are never written here.
        if (rangeLen > 0 && received + n > rangeLen)
            n = (int)(rangeLen - received);
        if (n < 0)
            n = 0;
        if (prereadLen > 0) {
            int got = prereadLen < n ? prereadLen : n;
            const char* data = (const char*)preread + prereadPos;
            prereadPos += got;
            prereadLen -= got;
            return WriteReceived(data, got);
        }
        char* buffer = ReceiveBuffer();
        if (!buffer)
            return -9;
        int got = ReceiveRaw(s, buffer, n);
        if (got > 0)
            return WriteReceived(buffer, got);
        if (got == SOCKET_ERROR) {
            int e = WSAGetLastError();
            char line[96];
            std::snprintf(line, sizeof(line), "Error code = %d, socket = %d\n", e, (int)s);
            if (e == WSAEWOULDBLOCK)
                return 0;
            ShowMessage(GetFixedText(20082), 1);
            Log(line);
            return -3;
        }
        if (n > 0) {
            ShowMessage(GetFixedText(20083), 1);
            return -4;
        }
        return 0;
    } catch (...) {
        Log("Unknown error during Connection::ProcessRecv()\n");
        if (log)
            log->SetExitMessage(GetFixedText(20055));
        return -1;
    }
}

int Connection::WriteReceived(const char* data, int got)
{
    DWORD written = 0;
    BOOL ok;
    if (chunked) {
        int length = got, done = 0, framing = 0;
        ok = WriteChunkedData(data, &length, &done, &framing);
        if (!ok && framingBroken) {
            Log("The chunked body's framing is broken.\n");
            if (log)
                log->SetExitMessage("The server's chunked reply is broken.");
            return -6;
        }
        got -= framing;
        written = (DWORD)done;
    } else {
        int code = 0;
        if (CmpWSF(got, (const BYTE*)data, &code)) {
            if (code != -10)
                return code;
            __int64 rangeLen = fileSize != 0 ? end - start + 1 : 0;
            char* shifted = (char*)std::malloc(got + kProbeShift);
            if (!shifted)
                return -9;
            std::memcpy(shifted, url->fileStartSample, kProbeShift);
            std::memcpy(shifted + kProbeShift, data, got);
            got += kProbeShift;
            if (rangeLen > 0 && received + got > rangeLen)
                got = (int)(rangeLen - received);
            ok = partFile.Write(shifted, got, &written);
            std::free(shifted);
        } else {
            ok = partFile.Write(data, got, &written);
        }
    }
    if (ok && (int)written == got) {
        received += got;
        totalReceived += got;
        if (downloadedCounter)
            *downloadedCounter += got;
        if (cycleCounter)
            *cycleCounter += got;
        CountGap();
        ResetIdleTimer();
        failCount = 0;
        return got;
    }
    char line[160];
    DWORD e = GetLastError();
    std::snprintf(line, sizeof(line), "File write error! Received %d bytes, wrote %d bytes, errCode = %ld\n", got,
                  (int)written, (long)e);
    Log(line);
    if (e == ERROR_ACCESS_DENIED && log)
        log->SetExitMessage(GetFixedText(20283));
    received += written;
    if (downloadedCounter)
        *downloadedCounter += written;
    if (CheckDiskSpace())
        return -5;
    if (lpListItem && lpListItem->fileName)
        partFile.OpenForAppend(lpListItem->fileName);
    return -2;
}

void Connection::CountGap()
{
    now = GetEngineClock().NowMs();
    idleSeconds = (int)((now - lastActivity) / 1000);
    if (!idleSeconds || !url)
        return;
    double x = idleSeconds;
    int c = url->dataGapCount;
    if (c > 0) {
        double mean = (c * url->dataGapMean + x) / (c + 1);
        url->dataGapVariance = (x - mean) * (x - mean) / (c + 1) + c * url->dataGapVariance / (c + 1);
        url->dataGapMean = mean;
    } else {
        url->dataGapMean = x;
    }
    if (x > url->dataGapMax)
        url->dataGapMax = x;
    url->dataGapCount = c + 1;
}

// Adds bytes to chunkLine until it holds "\r\n"; false when the input ran out first.
bool Connection::ReadChunkLine(const char*& p, int& n, int* framing, size_t limit)
{
    while (n > 0 && chunkLine.find("\r\n") == std::string::npos) {
        if (chunkLine.size() > limit)
            return false;
        chunkLine += *p++;
        --n;
        ++*framing;
    }
    return chunkLine.find("\r\n") != std::string::npos;
}

int Connection::WriteChunkedData(const char* data, int* length, int* written, int* framing)
{
    const char* p = data;
    int n = *length;
    int inputLength = *length;
    bool firstLine = true;
    for (;;) {
        if (!sizeParsed) {
            if (expectCRLF) {
                if (!ReadChunkLine(p, n, framing, 2)) {
                    *length = n;
                    if (chunkLine.size() < 2)
                        return 1;
                    framingBroken = 1;
                    return 0;
                }
                if (chunkLine.compare(0, 2, "\r\n") != 0) {
                    *length = n;
                    framingBroken = 1;
                    return 0;
                }
                chunkLine.clear();
                expectCRLF = 0;
            }
            if (!ReadChunkLine(p, n, framing, kMaxChunkLine)) {
                *length = n;
                if (chunkLine.size() <= kMaxChunkLine && !(firstLine && inputLength >= 100))
                    return 1;
                framingBroken = 1;  // a size line without end
                return 0;
            }
            __int64 size;
            if (!ParseHexSize(chunkLine, &size)) {
                *length = n;
                framingBroken = 1;  // no size, or one past any real chunk
                return 0;
            }
            chunkSize = size;
            sizeParsed = 1;
            if (chunkSize == 0 && chunkLine[0] == '0') {
                *framing += n;
                n = 0;
                lastChunkSeen = 1;
                std::string line = "Recv transfer encoding chunked, size=0, eb:" + chunkLine;
                Log(line.c_str());
            }
            chunkLine.clear();
            chunkDone = 0;
        }
        firstLine = false;
        if (chunkSize - chunkDone >= n)
            break;
        DWORD part = (DWORD)(chunkSize - chunkDone), done = 0;
        if (part && (!partFile.Write(p, part, &done) || done != part)) {
            *length = n;
            return 0;
        }
        *written += (int)part;
        chunkDone += part;
        p += part;
        n -= (int)part;
        sizeParsed = 0;
        expectCRLF = 1;
    }
    if (n == 0) {
        *length = 0;
        return 1;
    }
    DWORD done = 0;
    BOOL ok = partFile.Write(p, (DWORD)n, &done);
    *written += (int)done;
    chunkDone += done;
    *length = 0;
    return ok && (int)done == n;
}

bool Connection::CompareWithSample(const BYTE* data, int n, int offset, int* matchedLength)
{
    int len = url->fileStartSampleLength;
    int m = len - offset < n ? len - offset : n;
    *matchedLength = 0;
    if (m <= 0)
        return false;
    if (std::memcmp(data, url->fileStartSample + offset, m) != 0)
        return false;
    *matchedLength = m;
    return true;
}

void Connection::TakeBackRange()
{
    if (downloadedCounter)
        *downloadedCounter -= received;
    totalReceived -= received;
    partFile.CutEnd((DWORD)received);
    received = 0;
}

void Connection::AddToSample(const BYTE* data, int n)
{
    int& len = url->fileStartSampleLength;
    int room = kFileStartSampleSize - len;
    int add = n < room ? n : room;
    if (add > 0) {
        std::memcpy(url->fileStartSample + len, data, add);
        len += add;
    }
    comparing = len < kFileStartSampleSize;
    if (!comparing)
        sampleDone = 1;
}

int Connection::MatchLength() const
{
    return url->fileStartHitCount > 0 ? kRepeatMatchLength : kMatchLength;
}

// A later block of a range: the range from 0 grows the sample, any other goes on comparing.
int Connection::CompareLaterBlock(int n, const BYTE* data, int* code)
{
    if (!comparing || url->fileStartSampleLength == 0)
        return 0;
    if (start == 0) {
        AddToSample(data, n);
        return 0;
    }
    int m;
    if (!CompareWithSample(data, n, cmpOffset, &m)) {
        comparing = 0;
        url->fileStartCompareCount++;
        return 0;
    }
    if (cmpOffset + m < MatchLength()) {
        cmpOffset += m;
        if (cmpOffset >= url->fileStartSampleLength) {
            comparing = 0;  // the whole sample is shorter than a match
            url->fileStartCompareCount++;
        }
        return 0;
    }
    cmpMatched = cmpOffset + m;
    url->fileStartCompareCount++;
    url->fileStartHitCount++;
    Log("Strart data for this chunk is matched with start of the file!!! s2\n");
    TakeBackRange();
    *code = probe48 ? -8 : -7;
    probe48 = 0;
    comparing = 0;
    return 1;
}

// The first block of a range requested 48 bytes late after an earlier match.
int Connection::CompareShiftedBlock(int n, const BYTE* data, int* code)
{
    comparing = 0;
    probe48 = 0;
    int span = cmpMatched - kProbeShift;
    if (span > n)
        span = n;
    int m;
    if (span > 0 && CompareWithSample(data, span, kProbeShift, &m) && m + kProbeShift >= MatchLength()) {
        url->fileStartCompareCount++;
        url->fileStartHitCount++;
        Log("There is real matching\n");
        *code = -10;
        return 1;
    }
    if (CompareWithSample(data, n, 0, &m) && m >= MatchLength()) {
        url->fileStartCompareCount++;
        url->fileStartHitCount++;
        Log("Strart data for this chunk is matched with start of the file!!! s3\n");
        *code = -8;
        return 1;
    }
    Log("no match, step 4\n");
    *code = -9;
    return 1;
}

int Connection::CmpWSF(int n, const BYTE* data, int* code)
{
    try {
        *code = 0;
        if (!url)
            return 0;
        if (received != 0)
            return CompareLaterBlock(n, data, code);
        if (url->scheme > kUrlSchemeHttps)
            return 0;
        cmpOffset = 0;
        comparing = 0;
        if (start == 0) {
            if (url->fileStartSampleLength == 0) {
                url->fileStartCompareCount = 0;
                url->fileStartHitCount = 0;
                AddToSample(data, n);
            }
            return 0;
        }
        if (probe48)
            return CompareShiftedBlock(n, data, code);
        int m;
        if (url->fileStartSampleLength == 0)
            return 0;
        if (!CompareWithSample(data, n, 0, &m)) {
            url->fileStartCompareCount++;
            return 0;
        }
        if (m < MatchLength()) {
            if (m < url->fileStartSampleLength) {
                cmpOffset = m;
                comparing = 1;
            } else {
                url->fileStartCompareCount++;
            }
            return 0;
        }
        cmpMatched = m;
        url->fileStartCompareCount++;
        url->fileStartHitCount++;
        Log("Strart data for this chunk is matched with start of the file!!!\n");
        *code = -7;
        return 1;
    } catch (...) {
        Log("Unkerr in CmpWSF\n");
        return 0;
    }
}
