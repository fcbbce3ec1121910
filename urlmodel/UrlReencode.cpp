// urlmodel/UrlReencode.cpp
#include "urlmodel/UrlReencode.h"
#include "foundation/HexDigit.h"
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The value of a valid escape at p ("%XX"), else -1.
int EscapeValue(const char* p)
{
    if (p[0] != '%')
        return -1;
    int hi = HexDigitValue(p[1]);
    if (hi < 0)
        return -1;
    int lo = HexDigitValue(p[2]);
    if (lo < 0)
        return -1;
    return hi * 16 + lo;
}

enum CharClass { kSafe = 0, kSubDelimiter = 1, kUnsafe = 2, kDelimiter = 3 };

// The one table of address characters: escapes of safe bytes are needless, unsafe bytes never stand
// unescaped, delimiters and sub-delimiters keep their meaning and their escapes.
CharClass ClassOf(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return kSafe;
    if (c == 0)
        return kUnsafe;
    if (std::strchr("!$'()*,-._", c))
        return kSafe;
    if (std::strchr("&+/;=?", c))
        return kSubDelimiter;
    if (std::strchr("#:@[]", c))
        return kDelimiter;
    return kUnsafe;
}

const char kHexDigits[] = "0123456789ABCDEF";

} // namespace

char* UrlReencode(const char* address)
{
    if (!address)
        return NULL;
    // Each byte grows to at most three.
    size_t len = std::strlen(address);
    char* out = (char*)std::malloc(len * 3 + 1);
    if (!out)
        return NULL;
    char* q = out;
    for (const char* p = address; *p;) {
        unsigned char c = (unsigned char)*p;
        if (c == '%') {
            int v = EscapeValue(p);
            if (v < 0) {
                *q++ = '%';
                *q++ = '2';
                *q++ = '5';
                ++p;
            } else if (ClassOf((unsigned char)v) == kSafe) {
                *q++ = (char)v;
                p += 3;
            } else {
                std::memcpy(q, p, 3);
                q += 3;
                p += 3;
            }
        } else if (ClassOf(c) == kUnsafe) {
            *q++ = '%';
            *q++ = kHexDigits[c >> 4];
            *q++ = kHexDigits[c & 15];
            ++p;
        } else {
            *q++ = (char)c;
            ++p;
        }
    }
    *q = 0;
    return out;
}

bool UrlHasUnsafeChars(const char* address)
{
    if (!address)
        return false;
    for (const char* p = address; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c == '%') {
            if (EscapeValue(p) < 0)
                return true;
        } else if (ClassOf(c) == kUnsafe) {
            return true;
        }
    }
    return false;
}

void UnescapeUrlInPlace(char* text)
{
    if (!text)
        return;
    char* q = text;
    for (char* p = text; *p;) {
        int v = EscapeValue(p);
        if (v >= 0) {
            *q++ = (char)v;
            p += 3;
        } else {
            *q++ = *p++;
        }
    }
    *q = 0;
}

std::string WideToCodePage(const wchar_t* text, UINT codePage)
{
    int length = WideCharToMultiByte(codePage, 0, text, -1, NULL, 0, NULL, NULL);
    if (length <= 0)
        return std::string();
    std::vector<char> out(static_cast<size_t>(length));
    WideCharToMultiByte(codePage, 0, text, -1, out.data(), length, NULL, NULL);
    return std::string(out.data());
}

std::wstring CodePageToWide(const char* text, UINT codePage)
{
    int length = MultiByteToWideChar(codePage, 0, text, -1, NULL, 0);
    if (length <= 0)
        return std::wstring();
    std::vector<wchar_t> out(static_cast<size_t>(length));
    MultiByteToWideChar(codePage, 0, text, -1, out.data(), length);
    return std::wstring(out.data());
}


void WideUrlToAnsi(const wchar_t* address, char* buffer, int size)
{
    try {
        if (!address || !buffer || size <= 0)
            return;
        std::string narrow = WideToCodePage(address, CP_ACP);
        if (CodePageToWide(narrow.c_str(), CP_ACP) != address) {
            std::string utf8 = WideToCodePage(address, CP_UTF8);
            char* escaped = UrlReencode(utf8.c_str());
            if (!escaped)
                return;
            narrow = escaped;
            free(escaped);
        }
        if (narrow.size() < static_cast<size_t>(size))
            std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
    } catch (...) {
    }
}
