// app/ClipboardLinks.h
#pragma once
#include <windows.h>
#include <string>
#include <vector>

class CSessionsArray;

// One link found in copied or dropped text: the address and the page it came from (empty when
// unknown), which becomes the referrer and the owner page.
struct FoundLink {
    std::string address;
    std::string page;
};

// The links of plain text: addresses beginning "http://", "https://", "ftp://" or "mms://".
int ExtractLinksFromText(const char* text, std::vector<FoundLink>& links);
// The href values of an HTML fragment, combined with the base address when one is given.
int ExtractLinksFromHtmlFragment(const char* fragment, const char* base, const char* page,
                                 std::vector<FoundLink>& links);
// The links of the clipboard's "HTML Format" text (bytes as they are): its fragment's links,
// relative ones combined with the BASE tag's address, else with the source address.
int ExtractLinksFromHtmlFormat(const char* html, std::vector<FoundLink>& links);

// Each found link becomes a download of the array (CSessionsArray::AddUrl); the number added.
int AddFoundLinks(const std::vector<FoundLink>& links, CSessionsArray& array);

// The clipboard's links: the HTML format's when it has any, else those of its text.  The
// clipboard must be open.
int ExtractClipboardLinks(CSessionsArray& array);

// The clipboard's text for the monitor: CF_UNICODETEXT in the system code page, else CF_TEXT.
// The clipboard must be open.
std::string ReadClipboardText();

// A wide address as narrow text, every character outside ASCII as escaped UTF-8.
std::string EscapeWideAddress(const wchar_t* text);
