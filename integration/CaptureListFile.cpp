// integration/CaptureListFile.cpp
#include "integration/CaptureListFile.h"
#include <cstring>
#include <set>

namespace {

void PutLe(std::string& out, unsigned __int64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads little-endian numbers from a byte text, never past its end.
class LeReader {
public:
    explicit LeReader(const std::string& bytes) : m_bytes(bytes) {}
    bool Take(int count, unsigned __int64& value)
    {
        if (Left() < static_cast<unsigned __int64>(count))
            return false;
        value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<unsigned __int64>(static_cast<unsigned char>(m_bytes[m_at + i])) << (8 * i);
        m_at += count;
        return true;
    }
    bool TakeBytes(unsigned __int64 count, std::string& out)
    {
        if (Left() < count)
            return false;
        out.assign(m_bytes, static_cast<size_t>(m_at), static_cast<size_t>(count));
        m_at += count;
        return true;
    }
    unsigned __int64 Left() const { return m_bytes.size() - m_at; }

private:
    const std::string& m_bytes;
    unsigned __int64 m_at = 0;
};

bool ReadCount(LeReader& in, unsigned __int64& count)
{
    if (!in.Take(2, count))
        return false;
    return count != 0xFFFF || in.Take(4, count);
}

bool ReadKeyLength(LeReader& in, unsigned __int64& length)
{
    if (!in.Take(1, length))
        return false;
    if (length < 0xFF)
        return true;
    if (!in.Take(2, length))
        return false;
    return length != 0xFFFF || in.Take(4, length);
}

} // namespace

std::string EncodeCaptureList(size_t valueSize, const std::vector<CaptureListEntry>& entries)
{
    std::string out;
    const unsigned __int64 count = entries.size();
    if (count < 0xFFFF) {
        PutLe(out, count, 2);
    } else {
        PutLe(out, 0xFFFF, 2);
        PutLe(out, count, 4);
    }
    for (const CaptureListEntry& e : entries) {
        const unsigned __int64 length = static_cast<unsigned __int64>(e.key.GetLength());
        if (length < 0xFF) {
            PutLe(out, length, 1);
        } else if (length < 0xFFFE) {
            PutLe(out, 0xFF, 1);
            PutLe(out, length, 2);
        } else {
            PutLe(out, 0xFF, 1);
            PutLe(out, 0xFFFF, 2);
            PutLe(out, length, 4);
        }
        out.append(static_cast<const char*>(e.key), static_cast<size_t>(length));
        std::string value = e.value;
        value.resize(valueSize, '\0');
        out += value;
    }
    return out;
}

bool DecodeCaptureList(const std::string& bytes, size_t valueSize, std::vector<CaptureListEntry>& entries)
{
    entries.clear();
    LeReader in(bytes);
    unsigned __int64 count = 0;
    if (!ReadCount(in, count))
        return false;
    // Every entry takes at least its length byte and its value: a count beyond that is a lie, and
    // nothing is reserved for it.
    if (count > in.Left() / (1 + valueSize))
        return false;
    std::vector<CaptureListEntry> read;
    read.reserve(static_cast<size_t>(count));
    std::set<std::string> seen;
    for (unsigned __int64 i = 0; i < count; ++i) {
        unsigned __int64 length = 0;
        std::string key, value;
        if (!ReadKeyLength(in, length) || !in.TakeBytes(length, key) || !in.TakeBytes(valueSize, value))
            return false;
        if (key.find('\0') != std::string::npos)
            return false;
        if (!seen.insert(key).second)
            continue;
        CaptureListEntry entry;
        entry.key = CString(key.c_str());
        entry.value = value;
        read.push_back(entry);
    }
    entries.swap(read);
    return true;
}

bool ReadWholeSmallFile(const WideString& path, __int64 maxBytes, std::string& bytes)
{
    bytes.clear();
    HANDLE file = CreateFileW(path.GetText(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= maxBytes;
    if (ok && size.QuadPart > 0) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, NULL) && read == bytes.size();
    }
    CloseHandle(file);
    if (!ok)
        bytes.clear();
    return ok;
}

bool ReplaceFileWith(const WideString& path, const std::string& bytes)
{
    WideString fresh(path.GetText());
    fresh.Append(L".new");
    HANDLE file = CreateFileW(fresh.GetText(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = bytes.empty() ||
              (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL) && written == bytes.size());
    ok = ok && FlushFileBuffers(file);
    CloseHandle(file);
    if (ok && MoveFileExW(fresh.GetText(), path.GetText(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(fresh.GetText());
    return false;
}

bool ReadCaptureListFile(const WideString& path, size_t valueSize, std::vector<CaptureListEntry>& entries)
{
    entries.clear();
    std::string bytes;
    return ReadWholeSmallFile(path, kMaxCaptureListBytes, bytes) && DecodeCaptureList(bytes, valueSize, entries);
}

bool WriteCaptureListFile(const WideString& path, size_t valueSize, const std::vector<CaptureListEntry>& entries)
{
    return ReplaceFileWith(path, EncodeCaptureList(valueSize, entries));
}
