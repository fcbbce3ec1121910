// engine/RecordReadAhead.h
#pragma once
#include <windows.h>
#include <memory>
#include <string>
#include <vector>

class RegValueSnapshot;

// Reads the download records below the program key ahead of the loop that loads them at start,
// on a few threads of its own: each record costs a registry round trip per value, and the trips of
// several threads overlap.  Only reading happens there; the loop still enumerates the subkeys
// itself and loads each download in its own order, and takes a record read ahead only when it is
// the one that loop is at (same index, same name).  Records are not written by anyone else while
// the list is being filled at start, so a record read ahead is the record as the loop would read it.
class RecordReadAhead {
public:
    RecordReadAhead(HKEY programKey, DWORD subkeys);
    ~RecordReadAhead();
    RecordReadAhead(const RecordReadAhead&) = delete;
    RecordReadAhead& operator=(const RecordReadAhead&) = delete;

    // The record of download `id` read ahead for subkey `index` named `name`; null when there is
    // none (the name changed since, or it is not a download's): the caller reads it itself.
    std::unique_ptr<RegValueSnapshot> Take(DWORD index, const char* name, long id);

private:
    struct Slot {
        bool ready = false;
        std::string name;
        std::unique_ptr<RegValueSnapshot> record;
    };

    static DWORD WINAPI Run(void* self);
    void Work();
    void ReadSlot(DWORD index);

    HKEY programKey;
    std::vector<Slot> slots;
    LONG nextIndex;
    DWORD takenIndex;
    bool stopping;
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE changed;
    std::vector<HANDLE> threads;
};
