// engine/GzipDecoder.h
#pragma once
#include <windows.h>

// One block of a chain of memory blocks.
struct ChainBlock {
    DWORD count;
    BYTE* data;
};

// Why a decode failed.
enum GzipFailure {
    kGzipOk = 0,
    kGzipNoMemory = 1,
    kGzipDataError = 2,   // bad header, method, CRC-32, size or deflate data
    kGzipTruncated = 3,   // the input ended inside a header, the deflate data or a trailer
    kGzipTooLarge = 4,    // the output would pass the decoder's limit
    kGzipStopped = 5,     // the stop flag was set between two output blocks
};

struct GzipStream;

// Decodes a gzip body (RFC 1952, one or more members) held in a chain of memory blocks into a chain
// of blocks of its own.  Input that does not begin with the gzip magic is copied as it is.
class GzipDecoder {
public:
    GzipDecoder();
    virtual ~GzipDecoder();
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;

    // size: the input bytes in, the decoded bytes out.  1 only when every member was complete and
    // its CRC-32 and size matched (or the input was copied as it is, or was empty); 0 otherwise,
    // with the reason in failure.  After 0 the output chain must not be used as the file.
    int Decode(ChainBlock* input, int inputCount, __int64& size);
    void Reset();
    // Fills one output block: the bytes produced, 0 at the end, -1 after a data error, -2 without
    // a stream.
    int Read(BYTE* block, DWORD capacity);
    // The most bytes a decode may produce; a body that inflates beyond it fails.
    void SetOutputLimit(__int64 limit) { m_outputLimit = limit; }
    // Decode ends with kGzipStopped once the flag is non-zero (tested between output blocks).
    void SetStopFlag(const volatile LONG* flag) { m_stopFlag = flag; }

    // Blocks in order, each count the bytes it holds; the first empty block after a filled one
    // marks the end (blocks past it may have no memory).
    ChainBlock* output;
    DWORD outputCount;
    GzipFailure failure;

private:
    void SetInput(ChainBlock* input, int count, __int64 asked);
    bool CreateStream();
    void DestroyStream();
    int ParseHeader();
    bool ReadUInt32(DWORD& value);
    int NextInputByte();
    DWORD ReadInput(BYTE* to, DWORD count);
    bool AllocOutput();
    bool GrowOutput();
    bool EnsureBlock(DWORD index);
    void FreeChain();
    int ReadTransparent(BYTE* block, DWORD capacity);
    bool FinishMember();

    GzipStream* stream;
    int headerState;
    int method;
    int flags;
    int counter;
    int trailerState;
    int trailerByteState;
    DWORD trailerValue;
    BYTE headerDone;
    ChainBlock* inputChain;
    int inputCount;
    DWORD inputLeft;
    const BYTE* inputPos;
    int inputIndex;

    DWORD m_blockSize;
    __int64 m_outputLimit;
    const volatile LONG* m_stopFlag = nullptr;
    int m_members;
};
