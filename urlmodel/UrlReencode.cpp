// urlmodel/UrlReencode.cpp
#include "urlmodel/UrlReencode.h"
#include <cstdlib>
#include <cstring>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value of a valid escape at p ("%XX"), else -1.
int EscapeValue(const char* p)
{
    if (p[0] != '%')
        return -1;
    int hi = HexValue(p[1]);
    if (hi < 0)
        return -1;
    int lo = HexValue(p[2]);
    if (lo < 0)
        return -1;
    return hi * 16 + lo;
}

bool MustEscape(unsigned char c)
{
    return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != NULL;
}

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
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
            } else if (IsUnreserved((unsigned char)v)) {
                *q++ = (char)v;
                p += 3;
            } else {
                std::memcpy(q, p, 3);
                q += 3;
                p += 3;
            }
        } else if (MustEscape(c)) {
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
        } else if (MustEscape(c)) {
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
