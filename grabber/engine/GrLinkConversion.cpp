// grabber/engine/GrLinkConversion.cpp
// Saved pages rewritten to read offline: links to saved files become relative paths, the rest
// absolute addresses.
#include "grabber/engine/Gr.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"
#include "grabber/links/LinkExtractor.h"
#include "grabber/links/UrlToolkit.h"
#include <algorithm>
#include <map>
#include <string>

namespace {

// The address an item was saved from: where its redirects ended, else its own.
std::string AddressOf(const GrItem& item)
{
    return item.finalUrl.GetLength() > 5 ? item.finalUrl.GetString() : item.url.GetString();
}

// The address as the link reader gives it, so that both sides compare alike; empty when unparsable.
std::string Canonical(const std::string& address)
{
    int error = 0;
    ParsedUrl* url = ParseUrl(address.c_str(), &error);
    if (!url)
        return std::string();
    const std::string text = url->url;
    FreeParsedUrl(url);
    return text;
}

bool SavedFileExists(const GrItem& item)
{
    return !item.savePath.IsEmpty() && GetFileAttributesW(item.savePath.GetText()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

void CutLinkText(std::string& text)
{
    const size_t kMaxText = 255;
    if (text.size() > kMaxText) {
        size_t cut = kMaxText;
        // The first byte left out must begin a character, or the one it belongs to goes whole.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
}

void Gr::ConvHtmlLnk()
{
    try {
        const long count = itemStore.GetItemCount();
        std::map<std::string, std::wstring> saved;
        for (long i = 0; i < count; ++i) {
            GrItem item;
            if (itemStore.ReadItem(i, item, true) && item.downloadState == kItemDownloaded && SavedFileExists(item)) {
                const std::string key = Canonical(AddressOf(item));
                if (!key.empty())
                    saved.emplace(key, item.savePath.GetText());
            }
        }
        LinkExtractor extractor;
        for (long i = 0; i < count; ++i) {
            GrItem item;
            if (!itemStore.ReadItem(i, item, true) || !item.isHtml || item.downloadState != kItemDownloaded ||
                !SavedFileExists(item))
                continue;
            const std::string page = AddressOf(item);
            const std::string pageKey = Canonical(page);
            FoundLink* links = extractor.GetLinksFromFile(item.savePath.GetText(), page.c_str(), NULL);
            std::vector<DWORD> converted;
            DWORD ordinal = 0;
            for (FoundLink* link = links; link; link = link->next) {
                ++ordinal;
                const std::vector<DWORD>& old = item.convertedLinks;
                const bool done = std::find(old.begin(), old.end(), ordinal) != old.end();
                if (done || !link->url) {
                    link->rewriteKind = kRewriteKeep;
                } else if ((link->flags & kLinkBase) || (!link->url->fragment.empty() && link->url->url == pageKey)) {
                    // The page itself, or its base: an empty value keeps the reader on the saved copy.
                    link->rewriteKind = kRewriteEmpty;
                } else {
                    const auto target = saved.find(link->url->url);
                    link->rewriteKind = target == saved.end() ? kRewriteAbsolute : kRewriteLocal;
                    if (target != saved.end())
                        link->localPath = target->second.c_str();
                }
                if (done || link->rewriteKind == kRewriteLocal || link->rewriteKind == kRewriteEmpty)
                    converted.push_back(ordinal);
            }
            const bool rewritten = LinkExtractor::RewriteLinks(item.savePath.GetText(), links);
            LinkExtractor::FreeLinks(links);
            if (rewritten && converted != item.convertedLinks) {
                item.convertedLinks = converted;
                itemStore.WriteItem(i, item);
            }
        }
    } catch (...) {
        GrLogUnk("ConvHtmlLnk");
    }
}
