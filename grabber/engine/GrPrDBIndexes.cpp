// grabber/engine/GrPrDBIndexes.cpp
// The sorted indexes: binary searches that read the compared item's key at each probe (the type,
// size and status indexes carry their keys), and the inserts and moves of entries.
#include "grabber/engine/GrPrDB.h"
#include <cstring>
#include <cwchar>

namespace {

// Rank of a status, highest first: complete, downloading, error, forbidden, not found; 0 after all.
int StatusRank(BYTE status)
{
    switch (status) {
    case 1:
        return 5;
    case 5:
        return 4;
    case 4:
        return 3;
    case 3:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

__int64 SizeKey(__int64 size)
{
    return size < 0 ? 0 : size;
}

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

// compare(position, result) gives <0 when the entry sorts before the key, 0 when equal, >0 after;
// false when the entry's record cannot be read, which ends the search as not found at position 0.
GrPrDB::SearchResult GrPrDB::Search(long count, const std::function<bool(long, int&)>& compare)
{
    long low = 0, high = count - 1, position = 0;
    while (low <= high) {
        const long middle = low + (high - low) / 2;
        int r = 0;
        if (!compare(middle, r))
            return {false, 0, true};
        if (r == 0)
            return {true, middle, false};
        if (r < 0) {
            low = middle + 1;
            position = middle + 1;
        } else {
            high = middle - 1;
            position = middle;
        }
    }
    return {false, position, false};
}

GrPrDB::SearchResult GrPrDB::SearchNarrow(GrIntArray& index, int field, const char* key)
{
    return Search(index.GetCount(), [&](long at, int& r) {
        std::string narrow;
        std::wstring wide;
        if (!ReadKey(static_cast<long>(index.GetAt(at)), field, narrow, wide))
            return false;
        r = Sign(_stricmp(narrow.c_str(), key));
        return true;
    });
}

GrPrDB::SearchResult GrPrDB::SearchWide(GrIntArray& index, const wchar_t* key)
{
    return Search(index.GetCount(), [&](long at, int& r) {
        std::string narrow;
        std::wstring wide;
        if (!ReadKey(static_cast<long>(index.GetAt(at)), kFieldSavePath, narrow, wide))
            return false;
        r = Sign(_wcsicmp(wide.c_str(), key));
        return true;
    });
}

// By the type's display name; entries of no type (id 0 or less) after all others.
GrPrDB::SearchResult GrPrDB::SearchType(long typeId)
{
    CString keyName;
    if (typeId > 0 && !fileTypes.GetTypeName(typeId, keyName))
        keyName.Empty();
    return Search(m_typeIndex.GetCount(), [&](long at, int& r) {
        const long id = static_cast<long>(m_typeIndex.GetAt(at).b);
        if (id <= 0 || typeId <= 0) {
            r = id <= 0 && typeId <= 0 ? 0 : (id <= 0 ? 1 : -1);
            return true;
        }
        CString name;
        if (!fileTypes.GetTypeName(id, name))
            name.Empty();
        r = Sign(_stricmp(name, keyName));
        return true;
    });
}

// The largest first.
GrPrDB::SearchResult GrPrDB::SearchSize(__int64 size)
{
    const __int64 key = SizeKey(size);
    return Search(m_sizeIndex.GetCount(), [&](long at, int& r) {
        const GrQuad& e = m_sizeIndex.GetAt(at);
        const __int64 entry = SizeKey(static_cast<__int64>(static_cast<unsigned __int64>(e.c) |
                                                           (static_cast<unsigned __int64>(e.d) << 32)));
        r = entry > key ? -1 : (entry < key ? 1 : 0);
        return true;
    });
}

GrPrDB::SearchResult GrPrDB::SearchStatus(BYTE status)
{
    const int key = StatusRank(status);
    return Search(m_statusIndex.GetCount(), [&](long at, int& r) {
        const int entry = StatusRank(static_cast<BYTE>(m_statusIndex.GetAt(at).b & 0xFF));
        r = entry > key ? -1 : (entry < key ? 1 : 0);
        return true;
    });
}

namespace {

DWORD ItemOf(DWORD entry)
{
    return entry;
}
DWORD ItemOf(const GrPair& entry)
{
    return entry.a;
}
DWORD ItemOf(const GrQuad& entry)
{
    return entry.a;
}

} // namespace

template<class Array>
void GrPrDB::RemoveItemEntry(Array& index, long item)
{
    for (int i = 0; i < index.GetCount(); ++i) {
        if (ItemOf(index.GetAt(i)) == static_cast<DWORD>(item)) {
            index.RemoveAt(i);
            return;
        }
    }
}

// A search that met an unreadable record enters nothing: an entry at a guessed place would break the
// order every later search relies on.
void GrPrDB::InsertNarrow(GrIntArray& index, int field, const char* key, long item)
{
    const SearchResult at = SearchNarrow(index, field, key);
    if (!at.unreadable)
        index.InsertAt(at.position, static_cast<DWORD>(item));
}

void GrPrDB::InsertWide(GrIntArray& index, const wchar_t* key, long item)
{
    const SearchResult at = SearchWide(index, key);
    if (!at.unreadable)
        index.InsertAt(at.position, static_cast<DWORD>(item));
}

void GrPrDB::InsertUrl(long urlCountSeen, long urlPosition, const char* url, long item)
{
    if (urlCountSeen == m_urlIndex.GetCount() && urlPosition >= 0 && urlPosition <= urlCountSeen) {
        m_urlIndex.InsertAt(urlPosition, static_cast<DWORD>(item));
        return;
    }
    InsertNarrow(m_urlIndex, kFieldUrl, url, item);
}

bool GrPrDB::FindByUrl(const char* url, long& out)
{
    CSingleLock lock(&m_lock, TRUE);
    const SearchResult at = SearchNarrow(m_urlIndex, kFieldUrl, url ? url : "");
    out = at.found ? static_cast<long>(m_urlIndex.GetAt(at.position)) : at.position;
    return at.found;
}

bool GrPrDB::FindLocalPath(const wchar_t* path, long& out)
{
    CSingleLock lock(&m_lock, TRUE);
    const SearchResult at = SearchWide(m_savePathIndex, path ? path : L"");
    out = at.found ? static_cast<long>(m_savePathIndex.GetAt(at.position)) : at.position;
    return at.found;
}

// The items of the name registry's entries equal to the key around a found position, that one first.
std::vector<long> GrPrDB::EqualNames(long position, const wchar_t* key)
{
    std::vector<long> items(1, static_cast<long>(m_nameRegistry.GetAt(position)));
    auto equal = [&](long p) {
        std::string narrow;
        std::wstring wide;
        return ReadKey(static_cast<long>(m_nameRegistry.GetAt(p)), kFieldSavePath, narrow, wide) &&
               _wcsicmp(wide.c_str(), key) == 0;
    };
    for (long p = position - 1; p >= 0 && equal(p); --p)
        items.push_back(static_cast<long>(m_nameRegistry.GetAt(p)));
    for (long p = position + 1; p < m_nameRegistry.GetCount() && equal(p); ++p)
        items.push_back(static_cast<long>(m_nameRegistry.GetAt(p)));
    return items;
}

bool GrPrDB::FindLocalName(const wchar_t* path, long& position, long& item, long self)
{
    CSingleLock lock(&m_lock, TRUE);
    const wchar_t* key = path ? path : L"";
    const SearchResult at = SearchWide(m_nameRegistry, key);
    position = at.position;
    item = -1;
    if (!at.found)
        return false;
    // The registry may hold a name several times: every equal neighbour is looked at, so that the
    // name of another item is never taken for this one's own.
    const std::vector<long> items = EqualNames(at.position, key);
    item = items[0];
    for (long other : items) {
        if (other != self) {
            item = other;
            break;
        }
    }
    return true;
}

void GrPrDB::AddLocalNameIndex(const wchar_t* path, long item)
{
    if (!path || !*path)
        return;
    CSingleLock lock(&m_lock, TRUE);
    const SearchResult at = SearchWide(m_nameRegistry, path);
    if (at.unreadable)
        return;
    if (at.found) {
        // Not entered again when the path is registered for this item already.
        for (long other : EqualNames(at.position, path))
            if (other == item)
                return;
    }
    m_nameRegistry.InsertAt(at.position, static_cast<DWORD>(item));
}

void GrPrDB::SetLocalPathIndex(const wchar_t* path, long item, bool removeOld)
{
    CSingleLock lock(&m_lock, TRUE);
    if (removeOld)
        RemoveItemEntry(m_savePathIndex, item);
    if (path && *path)
        InsertWide(m_savePathIndex, path, item);
}

void GrPrDB::SetTypeIndex(long typeId, long item, bool removeOld)
{
    CSingleLock lock(&m_lock, TRUE);
    if (removeOld)
        RemoveItemEntry(m_typeIndex, item);
    const SearchResult at = SearchType(typeId);
    const GrPair entry = {static_cast<DWORD>(item), static_cast<DWORD>(typeId)};
    m_typeIndex.InsertAt(at.position, entry);
}

void GrPrDB::SetDescriptionIndex(const char* text, long item, bool removeOld)
{
    CSingleLock lock(&m_lock, TRUE);
    if (removeOld)
        RemoveItemEntry(m_descriptionIndex, item);
    if (text && *text)
        InsertNarrow(m_descriptionIndex, kFieldDescription, text, item);
}

void GrPrDB::SetSizeIndex(__int64 size, long item, bool removeOld)
{
    CSingleLock lock(&m_lock, TRUE);
    if (removeOld)
        RemoveItemEntry(m_sizeIndex, item);
    const SearchResult at = SearchSize(size);
    const GrQuad entry = {static_cast<DWORD>(item), 0, static_cast<DWORD>(size),
                          static_cast<DWORD>(static_cast<unsigned __int64>(size) >> 32)};
    m_sizeIndex.InsertAt(at.position, entry);
}

void GrPrDB::SetStatusIndex(BYTE status, long item, bool removeOld)
{
    CSingleLock lock(&m_lock, TRUE);
    if (removeOld)
        RemoveItemEntry(m_statusIndex, item);
    const SearchResult at = SearchStatus(status);
    const GrPair entry = {static_cast<DWORD>(item), status};
    m_statusIndex.InsertAt(at.position, entry);
}

void GrPrDB::AddNameIndex(const char* fileName, long item)
{
    CSingleLock lock(&m_lock, TRUE);
    InsertNarrow(m_fileNameIndex, kFieldFileName, fileName ? fileName : "", item);
}
