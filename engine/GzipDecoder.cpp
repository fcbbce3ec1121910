// engine/GzipDecoder.cpp
#include "engine/GzipDecoder.h"
#include <zlib.h>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

const DWORD kInputBufferSize = 16384;
const DWORD kMinBlockSize = 16384;
// Blocks are as large as the first input block, but a whole mapped file is not one allocation.
const DWORD kMaxBlockSize = 16 * 1024 * 1024;
// Far above any page or file sent compressed to this program; a body that inflates past it is a
// bomb, and the caller fetches the file again uncompressed.
const __int64 kDefaultOutputLimit = 512 * 1024 * 1024;

const int kGzipMagic1 = 0x1F;
const int kGzipMagic2 = 0x8B;
const int kFlagHeaderCrc = 0x02;
const int kFlagExtra = 0x04;
const int kFlagName = 0x08;
const int kFlagComment = 0x10;
const int kFlagReserved = 0xE0;

// ParseHeader results.
const int kHeaderDone = 1;
const int kHeaderNoInput = 0;     // the input ended before the first byte
const int kHeaderNotGzip = 2;     // the magic did not match
const int kHeaderTruncated = -1;
const int kHeaderBad = -2;

} // namespace

struct GzipStream {
    z_stream z;
    int zError;
    int endOfInput;
    BYTE* inputBuffer;
    uLong crc;
    char* message;
    int transparent;
    int headerBytes;
};

GzipDecoder::GzipDecoder()
    : output(NULL), outputCount(0), failure(kGzipOk), stream(NULL), headerState(0), method(0), flags(0),
      counter(0), trailerState(0), trailerByteState(0), trailerValue(0), headerDone(0), inputChain(NULL),
      inputCount(0), inputLeft(0), inputPos(NULL), inputIndex(0), m_blockSize(kMinBlockSize),
      m_outputLimit(kDefaultOutputLimit), m_members(0)
{
}

GzipDecoder::~GzipDecoder()
{
    Reset();
}

void GzipDecoder::Reset()
{
    FreeChain();
    DestroyStream();
    failure = kGzipOk;
    headerState = method = flags = counter = 0;
    trailerState = trailerByteState = 0;
    trailerValue = 0;
    headerDone = 0;
    inputChain = NULL;
    inputCount = 0;
    inputLeft = 0;
    inputPos = NULL;
    inputIndex = 0;
    m_members = 0;
}

int GzipDecoder::Decode(ChainBlock* input, int count, __int64& size)
{
    const __int64 asked = size;
    size = 0;
    failure = kGzipOk;
    SetInput(input, count, asked);
    DWORD first = inputCount ? input[0].count : 0;
    m_blockSize = first < kMinBlockSize ? kMinBlockSize : (first > kMaxBlockSize ? kMaxBlockSize : first);
    if (!AllocOutput() || (!stream && !CreateStream())) {
        failure = kGzipNoMemory;
        return 0;
    }
    if (!headerDone) {
        int header = ParseHeader();
        headerDone = 1;
        if (header == kHeaderNoInput) {
            stream->zError = Z_STREAM_END;
            return 1;
        }
        if (header == kHeaderNotGzip) {
            stream->transparent = 1;
        } else if (header != kHeaderDone) {
            stream->zError = Z_DATA_ERROR;
            failure = header == kHeaderTruncated ? kGzipTruncated : kGzipDataError;
            return 0;
        }
    }

    __int64 total = 0;
    for (DWORD i = 0;; ++i) {
        if (m_stopFlag && *m_stopFlag) {
            failure = kGzipStopped;
            size = total;
            return 0;
        }
        if (!EnsureBlock(i)) {
            failure = kGzipNoMemory;
            size = total;
            return 0;
        }
        DWORD capacity = m_blockSize;
        const __int64 room = m_outputLimit - total;
        if (room + 1 < (__int64)capacity)
            capacity = (DWORD)(room + 1);  // one byte more than allowed shows the overflow
        int produced = Read(output[i].data, capacity);
        if (produced < 0) {
            output[i].count = 0;
            break;
        }
        output[i].count = (DWORD)produced;
        total += produced;
        if (total > m_outputLimit) {
            failure = kGzipTooLarge;
            stream->zError = Z_DATA_ERROR;
            break;
        }
        if (produced == 0 || stream->zError == Z_STREAM_END)
            break;
    }
    size = total;
    if (failure == kGzipOk && stream->zError != Z_STREAM_END)
        failure = kGzipDataError;
    return failure == kGzipOk ? 1 : 0;
}

// Never trusts the given size past what the blocks hold.
void GzipDecoder::SetInput(ChainBlock* input, int count, __int64 asked)
{
    inputChain = input;
    inputCount = input && count > 0 ? count : 0;
    unsigned __int64 held = 0;
    for (int i = 0; i < inputCount; ++i)
        held += input[i].data ? input[i].count : 0;
    unsigned __int64 left = asked > 0 ? (unsigned __int64)asked : 0;
    if (left > held)
        left = held;
    if (left > 0xFFFFFFFFull)
        left = 0xFFFFFFFFull;
    inputLeft = (DWORD)left;
    inputIndex = 0;
    inputPos = inputCount ? input[0].data : NULL;
}

