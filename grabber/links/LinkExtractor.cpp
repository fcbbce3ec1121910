// grabber/links/LinkExtractor.cpp
#include "grabber/links/LinkExtractor.h"
#include "scheduler/SafeFileWrite.h"
#include <windows.h>
#include <wininet.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace {

const size_t kMaxAddress = 2000;

bool StartsNoCase(const std::string& text, size_t at, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return at + n <= text.size() && _strnicmp(text.c_str() + at, prefix, n) == 0;
}

// The few character references an address in an attribute carries.
std::string DecodeEntities(const std::string& value)
{
    static const struct {
        const char* name;
        char c;
    } kEntities[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    for (size_t i = 0; i < value.size();) {
        bool done = false;
        if (value[i] == '&') {
            for (const auto& e : kEntities) {
                if (StartsNoCase(value, i, e.name)) {
                    out += e.c;
                    i += std::strlen(e.name);
                    done = true;
                    break;
                }
            }
        }
        if (!done)
            out += value[i++];
    }
    return out;
}

std::string Trim(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && std::isspace((unsigned char)text[b]))
        ++b;
    while (e > b && std::isspace((unsigned char)text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

bool LeadsNowhere(const std::string& link)
{
    return link.empty() || link[0] == '#' || StartsNoCase(link, 0, "javascript:") || StartsNoCase(link, 0, "mailto:") ||
           StartsNoCase(link, 0, "data:") || StartsNoCase(link, 0, "about:");
}

// The value of the attribute whose name ends just before at ('=' at at); end is set past it.
std::string AttributeValue(const std::string& page, size_t at, size_t tagEnd, size_t& end)
{
    size_t p = at + 1;
    while (p < tagEnd && std::isspace((unsigned char)page[p]))
        ++p;
    if (p < tagEnd && (page[p] == '"' || page[p] == '\'')) {
        const char quote = page[p];
        size_t close = page.find(quote, p + 1);
        if (close == std::string::npos || close > tagEnd)
            close = tagEnd;
        end = close;
        return page.substr(p + 1, close - p - 1);
    }
    size_t q = p;
    while (q < tagEnd && !std::isspace((unsigned char)page[q]) && page[q] != '>')
        ++q;
    end = q;
    return page.substr(p, q - p);
}

bool IsNameChar(char c)
{
    return std::isalnum((unsigned char)c) || c == '-' || c == '_' || c == ':';
}

} // namespace

bool LinkExtractor::ReadWholeFile(const char* path, size_t maxBytes, std::string& data)
{
    data.clear();
    if (!ReadWholeFileBounded(path, maxBytes, data) || data.empty()) {
        data.clear();
        return false;
    }
    return true;
}

bool LinkExtractor::Resolve(const char* base, const std::string& relative, std::string& absolute)
{
    if (relative.size() > kMaxAddress)
        return false;
    char buffer[kMaxAddress + 64];
    DWORD size = sizeof(buffer);
    if (!base || !*base) {
        absolute = relative;
        return true;
    }
    if (!InternetCombineUrlA(base, relative.c_str(), buffer, &size, ICU_ENCODE_SPACES_ONLY))
        return false;
    absolute.assign(buffer, size);
    return absolute.size() <= kMaxAddress;
}

bool LinkExtractor::GetLinksFromText(const std::string& page, const char* baseAddress, std::vector<std::string>& links)
{
    links.clear();
    std::set<std::string> seen;
    size_t tag = page.find('<');
    while (tag != std::string::npos && links.size() < kMaxLinks) {
        size_t tagEnd = page.find('>', tag + 1);
        if (tagEnd == std::string::npos)
            tagEnd = page.size();
        if (StartsNoCase(page, tag, "<!--")) {
            size_t close = page.find("-->", tag + 4);
            tag = close == std::string::npos ? std::string::npos : page.find('<', close + 3);
            continue;
        }
        for (size_t p = tag + 1; p < tagEnd; ++p) {
            if (page[p] != '=')
                continue;
            size_t nameEnd = p;
            while (nameEnd > tag && std::isspace((unsigned char)page[nameEnd - 1]))
                --nameEnd;
            size_t nameStart = nameEnd;
            while (nameStart > tag && IsNameChar(page[nameStart - 1]))
                --nameStart;
            const std::string name = page.substr(nameStart, nameEnd - nameStart);
            size_t valueEnd = p;
            std::string value = AttributeValue(page, p, tagEnd, valueEnd);
            p = valueEnd;
            if (_stricmp(name.c_str(), "href") != 0 && _stricmp(name.c_str(), "src") != 0)
                continue;
            std::string link = Trim(DecodeEntities(value)), absolute;
            if (LeadsNowhere(link) || !Resolve(baseAddress, link, absolute))
                continue;
            if (seen.insert(absolute).second)
                links.push_back(absolute);
            if (links.size() >= kMaxLinks)
                return true;
        }
        tag = tagEnd < page.size() ? page.find('<', tagEnd) : std::string::npos;
    }
    return !links.empty();
}

bool LinkExtractor::GetLinksFromFile(const char* pageFile, const char* baseAddress, std::vector<std::string>& links)
{
    links.clear();
    std::string page;
    if (!ReadWholeFile(pageFile, kMaxPageBytes, page))
        return false;
    return GetLinksFromText(page, baseAddress, links);
}
