// engine/ByteBuffer.h
#pragma once
#include <windows.h>

// A heap block that grows to the capacity asked for, keeping its bytes; it never shrinks.
class ByteBuffer {
public:
    ByteBuffer() : m_data(NULL), m_capacity(0) {}
    ~ByteBuffer() { Free(); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // False when the block cannot grow (the old bytes stay).
    bool Reserve(int capacity);
    // Releases the block; its bytes are wiped first, as they are often credentials.
    void Free();
    BYTE* Data() const { return m_data; }
    int Capacity() const { return m_capacity; }

private:
    BYTE* m_data;
    int m_capacity;
};

// Base64 of RFC 4648 (standard alphabet, "=" padding) over unsigned bytes, NUL-terminated in the
// buffer.  1, or 0 when the buffer cannot grow or the length is negative or too large.
int EncodeBase64(const BYTE* bytes, int length, ByteBuffer& buffer);
// Skips leading blanks and tabs and decodes the run of alphabet characters up to the first other
// character ("=" padding included).  The bytes are followed by a NUL; *decodedLength is their count.
// 1, or 0 when the buffer cannot grow.
int DecodeBase64(const char* text, ByteBuffer& buffer, int* decodedLength);

// The same routines under the names the HTTP connection uses.
inline int Base64EncodeToBuffer(const BYTE* bytes, int length, ByteBuffer& buffer)
{
    return EncodeBase64(bytes, length, buffer);
}
// The code of a text (its bytes up to the NUL).  *length receives the code's length.
int Base64EncodeText(const char* text, ByteBuffer& buffer, int* length);
inline int Base64Decode(const char* text, ByteBuffer& buffer, int* decodedLength)
{
    return DecodeBase64(text, buffer, decodedLength);
}