int GzipDecoder::Read(BYTE* block, DWORD capacity)
{
    if (!stream)
        return -2;
    if (stream->zError < 0)
        return -1;
    if (stream->zError == Z_STREAM_END)
        return 0;
    if (stream->transparent)
        return ReadTransparent(block, capacity);

    z_stream& z = stream->z;
    z.next_out = block;
    z.avail_out = capacity;
    while (z.avail_out > 0) {
        if (trailerState != 0) {
            if (!FinishMember())
                break;
            continue;
        }
        if (z.avail_in == 0 && !stream->endOfInput) {
            DWORD n = ReadInput(stream->inputBuffer, kInputBufferSize);
            z.next_in = stream->inputBuffer;
            z.avail_in = n;
            if (n == 0)
                stream->endOfInput = 1;
        }
        if (z.avail_in == 0) {
            // The deflate data stops before its last block.
            stream->zError = Z_DATA_ERROR;
            failure = kGzipTruncated;
            break;
        }
        BYTE* before = z.next_out;
        int rc = inflate(&z, Z_NO_FLUSH);
        stream->crc = crc32(stream->crc, before, (uInt)(z.next_out - before));
        if (rc == Z_STREAM_END) {
            trailerState = 1;
        } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0)) {
            stream->zError = Z_DATA_ERROR;
            failure = kGzipDataError;
            break;
        }
    }
    return (int)(capacity - z.avail_out);
}

// Trailer of the member just inflated, then the next member's header.  False when decoding
// stops here (the end, or an error).
bool GzipDecoder::FinishMember()
{
    z_stream& z = stream->z;
    if (trailerState == 1) {
        DWORD crc = 0;
        if (!ReadUInt32(crc)) {
            stream->zError = Z_DATA_ERROR;
            failure = kGzipTruncated;
            return false;
        }
        if (crc != (DWORD)stream->crc) {
            stream->zError = Z_DATA_ERROR;
            failure = kGzipDataError;
            trailerState = 0;
            return false;
        }
        trailerState = 2;
    }
    if (trailerState == 2) {
        DWORD length = 0;
        if (!ReadUInt32(length)) {
            stream->zError = Z_DATA_ERROR;
            failure = kGzipTruncated;
            return false;
        }
        // RFC 1952: the size of the member's data modulo 2^32.
        if (length != (DWORD)z.total_out) {
            stream->zError = Z_DATA_ERROR;
            failure = kGzipDataError;
            return false;
        }
        ++m_members;
        trailerState = 3;
    }
    int header = ParseHeader();
    if (header == kHeaderNoInput || header == kHeaderNotGzip) {
        // Bytes after a complete member that are no gzip member (padding) are not data.
        stream->zError = Z_STREAM_END;
        return false;
    }
    if (header != kHeaderDone) {
        stream->zError = Z_DATA_ERROR;
        failure = header == kHeaderTruncated ? kGzipTruncated : kGzipDataError;
        return false;
    }
    if (inflateReset(&z) != Z_OK) {
        stream->zError = Z_DATA_ERROR;
        failure = kGzipDataError;
        return false;
    }
    stream->crc = crc32(0L, Z_NULL, 0);
    trailerState = 0;
    return true;
}

int GzipDecoder::ReadTransparent(BYTE* block, DWORD capacity)
{
    z_stream& z = stream->z;
    DWORD copied = 0;
    if (z.avail_in > 0) {
        copied = z.avail_in < capacity ? z.avail_in : capacity;
        std::memcpy(block, z.next_in, copied);
        z.next_in += copied;
        z.avail_in -= copied;
    }
    if (copied < capacity)
        copied += ReadInput(block + copied, capacity - copied);
    if (copied == 0) {
        stream->endOfInput = 1;
        stream->zError = Z_STREAM_END;
    }
    return (int)copied;
}

