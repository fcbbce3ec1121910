// grabber/links/PageScanMeta.cpp
// What meta elements say: a refresh to another address, and cookies for the system's cookie store.
#include "grabber/links/PageScan.h"
#include "grabber/links/UrlToolkit.h"
#include "urlmodel/PublicSuffix.h"
#include <windows.h>
#include <wininet.h>
#include <cstring>

namespace {

const size_t kMaxCookieName = 127;

bool IsOneSpelling(const std::string& key, const char* lower, const char* capital, const char* upper)
{
    return key == lower || key == capital || key == upper;
}

std::string LowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The host lies in the domain (RFC 6265, 5.1.3): the same name, or a name ending in "." and the
// domain, and no address literal.
bool DomainMatches(const std::string& host, const std::string& domain)
{
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.' && !IsAddressLiteral(host.c_str());
}

} // namespace

bool ParseRefresh(const std::string& content, long& delay, std::string& address)
{
    const std::string text = TrimBlanks(content);
    size_t i = 0;
    long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (value < 100000000)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (i == 0 || i >= text.size() || text[i] != ';')
        return false;
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (text.size() - i < 4 || _strnicmp(text.c_str() + i, "URL=", 4) != 0)
        return false;
    address = TrimBlanks(text.substr(i + 4));
    if (address.empty())
        return false;
    delay = value;
    return true;
}

bool MetaCookieTarget(const std::string& content, const std::string& pageUrl, std::string& url, std::string& name,
                      std::string& value)
{
    const size_t equals = content.find('=');
    if (equals == std::string::npos)
        return false;
    name = TrimBlanks(content.substr(0, equals));
    if (name.empty() || name.size() > kMaxCookieName || name.find_first_of(";,\r\n") != std::string::npos)
        return false;
    const size_t valueEnd = content.find_first_of(";\r\n", equals + 1);
    value = TrimBlanks(content.substr(equals + 1, valueEnd == std::string::npos ? valueEnd : valueEnd - equals - 1));
    std::string path, domain;
    for (size_t at = valueEnd; at != std::string::npos && at < content.size();) {
        const size_t end = content.find(';', at + 1);
        const std::string piece = content.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        const size_t sign = piece.find('=');
        if (sign != std::string::npos) {
            const std::string key = TrimBlanks(piece.substr(0, sign));
            if (IsOneSpelling(key, "path", "Path", "PATH"))
                path = TrimBlanks(piece.substr(sign + 1));
            else if (IsOneSpelling(key, "domain", "Domain", "DOMAIN"))
                domain = TrimBlanks(piece.substr(sign + 1));
        }
        at = end;
    }
    int error = 0;
    ParsedUrl* page = ParseUrl(pageUrl.c_str(), &error);
    if (!page)
        return false;
    std::string target = page->host;
    // A page may set cookies only for its own host or for a domain it lies in: never for another
    // site, nor for a whole public suffix.
    const std::string wanted = LowerCase(domain.empty() || domain[0] != '.' ? domain : domain.substr(1));
    if (!wanted.empty() && DomainMatches(page->host, wanted) && !IsPublicSuffix(wanted.c_str()))
        target = wanted;
    if (path.empty()) {
        const size_t slash = page->path.rfind('/');
        path = "/" + (slash == std::string::npos ? std::string() : page->path.substr(0, slash + 1));
    } else if (path[0] != '/') {
        path = "/" + path;
    }
    url = std::string(page->scheme == kParsedHttps ? "https" : "http") + "://" + target + path;
    FreeParsedUrl(page);
    return true;
}

void StoreMetaCookie(const std::string& content, const std::string& pageUrl)
{
    std::string url, name, value;
    if (MetaCookieTarget(content, pageUrl, url, name, value))
        InternetSetCookieA(url.c_str(), name.c_str(), value.c_str());
}
