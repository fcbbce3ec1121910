// integration/UrlExceptionList.cpp
#include "integration/UrlExceptionList.h"
#include "foundation/AppGlobals.h"
#include "integration/CancelledUrlList.h"
#include "integration/CaptureAddress.h"
#include "integration/CaptureListFile.h"
#include "urlmodel/InterceptedLinkMemory.h"
#include <cstring>
#include <vector>

namespace {

UrlExceptionList* g_list = nullptr;

const int kMaxMaskLine = 2047;
const __int64 kMaxShippedListBytes = 4 * 1024 * 1024;

typedef CMap<CString, const CString&, DWORD, DWORD> MaskMap;

void LoadMap(const WideString& path, MaskMap& map)
{
    std::vector<CaptureListEntry> entries;
    if (!ReadCaptureListFile(path, sizeof(DWORD), entries))
        return;
    for (const CaptureListEntry& e : entries) {
        DWORD value = 0;
        std::memcpy(&value, e.value.data(), sizeof(value));
        map.SetAt(e.key, value);
    }
}

void SaveMap(const WideString& path, const MaskMap& map)
{
    std::vector<CaptureListEntry> entries;
    POSITION at = map.GetStartPosition();
    while (at) {
        CaptureListEntry e;
        DWORD value = 0;
        map.GetNextAssoc(at, e.key, value);
        e.value.assign(reinterpret_cast<const char*>(&value), sizeof(value));
        entries.push_back(e);
    }
    WriteCaptureListFile(path, sizeof(DWORD), entries);
}

bool MatchesAnyMask(const MaskMap& map, const char* address)
{
    POSITION at = map.GetStartPosition();
    while (at) {
        CString mask;
        DWORD value = 0;
        map.GetNextAssoc(at, mask, value);
        if (MatchWildcard(address, mask))
            return true;
    }
    return false;
}

// While the cancel dialog is open its site is not caught: the text right after "://" is the site
// followed by "/".
bool IsSiteOfOpenCancelDialog(const char* address)
{
    const CString& site = g_autoDownloadExceptionServer;
    const char* scheme = std::strstr(address, "://");
    if (site.IsEmpty() || !scheme)
        return false;
    const char* after = scheme + 3;
    return std::strncmp(after, site, site.GetLength()) == 0 && after[site.GetLength()] == '/';
}

} // namespace

UrlExceptionList* GetUrlExceptionList()
{
    return g_list;
}

void SetUrlExceptionList(UrlExceptionList* list)
{
    g_list = list;
}

UrlExceptionList::UrlExceptionList(const char* dataFolder, const char* programFolder)
    : masks(10), defaults(10), path(CaptureListPath(dataFolder, "urlexclist.dat")),
      defaultsPath(CaptureListPath(dataFolder, "defextmap.dat"))
{
    masks.InitHashTable(17);
    defaults.InitHashTable(17);
    LoadMap(path, masks);
    LoadMap(defaultsPath, defaults);
    MergeShippedList(CaptureListPath(programFolder ? programFolder : static_cast<const char*>(g_programFolder),
                                     "defexclist.txt"));
}

void UrlExceptionList::MergeShippedList(const WideString& shipped)
{
    std::string text;
    if (!ReadWholeSmallFile(shipped, kMaxShippedListBytes, text))
        return;
    size_t at = 0;
    for (int lines = 0; at < text.size() && lines < kMaxShippedMasks; ++lines) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() > static_cast<size_t>(kMaxMaskLine))
            line.resize(kMaxMaskLine);
        size_t cut = line.find_first_of("\r\n");
        if (cut != std::string::npos)
            line.resize(cut);
        if (line.empty() || line.find('\0') != std::string::npos)
            continue;
        const CString mask(line.c_str());
        DWORD inForce = 1;
        if (!defaults.Lookup(mask, inForce))
            defaults.SetAt(mask, 1);
        if (inForce)
            masks.SetAt(mask, 0);
    }
    SaveDefaults();
    SaveMasks();
}

void UrlExceptionList::SaveMasks()
{
    SaveMap(path, masks);
}

void UrlExceptionList::SaveDefaults()
{
    SaveMap(defaultsPath, defaults);
}

void UrlExceptionList::Add(const char* mask)
{
    const CString key = mask ? mask : "";
    masks.SetAt(key, 0);
    SaveMasks();
    DWORD inForce = 1;
    if (defaults.Lookup(key, inForce) && inForce == 0) {
        defaults.SetAt(key, 1);
        SaveDefaults();
    }
}

void UrlExceptionList::Remove(const char* mask)
{
    const CString key = mask ? mask : "";
    masks.RemoveKey(key);
    SaveMasks();
    DWORD inForce = 0;
    if (defaults.Lookup(key, inForce)) {
        defaults.SetAt(key, 0);
        SaveDefaults();
    }
}

int UrlExceptionList::IsExcepted(const char* url)
{
    const char* address = url ? url : "";
    const CString canonical = CanonicalCaptureAddress(address);
    DWORD value = 0;
    if (masks.Lookup(address, value) || masks.Lookup(canonical, value))
        return 1;
    if (MatchesAnyMask(masks, address) || MatchesAnyMask(masks, canonical))
        return 1;
    return IsSiteOfOpenCancelDialog(address) ? 1 : 0;
}

CString UrlExceptionList::GetNextMask(POSITION& at) const
{
    CString mask;
    DWORD value = 0;
    masks.GetNextAssoc(at, mask, value);
    return mask;
}
