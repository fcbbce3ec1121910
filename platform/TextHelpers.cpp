// platform/TextHelpers.cpp
// Also built into the elevated agent: it depends on nothing but the C runtime.
#include "platform/TextHelpers.h"
#include <type_traits>

namespace {

// Unsigned, so that the order is that of the code units.
template <class Char>
unsigned int Unit(Char c)
{
    return static_cast<typename std::make_unsigned<Char>::type>(c);
}

// Over at most length characters; *endedEarly tells whether both texts ended before that.
template <class Char>
int Compare(const Char* a, const Char* b, size_t length, bool* endedEarly)
{
    *endedEarly = false;
    for (size_t i = 0; i < length; ++i) {
        unsigned int ca = Unit(FoldAscii(a[i]));
        unsigned int cb = Unit(FoldAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0) {
            *endedEarly = true;
            return 0;
        }
    }
    return 0;
}

template <class Char>
size_t Length(const Char* text)
{
    size_t n = 0;
    while (text && text[n])
        ++n;
    return n;
}

template <class Char>
bool NeedsBackslash(const Char* text)
{
    size_t n = Length(text);
    return n > 0 && text[n - 1] != Char('\\');
}

template <class Char>
bool FullPath(const Char* path)
{
    if (!path || !path[0])
        return false;
    Char drive = FoldAscii(path[0]);
    if (drive >= Char('a') && drive <= Char('z') && path[1] == Char(':') && path[2] == Char('\\'))
        return true;
    return path[0] == Char('\\') && path[1] == Char('\\');
}

template <class Char>
bool SameWord(const Char* text, size_t length, const char* word)
{
    size_t i = 0;
    for (; i < length && word[i]; ++i)
        if (FoldAscii(text[i]) != Char(FoldAscii(word[i])))
            return false;
    return i == length && word[i] == 0;
}

template <class Char>
bool Device(const Char* name, size_t length)
{
    if (!name)
        return false;
    size_t stem = 0;
    while (stem < length && name[stem] != Char('.'))
        ++stem;
    while (stem > 0 && name[stem - 1] == Char(' '))
        --stem;
    static const char* const kPlain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kPlain)
        if (SameWord(name, stem, device))
            return true;
    if (stem == 4 && (SameWord(name, 3, "COM") || SameWord(name, 3, "LPT"))) {
        unsigned int d = Unit(name[3]);
        return (d >= '1' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3;
    }
    return false;
}

} // namespace

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

wchar_t FoldAscii(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

int CompareNoCase(const char* a, const char* b)
{
    bool ended;
    return Compare(a ? a : "", b ? b : "", static_cast<size_t>(-1), &ended);
}

int CompareNoCase(const wchar_t* a, const wchar_t* b)
{
    bool ended;
    return Compare(a ? a : L"", b ? b : L"", static_cast<size_t>(-1), &ended);
}

bool EqualsNoCase(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }
bool EqualsNoCase(const wchar_t* a, const wchar_t* b) { return CompareNoCase(a, b) == 0; }

bool EqualsNoCase(const char* a, const char* b, size_t length)
{
    bool ended;
    return Compare(a ? a : "", b ? b : "", length, &ended) == 0 && !ended;
}

bool EqualsNoCase(const wchar_t* a, const wchar_t* b, size_t length)
{
    bool ended;
    return Compare(a ? a : L"", b ? b : L"", length, &ended) == 0 && !ended;
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    size_t n = Length(prefix);
    return EqualsNoCase(text, prefix, n);
}

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix)
{
    size_t n = Length(prefix);
    return EqualsNoCase(text, prefix, n);
}

bool NeedsFinalBackslash(const char* text) { return NeedsBackslash(text); }
bool NeedsFinalBackslash(const wchar_t* text) { return NeedsBackslash(text); }
bool IsFullPath(const char* path) { return FullPath(path); }
bool IsFullPath(const wchar_t* path) { return FullPath(path); }
bool IsDeviceName(const char* name, size_t length) { return Device(name, length); }
bool IsDeviceName(const wchar_t* name, size_t length) { return Device(name, length); }
