// engine/StoredDownloadLoader.cpp
#include "engine/StoredDownloadLoader.h"
#include "engine/SessionManager.h"
#include "foundation/RegValueSnapshot.h"
#include "foundation/SettingsKey.h"
#include <algorithm>
#include <cwchar>
#include <cstdio>

namespace {

// The registry serves one request at a time: a few threads hide its latency, more only queue.
const DWORD kThreads = 4;

} // namespace

QueueMembersCopy::QueueMembersCopy(std::vector<long> ids) : m_ids(std::move(ids))
{
    std::sort(m_ids.begin(), m_ids.end());
}

bool QueueMembersCopy::Contains(long id)
{
    return std::binary_search(m_ids.begin(), m_ids.end(), id);
}

StoredDownloadLoader::StoredDownloadLoader(HKEY programKey, long (*idOfName)(const char*),
                                           std::unique_ptr<QueueMembersCopy> mainQueue)
    : m_idOfName(idOfName), m_mainQueue(std::move(mainQueue))
{
    InitializeCriticalSection(&m_lock);
    InitializeConditionVariable(&m_changed);
    // A handle of its own: the caller may close its one before this object ends.
    if (!programKey || RegOpenKeyExA(programKey, NULL, 0, KEY_READ, &m_programKey) != ERROR_SUCCESS) {
        m_programKey = NULL;
        m_named = true;
        return;
    }
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const DWORD count = system.dwNumberOfProcessors < kThreads ? system.dwNumberOfProcessors : kThreads;
    // The first thread lists the names, and loads with the others once they are listed.
    HANDLE first = CreateThread(NULL, 0, RunNaming, this, 0, NULL);
    if (!first) {
        // No thread: the taker loads each download itself.
        ListNames();
        return;
    }
    m_threads.push_back(first);
    for (DWORD i = 1; i < count; ++i)
        if (HANDLE thread = CreateThread(NULL, 0, Run, this, 0, NULL))
            m_threads.push_back(thread);
}

