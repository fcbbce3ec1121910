// grabber/links/LinkExtractor.h
#pragma once
#include <string>
#include <vector>

// The links of one HTML page: the href and src values of its tags, resolved against the page's
// address.  Built on the stack for one page.
class LinkExtractor {
public:
    // Pages larger than this are not searched: a hostile server could hand us any size.
    static const size_t kMaxPageBytes = 32 * 1024 * 1024;
    static const size_t kMaxLinks = 10000;

    // Each address once, in page order; false when the file gave none.  Links that lead nowhere
    // to fetch (fragments, javascript:, mailto:, data:) and texts over 2000 characters are left out.
    bool GetLinksFromFile(const char* pageFile, const char* baseAddress, std::vector<std::string>& links);
    // The same on the page text.
    bool GetLinksFromText(const std::string& page, const char* baseAddress, std::vector<std::string>& links);

    // The whole file; false for an empty or missing file or one over maxBytes.
    static bool ReadWholeFile(const char* path, size_t maxBytes, std::string& data);
    // A relative address made absolute against base; false when it cannot be.
    static bool Resolve(const char* base, const std::string& relative, std::string& absolute);
};
