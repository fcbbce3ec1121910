// grabber/links/JsLinkExtractor.cpp
#include "grabber/links/JsLinkExtractor.h"
#include "platform/mfc/AfxCore.h"
#include "scheduler/SafeFileWrite.h"
#include <cstring>
#include <new>

namespace {

const size_t kGrowth = 40;
// Strings longer than this are read in place, their escaped quotes unchanged, rather than copied.
const size_t kMaxUnescapedCopy = 1024 * 1024;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

bool Starts(const char* p, const char* end, const char* word)
{
    const size_t n = std::strlen(word);
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
}

bool IsAbsolute(const char* p, size_t length)
{
    for (const char* scheme : {"http://", "https://", "ftp://", "mms://"}) {
        const size_t n = std::strlen(scheme);
        if (length >= n && _strnicmp(p, scheme, n) == 0)
            return true;
    }
    return false;
}

const char* SkipBlanks(const char* p, const char* end)
{
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

// A "//" comment ends at its line end; a "/*" comment after "*/".  p is on the "/".  Null when no
// comment starts there.
const char* SkipComment(const char* p, const char* end)
{
    if (end - p < 2 || p[0] != '/')
        return NULL;
    if (p[1] == '/') {
        for (p += 2; p < end && *p != '\r' && *p != '\n'; ++p) {
        }
        return p;
    }
    if (p[1] == '*') {
        for (p += 2; p + 1 < end; ++p)
            if (p[0] == '*' && p[1] == '/')
                return p + 2;
        return end;
    }
    return NULL;
}

// The next quote of the kind not preceded by "\", or end.
const char* ClosingQuote(const char* p, const char* end, char quote)
{
    for (; p < end; ++p)
        if (*p == quote && p[-1] != '\\')
            return p;
    return end;
}

// A string's value: its escaped quotes and backslashes taken as they stand for.
std::string Unescaped(const char* p, const char* end)
{
    std::string out;
    out.reserve(static_cast<size_t>(end - p));
    for (; p < end; ++p) {
        if (*p == '\\' && p + 1 < end && (IsQuote(p[1]) || p[1] == '\\'))
            ++p;
        out += *p;
    }
    return out;
}

} // namespace

GrStringArray::GrStringArray()
{
    m_items.reserve(kGrowth);
}

void GrStringArray::Add(const char* text, size_t length)
{
    try {
        if (m_items.size() == m_items.capacity())
            m_items.reserve(m_items.capacity() + kGrowth);
        m_items.emplace_back(text, length);
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

void GrStringArray::RemoveAll()
{
    m_items.clear();
}

JsLinkExtractor::JsLinkExtractor() {}

JsLinkExtractor::~JsLinkExtractor() {}

int JsLinkExtractor::ScanFile(const char* path)
{
    std::string text;
    if (!path || !ReadWholeFileBounded(path, kMaxScriptBytes, text) || text.empty())
        return 0;
    ScanText(text.c_str(), text.size());
    return 1;
}

void JsLinkExtractor::ScanText(const char* text, size_t length)
{
    if (text)
        Scan(text, text + length, 0);
}

// A string found: appended unless an expression goes on with "+" after it (then it is only a part).
void JsLinkExtractor::Take(const char* text, size_t length, const char* after, const char* end, bool onlyAbsolute)
{
    after = SkipBlanks(after, end);
    if (after < end && *after == '+')
        return;
    if (length == 0 || length > kMaxString || links.GetCount() >= kMaxStrings)
        return;
    if (!onlyAbsolute || IsAbsolute(text, length))
        links.Add(text, length);
}

void JsLinkExtractor::Scan(const char* p, const char* end, int depth)
{
    while (p < end) {
        if (IsQuote(*p)) {
            p = StringInCode(p, end, depth);
        } else if (const char* past = SkipComment(p, end)) {
            p = past;
        } else if (IsLetter(*p) || *p == '.') {
            if (Starts(p, end, "window.open"))
                p = AfterName(p + 11, end, '(');
            else if (Starts(p, end, "window.navigate"))
                p = AfterName(p + 15, end, '(');
            else if (Starts(p, end, "location.href"))
                p = AfterName(p + 13, end, '=');
            else if (Starts(p, end, "location ") || Starts(p, end, "location="))
                p = AfterName(p + 8, end, '=');
            else if (Starts(p, end, ".src"))
                p = AfterName(p + 4, end, '=');
            else
                for (p += *p == '.' ? 1 : 0; p < end && IsLetter(*p); ++p) {
                }
        } else {
            ++p;
        }
    }
}

// After window.open or window.navigate ("(" expected) or after location or .src ("=" expected):
// blanks and comments skipped; anything else goes back to code.
const char* JsLinkExtractor::AfterName(const char* p, const char* end, char opener)
{
    for (;;) {
        p = SkipBlanks(p, end);
        if (p >= end)
            return end;
        if (const char* past = SkipComment(p, end)) {
            p = past;
            continue;
        }
        return *p == opener ? Argument(p + 1, end) : p;
    }
}

// A quoted argument, relative or not; anything other than a quote goes back to code.
const char* JsLinkExtractor::Argument(const char* p, const char* end)
{
    for (;;) {
        p = SkipBlanks(p, end);
        if (p >= end)
            return end;
        if (const char* past = SkipComment(p, end)) {
            p = past;
            continue;
        }
        if (!IsQuote(*p))
            return p;
        const char* close = ClosingQuote(p + 1, end, *p);
        if (close >= end)
            return end;
        Take(p + 1, static_cast<size_t>(close - p - 1), close + 1, end, false);
        return close + 1;
    }
}

// A string met in code: a plain literal counts when it is an absolute address; one that holds
// quoted text (a quote of the other kind or an escaped one) is read as script of its own.
const char* JsLinkExtractor::StringInCode(const char* p, const char* end, int depth)
{
    const char quote = *p;
    const char* nearest = p + 1;
    while (nearest < end && !IsQuote(*nearest))
        ++nearest;
    if (nearest >= end) {
        Take(p + 1, static_cast<size_t>(end - p - 1), end, end, true);
        return end;
    }
    if (*nearest == quote && nearest[-1] != '\\') {
        Take(p + 1, static_cast<size_t>(nearest - p - 1), nearest + 1, end, true);
        return nearest + 1;
    }
    const char* close = ClosingQuote(p + 1, end, quote);
    if (depth + 1 < kMaxDepth) {
        const size_t length = static_cast<size_t>(close - p - 1);
        if (length <= kMaxUnescapedCopy && std::memchr(p + 1, '\\', length)) {
            const std::string value = Unescaped(p + 1, close);
            Scan(value.data(), value.data() + value.size(), depth + 1);
        } else {
            Scan(p + 1, close, depth + 1);
        }
    }
    return close >= end ? end : close + 1;
}
