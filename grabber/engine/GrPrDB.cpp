// grabber/engine/GrPrDB.cpp
#include "grabber/engine/GrPrDB.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/engine/GrItem.h"
#include <cstdio>
#include <new>

namespace {

// The project's files in their order, from the base path.
const wchar_t* const kSuffixes[] = {L".pdb",      L"_mi.pdb",   L"_ui.pdb",  L"_dni.pdb",  L"_lni.pdb",
                                    L"_lni2.pdb", L"_sfti.pdb", L"_di.pdb",  L"_szi.pdb",  L"_ssi.pdb",
                                    L"_fda.pdb",  L"_tvlda.pdb", L"_sit.pdb"};
const __int64 kFailed = GrDbFile::kFailed;
// An extension area larger than this is no extension area.
const __int64 kMaxExtension = 256 * 1024 * 1024;

GrQuad MainEntry(__int64 offset, DWORD slot)
{
    GrQuad entry = {static_cast<DWORD>(offset), static_cast<DWORD>(static_cast<unsigned __int64>(offset) >> 32),
                    slot & 0xFFFF, 0};
    return entry;
}

} // namespace

GrPrDB::GrPrDB() : m_count(0) {}

GrPrDB::~GrPrDB()
{
    Close();
}

std::wstring GrPrDB::FileName(const wchar_t* suffix) const
{
    return m_basePath + suffix;
}

void GrPrDB::ListFiles()
{
    m_files.clear();
    for (const wchar_t* suffix : kSuffixes)
        m_files.push_back(FileName(suffix));
}

DWORD GrPrDB::Open(const wchar_t* basePath, bool keepExisting)
{
    CSingleLock lock(&m_lock, TRUE);
    m_basePath = basePath ? basePath : L"";
    ListFiles();
    if (keepExisting) {
        int unpacked = UnpackFiles();
        if (unpacked != 0)
            return static_cast<DWORD>(unpacked);
    }
    return m_file.Open(m_files[0].c_str(), keepExisting);
}

void GrPrDB::Reset()
{
    CSingleLock lock(&m_lock, TRUE);
    m_count = 0;
    if (!m_basePath.empty())
        m_file.Open(FileName(kSuffixes[0]).c_str(), false);
    m_mainIndex.Reset();
    m_urlIndex.Reset();
    m_fileNameIndex.Reset();
    m_savePathIndex.Reset();
    m_nameRegistry.Reset();
    m_typeIndex.Reset();
    m_descriptionIndex.Reset();
    m_sizeIndex.Reset();
    m_statusIndex.Reset();
}

// Every entry of every index names an item the main index holds.
bool GrPrDB::IndexNamesOnlyItems()
{
    const DWORD count = static_cast<DWORD>(m_count);
    for (GrIntArray* index : {&m_urlIndex, &m_fileNameIndex, &m_savePathIndex, &m_nameRegistry, &m_descriptionIndex})
        for (int i = 0; i < index->GetCount(); ++i)
            if (index->GetAt(i) >= count)
                return false;
    for (GrPairArray* index : {&m_typeIndex, &m_statusIndex})
        for (int i = 0; i < index->GetCount(); ++i)
            if (index->GetAt(i).a >= count)
                return false;
    for (int i = 0; i < m_sizeIndex.GetCount(); ++i)
        if (m_sizeIndex.GetAt(i).a >= count)
            return false;
    return true;
}

int GrPrDB::LoadIndexes()
{
    CSingleLock lock(&m_lock, TRUE);
    ListFiles();
    // What is loaded is the files alone: an optional index without a file, or with an empty one,
    // must not keep the entries of the items held before.
    for (GrIntArray* index : {&m_urlIndex, &m_fileNameIndex, &m_savePathIndex, &m_nameRegistry, &m_descriptionIndex})
        index->Reset();
    m_mainIndex.Reset();
    m_typeIndex.Reset();
    m_statusIndex.Reset();
    m_sizeIndex.Reset();
    bool ok = m_mainIndex.Load(m_files[1].c_str());
    m_count = m_mainIndex.GetCount();
    // The main index, the URL index, the save-path index and the name registry must be there.
    ok = ok && m_urlIndex.Load(m_files[2].c_str());
    if (ok)
        m_fileNameIndex.Load(m_files[3].c_str());
    ok = ok && m_savePathIndex.Load(m_files[4].c_str()) && m_nameRegistry.Load(m_files[5].c_str());
    if (ok) {
        m_typeIndex.Load(m_files[6].c_str());
        m_descriptionIndex.Load(m_files[7].c_str());
        m_sizeIndex.Load(m_files[8].c_str());
        m_statusIndex.Load(m_files[9].c_str());
    }
    return ok && IndexNamesOnlyItems() ? 1 : 0;
}

