// foundation/RegValueSnapshot.h
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "foundation/RegTreeDump.h"

// The values of one open registry key read in one pass, then answered as RegQueryValueExA answers
// (types, sizes, ERROR_MORE_DATA, texts in the ANSI code page).  Reading a download record asks for
// some seventy names, most of them missing; each ask is a round trip to the registry, so a record
// read from the snapshot costs one trip per value present instead.  Writes go to the key at once,
// and a name written or deleted through the snapshot, and the key's sizes after a write, are asked
// of the key again.  Not loaded, or when the pass failed, every call goes straight to the key.
class RegValueSnapshot {
public:
    explicit RegValueSnapshot(HKEY key);
    ~RegValueSnapshot();
    RegValueSnapshot(const RegValueSnapshot&) = delete;
    RegValueSnapshot& operator=(const RegValueSnapshot&) = delete;

    // False leaves the snapshot passing every call to the key.
    bool Load();
    // Opens root\path (full access) for the snapshot, which closes it at its end unless released.
    bool OpenAndLoad(HKEY root, const char* path);
    // The values of root\path as read elsewhere (RegTreeDump); the key is opened only when a call
    // must ask it (a write, a name written since), and closed at the snapshot's end unless released.
    void LoadValues(HKEY root, const char* path, std::vector<RegValueData> values);
    // The key stays open and in use here; its closing passes to the caller (null when the snapshot
    // has not opened it).
    HKEY ReleaseKey();
    bool IsLoaded() const { return loaded; }
    HKEY Key() const { return OpenedKey(); }

    LONG Query(const char* name, DWORD* type, BYTE* data, DWORD* size) const;
    LONG Set(const char* name, DWORD type, const BYTE* data, DWORD size);
    LONG Delete(const char* name);
    // The key's longest value data in bytes, as RegQueryInfoKeyA gives it.
    LONG LongestData(DWORD& longest) const;

private:
    typedef RegValueData Value;  // as stored: texts in UTF-16

    const Value* Find(const std::wstring& name) const;
    bool AskKey(const std::wstring& name) const;
    void Forget(const char* name);
    HKEY OpenedKey() const;

    mutable HKEY key;
    mutable bool ownsKey;
    HKEY root = NULL;  // with path: the key to open when it must be asked
    std::string path;
    bool loaded;
    bool written;
    DWORD longestData;
    std::vector<Value> values;
    std::vector<std::wstring> changed;
};
