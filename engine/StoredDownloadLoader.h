// engine/StoredDownloadLoader.h
#pragma once
#include <windows.h>
#include <deque>
#include <memory>
#include <string>
#include <vector>
#include "engine/CSessionsArray.h"
#include "engine/DownloadUi.h"
#include "foundation/RegTreeDump.h"

class SessionManager;

// The main queue's members as a load begins, asked by the loader's threads: the queue itself
// belongs to the window's thread.
class QueueMembersCopy : public QueueMembership {
public:
    explicit QueueMembersCopy(std::vector<long> ids);
    bool Contains(long id) override;

private:
    std::vector<long> m_ids;  // sorted
};

// The stored downloads below the program key, each loaded from its record (SessionManager::
// LoadUrlFromReg) on a few threads of its own, taken by the window in the registry's order.  Under
// Wine every registry call is a round trip to the server, a record costs some ten of them and its
// download some more; the trips of several threads overlap, and the window's thread only adds the
// rows.  The records are read at once where the registry can hand them over so (RegTreeDump), else
// one by one.  The names are listed once, before any download is loaded: a record added later is a
// new download's, and one removed meanwhile shifts nothing.
class StoredDownloadLoader : public UnlistedDownloads {
public:
    // idOfName: the download id a key name stands for, 0 when none.  The loader opens the program
    // key again for itself.
    StoredDownloadLoader(HKEY programKey, long (*idOfName)(const char*), std::unique_ptr<QueueMembersCopy> mainQueue);
    // Stops the threads (each after the download it is loading) and deletes what was not taken.
    ~StoredDownloadLoader() override;
    StoredDownloadLoader(const StoredDownloadLoader&) = delete;
    StoredDownloadLoader& operator=(const StoredDownloadLoader&) = delete;

    // The next record's download once it is loaded: true with it, or with null when the record
    // gave none (not a download's name, unreadable, no Host: LoadUrlFromReg's own rules); false
    // while it is still loading, and once every record was taken.
    bool TakeNext(std::unique_ptr<SessionManager>& download);
    // Every record was taken.
    bool Done();
    // Blocks until every record is loaded (not yet taken).
    void WaitUntilLoaded();

    // Among the downloads not taken yet, the id of the one the rule takes (of several the lowest
    // id, as the array decides), once every record is loaded; 0 when none.
    long FindSame(const SameDownloadRule& rule);
    // That download out of the registry's order: its record gives nothing when its turn comes.
    std::unique_ptr<SessionManager> TakeById(long id);
    // Once every record is loaded: a download not taken yet and not complete saves to the file.
    bool HoldsLocalName(const wchar_t* name) override;

private:
    struct Slot {
        std::string name;
        bool dumped = false;  // the record's values came with the dump of the program key
        std::vector<RegValueData> values;
        bool ready = false;
        bool claimed = false;  // taken out of the order before its load began: the taker loads it
        std::unique_ptr<SessionManager> download;
    };

    static DWORD WINAPI RunNaming(void* self);
    static DWORD WINAPI Run(void* self);
    void Work(bool names);
    void ListNames();
    std::unique_ptr<SessionManager> Load(Slot& slot) const;
    bool AllLoadedLocked() const;
    // The facts of a record not loaded yet, from its dumped values, and whether it is complete;
    // false when it names no host.
    bool FactsOfValues(const Slot& slot, ListedDownloadFacts& facts, bool& complete) const;
    // Holds the threads' next loads and waits for the ones under way: every record not taken is
    // then either loaded or has its values here.  False (nothing held) when a record not dumped is
    // still to load: then every load is waited for.
    bool HoldLoadsLocked();
    // Calls each with the facts of every download not taken yet (its id, its facts, complete).
    template <typename Each> void ForEachUnlisted(Each each);

    HKEY m_programKey = NULL;
    long (*m_idOfName)(const char*);
    std::unique_ptr<QueueMembersCopy> m_mainQueue;
    std::deque<Slot> m_slots;  // filled once every name is listed
    size_t m_next = 0;         // the next slot to load
    size_t m_taken = 0;        // the next slot to take
    size_t m_loaded = 0;
    bool m_named = false;
    bool m_stopping = false;
    bool m_held = false;  // a search reads the records' values: no load begins
    CRITICAL_SECTION m_lock;
    CONDITION_VARIABLE m_changed;
    std::vector<HANDLE> m_threads;
};
