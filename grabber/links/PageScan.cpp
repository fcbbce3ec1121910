// grabber/links/PageScan.cpp
// The tokenizer: tags, comments and declarations, the kept attributes and their decoded values.
#include "grabber/links/PageScan.h"
#include "foundation/HexDigit.h"
#include "grabber/links/UrlToolkit.h"
#include <cstring>

namespace {

const char* const kKeptNames[] = {"rel", "http-equiv", "name", "content", "action",
                                  "href", "code",       "src",  "background", "lowsrc"};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool EndsTagName(char c)
{
    return IsBlank(c) || c == '/' || c == '=' || c == '>' || c == 127;
}

bool EndsAttributeName(char c)
{
    return IsBlank(c) || c == '/' || c == '=' || c == '>';
}

std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

int KeptId(const std::string& name)
{
    for (int i = 0; i < static_cast<int>(sizeof(kKeptNames) / sizeof(kKeptNames[0])); ++i)
        if (name == kKeptNames[i])
            return i;
    return -1;
}

// The byte a reference at text[at] ("&" ...) stands for, or -1; end is set past it.
int ReferenceAt(const char* text, size_t length, size_t at, size_t& end)
{
    size_t j = at + 1;
    int value = -1;
    if (j < length && text[j] == '#') {
        ++j;
        const bool hex = j < length && (text[j] == 'x' || text[j] == 'X');
        if (hex)
            ++j;
        const size_t digits = j;
        unsigned v = 0;
        // Only the low byte is kept, so the number is taken modulo 256 and never overflows.
        for (; j < length && (hex ? HexDigitValue(text[j]) >= 0 : IsDigit(text[j])); ++j)
            v = (v * (hex ? 16 : 10) + (hex ? HexDigitValue(text[j]) : text[j] - '0')) & 0xFF;
        if (j > digits)
            value = static_cast<int>(v);
    } else {
        static const struct {
            const char* name;
            int byte;
        } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"nbsp", 0xA0}};
        for (const auto& n : kNamed) {
            const size_t len = std::strlen(n.name);
            if (j + len <= length && std::memcmp(text + j, n.name, len) == 0) {
                value = n.byte;
                j += len;
                break;
            }
        }
    }
    if (value < 0)
        return -1;
    if (j < length && text[j] == ';')
        ++j;
    else if (j < length && (IsLetter(text[j]) || IsDigit(text[j])))
        return -1;
    end = j;
    return value;
}

} // namespace

