// grabber/links/UrlToolkit.cpp
#include "grabber/links/UrlToolkit.h"
#include "urlmodel/UrlReencode.h"
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct SchemeRow {
    const char* prefix;
    int port;
};
const SchemeRow kSchemes[] = {{"ftp://", 21}, {"http://", 80}, {"https://", 443}, {"mms://", 1755}};

bool IsAlnum(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string Decoded(const std::string& text)
{
    std::string copy = text;
    if (copy.empty())
        return copy;
    UnescapeUrlInPlace(&copy[0]);
    copy.resize(std::strlen(copy.c_str()));
    return copy;
}

// A decoded user name or password as the rebuilt text carries it: every byte but letters, digits and
// - . _ ~ ! $ ' ( ) * , escaped, so that ":", "@" and "/" keep their place.
std::string EscapedUserPart(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (IsAlnum(c) || std::strchr("-._~!$'()*,", c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// "." segments go, ".." takes the segment before it (never above the root), empty segments go; a
// path that names a folder (its last segment empty, "." or "..") keeps its closing "/".
std::string NormalisedPath(const std::string& path)
{
    std::vector<std::string> kept;
    bool closingSlash = false;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        const bool last = slash == std::string::npos;
        const std::string segment = path.substr(start, last ? std::string::npos : slash - start);
        if (segment == "..") {
            if (!kept.empty())
                kept.pop_back();
            closingSlash = last;
        } else if (segment == "." || segment.empty()) {
            closingSlash = last && start > 0;
        } else {
            kept.push_back(segment);
            closingSlash = false;
        }
        if (last)
            break;
        start = slash + 1;
    }
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i)
            out += '/';
        out += kept[i];
    }
    if (closingSlash && !kept.empty())
        out += '/';
    return out;
}

// The user part before the host: "user[:password]@" when its "@" comes before any of "/?#;".
int TakeUserPart(ParsedUrl& url, const std::string& rest, size_t& at)
{
    size_t stop = rest.find_first_of("/?#;");
    size_t sign = rest.find('@');
    if (sign == std::string::npos || (stop != std::string::npos && sign > stop))
        return kParseOk;
    const std::string user = rest.substr(0, sign);
    size_t colon = user.find(':');
    url.userName = Decoded(user.substr(0, colon));
    if (url.userName.empty())
        return kParseBadUser;
    if (colon != std::string::npos)
        url.password = Decoded(user.substr(colon + 1));
    url.hasUser = true;
    at = sign + 1;
    return kParseOk;
}

struct PathParts {
    bool hasParameters = false, hasQuery = false, hasFragment = false;
};

void SplitPathParts(ParsedUrl& url, const std::string& rest, size_t at, PathParts& parts)
{
    // For ftp a "?" belongs to the file name.
    const char* pathStops = url.scheme == kParsedFtp ? ";#" : ";?#";
    size_t end = rest.find_first_of(pathStops, at);
    if (at < rest.size() && rest[at] == '/')
        url.path = rest.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    at = end;
    if (at != std::string::npos && rest[at] == ';') {
        end = rest.find_first_of(url.scheme == kParsedFtp ? "#" : "?#", at + 1);
        url.parameters = rest.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        parts.hasParameters = true;
        at = end;
    }
    if (at != std::string::npos && rest[at] == '?') {
        end = rest.find('#', at + 1);
        url.query = rest.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        parts.hasQuery = true;
        at = end;
    }
    if (at != std::string::npos && rest[at] == '#') {
        url.fragment = rest.substr(at + 1);
        parts.hasFragment = true;
    }
}

// The host and port after the user part; at moves past them.
int TakeHostAndPort(ParsedUrl& url, const std::string& rest, size_t& at, bool& hostHadCapitals)
{
    if (at < rest.size() && rest[at] == '[')
        return rest.find(']', at) == std::string::npos ? kParseBracketedHostOpen : kParseBracketedHost;
    size_t end = rest.find_first_of(":/;?#", at);
    url.host = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (url.host.empty())
        return kParseEmptyHost;
    for (char& c : url.host) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
            hostHadCapitals = true;
        }
    }
    at = end;
    url.port = kSchemes[url.scheme].port;
    if (at != std::string::npos && rest[at] == ':') {
        size_t digits = rest.find_first_of("/;?#", at + 1);
        const std::string port = rest.substr(at + 1, digits == std::string::npos ? std::string::npos : digits - at - 1);
        long value = 0;
        for (char c : port) {
            if (c < '0' || c > '9')
                return kParseBadPort;
            value = value * 10 + (c - '0');
            if (value > 65535)
                return kParseBadPort;
        }
        if (!port.empty()) {
            if (value == 0)
                return kParseBadPort;
            url.port = static_cast<int>(value);
        }
        at = digits;
    }
    return kParseOk;
}

