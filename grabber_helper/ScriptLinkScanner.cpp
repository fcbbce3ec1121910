// grabber_helper/ScriptLinkScanner.cpp
#include "grabber_helper/ScriptLinkScanner.h"
#include "platform/TextHelpers.h"
#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsUrlLike(const CString& text)
{
    return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://") ||
           StartsWithNoCase(text, "ftp://");
}

} // namespace

void ScriptLinkScanner::ScanScriptForLinks(const char* text, __int64 length)
{
    if (!text || length <= 0)
        return;
    m_text = text;
    m_length = length;
    m_pos = 0;
    m_state = kCode;
    m_returnState = kCode;
    m_quoteKind = 0;
    while (m_pos < m_length && ScriptLinkList.size() < kMaxLinks) {
        if (!Step())
            break;
        ++m_pos;
    }
    m_text = nullptr;
}

bool ScriptLinkScanner::Step()
{
    switch (m_state) {
    case kCode: return StepCode();
    case kDoubleQuoted:
    case kSingleQuoted: return StepQuoted();
    case kInnerQuote: return StepInnerQuote();
    case kAfterCall: return StepExpecting('(');
    case kAfterProperty: return StepExpecting('=');
    case kExpectValue: return StepValue();
    case kLineComment: {
        // The nearest line end, CR or LF.
        __int64 end = m_pos;
        while (end < m_length && m_text[end] != '\r' && m_text[end] != '\n')
            ++end;
        if (end >= m_length)
            return false;
        m_pos = end;
        m_state = m_returnState;
        return true;
    }
    case kBlockComment: {
        __int64 end = m_pos;
        while (end + 1 < m_length && !(m_text[end] == '*' && m_text[end + 1] == '/'))
            ++end;
        if (end + 1 >= m_length)
            return false;
        m_pos = end + 1;
        m_state = m_returnState;
        return true;
    }
    }
    return false;
}

bool ScriptLinkScanner::StepCode()
{
    const char c = m_text[m_pos];
    if (c == '"' || c == '\'') {
        m_state = c == '"' ? kDoubleQuoted : kSingleQuoted;
        return true;
    }
    m_returnState = kCode;
    if (CommentStarts())
        return true;
    // A blank is passed over and the next character read afresh, so that a quote after blanks
    // still opens a text.
    if (IsBlank(c) || (!IsLetter(c) && c != '.'))
        return true;
    static const struct {
        const char* word;
        int state;
        int last;  // where the position goes: offset of the word's character
    } kWords[] = {{"window.open", kAfterCall, 10}, {"window.navigate", kAfterCall, 14},
                  {"location.href", kAfterProperty, 12}, {".src", kAfterProperty, 3}};
    for (const auto& word : kWords) {
        const __int64 size = static_cast<__int64>(std::strlen(word.word));
        if (m_length - m_pos >= size && std::memcmp(m_text + m_pos, word.word, static_cast<size_t>(size)) == 0) {
            m_state = word.state;
            m_pos += word.last;
            return true;
        }
    }
    // Any other word is passed over whole: the words above count only at a word's start.
    while (m_pos + 1 < m_length && IsLetter(m_text[m_pos + 1]))
        ++m_pos;
    return true;
}

bool ScriptLinkScanner::StepQuoted()
{
    const __int64 quote = FindQuote(m_pos);
    if (quote < 0)
        return false;
    const char opening = m_state == kDoubleQuoted ? '"' : '\'';
    const int kind = QuoteKindAt(quote);
    if (m_text[quote] == opening && kind <= 2) {
        __int64 after = quote + 1;
        const bool more = SkipBlanks(&after);
        if (!more || m_text[after] != '+')
            Add(m_pos, quote, true);
        m_state = kCode;
        m_pos = after - 1;
        return more;
    }
    m_quoteKind = kind;
    m_returnState = m_state;
    m_state = kInnerQuote;
    m_pos = quote;
    return true;
}

bool ScriptLinkScanner::StepInnerQuote()
{
    const __int64 quote = FindQuote(m_pos);
    if (quote < 0)
        return false;
    const int kind = QuoteKindAt(quote);
    if (kind != m_quoteKind) {
        const char outer = m_returnState == kDoubleQuoted ? '"' : '\'';
        if (kind <= 2 && m_text[quote] == outer) {
            m_state = kCode;
            m_returnState = kCode;
        } else {
            m_quoteKind = kind;
        }
        m_pos = quote;
        return true;
    }
    __int64 end = quote;
    // An escaped quote leaves its backslash at the end of the text.
    if (kind > 2 && end - m_pos > 1)
        --end;
    __int64 after = quote + 1;
    const bool more = SkipBlanks(&after);
    if (!more || m_text[after] != '+')
        Add(m_pos, end, true);
    m_state = m_returnState;
    m_returnState = kCode;
    m_pos = after - 1;
    return more;
}

bool ScriptLinkScanner::StepExpecting(char wanted)
{
    if (!SkipBlanks(&m_pos))
        return false;
    m_returnState = m_state;
    if (CommentStarts())
        return true;
    if (m_text[m_pos] == wanted) {
        m_state = kExpectValue;
        return true;
    }
    // Read afresh as code.
    m_state = kCode;
    --m_pos;
    return true;
}

bool ScriptLinkScanner::StepValue()
{
    if (!SkipBlanks(&m_pos))
        return false;
    m_returnState = m_state;
    if (CommentStarts())
        return true;
    const char quote = m_text[m_pos];
    if (quote != '"' && quote != '\'') {
        m_state = kCode;
        --m_pos;
        return true;
    }
    __int64 end = m_pos + 1;
    while (end < m_length && !(m_text[end] == quote && m_text[end - 1] != '\\'))
        ++end;
    if (end >= m_length)
        return false;
    __int64 after = end + 1;
    const bool more = SkipBlanks(&after);
    if (!more || m_text[after] != '+')
        Add(m_pos + 1, end, false);
    m_state = kCode;
    m_pos = after - 1;
    return more;
}

bool ScriptLinkScanner::SkipBlanks(__int64* pos) const
{
    while (*pos < m_length && IsBlank(m_text[*pos]))
        ++*pos;
    return *pos < m_length;
}

bool ScriptLinkScanner::CommentStarts()
{
    if (m_text[m_pos] != '/' || m_pos + 1 >= m_length)
        return false;
    const char next = m_text[m_pos + 1];
    if (next != '/' && next != '*')
        return false;
    m_state = next == '/' ? kLineComment : kBlockComment;
    ++m_pos;
    return true;
}

int ScriptLinkScanner::QuoteKindAt(__int64 pos) const
{
    const int kind = m_text[pos] == '\'' ? 1 : 2;
    return pos > 0 && m_text[pos - 1] == '\\' ? kind + 2 : kind;
}

__int64 ScriptLinkScanner::FindQuote(__int64 from) const
{
    for (__int64 pos = from; pos < m_length; ++pos) {
        if (m_text[pos] == '"' || m_text[pos] == '\'')
            return pos;
    }
    return -1;
}

void ScriptLinkScanner::Add(__int64 begin, __int64 end, bool onlyUrlLike)
{
    if (end < begin || end - begin > 0x7FFFFFFF || ScriptLinkList.size() >= kMaxLinks)
        return;
    CString found(m_text + begin, static_cast<int>(end - begin));
    if (onlyUrlLike && !IsUrlLike(found))
        return;
    // The list grows by 40 entries at a time.
    if (ScriptLinkList.size() == ScriptLinkList.capacity())
        ScriptLinkList.reserve(ScriptLinkList.size() + 40);
    ScriptLinkList.push_back(found);
}
