// grabber_helper/PageLinkExtraction.h
#pragma once
#include "grabber_helper/GrHlpPageDocument.h"
#include "grabber_helper/ScriptLinkScanner.h"
#include <vector>

struct GrHlpLinkPair {
    CString url;
    CString text;
};

// The page's addresses in the order the engine takes them: links, iframes, frames, scripts, link
// tags, embeds, meta refreshes, images, then what the scanner found in handlers and scripts.  With
// runScripts, elements with an onclick handler and links to scripts are clicked.  False, with no
// pairs, when the page has nothing to look at.
bool CollectPageLinks(GrHlpPageDocument& document, ScriptLinkScanner& scanner, bool runScripts,
                      std::vector<GrHlpLinkPair>* pairs);

// The address of a meta element's content ("5; URL= page.html" gives "page.html"), or false.
bool MetaRefreshAddress(const CString& content, CString* address);
