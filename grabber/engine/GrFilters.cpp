// grabber/engine/GrFilters.cpp
// Which links the crawl explores and which files it offers: pure tests of an item or an address.
#include "grabber/engine/Gr.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"
#include "grabber/links/UrlToolkit.h"
#include "urlmodel/PublicSuffix.h"
#include <cstring>
#include <cwchar>
#include <string>

namespace {

const char* const kKnownExtensions[] = {"gif", "jpg", "jpeg", "jpe", "png", "swf", "mp3", "wma", "avi", "mpg",
                                        "mpeg", "bmp", "zip", "pdf", "rar", "wav", "mov", "qt", "exe"};

bool StartsWithWww(const char* host)
{
    return _strnicmp(host, "www.", 4) == 0;
}

// The address without its fragment, its query and its last path component (the '/' kept).
std::string FolderOf(const char* address)
{
    std::string text = address;
    text = text.substr(0, text.find('#'));
    text = text.substr(0, text.find('?'));
    const size_t scheme = text.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash < hostStart)
        return text + "/";
    return text.substr(0, slash + 1);
}

// The ','-separated masks, each trimmed of blanks.
template<class Char>
std::vector<std::basic_string<Char>> SplitMasks(const std::basic_string<Char>& text)
{
    std::vector<std::basic_string<Char>> out;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(Char(','), at);
        std::basic_string<Char> mask = text.substr(at, comma == std::basic_string<Char>::npos ? comma : comma - at);
        const size_t first = mask.find_first_not_of(Char(' '));
        const size_t last = mask.find_last_not_of(Char(' '));
        out.push_back(first == std::basic_string<Char>::npos ? std::basic_string<Char>()
                                                             : mask.substr(first, last - first + 1));
        if (comma == std::basic_string<Char>::npos)
            return out;
        at = comma + 1;
    }
}

