// engine/EngineServices.cpp
#include "engine/EngineServices.h"

namespace {
KeyedRecords* g_records = nullptr;
StartImmediatelySource* g_startImmediately = nullptr;
} // namespace

void SetKeyedRecords(KeyedRecords* records)
{
    g_records = records;
}

KeyedRecords* GetKeyedRecords()
{
    return g_records;
}

ScopedRecordKey::ScopedRecordKey(int kind, void* record)
    : m_kind(kind), m_key(g_records ? g_records->Put(kind, record) : 0)
{
}

ScopedRecordKey::~ScopedRecordKey()
{
    if (m_key && g_records)
        g_records->Take(m_kind, m_key);
}

LRESULT SendRecordCommand(HWND window, UINT id, int kind, const void* record)
{
    if (!window || !record)
        return 0;
    // Destroyed before the record, which the caller keeps until this returns.
    ScopedRecordKey key(kind, const_cast<void*>(record));
    return key.Key() ? SendMessageA(window, WM_COMMAND, id, key.Key()) : 0;
}

void SetStartImmediatelySource(StartImmediatelySource* source)
{
    g_startImmediately = source;
}

bool StartsImmediately()
{
    return g_startImmediately ? g_startImmediately->StartImmediately() : true;
}
