// grabber/engine/GrPages.cpp
// A fetched page's links: read by the built-in link reader, added as one batch, and the page queued
// for a helper.
#include "engine/EngineServices.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"
#include "grabber/links/LinkExtractor.h"
#include "grabber/links/UrlToolkit.h"
#include <wininet.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

bool FileExists(const wchar_t* path)
{
    return path && *path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// The link on the base address as the browser combines it; false when it cannot be combined.
bool CombineLink(const char* base, std::string& link)
{
    std::vector<char> out(std::strlen(base) + link.size() + 48);
    DWORD size = static_cast<DWORD>(out.size());
    if (!InternetCombineUrlA(base, link.c_str(), out.data(), &size, ICU_BROWSER_MODE))
        return false;
    link.assign(out.data(), size);
    return true;
}

bool HasSchemeNearStart(const std::string& address)
{
    const size_t colon = address.find(':');
    return colon != std::string::npos && colon < 8;
}

} // namespace

// Window 1 queues, window 2 takes.
void Gr::PushHelperPage(long index)
{
    CSingleLock lock(&helperLock, TRUE);
    helperQueue.push_front(index);
}

long Gr::PopHelperPage()
{
    CSingleLock lock(&helperLock, TRUE);
    if (helperQueue.empty())
        return -1;
    const long index = helperQueue.back();
    helperQueue.pop_back();
    return index;
}

void Gr::ClearHelperQueue()
{
    CSingleLock lock(&helperLock, TRUE);
    helperQueue.clear();
}

void Gr::SPHtml(long page)
{
    try {
        if (closing)
            return;
        GrItem item;
        {
            CSingleLock store(&storeLock, TRUE);
            if (!itemStore.ReadItem(page, item, false))
                return;
        }
        std::wstring file;
        if (!item.tempFile.IsEmpty() && FileExists(GrWide(item.tempFile).c_str()))
            file = GrWide(item.tempFile);
        else if (item.downloadState == kItemDownloaded && FileExists(item.savePath.GetText()))
            file = item.savePath.GetText();
        if (file.empty()) {
            GlobalErrorLog().Write("Error 839415", 1);
            return;
        }
        const char* base = item.finalUrl.GetLength() > 5 ? item.finalUrl.GetString() : item.url.GetString();
        std::unique_ptr<GrLinkBatch> batch(new GrLinkBatch);
        batch->page = page;
        {
            // A page past the reader's bound gives no links: it is kept as it is.
            LinkExtractor extractor;
            FoundLink* links = extractor.GetLinksFromFile(file.c_str(), base, NULL);
            for (FoundLink* link = links; link; link = link->next) {
                if (!link->url || link->url->url.empty())
                    continue;
                GrFoundLink found;
                found.address = link->url->url;
                batch->links.push_back(found);
            }
            LinkExtractor::FreeLinks(links);
        }
        // Sent: the links are in before the page is queued for a helper.  The handler takes the
        // batch and frees it; what it did not take is freed here.
        GrLinkBatch* raw = batch.release();
        const LPARAM key = GetKeyedRecords() ? GetKeyedRecords()->Put(kRecordGrLinkBatch, raw) : 0;
        if (!key) {
            delete raw;
        } else {
            SendMessageA(asyncWnd, WM_COMMAND, PAGE_COMPLETE, key);
            delete static_cast<GrLinkBatch*>(GetKeyedRecords()->Take(kRecordGrLinkBatch, key));
        }
        PushHelperPage(page);
        PostMessageA(helperWnd, WM_GR_NEXT_HELPER, 0, 0);
        ++fp;
        PostToSite(ID_GR_SHOW_FP, 0);
    } catch (...) {
        GrLogUnk("SPHtml");
    }
}

void Gr::OnNPCompl(GrLinkBatch* received)
{
    std::unique_ptr<GrLinkBatch> batch(received);
    try {
        if (!batch || closing)
            return;
        long before = -1, level = 0;
        if (!AddBatchLinks(*batch, before, level))
            return;
        // Outside the store's lock: the site window's thread may be waiting for it.
        if (before >= 0 && siteWnd)
            SendMessageA(siteWnd, PAGE_COMPLETE, static_cast<WPARAM>(batch->page), static_cast<LPARAM>(before));
        if (wizardWnd)
            PostMessageA(wizardWnd, WM_COMMAND, ID_GR_STEP_DONE, 0);
        if (level <= settings.nLevel)
            PostQueueProc();
    } catch (...) {
        GrLogUnk("OnNPCompl");
    }
}

bool Gr::AddBatchLinks(GrLinkBatch& batch, long& before, long& level)
{
    CSingleLock store(&storeLock, TRUE);
    GrItem page;
    if (batch.page < 0 || batch.page >= itemStore.GetItemCount() || !itemStore.ReadItem(batch.page, page, false))
        return false;
    std::vector<DWORD> children = page.children;
    std::sort(children.begin(), children.end());
    const size_t known = children.size();
    level = page.level;
    const std::string base = page.finalUrl.GetLength() >= 6 ? page.finalUrl.GetString() : page.url.GetString();
    for (GrFoundLink& link : batch.links) {
        std::string address = link.address;
        if (!HasSchemeNearStart(address) && !CombineLink(base.c_str(), address))
            break;
        std::string text = link.text;
        CutLinkText(text);
        if (address.find('?') == std::string::npos && !address.empty() &&
            (address.back() == '"' || address.back() == '\''))
            address.pop_back();
        std::vector<char> writable(address.begin(), address.end());
        writable.push_back(0);
        const long child = AddLnk(batch.page, writable.data(), base.c_str(), link.third.c_str(), text.c_str(),
                                  page.level + 1, page.levelOutside + 1);
        if (child < 0)
            continue;
        const std::vector<DWORD>::iterator at = std::lower_bound(children.begin(), children.end(), static_cast<DWORD>(child));
        if (at == children.end() || *at != static_cast<DWORD>(child))
            children.insert(at, static_cast<DWORD>(child));
    }
    if (children.size() != known) {
        // Read again: a link back to the page may have moved it meanwhile.
        GrItem now;
        if (itemStore.ReadItem(batch.page, now, false)) {
            now.children = children;
            itemStore.WriteItem(batch.page, now);
            level = now.level;
        }
        before = static_cast<long>(page.children.size());
    }
    return true;
}
