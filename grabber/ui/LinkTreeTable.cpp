// grabber/ui/LinkTreeTable.cpp
#include "grabber/ui/LinkTreeTable.h"

namespace {

long GetLong(const BYTE* bytes)
{
    return (long)((DWORD)bytes[0] | (DWORD)bytes[1] << 8 | (DWORD)bytes[2] << 16 | (DWORD)bytes[3] << 24);
}

void PutLong(BYTE* bytes, long value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = (BYTE)((DWORD)value >> (8 * i));
}

// Far more pages than a project holds; a larger file is read only this far.
const __int64 kMaxRecords = 4 * 1024 * 1024;

} // namespace

int LinkTreeTable::Find(long page) const
{
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].page == page)
            return (int)i;
    return -1;
}

void LinkTreeTable::Add(const LinkTreeRecord& record)
{
    if (m_records.size() == m_records.capacity())
        m_records.reserve(m_records.capacity() + kGrowth);
    m_records.push_back(record);
}

bool LinkTreeTable::Load(const std::string& basePath, long itemCount)
{
    HANDLE file = CreateFileA(FilePath(basePath).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return false;
    }
    __int64 count = size.QuadPart / kRecordSize;
    if (count > kMaxRecords)
        count = kMaxRecords;
    if (size.QuadPart == 0) {
        CloseHandle(file);
        return true;
    }
    std::vector<BYTE> bytes((size_t)(count * kRecordSize));
    DWORD read = 0;
    bool ok = bytes.empty() || (ReadFile(file, bytes.data(), (DWORD)bytes.size(), &read, NULL) && read == bytes.size());
    CloseHandle(file);
    if (!ok)
        return false;
    std::vector<LinkTreeRecord> records;
    for (__int64 i = 0; i < count; ++i) {
        const BYTE* at = bytes.data() + i * kRecordSize;
        LinkTreeRecord record = {GetLong(at), GetLong(at + 4), at[8], {at[9], at[10]}, at[11]};
        if (record.page < 0 || record.page >= itemCount || record.parent < -1 || record.parent >= itemCount)
            break;
        records.push_back(record);
    }
    m_records.swap(records);
    return true;
}

void LinkTreeTable::Save(const std::string& basePath) const
{
    std::vector<BYTE> bytes(m_records.size() * kRecordSize);
    for (size_t i = 0; i < m_records.size(); ++i) {
        BYTE* at = bytes.data() + i * kRecordSize;
        PutLong(at, m_records[i].page);
        PutLong(at + 4, m_records[i].parent);
        at[8] = m_records[i].used;
        at[9] = m_records[i].reserved[0];
        at[10] = m_records[i].reserved[1];
        at[11] = m_records[i].hasChildren;
    }
    HANDLE file = CreateFileA(FilePath(basePath).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, NULL);
    CloseHandle(file);
}
