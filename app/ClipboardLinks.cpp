// app/ClipboardLinks.cpp
#include "app/ClipboardLinks.h"
#include "engine/CSessionsArray.h"
#include <wininet.h>
#include <cstring>

namespace {

const size_t kMaxLink = 1999;

bool StartsWithNoCase(const char* text, const char* prefix)
{
    return _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

bool IsBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

const char* SkipBlanks(const char* p)
{
    while (*p && IsBlank(*p))
        ++p;
    return p;
}

// Where a link found at start ends, or null when it runs to the end of the text.
const char* LinkEnd(const char* text, const char* start)
{
    if (start > text && (start[-1] == '\'' || start[-1] == '"'))
        return std::strchr(start, start[-1]);
    for (const char* p = start; *p; ++p) {
        if (std::strchr("\r\n\t>'\"", *p))
            return p;
        if (*p == ' ') {
            const char* next = p + 1;
            if (StartsWithNoCase(next, "ftp:/") || StartsWithNoCase(next, "http:/") ||
                StartsWithNoCase(next, "https:/") || StartsWithNoCase(next, "mms:/"))
                return p;
        }
    }
    return nullptr;
}

const char* FindFirstScheme(const char* from)
{
    const char* best = nullptr;
    for (const char* scheme : {"http://", "https://", "ftp://", "mms://"}) {
        const char* hit = std::strstr(from, scheme);
        if (hit && (!best || hit < best))
            best = hit;
    }
    return best;
}

std::string Capped(const char* start, const char* end)
{
    size_t length = end ? (size_t)(end - start) : std::strlen(start);
    return std::string(start, length < kMaxLink ? length : kMaxLink);
}

// A value after "href" and blanks: its end set to where scanning goes on; false when no '='.
bool ReadHrefValue(const char* p, const char* stops, std::string& value, const char*& next, bool& toEnd)
{
    p = SkipBlanks(p);
    if (*p != '=') {
        next = *p ? p + 1 : p;
        return false;
    }
    p = SkipBlanks(p + 1);
    const char* start = p;
    const char* end;
    if (*p == '\'' || *p == '"') {
        start = p + 1;
        end = std::strchr(start, *p);
    } else {
        end = std::strpbrk(start, stops);
    }
    toEnd = end == nullptr;
    value = Capped(start, end);
    next = end ? end + 1 : start + std::strlen(start);
    return true;
}

std::string Combine(const char* base, const std::string& value)
{
    if (!base || !*base)
        return value;
    DWORD size = (DWORD)(std::strlen(base) + value.size() + 48);
    std::vector<char> out(size);
    if (!InternetCombineUrlA(base, value.c_str(), out.data(), &size, ICU_BROWSER_MODE))
        return value;
    return out.data();
}

// The BASE tag's address in the text before the fragment, or "" (none, or its quote unclosed).
std::string FindBaseAddress(const std::string& head)
{
    size_t tag = head.find("<BASE");
    if (tag == std::string::npos)
        return "";
    const char* text = head.c_str();
    for (const char* p = text + tag + 6; p <= text + head.size(); ++p) {
        p = std::strpbrk(p, "hH");
        if (!p)
            return "";
        if (_strnicmp(p, "HREF", 4) != 0)
            continue;
        const char* q = SkipBlanks(p + 4);
        if (*q != '=')
            return "";
        q = SkipBlanks(q + 1);
        const char* end;
        const char* start = q;
        if (*q == '\'' || *q == '"') {
            start = q + 1;
            end = std::strchr(start, *q);
            if (!end)
                return "";
        } else {
            end = std::strpbrk(start, "\r\n\t>)'\"");
        }
        return Capped(start, end);
    }
    return "";
}

} // namespace

int ExtractLinksFromText(const char* text, std::vector<FoundLink>& links)
{
    int count = 0;
    if (!text)
        return 0;
    const char* pos = text;
    while (const char* start = FindFirstScheme(pos)) {
        const char* end = LinkEnd(text, start);
        links.push_back({Capped(start, end), ""});
        ++count;
        if (!end)
            break;
        pos = end;
    }
    return count;
}

int ExtractLinksFromHtmlFragment(const char* fragment, const char* base, const char* page,
                                 std::vector<FoundLink>& links)
{
    int count = 0;
    if (!fragment)
        return 0;
    const char* p = fragment;
    while ((p = std::strpbrk(p, "hH")) != nullptr) {
        if (_strnicmp(p, "href", 4) != 0) {
            ++p;
            continue;
        }
        std::string value;
        const char* next;
        bool toEnd = false;
        if (!ReadHrefValue(p + 4, " \r\n\t>)'\"", value, next, toEnd)) {
            p = next;
            continue;
        }
        links.push_back({Combine(base, value), page ? page : ""});
        ++count;
        if (toEnd)
            break;
        p = next;
    }
    return count;
}

int ExtractLinksFromHtmlFormat(const char* html, std::vector<FoundLink>& links)
{
    if (!html)
        return 0;
    std::string text(html);
    size_t start = text.find("<!--StartFragment-->");
    if (start == std::string::npos)
        return 0;
    std::string head = text.substr(0, start);
    std::string page;
    size_t source = head.find("SourceURL:");
    if (source != std::string::npos) {
        size_t from = source + 10;
        size_t end = head.find_first_of("\r\n", from);
        page = head.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    std::string base = FindBaseAddress(head);
    std::string fragment = text.substr(start + 20);
    size_t end = fragment.find("<!--EndFragment-->");
    if (end != std::string::npos)
        fragment.resize(end);
    return ExtractLinksFromHtmlFragment(fragment.c_str(), base.empty() ? page.c_str() : base.c_str(),
                                        page.c_str(), links);
}

int AddFoundLinks(const std::vector<FoundLink>& links, CSessionsArray& array)
{
    int count = 0;
    for (const FoundLink& link : links) {
        const char* page = link.page.empty() ? nullptr : link.page.c_str();
        if (array.AddUrl(link.address.c_str(), page, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                         nullptr, page) >= 0)
            ++count;
    }
    return count;
}

std::string EscapeWideAddress(const wchar_t* text)
{
    std::string out;
    static const char kHex[] = "0123456789ABCDEF";
    for (const wchar_t* p = text; p && *p; ++p) {
        if (*p < 0x80) {
            out += (char)*p;
            continue;
        }
        char utf8[8];
        int n = WideCharToMultiByte(CP_UTF8, 0, p, (p[0] >= 0xD800 && p[0] < 0xDC00 && p[1]) ? 2 : 1, utf8,
                                    sizeof(utf8), NULL, NULL);
        if (p[0] >= 0xD800 && p[0] < 0xDC00 && p[1])
            ++p;
        for (int i = 0; i < n; ++i) {
            out += '%';
            out += kHex[(BYTE)utf8[i] >> 4];
            out += kHex[(BYTE)utf8[i] & 15];
        }
    }
    return out;
}

namespace {

// The whole global block as bytes, cut at the first zero.
std::string GlobalBytes(HANDLE data)
{
    if (!data)
        return "";
    SIZE_T size = GlobalSize(data);
    const char* p = (const char*)GlobalLock(data);
    if (!p)
        return "";
    std::string s(p, size);
    GlobalUnlock(data);
    size_t zero = s.find('\0');
    if (zero != std::string::npos)
        s.resize(zero);
    return s;
}

std::wstring GlobalWide(HANDLE data)
{
    if (!data)
        return L"";
    SIZE_T size = GlobalSize(data) / sizeof(wchar_t);
    const wchar_t* p = (const wchar_t*)GlobalLock(data);
    if (!p)
        return L"";
    std::wstring s(p, size);
    GlobalUnlock(data);
    size_t zero = s.find(L'\0');
    if (zero != std::wstring::npos)
        s.resize(zero);
    return s;
}

UINT HtmlFormat()
{
    static UINT format = RegisterClipboardFormatA("HTML Format");
    return format;
}

} // namespace

std::string ReadClipboardText()
{
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        std::wstring wide = GlobalWide(GetClipboardData(CF_UNICODETEXT));
        int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), (int)wide.size(), NULL, 0, NULL, NULL);
        std::string out(n > 0 ? n : 0, '\0');
        if (n > 0)
            WideCharToMultiByte(CP_ACP, 0, wide.c_str(), (int)wide.size(), &out[0], n, NULL, NULL);
        return out;
    }
    if (IsClipboardFormatAvailable(CF_TEXT))
        return GlobalBytes(GetClipboardData(CF_TEXT));
    return "";
}

int ExtractClipboardLinks(CSessionsArray& array)
{
    try {
        std::vector<FoundLink> links;
        if (HtmlFormat() && IsClipboardFormatAvailable(HtmlFormat())) {
            std::string html = GlobalBytes(GetClipboardData(HtmlFormat()));
            if (ExtractLinksFromHtmlFormat(html.c_str(), links) > 0) {
                int added = AddFoundLinks(links, array);
                if (added > 0)
                    return added;
            }
            links.clear();
        }
        std::string text;
        if (IsClipboardFormatAvailable(CF_UNICODETEXT))
            text = EscapeWideAddress(GlobalWide(GetClipboardData(CF_UNICODETEXT)).c_str());
        else if (IsClipboardFormatAvailable(CF_TEXT))
            text = GlobalBytes(GetClipboardData(CF_TEXT));
        if (text.empty())
            return 0;
        ExtractLinksFromText(text.c_str(), links);
        return AddFoundLinks(links, array);
    } catch (...) {
        return 0;
    }
}