StoredDownloadLoader::~StoredDownloadLoader()
{
    EnterCriticalSection(&m_lock);
    m_stopping = true;
    WakeAllConditionVariable(&m_changed);
    LeaveCriticalSection(&m_lock);
    for (HANDLE thread : m_threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    if (m_programKey)
        RegCloseKey(m_programKey);
    DeleteCriticalSection(&m_lock);
}

DWORD WINAPI StoredDownloadLoader::RunNaming(void* self)
{
    static_cast<StoredDownloadLoader*>(self)->Work(true);
    return 0;
}

DWORD WINAPI StoredDownloadLoader::Run(void* self)
{
    static_cast<StoredDownloadLoader*>(self)->Work(false);
    return 0;
}

// All of them before any download is loaded: a load deletes a record without Host, which moves
// the names after it to other indices.
void StoredDownloadLoader::ListNames()
{
    std::deque<Slot> slots;
    RegTreeDump dump;
    if (dump.Read(m_programKey)) {
        for (const std::string& name : dump.Names()) {
            slots.emplace_back();
            slots.back().name = name;
            slots.back().dumped = true;
            slots.back().values = dump.Take(name);
        }
    } else {
        for (DWORD index = 0;; ++index) {
            char name[32];
            DWORD length = sizeof(name);
            LONG rc = RegEnumKeyExA(m_programKey, index, name, &length, NULL, NULL, NULL, NULL);
            if (rc == ERROR_SUCCESS) {
                slots.emplace_back();
                slots.back().name = name;
            } else if (rc != ERROR_MORE_DATA) {  // a name too long is no download's
                break;
            }
        }
    }
    EnterCriticalSection(&m_lock);
    m_slots.swap(slots);
    m_named = true;
    WakeAllConditionVariable(&m_changed);
    LeaveCriticalSection(&m_lock);
}

std::unique_ptr<SessionManager> StoredDownloadLoader::Load(Slot& slot) const
{
    std::unique_ptr<SessionManager> download;
    const long id = m_idOfName(slot.name.c_str());
    if (!id)
        return download;
    char path[64];
    std::snprintf(path, sizeof(path), "%s\\%s", kOrxSettingsKeyPath, slot.name.c_str());
    std::unique_ptr<RegValueSnapshot> record(new RegValueSnapshot(NULL));
    if (slot.dumped)
        record->LoadValues(HKEY_CURRENT_USER, path, std::move(slot.values));
    else if (!record->OpenAndLoad(HKEY_CURRENT_USER, path))
        return download;
    download.reset(new SessionManager);
    if (download->LoadUrlFromReg(id, m_mainQueue.get(), std::move(record)) != 0)
        download.reset();
    return download;
}

void StoredDownloadLoader::Work(bool names)
{
    if (names)
        ListNames();
    for (;;) {
        EnterCriticalSection(&m_lock);
        while (!m_stopping && (!m_named || m_held))
            SleepConditionVariableCS(&m_changed, &m_lock, INFINITE);
        if (m_stopping || m_next >= m_slots.size()) {
            LeaveCriticalSection(&m_lock);
            return;
        }
        const size_t index = m_next++;
        Slot& slot = m_slots[index];  // this thread's alone until it is ready
        if (slot.claimed) {
            LeaveCriticalSection(&m_lock);
            continue;
        }
        LeaveCriticalSection(&m_lock);
        std::unique_ptr<SessionManager> download = Load(slot);
        EnterCriticalSection(&m_lock);
        m_slots[index].download = std::move(download);
        m_slots[index].ready = true;
        ++m_loaded;
        WakeAllConditionVariable(&m_changed);
        LeaveCriticalSection(&m_lock);
    }
}

bool StoredDownloadLoader::TakeNext(std::unique_ptr<SessionManager>& download)
{
    EnterCriticalSection(&m_lock);
    if (m_threads.empty() && m_taken < m_slots.size() && !m_slots[m_taken].ready) {
        m_slots[m_taken].download = Load(m_slots[m_taken]);
        m_slots[m_taken].ready = true;
        ++m_loaded;
    }
    bool taken = m_taken < m_slots.size() && m_slots[m_taken].ready;
    if (taken) {
        download = std::move(m_slots[m_taken].download);
        m_slots[m_taken].name.clear();
        ++m_taken;
    }
    LeaveCriticalSection(&m_lock);
    return taken;
}

bool StoredDownloadLoader::Done()
{
    EnterCriticalSection(&m_lock);
    const bool done = m_named && m_taken >= m_slots.size();
    LeaveCriticalSection(&m_lock);
    return done;
}

bool StoredDownloadLoader::AllLoadedLocked() const
{
    return m_named && m_loaded >= m_slots.size();
}

void StoredDownloadLoader::WaitUntilLoaded()
{
    EnterCriticalSection(&m_lock);
    // No thread of its own: the caller's thread loads what is left.
    for (size_t i = m_taken; m_threads.empty() && i < m_slots.size(); ++i)
        if (!m_slots[i].ready) {
            m_slots[i].download = Load(m_slots[i]);
            m_slots[i].ready = true;
            ++m_loaded;
        }
    while (!AllLoadedLocked() && !m_threads.empty())
        SleepConditionVariableCS(&m_changed, &m_lock, INFINITE);
    LeaveCriticalSection(&m_lock);
}

bool StoredDownloadLoader::FactsOfValues(const Slot& slot, ListedDownloadFacts& facts, bool& complete) const
{
    char path[64];
    std::snprintf(path, sizeof(path), "%s\\%s", kOrxSettingsKeyPath, slot.name.c_str());
    RegValueSnapshot values(NULL);
    values.LoadValues(HKEY_CURRENT_USER, path, slot.values);
    DWORD status = 0, size = sizeof(status);
    complete = values.Query("Status", NULL, reinterpret_cast<BYTE*>(&status), &size) == ERROR_SUCCESS &&
               size == sizeof(status) && status == kStatusComplete;
    return facts.ReadValues(values);
}

bool StoredDownloadLoader::HoldLoadsLocked()
{
    while (!m_stopping && !m_named)
        SleepConditionVariableCS(&m_changed, &m_lock, INFINITE);
    for (size_t i = m_taken; i < m_slots.size(); ++i)
        if (!m_slots[i].ready && !m_slots[i].dumped)
            return false;
    m_held = true;
    for (;;) {
        bool underWay = false;
        for (size_t i = m_taken; i < m_next && i < m_slots.size() && !underWay; ++i)
            underWay = !m_slots[i].ready && !m_threads.empty();
        if (!underWay)
            return true;
        SleepConditionVariableCS(&m_changed, &m_lock, INFINITE);
    }
}

template <typename Each> void StoredDownloadLoader::ForEachUnlisted(Each each)
{
    EnterCriticalSection(&m_lock);
    const bool held = HoldLoadsLocked();
    if (!held) {
        LeaveCriticalSection(&m_lock);
        WaitUntilLoaded();
        EnterCriticalSection(&m_lock);
    }
    for (size_t i = m_taken; i < m_slots.size(); ++i) {
        const Slot& slot = m_slots[i];
        if (slot.ready) {
            if (const SessionManager* d = slot.download.get())
                each(d->id, ListedDownloadFacts::OfUrl(d->url), d->status == kStatusComplete);
            continue;
        }
        ListedDownloadFacts facts;
        bool complete = false;
        const long id = slot.claimed ? 0 : m_idOfName(slot.name.c_str());
        if (id > 0 && FactsOfValues(slot, facts, complete))
            each(id, facts, complete);
    }
    m_held = false;
    WakeAllConditionVariable(&m_changed);
    LeaveCriticalSection(&m_lock);
}

long StoredDownloadLoader::FindSame(const SameDownloadRule& rule)
{
    long found = 0;
    ForEachUnlisted([&](long id, const ListedDownloadFacts& facts, bool) {
        if (id > 0 && (!found || id < found) && rule.Matches(facts))
            found = id;
    });
    return found;
}

std::unique_ptr<SessionManager> StoredDownloadLoader::TakeById(long id)
{
    std::unique_ptr<SessionManager> download;
    EnterCriticalSection(&m_lock);
    size_t claimed = m_slots.size();
    for (size_t i = m_taken; i < m_slots.size() && !download && claimed == m_slots.size(); ++i) {
        Slot& slot = m_slots[i];
        if (slot.ready && slot.download && slot.download->id == id) {
            download = std::move(slot.download);
        } else if (!slot.ready && !slot.claimed && (i >= m_next || m_threads.empty()) &&
                   m_idOfName(slot.name.c_str()) == id) {
            slot.claimed = true;  // this thread's alone until it is ready
            claimed = i;
        }
    }
    LeaveCriticalSection(&m_lock);
    if (claimed == m_slots.size())
        return download;
    download = Load(m_slots[claimed]);
    EnterCriticalSection(&m_lock);
    m_slots[claimed].ready = true;
    ++m_loaded;
    WakeAllConditionVariable(&m_changed);
    LeaveCriticalSection(&m_lock);
    return download;
}

bool StoredDownloadLoader::HoldsLocalName(const wchar_t* name)
{
    if (!name || !*name)
        return false;
    bool held = false;
    ForEachUnlisted([&](long, const ListedDownloadFacts& facts, bool complete) {
        held = held || (!complete && !facts.localName.empty() && _wcsicmp(facts.localName.c_str(), name) == 0);
    });
    return held;
}
