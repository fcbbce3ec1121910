// grabber/engine/GrAddLink.cpp
// A found link becomes an item of the project, once: a known address only gets a shorter way to it.
#include "engine/LocalFileName.h"
#include "engine/SessionManager.h"
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"
#include "urlmodel/UH.h"
#include <wininet.h>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The address's file name; without one its path when that has two characters or more, else
// "index.html".
CString FileNameOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    if (*name)
        return name;
    if (std::strlen(path) >= 2)
        return path;
    return "index.html";
}

// The browser's cookies for the address built from scheme, host and path.
CString CookiesFor(const UH& parsed)
{
    std::string address = std::string(parsed.components.nScheme == INTERNET_SCHEME_HTTP ? "http" : "https") +
                          "://" + parsed.host + parsed.path;
    char cookie[4096];
    DWORD size = sizeof(cookie);
    if (!InternetGetCookieA(address.c_str(), NULL, cookie, &size))
        return CString();
    return CString(cookie);
}

} // namespace

long Gr::AddLnk(long parent, char* address, const char* base, const char* third, const char* text, long level,
                long levelOutside)
{
    try {
        (void)base;
        (void)third;
        if (closing || !address)
            return -1;
        if (denyLogout && IsLogoutUrl(address))
            return -2;
        UH parsed;
        if (!parsed.Parse(address, CP_ACP))
            return -2;
        SessionManager download;
        if (parsed.SetSmUrl(&download, TRUE) != 0)
            return -1;
        GrItem item;
        if (parsed.user[0]) {
            item.userName = parsed.user;
            item.password = parsed.password;
        }
        item.otherSite = static_cast<BYTE>(IsOtherSite(parsed.host));
        item.otherHost = IsOtherHost(parsed.host) ? 1 : 0;
        if (useAuthorization && !item.otherSite && !item.otherHost) {
            item.userName = login;
            item.password = password;
        }
        item.cookie = CookiesFor(parsed);
        item.description = text ? text : "";
        item.level = level;
        item.parentIndex = parent;
        item.levelOutside = item.otherSite ? levelOutside : -1;
        item.exploreState = kExploreWaiting;
        item.url = download.url.Url0;
        const int hash = item.url.Find('#');
        if (hash >= 0)
            item.url = item.url.Left(hash);
        item.fileName = FileNameOf(parsed.path);
        item.skipExtension = IsKnownFileType(item.fileName, true, false) ? 1 : 0;
        item.inScope = item.skipExtension ? 0 : 1;

        CSingleLock store(&storeLock, TRUE);
        const long urlCount = itemStore.GetIndexCount(GrPrDB::kUrlIndex);
        long found = 0;
        if (itemStore.FindByUrl(item.url, found))
            return OnKnownLink(found, item, parent);
        return AddNewLink(download, item, urlCount, found);
    } catch (...) {
        GrLogUnk("AddLnk");
        return -1;
    }
}

long Gr::OnKnownLink(long index, const GrItem& link, long parent)
{
    GrItem known;
    if (!itemStore.ReadItem(index, known, false))
        return index;
    if (!link.description.IsEmpty() && known.description.IsEmpty()) {
        known.description = link.description;
        itemStore.WriteItem(index, known);
        itemStore.SetDescriptionIndex(known.description, index, false);
        PostToSite(ID_GR_ITEM_DESCRIPTION, index);
    }
    const bool outside = link.otherSite != 0;
    const long newLevel = outside ? link.levelOutside : link.level;
    long& knownLevel = outside ? known.levelOutside : known.level;
    if (newLevel >= knownLevel)
        return index;
    knownLevel = newLevel;
    known.parentIndex = parent;
    if (known.isHtml && !known.linksTaken && ChLFs(known)) {
        known.exploreState = kExploreWaiting;
        known.inScope = 1;
        if (index < firstExploreCandidate)
            firstExploreCandidate = index;
    }
    itemStore.WriteItem(index, known);
    if (!known.children.empty())
        LowerLevel(index, newLevel + 1, outside);
    PostToSite(ID_GR_ITEM_MOVED, index);
    return index;
}

void Gr::LowerLevel(long page, long newLevel, bool outside)
{
    // An explicit stack: a chain of pages may be as long as the store.  A child is only taken again
    // when its level went down, so a cycle ends.
    std::vector<std::pair<long, long>> work(1, std::make_pair(page, newLevel));
    while (!work.empty() && !closing) {
        const std::pair<long, long> next = work.back();
        work.pop_back();
        GrItem parentItem;
        if (!itemStore.ReadItem(next.first, parentItem, false))
            continue;
        for (DWORD child : parentItem.children) {
            GrItem item;
            if (static_cast<long>(child) == next.first || !itemStore.ReadItem(static_cast<long>(child), item, false))
                continue;
            long& level = outside ? item.levelOutside : item.level;
            if (level <= next.second)
                continue;
            level = next.second;
            if (item.isHtml && !item.linksTaken && (next.first == 0 || ChLFs(item))) {
                item.exploreState = kExploreWaiting;
                item.inScope = 1;
                if (static_cast<long>(child) < firstExploreCandidate)
                    firstExploreCandidate = static_cast<long>(child);
            }
            itemStore.WriteItem(static_cast<long>(child), item);
            if (!item.children.empty())
                work.push_back(std::make_pair(static_cast<long>(child), next.second + 1));
        }
    }
}

long Gr::AddNewLink(SessionManager& download, GrItem& item, long urlCount, long urlPosition)
{
    item.folderIndex = FindFolder(item.url, item.otherSite);
    item.aboveStart = IsAboveStart(item.url) ? 1 : 0;
    WideString path;
    download.GetDefaultlocalName(categories, path, 1);
    if (settings.saveMode == 1 || settings.saveMode == 2) {
        std::wstring whole = path.GetText();
        const size_t slash = whole.rfind(L'\\');
        const std::wstring name = slash == std::wstring::npos ? whole : whole.substr(slash + 1);
        const WideString extension = ExtensionOfName(name.c_str());
        const WideString fileName(name.substr(0, name.size() - extension.GetLength()).c_str());
        WideString placed;
        if (PlaceSaveName(item, fileName, extension, placed))
            path = placed;
        if (settings.saveMode == 1)
            item.categoryId = settings.category;
    }
    item.savePath = path;
    const bool first = itemStore.GetItemCount() == 0;
    if (item.inScope) {
        const int link = ChLFs(item);
        const int file = ChFFs(item);
        if (!link && !file)
            item.inScope = first ? 1 : 0;
        else if (link && !file && IsKnownFileType(item.fileName, false, false))
            item.inScope = 0;
    }
    if (item.inScope && item.folderIndex >= 0 && item.folderIndex < static_cast<long>(folderTable.size()))
        ++folderTable[item.folderIndex].fileCount;
    const long index = itemStore.AddItem(urlCount, urlPosition, item);
    return index >= 0 ? index : -1;
}
