// dialogs/MainWndPayloads.cpp
#include "dialogs/MainWndPayloads.h"
#include <map>

namespace {

struct Entry {
    PayloadKind kind;
    void* record;
};

// Holds more than any burst of links; a full table refuses rather than grows without end.
const size_t kMaxEntries = 4096;

struct Table {
    Table()
    {
        InitializeCriticalSection(&lock);
        // Keys do not start at a value another process could guess from the last run.
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        next = (DWORD)(now.LowPart ^ (GetCurrentProcessId() << 16)) | 1;
    }
    CRITICAL_SECTION lock;
    std::map<DWORD, Entry> entries;
    DWORD next;
};

Table& TheTable()
{
    static Table table;
    return table;
}

class Lock {
public:
    explicit Lock(Table& t) : m_t(t) { EnterCriticalSection(&m_t.lock); }
    ~Lock() { LeaveCriticalSection(&m_t.lock); }

private:
    Table& m_t;
};

} // namespace

LPARAM PayloadTable::Put(PayloadKind kind, void* record)
{
    Table& t = TheTable();
    Lock lock(t);
    if (!record || t.entries.size() >= kMaxEntries)
        return 0;
    DWORD key;
    do {
        // An odd step keeps keys apart from small download ids and aligned addresses alike.
        t.next += 0x9E3779B9u;
        key = t.next | 1;
    } while (t.entries.count(key));
    t.entries[key] = {kind, record};
    return (LPARAM)key;
}

void* PayloadTable::Take(PayloadKind kind, LPARAM key)
{
    Table& t = TheTable();
    Lock lock(t);
    auto it = t.entries.find((DWORD)key);
    if (it == t.entries.end() || it->second.kind != kind)
        return nullptr;
    void* record = it->second.record;
    t.entries.erase(it);
    return record;
}

void* PayloadTable::Peek(PayloadKind kind, LPARAM key)
{
    Table& t = TheTable();
    Lock lock(t);
    auto it = t.entries.find((DWORD)key);
    return it == t.entries.end() || it->second.kind != kind ? nullptr : it->second.record;
}

int PayloadTable::GetCount()
{
    Table& t = TheTable();
    Lock lock(t);
    return (int)t.entries.size();
}

namespace {

class TableRecords : public KeyedRecords {
public:
    LPARAM Put(int kind, void* record) override { return PayloadTable::Put(static_cast<PayloadKind>(kind), record); }
    void* Take(int kind, LPARAM key) override { return PayloadTable::Take(static_cast<PayloadKind>(kind), key); }
};

} // namespace

KeyedRecords* PayloadTableRecords()
{
    static TableRecords records;
    return &records;
}