template<class Char>
bool EqualNoCase(Char a, Char b)
{
    const auto lower = [](Char c) { return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

template<class Char>
int WildcardMatch(const Char* subject, const Char* mask)
{
    const std::basic_string<Char> s = subject ? subject : std::basic_string<Char>();
    const std::basic_string<Char> m = mask ? mask : std::basic_string<Char>();
    size_t star = m.find(Char('*'));
    if (star == std::basic_string<Char>::npos)
        return 0;
    if (star > s.size())
        return 0;
    for (size_t i = 0; i < star; ++i)
        if (!EqualNoCase(s[i], m[i]))
            return 0;
    size_t position = star;
    while (star != std::basic_string<Char>::npos) {
        const size_t next = m.find(Char('*'), star + 1);
        const std::basic_string<Char> piece =
            m.substr(star + 1, next == std::basic_string<Char>::npos ? next : next - star - 1);
        if (!piece.empty()) {
            const size_t found = s.find(piece, position);
            if (found == std::basic_string<Char>::npos)
                return 0;
            position = found + piece.size();
        }
        star = next;
    }
    return 1;
}

} // namespace

int Gr::IsNCmpWM(const char* subject, const char* mask)
{
    try {
        return WildcardMatch(subject, mask);
    } catch (...) {
        GrLogUnk("IsNCmpWM");
        return 0;
    }
}

int Gr::IsNCmpWM(const wchar_t* subject, const wchar_t* mask)
{
    try {
        return WildcardMatch(subject, mask);
    } catch (...) {
        GrLogUnk("IsNCmpWM");
        return 0;
    }
}

void Gr::SetBS()
{
    try {
        int error = 0;
        ParsedUrl* url = ParseUrl(startingPage, &error);
        if (!url)
            return;
        const std::string host = url->host;
        FreeParsedUrl(url);
        basePath = FolderOf(startingPage).c_str();
        startHost = StartsWithWww(host.c_str()) ? host.substr(4).c_str() : host.c_str();
        // An address literal is its own domain, and a name under a public suffix keeps its owner's
        // label: the last two labels of "10.0.0.1" or "shop.example.co.uk" are nobody's site.
        if (IsAddressLiteral(host.c_str())) {
            mainDomain = host.c_str();
            return;
        }
        size_t cut = host.rfind('.');
        if (cut == std::string::npos) {
            mainDomain = host.c_str();
            return;
        }
        cut = host.rfind('.', cut - 1);
        while (cut != std::string::npos && IsPublicSuffix(host.substr(cut + 1).c_str()))
            cut = cut == 0 ? std::string::npos : host.rfind('.', cut - 1);
        mainDomain = cut == std::string::npos ? host.c_str() : host.substr(cut + 1).c_str();
    } catch (...) {
        GrLogUnk("SetBS");
    }
}

int Gr::IsOtherSite(const char* host)
{
    if (!host)
        return 1;
    if (IsAddressLiteral(host) || IsAddressLiteral(mainDomain))
        return _stricmp(host, mainDomain) == 0 ? 0 : 1;
    for (const char* at = host; at;) {
        if (_stricmp(at, mainDomain) == 0)
            return 0;
        at = std::strchr(at, '.');
        if (at)
            ++at;
    }
    return 1;
}

int Gr::IsOtherHost(const char* host)
{
    if (!host)
        return 1;
    const char* bare = StartsWithWww(host) ? host + 4 : host;
    return _stricmp(bare, startHost) != 0 ? 1 : 0;
}

bool Gr::IsAboveStart(const char* address)
{
    if (!address)
        return false;
    const std::string folder = FolderOf(address);
    const std::string base = basePath.GetString();
    return base.size() > folder.size() && base.compare(0, folder.size(), folder) == 0;
}

int Gr::FileFilterMatch(const wchar_t* fileName, bool isStart, bool include)
{
    const std::wstring masks = GrWide(include ? settings.includeMask : settings.excludeMask);
    const std::wstring start = GrWide(kStartPageMask);
    for (const std::wstring& mask : SplitMasks(masks)) {
        if (isStart && _wcsicmp(mask.c_str(), start.c_str()) == 0)
            return 1;
        if (IsNCmpWM(fileName, mask.c_str()))
            return 1;
    }
    return 0;
}

int Gr::IsNShow(const wchar_t* fileName, bool isStart)
{
    try {
        const wchar_t* name = fileName ? fileName : L"";
        if (settings.includeInForce)
            return FileFilterMatch(name, isStart, true);
        if (settings.excludeInForce)
            return FileFilterMatch(name, isStart, false) ? 0 : 1;
        return 1;
    } catch (...) {
        GrLogUnk("IsNShow");
        return 0;
    }
}

bool Gr::IsKnownFileType(const char* fileName, bool useFilter, bool isStart)
{
    if (!fileName || !*fileName || std::strchr(fileName, '?'))
        return false;
    const char* dot = std::strrchr(fileName, '.');
    if (!dot)
        return false;
    bool known = false;
    for (const char* extension : kKnownExtensions)
        known = known || _stricmp(dot + 1, extension) == 0;
    if (!known)
        return false;
    if (!useFilter)
        return true;
    const std::wstring name = GrWide(fileName);
    if (settings.includeInForce)
        return !FileFilterMatch(name.c_str(), isStart, true);
    if (settings.excludeInForce)
        return FileFilterMatch(name.c_str(), isStart, false) != 0;
    return false;
}

int Gr::ChLFs(const GrItem& item)
{
    try {
        const GrabberSettings& s = settings;
        if (s.useIncSP && !s.incSP.Match(item.url, 1))
            return 0;
        if (s.useExcSP && s.excSP.Match(item.url, 0))
            return 0;
        if (!s.allSOMD && item.otherHost && !item.otherSite)
            return 0;
        if (s.dnp && item.aboveStart)
            return 0;
        if (s.wholeSite)
            return item.otherSite ? 0 : 1;
        if (item.otherSite)
            return s.nLevelOS > item.levelOutside ? 1 : 0;
        return item.level <= s.nLevel ? 1 : 0;
    } catch (...) {
        GrLogUnk("ChLFs");
        return 0;
    }
}

int Gr::ChLFs(long index)
{
    if (index < 0 || index >= itemStore.GetItemCount())
        return 0;
    if (index == 0)
        return 1;
    GrItem item;
    return itemStore.ReadItem(index, item, true) ? ChLFs(item) : 0;
}

int Gr::ChFFs(const GrItem& item)
{
    try {
        const GrabberSettings& s = settings;
        if (s.useIncFP && !s.incFP.Match(item.url, 1))
            return 0;
        if (s.useExcFP && s.excFP.Match(item.url, 0))
            return 0;
        if (s.goTSF && item.otherSite)
            return 0;
        return 1;
    } catch (...) {
        GrLogUnk("ChFFs");
        return 0;
    }
}

int Gr::ChFFs(long index)
{
    if (index < 0 || index >= itemStore.GetItemCount())
        return 0;
    GrItem item;
    return itemStore.ReadItem(index, item, true) ? ChFFs(item) : 0;
}

int Gr::CheckSize(const GrItem& item)
{
    if (item.size <= 0)
        return 1;
    if (settings.useMinSz && item.size < settings.minSize)
        return 0;
    if (settings.useMaxSz && item.size > settings.maxSize)
        return 0;
    return 1;
}

int Gr::CheckSize(long index)
{
    if (index < 0 || index >= itemStore.GetItemCount())
        return 0;
    GrItem item;
    return itemStore.ReadItem(index, item, true) ? CheckSize(item) : 0;
}
