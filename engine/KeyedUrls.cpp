// engine/KeyedUrls.cpp
#include "engine/KeyedUrls.h"
#include "grabber/links/LinkExtractor.h"
#include "urlmodel/UrlReencode.h"
#include <set>
#include <cstring>

namespace {

const size_t kMaxAddress = 2000;

// Forward searches of one text that remember their last answer: the searches of a page only ever
// move forward, so a page full of keys without their ends is still read once, not once per key.
class ForwardFinder {
public:
    ForwardFinder(const std::string& text, const char* what)
        : m_text(text), m_what(what), m_from(std::string::npos), m_found(0)
    {
    }
    size_t From(size_t from)
    {
        if (m_from <= from && (m_found == std::string::npos || m_found >= from))
            return m_found;
        m_from = from;
        m_found = m_text.find(m_what, from);
        return m_found;
    }

private:
    const std::string& m_text;
    const char* m_what;
    size_t m_from;
    size_t m_found;
};

// Every backslash-slash pair as a single slash, in one pass.
void UnescapeSlashes(std::string& piece)
{
    size_t to = 0;
    for (size_t from = 0; from < piece.size(); ++from) {
        if (piece[from] == '\\' && from + 1 < piece.size() && piece[from + 1] == '/')
            continue;  // the slash that follows is kept
        piece[to++] = piece[from];
    }
    piece.resize(to);
}

void AddPiece(std::string piece, std::vector<std::string>& links, std::set<std::string>& seen)
{
    // Unescaping only shortens a piece: one too long for an address even escaped is dropped first,
    // so that a hostile page costs one pass over it.
    if (piece.size() > 3 * kMaxAddress)
        return;
    if (piece.find("\\/") == std::string::npos && !piece.empty()) {
        UnescapeUrlInPlace(&piece[0]);
        piece.resize(std::strlen(piece.c_str()));
    }
    UnescapeSlashes(piece);
    size_t comma = piece.find(',');
    if (comma != std::string::npos)
        piece.resize(comma);
    if (piece.empty() || piece.size() > kMaxAddress || links.size() >= LinkExtractor::kMaxLinks)
        return;
    if (seen.insert(piece).second)
        links.push_back(piece);
}

void SplitValue(const std::string& value, std::vector<std::string>& links, std::set<std::string>& seen)
{
    size_t start = 0;
    for (size_t next = value.find("http", start + 4); next != std::string::npos && next > start;
         next = value.find("http", start + 4)) {
        AddPiece(value.substr(start, next - 1 - start), links, seen);  // the separator before it goes
        start = next;
    }
    AddPiece(value.substr(start), links, seen);
}

} // namespace

bool ExtractKeyedUrlsFromText(const char* key, size_t keyLength, const std::string& page,
                              std::vector<std::string>& links)
{
    if (!key || !*key)
        return !links.empty();
    const std::string k(key);
    std::set<std::string> seen(links.begin(), links.end());
    ForwardFinder http(page, "http"), amp(page, "&"), quote(page, "\"");
    size_t from = 0;
    for (size_t at = page.find(k, from); at != std::string::npos; at = page.find(k, from)) {
        from = at + 1;
        const size_t c = at + keyLength;
        if (c >= page.size())
            break;
        size_t begin = std::string::npos, end = std::string::npos;
        if (page[c] == '=') {
            begin = http.From(c + 1);
            if (begin != std::string::npos)
                end = amp.From(begin);
        } else if (page[c] == '"' && c + 1 < page.size() && page[c + 1] == ':') {
            begin = http.From(c + 2);
            if (begin != std::string::npos)
                end = quote.From(begin);
        }
        if (begin == std::string::npos || end == std::string::npos)
            continue;
        SplitValue(page.substr(begin, end - begin), links, seen);
        from = end;
    }
    return !links.empty();
}

bool ExtractKeyedUrls(const char* key, size_t keyLength, const char* pageFile, std::vector<std::string>& links)
{
    try {
        std::string page;
        if (!LinkExtractor::ReadWholeFile(pageFile, LinkExtractor::kMaxPageBytes, page))
            return !links.empty();
        return ExtractKeyedUrlsFromText(key, keyLength, page, links);
    } catch (...) {
        return false;
    }
}
