// grabber/links/PageScan.h
#pragma once
#include "grabber/links/LinkExtractor.h"
#include <string>
#include <vector>

// The attributes the tokenizer keeps; every other attribute is skipped.
enum PageAttributeId {
    kAttrRel,
    kAttrHttpEquiv,
    kAttrName,
    kAttrContent,
    kAttrAction,
    kAttrHref,
    kAttrCode,
    kAttrSrc,
    kAttrBackground,
    kAttrLowsrc,
};

// One kept attribute of a tag: its decoded value and where the value stands in the page.
struct PageAttribute {
    int id = 0;  // PageAttributeId
    std::string value;
    __int64 offset = 0;
    __int64 length = 0;  // its quotes included when quoted
};

// The next place of one byte at or after a position.  The tokenizer's searches only move forward, so
// each answer is kept until a search passes it: a page is read once per searched byte, however many
// tags leave their quotes open.
class ForwardFind {
public:
    ForwardFind(const std::string& text, char what) : m_text(text), m_what(what) {}
    size_t From(size_t at)
    {
        if (m_valid && m_from <= at && (m_found == std::string::npos || m_found >= at))
            return m_found;
        m_valid = true;
        m_from = at;
        m_found = m_text.find(m_what, at);
        return m_found;
    }

private:
    const std::string& m_text;
    char m_what;
    bool m_valid = false;
    size_t m_from = 0;
    size_t m_found = 0;
};

// One run of the tokenizer over a page: its tags, their kept attributes and the handlers of the
// known tags, which build the list of links.
class PageScan {
public:
    PageScan(LinkExtractor& owner, const std::string& page, const std::string& pageUrl);
    ~PageScan();
    PageScan(const PageScan&) = delete;
    PageScan& operator=(const PageScan&) = delete;

    FoundLink* Run(int* count);
    // The links found so far, handed over.
    FoundLink* TakeList(int* count);

private:
    size_t ScanTag(size_t at, bool endTag);
    // The value after "=" at `at`; false when a quote left open across a line end gives the tag up
    // (next is then past the ">" that ended it).
    bool TakeValue(size_t at, PageAttribute& attribute, size_t& next);
    size_t SkipComment(size_t at);
    size_t SkipDeclaration(size_t at);
    size_t SkipBlanks(size_t at) const;
    size_t PastNext(char what, size_t at);

    void RunHandler(const LinkExtractor::TagRow* row);
    void RunMetaHandler();
    FoundLink* AddLink(const PageAttribute& attribute, unsigned long flags, long delay);

    LinkExtractor& m_owner;
    const std::string& m_page;
    const std::string m_pageUrl;
    std::string m_base;  // the base element's address once there is one
    std::vector<PageAttribute> m_attributes;
    FoundLink* m_list = nullptr;
    FoundLink** m_tail = &m_list;
    int m_count = 0;
    ForwardFind m_lt, m_gt, m_dq, m_sq, m_cr, m_lf;
};

// The text without blanks (space, tab, CR, LF, form feed) at its ends.
std::string TrimBlanks(const std::string& text);
// Character references decoded: "&#" and decimal digits, "&#x" and hexadecimal ones (the low byte
// kept), and lt, gt, amp, quot and nbsp; the ";" may be left out before a byte that is no letter or
// digit.  A reference to a zero byte stays as it is written.
std::string DecodeReferences(const char* text, size_t length);
// The value written in the page at offset, without its quotes, decoded and trimmed; "" when the
// place does not fit the page.
std::string RawValueAt(const std::string& page, __int64 offset, __int64 length);
// A meta refresh's content: digits, ";", blanks, "URL=" in any case and an address.
bool ParseRefresh(const std::string& content, long& delay, std::string& address);
// Where a meta Set-Cookie of the page goes: the address "<scheme>://<domain or host><path>", the
// cookie's name and value.  A domain is taken only when the page's host lies in it and it is no
// public suffix; else the cookie is the page host's.  False when the content holds no cookie.
bool MetaCookieTarget(const std::string& content, const std::string& pageUrl, std::string& url, std::string& name,
                      std::string& value);
// Stores the cookie in the system's cookie store (WinINet).
void StoreMetaCookie(const std::string& content, const std::string& pageUrl);
