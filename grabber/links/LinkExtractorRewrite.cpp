// grabber/links/LinkExtractorRewrite.cpp
// Saved pages rewritten for offline reading: each link's value in place, by a relative path to the
// local copy, by the absolute address, or by nothing.
#include "grabber/links/LinkExtractor.h"
#include "grabber/links/UrlToolkit.h"
#include "grabber/links/WideFiles.h"
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::vector<std::wstring> PathParts(const wchar_t* path)
{
    std::vector<std::wstring> parts;
    std::wstring part;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p == L'\\' || *p == L'/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += *p;
        }
    }
    parts.push_back(part);
    return parts;
}

// A local path as an address: UTF-8 with the bytes that would end or change it escaped (a "#" would
// start a fragment, "%" an escape, a blank or quote would end the value).
std::string EscapedPath(const std::wstring& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string utf8;
    const int n = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), NULL, 0, NULL, NULL);
    if (n > 0) {
        utf8.assign(n, '\0');
        WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), &utf8[0], n, NULL, NULL);
    }
    std::string out;
    for (unsigned char c : utf8) {
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"#%&'<>?", c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The text of the old value from its first "#" that does not follow "&" (a character reference).
std::string FragmentOf(const std::string& value)
{
    for (size_t i = 0; i < value.size(); ++i)
        if (value[i] == '#' && (i == 0 || value[i - 1] != '&'))
            return value.substr(i);
    return std::string();
}

std::string NewValue(const FoundLink& link, const wchar_t* pagePath)
{
    switch (link.rewriteKind) {
    case kRewriteLocal:
        return LinkExtractor::RelativeLink(pagePath, link.localPath.GetText());
    case kRewriteAbsolute:
        return link.url ? HtmlEscapeUrl(link.url->url) : std::string();
    default:
        return std::string();
    }
}

} // namespace

std::string LinkExtractor::RelativeLink(const wchar_t* pagePath, const wchar_t* localPath)
{
    if (!localPath || !*localPath)
        return std::string();
    if (localPath[0] == L'\\' || !pagePath)
        return EscapedPath(localPath);
    const std::vector<std::wstring> page = PathParts(pagePath), local = PathParts(localPath);
    // Folders only: the page's last part is its file name, the local path's its target.
    size_t shared = 0;
    while (shared + 1 < page.size() && shared + 1 < local.size() && _wcsicmp(page[shared].c_str(), local[shared].c_str()) == 0)
        ++shared;
    std::wstring relative;
    for (size_t i = shared; i + 1 < page.size(); ++i)
        relative += L"../";
    for (size_t i = shared; i < local.size(); ++i) {
        relative += local[i];
        if (i + 1 < local.size())
            relative += L'/';
    }
    return EscapedPath(relative);
}

std::string LinkExtractor::RewriteText(const std::string& page, const wchar_t* pagePath, const FoundLink* list)
{
    std::string out;
    out.reserve(page.size());
    __int64 done = 0;
    const __int64 size = static_cast<__int64>(page.size());
    for (const FoundLink* link = list; link; link = link->next) {
        if (link->rewriteKind == kRewriteKeep || link->offset < done || link->length < 0 || link->offset > size ||
            link->length > size - link->offset)
            continue;
        const std::string old = page.substr(static_cast<size_t>(link->offset), static_cast<size_t>(link->length));
        const bool quoted = !old.empty() && (old[0] == '"' || old[0] == '\'');
        const char quote = quoted ? old[0] : '"';
        std::string inner = quoted ? old.substr(1) : old;
        if (quoted && !inner.empty() && inner.back() == quote)
            inner.pop_back();
        std::string value = NewValue(*link, pagePath) + FragmentOf(inner);
        if (link->flags & kLinkMetaRefresh) {
            char delay[16];
            std::snprintf(delay, sizeof(delay), "%ld", link->refreshDelay);
            value = std::string(delay) + "; URL=" + value;
        }
        out.append(page, static_cast<size_t>(done), static_cast<size_t>(link->offset - done));
        out += quote;
        out += value;
        out += quote;
        done = link->offset + link->length;
    }
    out.append(page, static_cast<size_t>(done), std::string::npos);
    return out;
}

bool LinkExtractor::RewriteLinks(const wchar_t* pagePath, const FoundLink* list)
{
    bool any = false;
    for (const FoundLink* link = list; link && !any; link = link->next)
        any = link->rewriteKind != kRewriteKeep;
    if (!any)
        return true;
    std::string page;
    if (!ReadWholeFileWide(pagePath, kMaxPageBytes, page) || page.empty())
        return false;
    const std::string rewritten = RewriteText(page, pagePath, list);
    return WriteFileReplacingWide(pagePath, rewritten.data(), rewritten.size());
}
