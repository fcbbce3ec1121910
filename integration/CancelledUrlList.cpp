// integration/CancelledUrlList.cpp
#include "integration/CancelledUrlList.h"
#include "foundation/AppGlobals.h"
#include "integration/CaptureListFile.h"
#include "urlmodel/CaptureClock.h"
#include <cstring>
#include <vector>

namespace {

const DWORD kDropAfter = 2592000;       // 30 days
const DWORD kSecondCancel = 1296000;    // 15 days
const DWORD kSiteWindow = 172800;       // 2 days

DWORD Now()
{
    return static_cast<DWORD>(CaptureNow());
}

// Seconds between the stored time and now; a time ahead of the clock counts as now.
DWORD Age(DWORD then)
{
    DWORD now = Now();
    return now >= then ? now - then : 0;
}

bool BeginsWith(const char* text, const char* head)
{
    return std::strncmp(text, head, std::strlen(head)) == 0;
}

// The host's last two labels.
CString LastTwoLabels(const CString& host)
{
    int dots = 0;
    for (int i = host.GetLength() - 1; i >= 0; --i)
        if (host[i] == '.' && ++dots == 2)
            return host.Mid(i + 1);
    return host;
}

} // namespace

WideString CaptureListPath(const char* folder, const char* name)
{
    CString path = folder ? folder : static_cast<const char*>(g_userDataFolder);
    path += name;
    WideString wide;
    wide.AssignMultiByte(path, CP_ACP);
    return wide;
}

CancelledUrlList::CancelledUrlList(const char* dataFolder) : map(10), path(CaptureListPath(dataFolder, "cnlurllist.dat"))
{
    map.InitHashTable(17);
    std::vector<CaptureListEntry> entries;
    if (!ReadCaptureListFile(path, sizeof(CancelledUrlValue), entries))
        return;
    for (const CaptureListEntry& e : entries) {
        CancelledUrlValue value;
        std::memcpy(&value, e.value.data(), sizeof(value));
        if (Now() >= value.time && Now() - value.time > kDropAfter)
            continue;  // the file is written again at the next change
        map.SetAt(e.key, value);
    }
}

void CancelledUrlList::Save()
{
    std::vector<CaptureListEntry> entries;
    POSITION at = map.GetStartPosition();
    while (at) {
        CaptureListEntry e;
        CancelledUrlValue value;
        map.GetNextAssoc(at, e.key, value);
        e.value.assign(reinterpret_cast<const char*>(&value), sizeof(value));
        entries.push_back(e);
    }
    WriteCaptureListFile(path, sizeof(CancelledUrlValue), entries);
}

bool CancelledUrlList::CheckAndCount(const char* url)
{
    const CString key = url ? url : "";
    CancelledUrlValue value = {0, 0, 0};
    bool second = false;
    if (map.Lookup(key, value)) {
        second = value.count == 1 && Age(value.time) < kSecondCancel;
        value.count = second ? 0 : 1;
    } else {
        value.count = 1;
    }
    value.time = Now();
    map.SetAt(key, value);
    Save();
    return second;
}

bool CancelledUrlList::FindRecentSiteMask(const char* host, const char* url, CString& mask, CString& siteMask,
                                          int& siteFlag)
{
    siteFlag = 0;
    bool found = false;
    const CString hostText = host ? host : "";
    int dots = 0;
    for (int i = 0; i < hostText.GetLength(); ++i)
        dots += hostText[i] == '.' ? 1 : 0;
    const bool noWww = dots >= 2 && _strnicmp(hostText, "www.", 4) != 0;
    const CString domain = LastTwoLabels(hostText);
    POSITION at = map.GetStartPosition();
    while (at) {
        CString other;
        CancelledUrlValue value;
        map.GetNextAssoc(at, other, value);
        if (Age(value.time) >= kSiteWindow)
            continue;
        CString built;
        if (BuildMask(hostText, domain, noWww, url ? url : "", other, built, siteMask, siteFlag)) {
            mask = built;
            found = true;
        }
    }
    return found;
}

bool CancelledUrlList::BuildMask(const char* host, const CString& domain, bool noWww, const char* url,
                                 const CString& other, CString& mask, CString& siteMask, int& siteFlag)
{
    const char* otherScheme = std::strstr(other, "://");
    const char* urlScheme = std::strstr(url, "://");
    if (BeginsWith(other, url) || !otherScheme || !urlScheme || std::strncmp(other, url, 6) != 0)
        return false;
    const size_t hostLength = std::strlen(host);
    const char* authority = otherScheme + 3;
    const char* otherRest = nullptr;
    bool domainMode = false;
    if (BeginsWith(authority, host)) {
        char after = authority[hostLength];
        if (after != '/' && after != ':')
            return false;
        otherRest = authority + hostLength;
        domainMode = siteFlag == 1;
    } else {
        if (!noWww || _strnicmp(authority, "www.", 4) == 0 || domain.IsEmpty())
            return false;
        const char* inside = std::strstr(authority, domain);
        const char* firstMark = std::strpbrk(authority, ":/");
        if (!inside || !firstMark)
            return false;
        const char* after = inside + domain.GetLength();
        if ((*after != '/' && *after != ':') || after > firstMark)
            return false;
        otherRest = after;
        domainMode = true;
    }
    const char* urlRest = urlScheme + 3;
    urlRest += std::strncmp(urlRest, host, hostLength) == 0 ? hostLength : 0;
    const size_t urlRestLength = std::strlen(urlRest);
    const size_t otherRestLength = std::strlen(otherRest);
    CString provisional;
    size_t restStart = 0;  // where the longer rest begins in the provisional mask
    if (domainMode) {
        provisional = CString(url, static_cast<int>(urlScheme - url)) + "://*." + domain;
        restStart = static_cast<size_t>(provisional.GetLength());
        provisional += urlRestLength > otherRestLength ? urlRest : otherRest;
        siteFlag = 1;
        siteMask = "*." + domain;
    } else if (std::strlen(url) > static_cast<size_t>(other.GetLength())) {
        provisional = url;
        restStart = static_cast<size_t>(urlRest - url);
    } else {
        provisional = other;
        restStart = static_cast<size_t>(otherRest - static_cast<const char*>(other));
    }
    size_t differ = 1;
    while (differ < urlRestLength && differ < otherRestLength && urlRest[differ] == otherRest[differ])
        ++differ;
    if (restStart + differ < static_cast<size_t>(provisional.GetLength()))
        provisional = provisional.Left(static_cast<int>(restStart + differ));
    int slash = provisional.ReverseFind('/');
    if (slash >= 0)
        provisional = provisional.Left(slash + 1);
    CString extension;
    const char* urlDot = std::strrchr(url, '.');
    const char* otherDot = std::strrchr(other, '.');
    if (urlDot && otherDot && std::strcmp(urlDot, otherDot) == 0 && std::strlen(urlDot) < 5)
        extension = urlDot;
    mask = provisional + "*" + extension;
    return true;
}