std::string Rebuilt(const ParsedUrl& url, const PathParts& parts)
{
    std::string text = kSchemes[url.scheme].prefix;
    if (url.hasUser) {
        text += EscapedUserPart(url.userName);
        if (!url.password.empty())
            text += ":" + EscapedUserPart(url.password);
        text += '@';
    }
    text += url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    if (url.port != kSchemes[url.scheme].port)
        text += ":" + std::to_string(url.port);
    text += "/" + url.path;
    if (parts.hasParameters)
        text += ";" + url.parameters;
    if (parts.hasQuery)
        text += "?" + url.query;
    return text;
}

int ParseInto(ParsedUrl& url, const std::string& text)
{
    url.scheme = -1;
    for (int i = 0; i < 4; ++i) {
        const size_t n = std::strlen(kSchemes[i].prefix);
        if (text.size() >= n && _strnicmp(text.c_str(), kSchemes[i].prefix, n) == 0) {
            url.scheme = i;
            break;
        }
    }
    if (url.scheme < 0)
        return kParseUnknownScheme;
    const std::string rest = text.substr(std::strlen(kSchemes[url.scheme].prefix));
    size_t at = 0;
    int error = TakeUserPart(url, rest, at);
    bool capitals = false;
    if (error == kParseOk)
        error = TakeHostAndPort(url, rest, at, capitals);
    if (error != kParseOk)
        return error;
    PathParts parts;
    if (at != std::string::npos)
        SplitPathParts(url, rest, at, parts);
    const std::string normal = NormalisedPath(url.path);
    const bool changed = normal != url.path;
    url.path = normal;
    size_t slash = url.path.rfind('/');
    url.folder = Decoded(slash == std::string::npos ? std::string() : url.path.substr(0, slash));
    url.fileName = Decoded(slash == std::string::npos ? url.path : url.path.substr(slash + 1));
    url.url = changed || parts.hasFragment || capitals || url.path.empty() ? Rebuilt(url, parts) : text;
    return kParseOk;
}

} // namespace

ParsedUrl* ParseUrl(const char* text, int* error)
{
    int code = kParseUnknownScheme;
    ParsedUrl* url = NULL;
    if (text) {
        char* encoded = UrlReencode(text);
        url = encoded ? new (std::nothrow) ParsedUrl : NULL;
        if (url) {
            code = ParseInto(*url, encoded);
            if (code != kParseOk) {
                delete url;
                url = NULL;
            }
        }
        std::free(encoded);
    }
    if (error)
        *error = code;
    return url;
}

void FreeParsedUrl(ParsedUrl* url)
{
    delete url;
}

bool HasOwnScheme(const char* text)
{
    if (!text)
        return false;
    const char* p = text;
    while (IsAlnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-')
        ++p;
    return p > text && *p == ':';
}

std::string MergeUrl(const char* base, const char* relative)
{
    const std::string b = base ? base : "";
    const std::string r = relative ? relative : "";
    if (HasOwnScheme(r.c_str()))
        return r;
    if (r.empty())
        return b;
    size_t p = b.find_first_of("?;#");
    if (p == std::string::npos)
        p = b.size();
    if (r[0] == '?')
        return b.substr(0, p) + r;
    if (r[0] == '#')
        return b.substr(0, b.find('#')) + r;
    const size_t authority = b.find("//");
    if (r.compare(0, 2, "//") == 0)
        return (authority == std::string::npos ? std::string() : b.substr(0, authority)) + r;
    if (r[0] == '/') {
        size_t hostEnd = authority == std::string::npos ? std::string::npos : b.find('/', authority + 2);
        if (hostEnd == std::string::npos || hostEnd > p)
            hostEnd = p;
        return b.substr(0, hostEnd) + r;
    }
    size_t lastSlash = b.rfind('/', p == 0 ? 0 : p - 1);
    if (authority != std::string::npos && (lastSlash == std::string::npos || lastSlash <= authority + 1))
        return b.substr(0, p) + "/" + r;  // only scheme, "//" and host
    return (lastSlash == std::string::npos ? std::string() : b.substr(0, lastSlash + 1)) + r;
}

void WideToAnsiOrUtf8(const wchar_t* wide, std::string& narrow)
{
    narrow.clear();
    if (!wide || !*wide)
        return;
    const int wideLength = static_cast<int>(wcslen(wide));
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, wideLength, NULL, 0, NULL, NULL);
    if (n > 0) {
        std::string ansi(n, '\0');
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, wideLength, &ansi[0], n, NULL, NULL);
        int back = MultiByteToWideChar(CP_ACP, 0, ansi.data(), n, NULL, 0);
        std::wstring again(back > 0 ? back : 0, L'\0');
        if (back > 0)
            MultiByteToWideChar(CP_ACP, 0, ansi.data(), n, &again[0], back);
        if (again == std::wstring(wide, wideLength)) {
            narrow.swap(ansi);
            return;
        }
    }
    n = WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, NULL, 0, NULL, NULL);
    if (n <= 0)
        return;
    narrow.assign(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, &narrow[0], n, NULL, NULL);
}

std::string HtmlEscapeUrl(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case ' ':
            out += "&#32;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}
