// foundation/WideString.cpp
#include "foundation/WideString.h"
#include <cwchar>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
wchar_t* AllocChars(size_t count)
{
    return static_cast<wchar_t*>(std::malloc(count * sizeof(wchar_t)));
}
} // namespace

WideString::WideString() : m_buffer(NULL), m_inlineEmpty(0), m_length(0) {}

WideString::WideString(const wchar_t* text) : WideString() { Assign(text); }

WideString::WideString(const char* text) : WideString() { AssignMultiByte(text, CP_ACP); }

WideString::WideString(const WideString& other) : WideString() { Assign(other.GetText()); }

WideString& WideString::operator=(const WideString& other)
{
    return Assign(other.GetText());
}

WideString::~WideString() { Empty(); }

void WideString::Empty()
{
    std::free(m_buffer);
    m_buffer = NULL;
    m_length = 0;
}

bool WideString::OwnsPointer(const wchar_t* p) const
{
    return m_buffer && p >= m_buffer && p <= m_buffer + m_length;
}

WideString& WideString::Assign(const wchar_t* text)
{
    // Read the source before anything is freed: it may lie in this string's own buffer, even at its
    // terminator.
    if (!text || !*text) {
        Empty();
        return *this;
    }
    if (OwnsPointer(text)) {
        WideString copy(text);
        return Assign(copy.GetText());
    }
    Empty();
    size_t n = wcslen(text);
    wchar_t* p = AllocChars(n + 1);
    if (!p)
        return *this;
    wmemcpy(p, text, n + 1);
    m_buffer = p;
    m_length = static_cast<int>(n);
    return *this;
}

WideString& WideString::AssignMultiByte(const char* text, UINT codePage)
{
    Empty();
    if (!text || !*text)
        return *this;
    int needed = MultiByteToWideChar(codePage, 0, text, -1, NULL, 0);
    if (needed <= 0)
        return *this;
    wchar_t* p = AllocChars(static_cast<size_t>(needed) + 1);
    if (!p)
        return *this;
    int got = MultiByteToWideChar(codePage, 0, text, -1, p, needed);
    if (got <= 0) {
        std::free(p);
        return *this;
    }
    p[got] = 0;
    m_buffer = p;
    m_length = static_cast<int>(wcslen(p));
    return *this;
}

WideString& WideString::Append(const wchar_t* text)
{
    if (!text || !*text)
        return *this;
    size_t add = wcslen(text);
    wchar_t* p = AllocChars(m_length + add + 1);
    if (!p)
        return *this;
    if (m_length)
        wmemcpy(p, m_buffer, m_length);
    wmemcpy(p + m_length, text, add + 1);
    std::free(m_buffer);
    m_buffer = p;
    m_length = static_cast<int>(m_length + add);
    return *this;
}

WideString& WideString::Format(const char* format, const wchar_t* a1)
{
    const wchar_t* args[] = {a1};
    return FormatArgs(format, 1, args);
}

WideString& WideString::Format(const char* format, const wchar_t* a1, const wchar_t* a2)
{
    const wchar_t* args[] = {a1, a2};
    return FormatArgs(format, 2, args);
}

WideString& WideString::Format(const char* format, const wchar_t* a1, const wchar_t* a2, const wchar_t* a3)
{
    const wchar_t* args[] = {a1, a2, a3};
    return FormatArgs(format, 3, args);
}

WideString& WideString::FormatArgs(const char* format, int count, const wchar_t* const* args)
{
    if (!format)
        return *this;
    for (int i = 0; i < count; ++i)
        if (!args[i])
            return *this;
    WideString copies[3];
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        copies[i].Assign(args[i]);
        total += copies[i].GetLength();
    }
    WideString wideFormat;
    wideFormat.AssignMultiByte(format, CP_ACP);
    total += wideFormat.GetLength();

    // Sized for literal text and "%s" only; any other conversion could need more, so the
    // formatter is bounded and a result that does not fit leaves the text as it was.
    wchar_t* p = AllocChars(total + 1);
    if (!p)
        return *this;
    int n = _snwprintf(p, total + 1, wideFormat.GetText(), copies[0].GetText(), copies[1].GetText(),
                       copies[2].GetText());
    if (n < 0 || static_cast<size_t>(n) > total) {
        std::free(p);
        return *this;
    }
    p[n] = 0;
    Empty();
    if (n == 0) {
        std::free(p);
        return *this;
    }
    m_buffer = p;
    m_length = n;
    return *this;
}

void WideString::ReplaceAll(const wchar_t* find, const wchar_t* replacement)
{
    if (!find || !replacement || !m_length || !*find || wcscmp(find, replacement) == 0)
        return;
    // Texts taken from this string's own buffer would be freed or overwritten below.
    if (OwnsPointer(find) || OwnsPointer(replacement)) {
        WideString findCopy(find), replacementCopy(replacement);
        ReplaceAll(findCopy.GetText(), replacementCopy.GetText());
        return;
    }
    size_t findLen = wcslen(find), replLen = wcslen(replacement);
    int count = 0;
    for (const wchar_t* s = wcsstr(m_buffer, find); s; s = wcsstr(s + findLen, find))
        ++count;
    if (!count)
        return;
    WideString source(m_buffer);
    if (!source.m_buffer)
        return;
    size_t newLen = m_length + (replLen - findLen) * count;
    if (replLen > findLen) {
        Empty();
        m_buffer = AllocChars(newLen + 1);
        if (!m_buffer)
            return;
    }
    wchar_t* out = m_buffer;
    const wchar_t* in = source.m_buffer;
    for (const wchar_t* hit = wcsstr(in, find); hit; hit = wcsstr(in, find)) {
        wmemcpy(out, in, hit - in);
        out += hit - in;
        wmemcpy(out, replacement, replLen);
        out += replLen;
        in = hit + findLen;
    }
    wcscpy(out, in);
    m_length = static_cast<int>(wcslen(m_buffer));
    if (!m_length)
        Empty();
}

void WideString::ReplaceChar(wchar_t find, wchar_t replacement)
{
    if (find == replacement || !m_length)
        return;
    for (int i = 0; i < m_length; ++i)
        if (m_buffer[i] == find)
            m_buffer[i] = replacement;
}
