// grabber/engine/GrCacheDB.cpp
#include "grabber/engine/GrCacheDB.h"
#include "grabber/engine/GrProtectedText.h"
#include <cstring>
#include <new>

namespace {

void Put16(std::string& b, size_t at, DWORD v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& b, size_t at, DWORD v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

DWORD Get16(const std::string& b, size_t at)
{
    return static_cast<BYTE>(b[at]) | (static_cast<BYTE>(b[at + 1]) << 8);
}

DWORD Get32(const std::string& b, size_t at)
{
    return Get16(b, at) | (Get16(b, at + 2) << 16);
}

// The texts in file order and where the header keeps each one's offset.
struct TextPlace {
    int header;
    std::string GrCacheRecord::*text;
};
const TextPlace kTexts[] = {{0, &GrCacheRecord::key},         {4, &GrCacheRecord::localCopy},
                            {6, &GrCacheRecord::contentType}, {2, &GrCacheRecord::cookie},
                            {8, &GrCacheRecord::typeText},    {10, &GrCacheRecord::text5}};

// The text at the offset the header gives, ending inside the slot; false when it does not.
bool TextAt(const std::string& slot, int header, std::string& text)
{
    const size_t at = Get16(slot, header);
    if (at < GrCacheDB::kHeaderSize || at >= slot.size())
        return false;
    const void* zero = std::memchr(slot.data() + at, 0, slot.size() - at);
    if (!zero)
        return false;
    text.assign(slot.data() + at, static_cast<const char*>(zero) - (slot.data() + at));
    return true;
}

int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

GrCacheDB::GrCacheDB() : m_count(0) {}

GrCacheDB::~GrCacheDB() {}

std::wstring GrCacheDB::FileName() const
{
    return m_basePath + L".cdb";
}

DWORD GrCacheDB::Open(const wchar_t* basePath, bool keepExisting)
{
    CSingleLock lock(&m_lock, TRUE);
    m_basePath = basePath ? basePath : L"";
    m_count = 0;
    m_mainIndex.Reset();
    m_keyIndex.Reset();
    return m_file.Open(FileName().c_str(), keepExisting);
}

long GrCacheDB::GetCount()
{
    CSingleLock lock(&m_lock, TRUE);
    return m_count;
}

std::string GrCacheDB::BuildRecord(const GrCacheRecord& record, const std::string& storedCookie)
{
    GrCacheRecord stored = record;
    stored.cookie = storedCookie;
    size_t length = kHeaderSize + kSpare;
    for (const TextPlace& t : kTexts)
        length += std::strlen((stored.*t.text).c_str()) + 1;
    if (length > kMaxSlot)
        return std::string();
    std::string b(length, '\0');
    size_t at = kHeaderSize;
    for (const TextPlace& t : kTexts) {
        const char* text = (stored.*t.text).c_str();
        const size_t n = std::strlen(text);
        Put16(b, t.header, static_cast<DWORD>(at));
        std::memcpy(&b[at], text, n);
        at += n + 1;
    }
    Put32(b, 16, static_cast<DWORD>(record.size));
    Put32(b, 20, static_cast<DWORD>(static_cast<unsigned __int64>(record.size) >> 32));
    Put32(b, 24, static_cast<DWORD>(record.status));
    Put32(b, 28, static_cast<DWORD>(record.result));
    b[32] = static_cast<char>(record.placeholder);
    b[33] = static_cast<char>(record.usable);
    return b;
}

bool GrCacheDB::ParseRecord(const std::string& slot, GrCacheRecord& record)
{
    if (slot.size() < kHeaderSize)
        return false;
    for (const TextPlace& t : kTexts)
        if (!TextAt(slot, t.header, record.*t.text))
            return false;
    record.cookie = UnprotectText(record.cookie);
    record.size = static_cast<__int64>(static_cast<unsigned __int64>(Get32(slot, 16)) |
                                       (static_cast<unsigned __int64>(Get32(slot, 20)) << 32));
    record.status = static_cast<long>(Get32(slot, 24));
    record.result = static_cast<long>(Get32(slot, 28));
    record.placeholder = static_cast<BYTE>(slot[32]);
    record.usable = static_cast<BYTE>(slot[33]);
    return true;
}

bool GrCacheDB::ReadSlot(long number, bool sharedRead, std::string& slot)
{
    if (number < 0 || number >= m_count)
        return false;
    const GrQuad& entry = m_mainIndex.GetAt(number);
    const __int64 offset = static_cast<__int64>(static_cast<unsigned __int64>(entry.a) |
                                                (static_cast<unsigned __int64>(entry.b) << 32));
    const DWORD length = entry.c & 0xFFFF;
    if (offset == GrDbFile::kFailed || length < kHeaderSize)
        return false;
    slot.assign(length, '\0');
    return sharedRead ? m_file.ReadAtShared(&slot[0], offset, length) : m_file.ReadAt(&slot[0], offset, length, true);
}

bool GrCacheDB::ReadRecord(long number, std::string& key, GrCacheRecord& record, bool sharedRead)
{
    CSingleLock lock(&m_lock, TRUE);
    std::string slot;
    if (!ReadSlot(number, sharedRead, slot) || !ParseRecord(slot, record))
        return false;
    key = record.key;
    return true;
}

// Keys compare byte by byte over the whole text; the cookie (read, and opened, only for an equal
// address) decides between records of one address.
bool GrCacheDB::Compare(long number, const char* key, const char* cookie, int& result)
{
    std::string slot, text;
    if (!ReadSlot(number, false, slot) || !TextAt(slot, 0, text))
        return false;
    result = Sign(std::strcmp(text.c_str(), key));
    if (result != 0)
        return true;
    if (!TextAt(slot, 2, text))
        return false;
    result = Sign(std::strcmp(UnprotectText(text).c_str(), cookie));
    return true;
}

bool GrCacheDB::Search(const char* key, const char* cookie, long& position, bool& found)
{
    long low = 0, high = m_keyIndex.GetCount() - 1;
    position = 0;
    found = false;
    while (low <= high) {
        const long middle = low + (high - low) / 2;
        int r = 0;
        if (!Compare(static_cast<long>(m_keyIndex.GetAt(middle)), key, cookie, r))
            return false;
        if (r == 0) {
            position = middle;
            found = true;
            return true;
        }
        if (r < 0) {
            low = middle + 1;
            position = middle + 1;
        } else {
            high = middle - 1;
            position = middle;
        }
    }
    return true;
}

bool GrCacheDB::Lookup(const char* key, const char* cookie, long& position)
{
    CSingleLock lock(&m_lock, TRUE);
    bool found = false;
    if (!Search(key ? key : "", cookie ? cookie : "", position, found))
        position = 0;
    return found;
}

bool GrCacheDB::Find(const char* key, const char* cookie, GrCacheRecord& record)
{
    CSingleLock lock(&m_lock, TRUE);
    long position = 0;
    bool found = false;
    if (!Search(key ? key : "", cookie ? cookie : "", position, found) || !found)
        return false;
    std::string slot;
    return ReadSlot(static_cast<long>(m_keyIndex.GetAt(position)), false, slot) && ParseRecord(slot, record);
}

bool GrCacheDB::Add(const GrCacheRecord& record)
{
    if (record.key.empty())
        return false;
    CSingleLock lock(&m_lock, TRUE);
    long position = 0;
    bool found = false;
    if (!Search(record.key.c_str(), record.cookie.c_str(), position, found))
        return false;
    if (found) {
        // Only a real record takes the place of a placeholder.
        GrCacheRecord stored;
        std::string slot;
        if (record.placeholder || !ReadSlot(static_cast<long>(m_keyIndex.GetAt(position)), false, slot) ||
            !ParseRecord(slot, stored) || !stored.placeholder)
            return false;
    }
    const std::string bytes = BuildRecord(record, ProtectText(record.cookie));
    if (bytes.empty())
        return false;
    const __int64 offset = m_file.Append(bytes.data(), static_cast<DWORD>(bytes.size()));
    if (offset == GrDbFile::kFailed)
        return false;
    const GrQuad entry = {static_cast<DWORD>(offset), static_cast<DWORD>(static_cast<unsigned __int64>(offset) >> 32),
                          static_cast<DWORD>(bytes.size()), 0};
    m_mainIndex.Append(entry);
    const long number = m_count++;
    if (found)
        m_keyIndex.SetAt(position, static_cast<DWORD>(number));
    else
        m_keyIndex.InsertAt(position, static_cast<DWORD>(number));
    return true;
}

void GrCacheDB::DeleteCopies()
{
    for (long number = 0; number < m_count; ++number) {
        std::string slot, copy;
        if (ReadSlot(number, false, slot) && TextAt(slot, 4, copy) && !copy.empty())
            DeleteFileA(copy.c_str());
    }
}

void GrCacheDB::Reset(bool reopen)
{
    CSingleLock lock(&m_lock, TRUE);
    DeleteCopies();
    m_count = 0;
    m_mainIndex.Reset();
    m_keyIndex.Reset();
    if (reopen && !m_basePath.empty())
        m_file.Open(FileName().c_str(), false);
}

void GrCacheDB::Clear()
{
    CSingleLock lock(&m_lock, TRUE);
    DeleteCopies();
    m_count = 0;
    m_mainIndex.Reset();
    m_keyIndex.Reset();
    m_file.Close();
    if (!m_basePath.empty())
        DeleteFileW(FileName().c_str());
}
