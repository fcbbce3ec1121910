// scheduler/SafeFileWrite.h
#pragma once
#include <string>

// Writes the whole content to a file beside the target and then moves it over the target, so a
// crash or a failed write leaves the previous file as it was.  False (with the system's last
// error) when any step fails; nothing is left beside the target then.
bool WriteFileReplacing(const char* path, const void* data, size_t size);

// Reads a whole file of at most maxSize bytes; false when it cannot be opened or read whole, or
// when it is longer.
bool ReadWholeFileBounded(const char* path, size_t maxSize, std::string& content);

// The schedule files' 32-bit little-endian fields.  PutLong needs offset + 4 <= bytes.size(),
// GetLong four readable bytes at data + offset.
inline void PutLong(std::string& bytes, size_t offset, long value)
{
    unsigned long v = static_cast<unsigned long>(value);
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline long GetLong(const char* data, size_t offset)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data) + offset;
    return static_cast<long>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24));
}
