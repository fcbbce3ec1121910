// grabber/links/LinkExtractor.h
#pragma once
#include "foundation/WideString.h"
#include <string>
#include <vector>

struct ParsedUrl;

// Flag bits of a found link.
enum FoundLinkFlags {
    kLinkFormAction = 0x01,   // a form's action, or the base element
    kLinkRelative = 0x02,     // a relative address not beginning with "/"
    kLinkOwnScheme = 0x04,    // the value carried its own scheme
    kLinkBase = 0x08,         // the base element's address
    kLinkResource = 0x10,     // a resource of the page (image, style sheet, script, frame content ...)
    kLinkNavigable = 0x20,    // a link one follows (anchor, area, frame, refresh ...)
    kLinkMetaRefresh = 0x40,  // a meta refresh: the value is "<delay>; URL=<address>"
};

// What a rewrite of the saved page puts in place of a link's value.
enum LinkRewriteKind { kRewriteKeep = 0, kRewriteLocal = 1, kRewriteAbsolute = 2, kRewriteEmpty = 3 };

// One link of a page, in a list in document order.  FreeLinks frees a list with its parsed addresses.
struct FoundLink {
    ParsedUrl* url = nullptr;
    WideString localPath;        // where a local rewrite points (set by the engine)
    unsigned long flags = 0;     // FoundLinkFlags
    long refreshDelay = 0;       // seconds, meta refresh only
    int rewriteKind = kRewriteKeep;
    __int64 offset = 0;          // of the attribute value in the file
    __int64 length = 0;          // of the value, its quotes included when quoted
    FoundLink* next = nullptr;
};

// The links of a saved HTML page: the address-bearing attributes of 21 known tags (5 in the reduced
// set: a, area, base, iframe, meta), each resolved against the page's address or its base element,
// with where its value stands in the file; and the rewrite of such a page for offline reading.
class LinkExtractor {
public:
    // Pages larger than this are not searched: a hostile server could hand us any size.
    static const size_t kMaxPageBytes = 32 * 1024 * 1024;
    // At most this many links are taken from one page, whatever it holds.
    static const int kMaxPageLinks = 100000;
    // The address lists of the transfer engine: at most this many, none longer than kMaxAddress.
    static const size_t kMaxLinks = 10000;
    static const size_t kMaxAddress = 2000;

    LinkExtractor();
    virtual ~LinkExtractor();
    LinkExtractor(const LinkExtractor&) = delete;
    LinkExtractor& operator=(const LinkExtractor&) = delete;

    // Set before the first extraction: only anchors, area links, base, iframe sources and meta
    // elements (refresh and cookie) are read.
    bool reducedSet;

    // The links of the file, relative to the page's address; null when the file cannot be read (or
    // has no link).  count may be null.
    FoundLink* GetLinksFromFile(const char* path, const char* pageUrl, int* count);
    FoundLink* GetLinksFromFile(const wchar_t* path, const char* pageUrl, int* count);
    FoundLink* GetLinksFromText(const std::string& page, const char* pageUrl, int* count);
    static void FreeLinks(FoundLink* list);
    // The last page read asked not to be followed (meta robots "none" or "nofollow").
    bool NoFollow() const { return m_noFollow; }

    // Rewrites the saved page: each link of a rewrite kind gets its new value, in its old quotes
    // (double quotes when it had none) and with its old fragment.  The new page is written beside the
    // old one and then replaces it.  True when there was nothing to do or the page was rewritten.
    static bool RewriteLinks(const wchar_t* pagePath, const FoundLink* list);
    // The same on the page's text; links that do not fit the text, or stand before the one rewritten
    // last, are left as they are.
    static std::string RewriteText(const std::string& page, const wchar_t* pagePath, const FoundLink* list);
    // The relative address from the page's file to a local file: folders both share dropped, "../"
    // for each folder left of the page's, "/" between folders, percent-escaped UTF-8.
    static std::string RelativeLink(const wchar_t* pagePath, const wchar_t* localPath);

    // Each address once, in page order; false when the file gave none.  Links that lead nowhere to
    // fetch (fragments, javascript:, mailto:, data:, about:, empty values) and texts over kMaxAddress
    // characters are left out.
    bool GetLinksFromFile(const char* pageFile, const char* baseAddress, std::vector<std::string>& links);
    // The same on the page text.
    bool GetLinksFromText(const std::string& page, const char* baseAddress, std::vector<std::string>& links);

    // The whole file; false for an empty or missing file or one over maxBytes.
    static bool ReadWholeFile(const char* path, size_t maxBytes, std::string& data);

    struct TagRow;

private:
    const TagRow* FindTag(const std::string& name);
    void BuildTagMap();
    friend class PageScan;

    enum { kBuckets = 17 };
    std::vector<const TagRow*> m_buckets[kBuckets];
    bool m_mapBuilt;
    bool m_noFollow;
};
