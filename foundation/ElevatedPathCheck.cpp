// foundation/ElevatedPathCheck.cpp
// Built into the main program and into the elevated agent: it depends on nothing but the C runtime.
#include "foundation/ElevatedPathCheck.h"
#include <cwchar>

namespace {

const size_t kMaxPathChars = 32767;

wchar_t FoldAscii(wchar_t c)
{
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool SameNoCase(const wchar_t* text, size_t length, const wchar_t* upper)
{
    size_t i = 0;
    for (; i < length && upper[i]; ++i)
        if (FoldAscii(text[i]) != upper[i])
            return false;
    return i == length && upper[i] == 0;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9 (also with the superscript digits Windows accepts), CONIN$ and
// CONOUT$ name devices in any folder and with any extension.
bool IsDeviceName(const wchar_t* name, size_t length)
{
    size_t stem = 0;
    while (stem < length && name[stem] != L'.')
        ++stem;
    while (stem > 0 && name[stem - 1] == L' ')
        --stem;
    static const wchar_t* const kPlain[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kPlain)
        if (SameNoCase(name, stem, device))
            return true;
    if (stem == 4 && (SameNoCase(name, 3, L"COM") || SameNoCase(name, 3, L"LPT"))) {
        wchar_t d = name[3];
        return (d >= L'1' && d <= L'9') || d == 0x00B9 || d == 0x00B2 || d == 0x00B3;
    }
    return false;
}

bool IsForbiddenChar(wchar_t c)
{
    return c < 0x20 || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
           c == L'>' || c == L'|';
}

bool IsGoodComponent(const wchar_t* name, size_t length)
{
    if (length == 0)
        return false;
    if (name[length - 1] == L'.' || name[length - 1] == L' ')  // also "." and ".."
        return false;
    for (size_t i = 0; i < length; ++i)
        if (IsForbiddenChar(name[i]))
            return false;
    return !IsDeviceName(name, length);
}

// Checks the components from p on; a final backslash may end the path.  At least `required`
// components must be present.
bool AreGoodComponents(const wchar_t* p, int required)
{
    int count = 0;
    while (*p) {
        const wchar_t* end = p;
        while (*end && *end != L'\\')
            ++end;
        if (!IsGoodComponent(p, static_cast<size_t>(end - p)))
            return false;
        ++count;
        if (!*end)
            break;
        p = end + 1;
        if (!*p && count >= required)
            break;  // one final backslash
    }
    return count >= required;
}

} // namespace

bool IsAcceptableElevatedPath(const wchar_t* path)
{
    if (!path)
        return false;
    size_t length = wcslen(path);
    if (length == 0 || length >= kMaxPathChars)
        return false;
    wchar_t drive = FoldAscii(path[0]);
    if (drive >= L'A' && drive <= L'Z' && path[1] == L':' && path[2] == L'\\')
        return path[3] == 0 || AreGoodComponents(path + 3, 1);
    if (path[0] == L'\\' && path[1] == L'\\')
        return AreGoodComponents(path + 2, 2);  // server and share
    return false;
}