std::string TrimBlanks(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::string DecodeReferences(const char* text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length;) {
        size_t end = 0;
        int value = text[i] == '&' ? ReferenceAt(text, length, i, end) : -1;
        if (value > 0) {
            out += static_cast<char>(value);
            i = end;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string RawValueAt(const std::string& page, __int64 offset, __int64 length)
{
    if (offset < 0 || length < 0 || offset > static_cast<__int64>(page.size()) ||
        length > static_cast<__int64>(page.size()) - offset)
        return std::string();
    std::string raw = page.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) {
        const char quote = raw[0];
        raw.erase(0, 1);
        if (!raw.empty() && raw.back() == quote)
            raw.pop_back();
    }
    return TrimBlanks(DecodeReferences(raw.data(), raw.size()));
}

PageScan::PageScan(LinkExtractor& owner, const std::string& page, const std::string& pageUrl)
    : m_owner(owner), m_page(page), m_pageUrl(pageUrl), m_lt(page, '<'), m_gt(page, '>'), m_dq(page, '"'),
      m_sq(page, '\''), m_cr(page, '\r'), m_lf(page, '\n')
{
}

PageScan::~PageScan()
{
    LinkExtractor::FreeLinks(m_list);
}

FoundLink* PageScan::TakeList(int* count)
{
    FoundLink* list = m_list;
    if (count)
        *count = m_count;
    m_list = NULL;
    m_tail = &m_list;
    m_count = 0;
    return list;
}

FoundLink* PageScan::Run(int* count)
{
    const size_t size = m_page.size();
    size_t pos = 0;
    while (pos < size) {
        const size_t lt = m_lt.From(pos);
        if (lt == std::string::npos || lt + 1 >= size)
            break;
        const size_t p = lt + 1;
        const char c = m_page[p];
        if (c == '!')
            pos = m_page.compare(p, 3, "!--") == 0 ? SkipComment(p + 3) : SkipDeclaration(p + 1);
        else if (c == '/')
            pos = ScanTag(p + 1, true);
        else if (IsLetter(c))
            pos = ScanTag(p, false);
        else
            pos = p;  // a "<" that opens no tag is text
    }
    return TakeList(count);
}

size_t PageScan::SkipBlanks(size_t at) const
{
    while (at < m_page.size() && IsBlank(m_page[at]))
        ++at;
    return at;
}

size_t PageScan::PastNext(char what, size_t at)
{
    const size_t found = what == '>' ? m_gt.From(at) : m_page.find(what, at);
    return found == std::string::npos ? m_page.size() : found + 1;
}

// "<!--" ends at "--" and any further "-" before ">".
size_t PageScan::SkipComment(size_t at)
{
    for (size_t from = at;;) {
        const size_t dashes = m_page.find("--", from);
        if (dashes == std::string::npos)
            return m_page.size();
        size_t r = dashes + 2;
        while (r < m_page.size() && m_page[r] == '-')
            ++r;
        if (r < m_page.size() && m_page[r] == '>')
            return r + 1;
        from = r;
    }
}

// "<!" ends at a ">" outside quoted strings and "--" comments.
size_t PageScan::SkipDeclaration(size_t at)
{
    char quote = 0;
    bool comment = false;
    const size_t size = m_page.size();
    for (size_t q = at; q < size; ++q) {
        const char c = m_page[q];
        const bool dashes = c == '-' && q + 1 < size && m_page[q + 1] == '-';
        if (comment) {
            if (dashes) {
                comment = false;
                ++q;
            }
        } else if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (dashes) {
            comment = true;
            ++q;
        } else if (c == '>') {
            return q + 1;
        }
    }
    return size;
}

bool PageScan::TakeValue(size_t at, PageAttribute& attribute, size_t& next)
{
    const size_t size = m_page.size();
    attribute.offset = static_cast<__int64>(at);
    if (at >= size) {
        next = size;
        return true;
    }
    const char quote = m_page[at];
    if (quote != '"' && quote != '\'') {
        size_t e = at;
        while (e < size && !IsBlank(m_page[e]) && m_page[e] != '>')
            ++e;
        attribute.value.assign(m_page, at, e - at);
        attribute.length = static_cast<__int64>(e - at);
        next = e;
        return true;
    }
    const size_t close = (quote == '"' ? m_dq : m_sq).From(at + 1);
    const size_t limit = close == std::string::npos ? size : close;
    const size_t cr = m_cr.From(at + 1), lf = m_lf.From(at + 1);
    if ((cr != std::string::npos && cr < limit) || (lf != std::string::npos && lf < limit)) {
        // A line end inside the quotes: a ">" before the closing quote means the quote was left open.
        const size_t gt = m_gt.From(at + 1);
        if (gt != std::string::npos && gt < limit) {
            next = gt + 1;
            return false;
        }
    }
    attribute.value.assign(m_page, at + 1, limit - at - 1);
    next = close == std::string::npos ? size : close + 1;
    attribute.length = static_cast<__int64>(next - at);
    return true;
}

size_t PageScan::ScanTag(size_t at, bool endTag)
{
    const size_t size = m_page.size();
    size_t q = at;
    while (q < size && !EndsTagName(m_page[q]))
        ++q;
    const LinkExtractor::TagRow* row = NULL;
    if (endTag) {
        if (q < size && m_page[q] == '>')
            return q + 1;
    } else {
        row = m_owner.FindTag(Lower(m_page.substr(at, q - at)));
    }
    m_attributes.clear();
    for (;;) {
        q = SkipBlanks(q);
        if (q >= size || m_page[q] == '>') {
            // The page's end closes its last tag, so a page cut short still gives its last link.
            RunHandler(row);
            return q >= size ? size : q + 1;
        }
        if (m_page[q] == '/') {
            ++q;
            continue;
        }
        const size_t nameStart = q;
        while (q < size && !EndsAttributeName(m_page[q])) {
            const unsigned char b = static_cast<unsigned char>(m_page[q]);
            if (b < 0x20 || b >= 0x7F)
                return PastNext('>', q);  // no attribute name holds such a byte: the tag is given up
            ++q;
        }
        const int id = row ? KeptId(Lower(m_page.substr(nameStart, q - nameStart))) : -1;
        q = SkipBlanks(q);
        if (q >= size || m_page[q] != '=')
            continue;  // an attribute without a value
        PageAttribute attribute;
        size_t next = 0;
        if (!TakeValue(SkipBlanks(q + 1), attribute, next))
            return next;
        q = next;
        if (id < 0)
            continue;
        const bool quoted = attribute.length > 0 && (m_page[static_cast<size_t>(attribute.offset)] == '"' ||
                                                     m_page[static_cast<size_t>(attribute.offset)] == '\'');
        attribute.id = id;
        attribute.value = DecodeReferences(attribute.value.data(), attribute.value.size());
        if (quoted)
            attribute.value = TrimBlanks(attribute.value);
        m_attributes.push_back(std::move(attribute));
    }
}
