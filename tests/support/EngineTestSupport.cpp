// tests/support/EngineTestSupport.cpp
#include "tests/support/EngineTestSupport.h"
#include "engine/ByteBuffer.h"
#include <zlib.h>
#include <cstdio>

namespace orxtest {

namespace {

std::string Le16(unsigned v)
{
    return std::string(1, (char)(v & 0xff)) + (char)(v >> 8);
}
std::string Le32(unsigned v)
{
    return Le16(v & 0xffff) + Le16(v >> 16);
}
std::string Utf16(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += std::string(1, c) + '\0';
    return out;
}

} // namespace

std::string NtlmChallengeToken()
{
    std::string name = Utf16("TESTDOM");
    std::string info = Le16(2) + Le16(14) + Utf16("TESTDOM") + Le16(1) + Le16(10) + Utf16("SERVR") + Le16(0) + Le16(0);
    unsigned flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00010000 | 0x00080000 | 0x00800000 | 0x02000000 |
                     0x20000000 | 0x80000000;
    std::string m = std::string("NTLMSSP\0", 8) + Le32(2) + Le16((unsigned)name.size()) + Le16((unsigned)name.size()) +
                    Le32(56) + Le32(flags) + std::string("\x01\x23\x45\x67\x89\xab\xcd\xef", 8) + std::string(8, '\0') +
                    Le16((unsigned)info.size()) + Le16((unsigned)info.size()) + Le32(56 + (unsigned)name.size()) +
                    std::string("\x06\x01\xb1\x1d\x00\x00\x00\x0f", 8) + name + info;
    ByteBuffer code;
    EncodeBase64((const BYTE*)m.data(), (int)m.size(), code);
    return (const char*)code.Data();
}

int FileFeedConnection::ReceiveRaw(SOCKET, char* buffer, int n)
{
    if (blockLimit > 0 && n > blockLimit)
        n = blockLimit;
    HANDLE h = CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return SOCKET_ERROR;
    LARGE_INTEGER at;
    at.QuadPart = start + received;
    DWORD got = 0;
    SetFilePointerEx(h, at, NULL, FILE_BEGIN);
    ReadFile(h, buffer, (DWORD)n, &got, NULL);
    CloseHandle(h);
    return (int)got;
}

std::string PatternBytes(__int64 offset, size_t n, unsigned seed)
{
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        unsigned long long x = (unsigned long long)(offset + (__int64)i) * 2654435761u + seed * 40503u;
        out[i] = (char)((x >> 13) ^ (x >> 3) ^ (unsigned long long)((offset + (__int64)i) / 251));
    }
    return out;
}

bool WritePatternFile(const std::string& path, __int64 size, unsigned seed)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    for (__int64 at = 0; at < size; at += 65536) {
        size_t n = (size_t)(size - at < 65536 ? size - at : 65536);
        std::string block = PatternBytes(at, n, seed);
        std::fwrite(block.data(), 1, n, f);
    }
    std::fclose(f);
    return true;
}

unsigned long Crc32OfFile(const std::string& path, __int64* size)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    unsigned long crc = crc32(0, Z_NULL, 0);
    __int64 total = 0;
    if (f) {
        static char buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
            crc = crc32(crc, (const Bytef*)buffer, (uInt)n);
            total += n;
        }
        std::fclose(f);
    }
    if (size)
        *size = f ? total : -1;
    return crc;
}

bool MakeSparseFile(const std::string& path, __int64 size, const std::string& tail)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD bytes = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, NULL, 0, NULL, 0, &bytes, NULL);  // a hole either way on Linux
    LARGE_INTEGER at;
    at.QuadPart = size - (__int64)tail.size();
    bool ok = SetFilePointerEx(h, at, NULL, FILE_BEGIN) != 0;
    DWORD written = 0;
    if (ok && !tail.empty())
        ok = WriteFile(h, tail.data(), (DWORD)tail.size(), &written, NULL) && written == tail.size();
    if (ok && tail.empty())
        ok = SetEndOfFile(h) != 0;
    CloseHandle(h);
    return ok;
}

ChListKey::ChListKey(long id)
{
    char path[96];
    std::snprintf(path, sizeof(path), "Software\\OrvexData\\%ld\\ChList", id);
    m_path = path;
}

namespace {

struct OpenKey {
    HKEY key = NULL;
    explicit OpenKey(const std::string& path)
    {
        RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    }
    ~OpenKey()
    {
        if (key)
            RegCloseKey(key);
    }
};

} // namespace

HKEY ChListKey::Key() const
{
    if (m_key)
        RegCloseKey(m_key);
    m_key = NULL;
    RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &m_key, NULL);
    return m_key;
}

int ChListKey::ValueCount() const
{
    OpenKey k(m_path);
    return (int)CountChListValues(k.key);
}

void ChListKey::Put(int id, int nextID, __int64 start, const char* suffix)
{
    char name[24];
    ChListValueName(name, id, suffix);
    ChListRecord r = {id, nextID, start};
    OpenKey k(m_path);
    WriteChListRecord(k.key, name, r);
}

bool ChListKey::Get(int id, ChListRecord* r, const char* suffix) const
{
    char name[24];
    ChListValueName(name, id, suffix);
    OpenKey k(m_path);
    return ReadChListRecord(k.key, name, r) == ERROR_SUCCESS;
}

std::string ChListKey::Chain() const
{
    std::string out;
    ChListRecord r;
    int id = 0;
    for (int steps = 0; steps < 64 && id != -1; ++steps) {
        if (!Get(id, &r))
            return out + "missing " + std::to_string(id);
        if (!out.empty())
            out += " ";
        out += std::to_string(r.ID) + ":" + std::to_string(r.nextID) + ":" + std::to_string(r.startPos);
        id = r.nextID;
    }
    return out;
}

std::string ChListKey::Raw(const char* name) const
{
    BYTE data[64];
    DWORD type = 0, size = sizeof(data);
    OpenKey k(m_path);
    if (RegQueryValueExA(k.key, name, NULL, &type, data, &size) != ERROR_SUCCESS)
        return std::string();
    return std::string((const char*)data, size);
}

void WriteDownloadValues(long id, const std::string& workFile, __int64 fileSize)
{
    char path[64];
    std::snprintf(path, sizeof(path), "Software\\OrvexData\\%ld", id);
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "LocalFileName", 0, REG_SZ, (const BYTE*)workFile.c_str(), (DWORD)workFile.size() + 1);
    RegSetValueExA(key, "FileSize", 0, REG_NONE, (const BYTE*)&fileSize, sizeof(fileSize));
    RegCloseKey(key);
}

} // namespace orxtest