int GzipDecoder::ParseHeader()
{
    headerState = 0;
    stream->headerBytes = 0;
    int first = NextInputByte();
    if (first < 0)
        return kHeaderNoInput;
    int second = first == kGzipMagic1 ? NextInputByte() : -1;
    if (first != kGzipMagic1 || second != kGzipMagic2) {
        if (first == kGzipMagic1 && second < 0)
            return kHeaderTruncated;
        // Give the bytes read back: they are data.  Both came from one fill of the input buffer.
        int back = second < 0 ? 1 : 2;
        stream->z.next_in -= back;
        stream->z.avail_in += back;
        return kHeaderNotGzip;
    }
    headerState = 2;
    method = NextInputByte();
    flags = NextInputByte();
    if (flags < 0)
        return kHeaderTruncated;
    if (method != Z_DEFLATED || (flags & kFlagReserved))
        return kHeaderBad;
    for (counter = 6; counter > 0; --counter)  // time, extra flags, operating system
        if (NextInputByte() < 0)
            return kHeaderTruncated;
    if (flags & kFlagExtra) {
        int low = NextInputByte();
        int high = NextInputByte();
        if (high < 0)
            return kHeaderTruncated;
        for (counter = low | (high << 8); counter > 0; --counter)
            if (NextInputByte() < 0)
                return kHeaderTruncated;
    }
    for (int flag : {kFlagName, kFlagComment}) {
        if (!(flags & flag))
            continue;
        int c;
        while ((c = NextInputByte()) > 0) {
        }
        if (c < 0)
            return kHeaderTruncated;
    }
    if (flags & kFlagHeaderCrc)
        for (counter = 2; counter > 0; --counter)
            if (NextInputByte() < 0)
                return kHeaderTruncated;
    headerState = 0;
    return kHeaderDone;
}

bool GzipDecoder::ReadUInt32(DWORD& value)
{
    value = 0;
    for (trailerByteState = 0; trailerByteState < 4; ++trailerByteState) {
        int c = NextInputByte();
        if (c < 0)
            return false;
        value |= (DWORD)c << (8 * trailerByteState);
    }
    trailerValue = value;
    return true;
}

int GzipDecoder::NextInputByte()
{
    z_stream& z = stream->z;
    if (z.avail_in == 0) {
        DWORD n = ReadInput(stream->inputBuffer, kInputBufferSize);
        z.next_in = stream->inputBuffer;
        z.avail_in = n;
        if (n == 0) {
            stream->endOfInput = 1;
            return -1;
        }
    }
    --z.avail_in;
    ++stream->headerBytes;
    return *z.next_in++;
}

DWORD GzipDecoder::ReadInput(BYTE* to, DWORD count)
{
    DWORD copied = 0;
    while (copied < count && inputLeft > 0 && inputIndex < inputCount) {
        const ChainBlock& block = inputChain[inputIndex];
        const BYTE* end = block.data ? block.data + block.count : NULL;
        if (!inputPos || inputPos >= end) {
            ++inputIndex;
            inputPos = inputIndex < inputCount ? inputChain[inputIndex].data : NULL;
            continue;
        }
        DWORD n = (DWORD)(end - inputPos);
        if (n > count - copied)
            n = count - copied;
        if (n > inputLeft)
            n = inputLeft;
        std::memcpy(to + copied, inputPos, n);
        inputPos += n;
        copied += n;
        inputLeft -= n;
    }
    return copied;
}

bool GzipDecoder::CreateStream()
{
    stream = new (std::nothrow) GzipStream;
    if (!stream)
        return false;
    std::memset(stream, 0, sizeof(*stream));
    stream->inputBuffer = static_cast<BYTE*>(std::malloc(kInputBufferSize));
    // Raw deflate: the gzip header and trailer are read here.
    if (!stream->inputBuffer || inflateInit2_(&stream->z, -MAX_WBITS, ZLIB_VERSION, (int)sizeof(z_stream)) != Z_OK) {
        std::free(stream->inputBuffer);
        delete stream;
        stream = NULL;
        return false;
    }
    stream->crc = crc32(0L, Z_NULL, 0);
    return true;
}

void GzipDecoder::DestroyStream()
{
    if (!stream)
        return;
    inflateEnd(&stream->z);
    std::free(stream->inputBuffer);
    std::free(stream->message);
    delete stream;
    stream = NULL;
}

bool GzipDecoder::AllocOutput()
{
    if (output)
        FreeChain();
    DWORD n = (DWORD)inputCount + 1;
    output = static_cast<ChainBlock*>(std::calloc(n, sizeof(ChainBlock)));
    if (!output)
        return false;
    outputCount = n;
    return true;
}

bool GzipDecoder::GrowOutput()
{
    DWORD n = outputCount + outputCount / 2 + 1;
    ChainBlock* grown = static_cast<ChainBlock*>(std::realloc(output, n * sizeof(ChainBlock)));
    if (!grown)
        return false;
    std::memset(grown + outputCount, 0, (n - outputCount) * sizeof(ChainBlock));
    output = grown;
    outputCount = n;
    return true;
}

// Blocks get their memory when they are first filled.
bool GzipDecoder::EnsureBlock(DWORD index)
{
    while (index >= outputCount)
        if (!GrowOutput())
            return false;
    if (!output[index].data) {
        output[index].data = static_cast<BYTE*>(std::malloc(m_blockSize));
        output[index].count = 0;
    }
    return output[index].data != NULL;
}

void GzipDecoder::FreeChain()
{
    for (DWORD i = 0; output && i < outputCount; ++i)
        std::free(output[i].data);
    std::free(output);
    output = NULL;
    outputCount = 0;
}