bool GrPrDB::SaveIndexes()
{
    CSingleLock lock(&m_lock, TRUE);
    if (m_basePath.size() < 3)
        return true;
    ListFiles();
    const bool saved[] = {m_mainIndex.Save(m_files[1].c_str()),      m_urlIndex.Save(m_files[2].c_str()),
                          m_fileNameIndex.Save(m_files[3].c_str()),  m_savePathIndex.Save(m_files[4].c_str()),
                          m_nameRegistry.Save(m_files[5].c_str()),   m_typeIndex.Save(m_files[6].c_str()),
                          m_descriptionIndex.Save(m_files[7].c_str()), m_sizeIndex.Save(m_files[8].c_str()),
                          m_statusIndex.Save(m_files[9].c_str())};
    bool all = true;
    for (int i = 0; i < 9; ++i) {
        if (!saved[i]) {
            char line[400];
            std::snprintf(line, sizeof(line), "GrPrDB: the index %ls was not saved, error %lu\n", m_files[i + 1].c_str(),
                          GetLastError());
            GlobalErrorLog().Write(line, 1);
            all = false;
        }
    }
    return all;
}

void GrPrDB::Close()
{
    m_file.Close();
}

void GrPrDB::DeleteFiles()
{
    CSingleLock lock(&m_lock, TRUE);
    Close();
    ListFiles();
    for (const std::wstring& file : m_files) {
        DeleteFileW(file.c_str());
        DeleteFileW((file + L".z").c_str());
    }
}

long GrPrDB::GetItemCount()
{
    CSingleLock lock(&m_lock, TRUE);
    return m_count;
}

bool GrPrDB::PlaceOf(long index, Place& place)
{
    CSingleLock lock(&m_lock, TRUE);
    if (index < 0 || index >= m_count || index >= m_mainIndex.GetCount())
        return false;
    const GrQuad& entry = m_mainIndex.GetAt(index);
    place.offset = static_cast<__int64>(static_cast<unsigned __int64>(entry.a) | (static_cast<unsigned __int64>(entry.b) << 32));
    place.slot = entry.c & 0xFFFF;
    return true;
}

bool GrPrDB::ReadRecord(const Place& place, bool sharedRead, std::string& slot, std::string& extension)
{
    if (place.offset == kFailed || place.slot < kHeaderSize)
        return false;
    slot.assign(place.slot, '\0');
    bool ok = sharedRead ? m_file.ReadAtShared(&slot[0], place.offset, place.slot)
                         : m_file.ReadAt(&slot[0], place.offset, place.slot, true);
    if (!ok)
        return false;
    const __int64 length = ExtensionLengthOf(slot);
    extension.clear();
    if (length == 0)
        return true;
    // The extension area lies after the slot and inside the file.
    const __int64 at = place.offset + place.slot;
    if (length > kMaxExtension || length > m_file.GetLength() - at)
        return false;
    extension.assign(static_cast<size_t>(length), '\0');
    return sharedRead ? m_file.ReadAtShared(&extension[0], at, static_cast<DWORD>(length))
                      : m_file.ReadAt(&extension[0], at, static_cast<DWORD>(length), true);
}

