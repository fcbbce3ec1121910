// grabber/links/JsLinkExtractor.h
#pragma once
#include <string>
#include <vector>

// A list of narrow strings: room for 40 at first, 40 more each time it is full; a growth that finds
// no memory throws CMemoryException.
class GrStringArray {
public:
    GrStringArray();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const char* GetAt(int index) const { return m_items[index].c_str(); }
    void Add(const char* text, size_t length);
    void RemoveAll();

private:
    std::vector<std::string> m_items;
};

// The addresses a script builds: the strings handed to window.open, window.navigate, location.href,
// location or a .src property, and every string literal that is itself an absolute web, FTP or MMS
// address; comments are skipped, and strings that hold quoted text are read as script of their own.
class JsLinkExtractor {
public:
    // Scripts larger than this are not read.
    static const size_t kMaxScriptBytes = 32 * 1024 * 1024;
    // Strings inside strings are read this many levels deep; deeper ones are skipped.
    static const int kMaxDepth = 4;
    // At most this many strings, none longer than kMaxString bytes, are taken from one script.
    static const int kMaxStrings = 100000;
    static const size_t kMaxString = 4096;

    JsLinkExtractor();
    virtual ~JsLinkExtractor();

    // 1 after reading and scanning the file; 0 when it cannot be read, is empty or too large.
    int ScanFile(const char* path);
    // Appends what the text holds to links, in the order found.
    void ScanText(const char* text, size_t length);

    GrStringArray links;

private:
    void Scan(const char* p, const char* end, int depth);
    const char* StringInCode(const char* p, const char* end, int depth);
    const char* AfterName(const char* p, const char* end, char opener);
    const char* Argument(const char* p, const char* end);
    void Take(const char* text, size_t length, const char* after, const char* end, bool onlyAbsolute);
};
