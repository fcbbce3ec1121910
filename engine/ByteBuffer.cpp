// engine/ByteBuffer.cpp
#include "engine/ByteBuffer.h"
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValueOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

bool ByteBuffer::Reserve(int capacity)
{
    if (capacity <= m_capacity)
        return true;
    BYTE* block = static_cast<BYTE*>(std::malloc(capacity));
    if (!block)
        return false;
    if (m_data) {
        std::memcpy(block, m_data, m_capacity);
        SecureZeroMemory(m_data, m_capacity);
        std::free(m_data);
    }
    m_data = block;
    m_capacity = capacity;
    return true;
}

void ByteBuffer::Free()
{
    if (m_data) {
        SecureZeroMemory(m_data, m_capacity);
        std::free(m_data);
    }
    m_data = NULL;
    m_capacity = 0;
}

int EncodeBase64(const BYTE* bytes, int length, ByteBuffer& buffer)
{
    if (length < 0 || length > (INT_MAX - 8) / 4 * 3)
        return 0;
    // Room for the code and its NUL: 4 characters per started group of 3 bytes.
    if (!buffer.Reserve((length + 2) / 3 * 4 + 1))
        return 0;
    char* out = reinterpret_cast<char*>(buffer.Data());
    int i = 0;
    for (; i + 2 < length; i += 3) {
        unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    if (i < length) {
        unsigned v = bytes[i] << 16;
        if (i + 1 < length)
            v |= bytes[i + 1] << 8;
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = 0;
    return 1;
}

int Base64EncodeText(const char* text, ByteBuffer& buffer, int* length)
{
    size_t n = text ? std::strlen(text) : 0;
    if (n > INT_MAX || !EncodeBase64(reinterpret_cast<const BYTE*>(text ? text : ""), static_cast<int>(n), buffer))
        return 0;
    if (length)
        *length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(buffer.Data())));
    return 1;
}

int DecodeBase64(const char* text, ByteBuffer& buffer, int* decodedLength)
{
    if (decodedLength)
        *decodedLength = 0;
    if (!text)
        text = "";
    while (*text == ' ' || *text == '\t')
        ++text;
    size_t n = 0;
    while (ValueOf(static_cast<unsigned char>(text[n])) >= 0)
        ++n;
    if (n > static_cast<size_t>(INT_MAX - 8) / 3)
        return 0;
    // 3 bytes per started group of 4 characters, and one more for the NUL.
    if (!buffer.Reserve(static_cast<int>((n + 3) / 4 * 3 + 1)))
        return 0;
    BYTE* out = buffer.Data();
    int count = 0;
    unsigned bits = 0;
    int held = 0;
    for (size_t i = 0; i < n; ++i) {
        bits = (bits << 6) | static_cast<unsigned>(ValueOf(static_cast<unsigned char>(text[i])));
        held += 6;
        if (held >= 8) {
            held -= 8;
            out[count++] = static_cast<BYTE>((bits >> held) & 0xFF);
        }
    }
    out[count] = 0;
    if (decodedLength)
        *decodedLength = count;
    return 1;
}
