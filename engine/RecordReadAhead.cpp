// engine/RecordReadAhead.cpp
#include "engine/RecordReadAhead.h"
#include "foundation/RegValueSnapshot.h"
#include "foundation/SettingsKey.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The registry serves one request at a time: a few threads hide its latency, more only queue.
const DWORD kThreads = 4;
// Records read but not yet taken hold an open key each.
const DWORD kMostAhead = 256;

// The download id whose record the loop opens for this name, when that is the name itself.
long IdOfName(const std::string& name)
{
    if (name.empty() || name.size() > 10 || name[0] == '0')
        return 0;
    for (char c : name)
        if (c < '0' || c > '9')
            return 0;
    long long value = std::atoll(name.c_str());
    return value >= 1 && value <= 0x7FFFFFFF ? (long)value : 0;
}

} // namespace

RecordReadAhead::RecordReadAhead(HKEY programKey, DWORD subkeys)
    : programKey(NULL), slots(subkeys), nextIndex(0), takenIndex(0), stopping(false)
{
    InitializeCriticalSection(&lock);
    InitializeConditionVariable(&changed);
    // A handle of its own: the caller may close its one before this object ends.
    if (!programKey || subkeys < 2 ||
        RegOpenKeyExA(programKey, NULL, 0, KEY_READ, &this->programKey) != ERROR_SUCCESS) {
        this->programKey = NULL;
        return;
    }
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    DWORD count = system.dwNumberOfProcessors < kThreads ? system.dwNumberOfProcessors : kThreads;
    for (DWORD i = 0; i < count; ++i) {
        HANDLE thread = CreateThread(NULL, 0, Run, this, 0, NULL);
        if (thread)
            threads.push_back(thread);
    }
}

RecordReadAhead::~RecordReadAhead()
{
    EnterCriticalSection(&lock);
    stopping = true;
    WakeAllConditionVariable(&changed);
    LeaveCriticalSection(&lock);
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    if (programKey)
        RegCloseKey(programKey);
    DeleteCriticalSection(&lock);
}

DWORD WINAPI RecordReadAhead::Run(void* self)
{
    static_cast<RecordReadAhead*>(self)->Work();
    return 0;
}

void RecordReadAhead::Work()
{
    for (;;) {
        DWORD index = (DWORD)InterlockedIncrement(&nextIndex) - 1;
        if (index >= slots.size())
            return;
        EnterCriticalSection(&lock);
        while (!stopping && index >= takenIndex + kMostAhead)
            SleepConditionVariableCS(&changed, &lock, INFINITE);
        bool stop = stopping;
        LeaveCriticalSection(&lock);
        if (stop)
            return;
        ReadSlot(index);
    }
}

void RecordReadAhead::ReadSlot(DWORD index)
{
    char name[32];
    DWORD length = sizeof(name);
    std::unique_ptr<RegValueSnapshot> record;
    bool named = RegEnumKeyExA(programKey, index, name, &length, NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
    if (named && IdOfName(name)) {
        char path[64];
        std::snprintf(path, sizeof(path), "%s\\%s", kOrxSettingsKeyPath, name);
        record.reset(new RegValueSnapshot(NULL));
        if (!record->OpenAndLoad(HKEY_CURRENT_USER, path))
            record.reset();
    }
    EnterCriticalSection(&lock);
    Slot& slot = slots[index];
    slot.name = named ? name : "";
    slot.record = std::move(record);
    slot.ready = true;
    WakeAllConditionVariable(&changed);
    LeaveCriticalSection(&lock);
}

std::unique_ptr<RegValueSnapshot> RecordReadAhead::Take(DWORD index, const char* name, long id)
{
    std::unique_ptr<RegValueSnapshot> record;
    if (threads.empty() || index >= slots.size() || !name)
        return record;
    EnterCriticalSection(&lock);
    takenIndex = index + 1;
    WakeAllConditionVariable(&changed);
    Slot& slot = slots[index];
    while (!slot.ready)
        SleepConditionVariableCS(&changed, &lock, INFINITE);
    if (slot.name == name && IdOfName(slot.name) == id)
        record = std::move(slot.record);
    slot.record.reset();
    LeaveCriticalSection(&lock);
    return record;
}
