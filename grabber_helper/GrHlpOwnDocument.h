// grabber_helper/GrHlpOwnDocument.h
#pragma once
#include "grabber_helper/GrHlpPageDocument.h"
#include <utility>
#include <vector>

// The helper's own document of a page, where the browser control gives none: libxml2's HTML
// parser (recovering, no network) builds the tree, which is read once, without recursion, into
// the collections of the object model.  No script runs: clicks and handlers do nothing.
class GrHlpOwnDocument : public GrHlpPageDocument {
public:
    // As the engine's own link reader: a larger page is not read.
    static const __int64 kMaxPageBytes = 32 * 1024 * 1024;
    // At most this many elements of a page are looked at, however long it is; the parser stops at
    // its own depth bound (256 open elements) and keeps what it has read up to there.
    static const size_t kMaxElements = 100000;

    // False when the page is over the bound or yields no tree; the document is then empty.
    bool Parse(const char* bytes, __int64 length);
    bool ParseFile(const wchar_t* path);

    long Count(GrHlpCollection collection) override;
    bool Attribute(GrHlpCollection collection, long index, const char* name, CString* value) override;
    bool InnerHtml(GrHlpCollection collection, long index, CString* value) override;
    bool HasClickHandler(GrHlpCollection, long) override { return false; }
    void Click(GrHlpCollection, long) override {}
    bool ImageSource(long index, CString* src, CString* alt) override;
    void DisableBlockingDialogs(int) override {}
    void AnnounceUserMode() override {}

    struct Element {
        CString tag;  // lower case
        std::vector<std::pair<CString, CString>> attributes;
        CString text;       // innerText: the text below it (links only)
        CString innerHtml;  // the raw text below it (scripts only)
    };

private:
    const Element* Find(GrHlpCollection collection, long index) const;
    void Index();

    std::vector<Element> m_elements;
    std::vector<size_t> m_collections[kGrHlpImages + 1];
};
