// tests/support/PatternFile.cpp
#include "tests/support/PatternFile.h"
#include "platform/FileHandle.h"
#include <windows.h>
#include <vector>

namespace orxtest {

namespace {

const DWORD kBlock = 1 << 20;

} // namespace

std::string PatternBytes(__int64 offset, size_t count)
{
    const __int64 first = offset & ~static_cast<__int64>(15);
    const size_t skip = static_cast<size_t>(offset - first);
    std::string out;
    out.reserve(skip + count + 16);
    for (__int64 line = first; out.size() < skip + count; line += 16) {
        char text[16];
        unsigned __int64 v = static_cast<unsigned __int64>(line);
        for (int i = 14; i >= 0; --i, v >>= 4)
            text[i] = "0123456789abcdef"[v & 15];
        text[15] = '\n';
        out.append(text, 16);
    }
    return out.substr(skip, count);
}

bool WritePatternFile(const std::string& path, __int64 size)
{
    FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsOpen())
        return false;
    for (__int64 at = 0; at < size; at += kBlock) {
        DWORD n = static_cast<DWORD>(size - at < kBlock ? size - at : kBlock);
        std::string block = PatternBytes(at, n);
        DWORD written = 0;
        if (!WriteFile(file.Get(), block.data(), n, &written, NULL) || written != n)
            return false;
    }
    return true;
}

bool CheckPatternFile(const std::string& path, __int64 size, __int64* firstBad)
{
    __int64 bad = 0;
    if (!firstBad)
        firstBad = &bad;
    *firstBad = 0;
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    if (!file.IsOpen())
        return false;
    std::vector<char> buffer(kBlock);
    __int64 at = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), buffer.data(), kBlock, &got, NULL)) {
            *firstBad = at;
            return false;
        }
        if (got == 0)
            break;
        DWORD expected = at >= size ? 0 : static_cast<DWORD>(size - at < got ? size - at : got);
        std::string want = PatternBytes(at, expected);
        for (DWORD i = 0; i < expected; ++i) {
            if (buffer[i] != want[i]) {
                *firstBad = at + i;
                return false;
            }
        }
        at += got;
    }
    *firstBad = at;
    return at == size;
}

} // namespace orxtest