bool GrPrDB::ReadItem(long index, GrItem& item, bool sharedRead)
{
    item.children.clear();
    item.convertedLinks.clear();
    try {
        Place place;
        std::string slot, extension;
        return PlaceOf(index, place) && ReadRecord(place, sharedRead, slot, extension) &&
               ParseRecord(slot, extension, item);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool GrPrDB::ReadKey(long item, int field, std::string& narrow, std::wstring& wide)
{
    Place place;
    std::string slot;
    if (!PlaceOf(item, place) || place.offset == kFailed || place.slot < kHeaderSize)
        return false;
    slot.assign(place.slot, '\0');
    return m_file.ReadAt(&slot[0], place.offset, place.slot, true) && RecordText(slot, field, narrow, wide);
}

BYTE GrPrDB::HasDownloadRecord(long index)
{
    GrItem item;
    return ReadItem(index, item, false) ? item.hasDownloadRecord : 0;
}

__int64 GrPrDB::OldLength(const Place& place)
{
    __int64 length = place.slot;
    std::string slot(place.slot, '\0');
    if (place.slot < kHeaderSize + kTrailerSize || !m_file.ReadAt(&slot[0], place.offset, place.slot, true))
        return length;
    const __int64 extension = ExtensionLengthOf(slot);
    // Only an area the file holds counts as the record's own.
    if (extension > 0 && extension <= m_file.GetLength() - place.offset - place.slot)
        length += extension;
    return length;
}

long GrPrDB::AddItem(long urlCountSeen, long urlPosition, const GrItem& item)
{
    DWORD extension = 0;
    std::string record;
    DWORD slot = 0;
    try {
        const GrStoredSecrets secrets = StoreSecrets(item);
        const DWORD length = RecordLength(item, secrets, &extension);
        if (length == 0)
            return kNoMemory;
        slot = length + kSpare;
        record = BuildRecord(item, secrets, slot, extension);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    CSingleLock lock(&m_lock, TRUE);
    const __int64 offset = m_file.Append(record.data(), static_cast<DWORD>(record.size()));
    m_mainIndex.Append(MainEntry(offset, slot));
    const long index = m_count++;
    InsertUrl(urlCountSeen, urlPosition, item.url, index);
    if (!item.fileName.IsEmpty())
        InsertNarrow(m_fileNameIndex, kFieldFileName, item.fileName, index);
    if (!item.savePath.IsEmpty())
        InsertWide(m_savePathIndex, item.savePath.GetText(), index);
    SetDescriptionIndex(item.description, index, false);
    SetSizeIndex(item.size, index, false);
    SetStatusIndex(item.status, index, false);
    SetTypeIndex(0, index, false);
    return index;
}

bool GrPrDB::WriteItem(long index, const GrItem& item)
{
    DWORD extension = 0;
    GrStoredSecrets secrets;
    DWORD length = 0;
    try {
        secrets = StoreSecrets(item);
        length = RecordLength(item, secrets, &extension);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (length == 0)
        return false;
    CSingleLock lock(&m_lock, TRUE);
    Place place;
    if (!PlaceOf(index, place))
        return false;
    const bool usable = place.offset != kFailed;
    const DWORD slot = usable && length <= place.slot ? place.slot : length + kSpare;
    std::string record;
    try {
        record = BuildRecord(item, secrets, slot, extension);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const __int64 total = static_cast<__int64>(slot) + extension;
    // The extension area is rewritten in place only over the old one.
    const __int64 old = usable ? (extension > 0 ? OldLength(place) : place.slot) : 0;
    const __int64 where = usable && total <= old
                              ? m_file.WriteAt(place.offset, static_cast<DWORD>(old), static_cast<DWORD>(total), record.data())
                              : m_file.Append(record.data(), static_cast<DWORD>(total));
    if (where == kFailed)
        return false;  // the old record and its entry stay
    m_mainIndex.SetAt(index, MainEntry(where, slot));
    return true;
}

long GrPrDB::GetIndexCount(Index which)
{
    CSingleLock lock(&m_lock, TRUE);
    switch (which) {
    case kUrlIndex:
        return m_urlIndex.GetCount();
    case kFileNameIndex:
        return m_fileNameIndex.GetCount();
    case kSavePathIndex:
        return m_savePathIndex.GetCount();
    case kNameRegistry:
        return m_nameRegistry.GetCount();
    case kTypeIndex:
        return m_typeIndex.GetCount();
    case kDescriptionIndex:
        return m_descriptionIndex.GetCount();
    case kSizeIndex:
        return m_sizeIndex.GetCount();
    case kStatusIndex:
        return m_statusIndex.GetCount();
    default:
        return 0;
    }
}

long GrPrDB::GetIndexEntry(Index which, long position)
{
    CSingleLock lock(&m_lock, TRUE);
    if (position < 0 || position >= GetIndexCount(which))
        return -1;
    switch (which) {
    case kUrlIndex:
        return static_cast<long>(m_urlIndex.GetAt(position));
    case kFileNameIndex:
        return static_cast<long>(m_fileNameIndex.GetAt(position));
    case kSavePathIndex:
        return static_cast<long>(m_savePathIndex.GetAt(position));
    case kNameRegistry:
        return static_cast<long>(m_nameRegistry.GetAt(position));
    case kTypeIndex:
        return static_cast<long>(m_typeIndex.GetAt(position).a);
    case kDescriptionIndex:
        return static_cast<long>(m_descriptionIndex.GetAt(position));
    case kSizeIndex:
        return static_cast<long>(m_sizeIndex.GetAt(position).a);
    case kStatusIndex:
        return static_cast<long>(m_statusIndex.GetAt(position).a);
    default:
        return -1;
    }
}
