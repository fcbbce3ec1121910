// grabber_helper/PageLinkExtraction.cpp
#include "grabber_helper/PageLinkExtraction.h"
#include "platform/TextHelpers.h"

namespace {

// At most this many pairs go to the engine for one page.
const size_t kMaxPairs = 100000;

long CountOf(GrHlpPageDocument& document, GrHlpCollection collection)
{
    long count = document.Count(collection);
    return count > 0 ? count : 0;
}

void AddPair(std::vector<GrHlpLinkPair>* pairs, const CString& url, const CString& text)
{
    if (pairs->size() < kMaxPairs)
        pairs->push_back(GrHlpLinkPair{url, text});
}

// Each element's attribute as an address with an empty text.
void AddAttributes(GrHlpPageDocument& document, GrHlpCollection collection, const char* name,
                   std::vector<GrHlpLinkPair>* pairs)
{
    const long count = CountOf(document, collection);
    for (long n = 0; n < count; ++n) {
        CString value;
        if (document.Attribute(collection, n, name, &value))
            AddPair(pairs, value, CString());
    }
}

void ScanHandlersAndScripts(GrHlpPageDocument& document, ScriptLinkScanner& scanner, bool runScripts)
{
    const long all = CountOf(document, kGrHlpAll);
    for (long n = 0; n < all; ++n) {
        if (document.HasClickHandler(kGrHlpAll, n) && runScripts)
            document.Click(kGrHlpAll, n);
        CString handler;
        if (document.Attribute(kGrHlpAll, n, "onclick", &handler) && !handler.IsEmpty())
            scanner.ScanScriptForLinks(handler, handler.GetLength());
    }
    const long scripts = CountOf(document, kGrHlpScripts);
    for (long n = 0; n < scripts; ++n) {
        CString code;
        if (document.InnerHtml(kGrHlpScripts, n, &code) && !code.IsEmpty())
            scanner.ScanScriptForLinks(code, code.GetLength());
    }
}

} // namespace

bool MetaRefreshAddress(const CString& content, CString* address)
{
    int url = -1;
    for (int n = 0; n + 3 <= content.GetLength(); ++n) {
        if (EqualsNoCase(static_cast<const char*>(content) + n, "URL", 3)) {
            url = n;
            break;
        }
    }
    if (url < 0)
        return false;
    int equals = content.Find('=', url + 3);
    if (equals < 0)
        return false;
    int start = equals + 1;
    while (start < content.GetLength() && content[start] == ' ')
        ++start;
    if (start >= content.GetLength())
        return false;
    *address = content.Mid(start);
    return true;
}

bool CollectPageLinks(GrHlpPageDocument& document, ScriptLinkScanner& scanner, bool runScripts,
                      std::vector<GrHlpLinkPair>* pairs)
{
    pairs->clear();
    for (int kind = 1; kind <= 4; ++kind)
        document.DisableBlockingDialogs(kind);
    document.AnnounceUserMode();
    static const GrHlpCollection kCounted[] = {kGrHlpLinks, kGrHlpIframes, kGrHlpFrames,  kGrHlpMetas,
                                               kGrHlpEmbeds, kGrHlpScripts, kGrHlpLinkTags, kGrHlpImages};
    __int64 total = 0;
    for (GrHlpCollection collection : kCounted)
        total += CountOf(document, collection);
    ScanHandlersAndScripts(document, scanner, runScripts);
    if (total + static_cast<__int64>(scanner.ScriptLinkList.size()) < 1)
        return false;

    const long links = CountOf(document, kGrHlpLinks);
    for (long n = 0; n < links; ++n) {
        CString href, text;
        if (!document.Attribute(kGrHlpLinks, n, "href", &href))
            continue;
        document.Attribute(kGrHlpLinks, n, "innerText", &text);
        AddPair(pairs, href, text);
        if (runScripts && StartsWithNoCase(href, "java"))
            document.Click(kGrHlpLinks, n);
    }
    AddAttributes(document, kGrHlpIframes, "src", pairs);
    AddAttributes(document, kGrHlpFrames, "src", pairs);
    AddAttributes(document, kGrHlpScripts, "src", pairs);
    AddAttributes(document, kGrHlpLinkTags, "href", pairs);
    AddAttributes(document, kGrHlpEmbeds, "src", pairs);
    const long metas = CountOf(document, kGrHlpMetas);
    for (long n = 0; n < metas; ++n) {
        CString content, address;
        if (document.Attribute(kGrHlpMetas, n, "content", &content) && MetaRefreshAddress(content, &address))
            AddPair(pairs, address, CString());
    }
    const long images = CountOf(document, kGrHlpImages);
    for (long n = 0; n < images; ++n) {
        CString src, alt;
        if (document.ImageSource(n, &src, &alt))
            AddPair(pairs, src, alt);
    }
    for (const CString& address : scanner.ScriptLinkList)
        AddPair(pairs, address, CString());
    return true;
}
