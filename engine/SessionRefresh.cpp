// engine/SessionRefresh.cpp
// Expired addresses: the page a download's link came from is fetched again and searched for the
// link that now gives the same file.
#include "engine/Session.h"
#include "engine/KeyedUrls.h"
#include "engine/OwnerPageSearch.h"
#include "engine/SitePageRules.h"
#include "engine/TargetChange.h"
#include "engine/TemporaryDownload.h"
#include "foundation/FixedText.h"
#include "grabber/links/LinkExtractor.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/SiteValueTable.h"
#include "urlmodel/UH.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <cstdio>
#include <cstring>

namespace {

const DWORD kVideoFlags = 0x40 | 0x100;
// A temporary download for a refresh ends by itself: an owner page after this long, a probe (its
// reply headers only) sooner.
const int kOwnerPageSeconds = 120;
const int kProbeSeconds = 60;

bool IsHttpAddress(const std::string& address)
{
    return _strnicmp(address.c_str(), "http://", 7) == 0 || _strnicmp(address.c_str(), "https://", 8) == 0;
}

// One probe: a header-only run of the link.  30016 when the download was stopped meanwhile.
int ProbeLink(Session& s, const std::string& page, const std::string& link, bool ownerCookies, LinkProbeReply& reply)
{
    TemporaryDownload probe(*s.url, s.context);
    if (!probe.SetAddress(link.c_str()))
        return 0;
    probe.WorkFor(s, 0, kProbeSeconds);  // its size is the file's: no byte bound
    SessionManager& d = probe.Download();
    d.url.bodyWanted = 0;
    if (ownerCookies && !s.url->owWPCookies.IsEmpty() && OwnerPageSearch::OwnerCookiesMayGo(page, link))
        d.set_Cookie(s.url->owWPCookies);
    reply.result = probe.Run();
    if (s.stop)
        return 30016;
    reply.size = d.fileSize;
    reply.contentType = d.url.contentType ? d.url.contentType : "";
    reply.fileName = d.url.dispositionName.GetString();
    reply.cookie = d.url.cookie ? d.url.cookie : "";
    return 0;
}

// Steps through the page's links; 1 when the URL now holds the single link that gives its file.
int SearchLinks(Session& s, const std::string& page, const std::vector<std::string>& found, bool videoMode)
{
    URL& url = *s.url;
    std::vector<std::string> links;
    for (const std::string& link : found)
        if (IsHttpAddress(link))
            links.push_back(link);  // the session speaks HTTP only
    if (links.empty())
        return 0;
    OwnerPageSearch::Facts facts;
    CString text;
    facts.current = !url.Url0.IsEmpty() ? url.Url0.GetString() : url.ToString(text, FALSE).GetString();
    facts.url0 = url.Url0.GetString();
    facts.downloadHost = url.serverName ? url.serverName : "";
    facts.pageAddress = page;
    facts.firstSize = url.FRFileSize;
    facts.firstType = url.FRCType.GetString();
    facts.firstName = url.FR_FNCD.GetString();
    facts.videoMode = videoMode;
    OwnerPageSearch search(
        facts,
        [&](const std::string& link, bool ownerCookies, LinkProbeReply& reply) {
            return ProbeLink(s, page, link, ownerCookies, reply);
        },
        [&](const char* line) { s.Log(line); },
        [&](const char* shown) {
            char line[512];
            std::snprintf(line, sizeof(line), GetFixedText(20880), shown);
            s.InfMsg(line, 0);
        },
        [&] { return s.stop != 0; });
    if (search.HoldsCurrent(links)) {
        s.Log("ret, step0\r\n");
        return 0;
    }
    s.Log("Exploring links\r\n");
    for (int pass = 1; pass <= 2; ++pass) {
        OwnerPageSearch::PassResult r = search.RunPass(links, pass == 2);
        if (r == OwnerPageSearch::kPassStopped)
            return 30016;
        if (r == OwnerPageSearch::kPassGivenUp)
            return 0;
        if (search.MatchCount() != 0 || !videoMode || url.owWPCookies.IsEmpty())
            break;
    }
    if (search.MatchCount() != 1)
        return 0;
    s.Log("(1 == matchCount)\r\n");
    if (!s.SetUrlFromText(search.Match().c_str()))
        return 0;
    url.set_LastModified(NULL, s.downloadId);
    url.set_Cookie(search.MatchCookie().empty() ? NULL : search.MatchCookie().c_str());
    return 1;
}

} // namespace

bool Session::SetUrlFromText(const char* text)
{
    try {
        if (!url || !text)
            return false;
        SessionManager parsedInto;
        UH parsed;
        if (!parsed.Parse(text, url->codePage) || !parsed.host[0] || parsed.SetSmUrl(&parsedInto, FALSE))
            return false;
        const URL& from = parsedInto.url;
        const std::string oldHost = url->serverName ? url->serverName : "";
        const RequestAddress was = {oldHost.c_str(), (int)url->scheme, (long)url->port};
        url->scheme = from.scheme;
        url->port = from.port;
        if (url->set_serverName(from.serverName) || url->set_serverPath(from.serverPath) ||
            url->set_fileName(from.fileName ? from.fileName : ""))
            return false;
        url->hasHighEscapes = parsed.hasHighEscapes;
        // A renewed address is a new target: its login is the one stored for it, or none.
        FollowNewTarget(*url, was, false);
        ApplyStoredLoginToUrl(*url);
        return true;
    } catch (...) {
        return false;
    }
}

int Session::RefreshExpiredLink()
{
    try {
        if (!url || url->FRFileSize <= 0)
            return 0;
        const SitePageRules rules = SitePageRules::FromSettings();
        const bool flagged = (url->cFlags & kVideoFlags) != 0;
        if (flagged && !(rules.IsVideoHost(url->serverName) && rules.IsVideoPage(url->owWPage)))
            return 0;
        if (rules.IsNoRefreshHost(url->serverName))
            return 0;
        if (RefetchOwnerPage())
            return 1;  // the callers look at the stop flag next
        if (stop)
            return 30016;
        CString fresh;
        if (!url->owWPage.IsEmpty() && GetOwnerPageCookieTable().FindForUrl(url->owWPage, url->owWPCookies, fresh)) {
            Log("Change cookies for owp, try again.\r\n");
            url->owWPCookies = fresh;
            return RefetchOwnerPage();
        }
    } catch (...) {
    }
    return 0;
}

int Session::RefetchOwnerPage()
{
    try {
        if (!url)
            return 0;
        const bool ownerKnown = !url->owWPage.IsEmpty();
        const std::string page = ownerKnown ? url->owWPage.GetString() : (url->referer ? url->referer : "");
        if (page.empty())
            return 0;
        const SitePageRules rules = SitePageRules::FromSettings();
        const bool videoMode = (url->cFlags & kVideoFlags) && rules.IsVideoHost(url->serverName);
        std::vector<std::string> links;
        {
            TemporaryDownload fetch(*url, context);
            if (!fetch.SetAddress(page.c_str()))
                return 0;
            // Nothing past what the link reader takes is fetched, and this run's Stop reaches it.
            fetch.WorkFor(*this, LinkExtractor::kMaxPageBytes, kOwnerPageSeconds);
            SessionManager& d = fetch.Download();
            if (ownerKnown) {
                if (!url->owWPCookies.IsEmpty())
                    d.set_Cookie(url->owWPCookies);
                if (!url->owWPUser.IsEmpty() && !url->owWPEncPwd.IsEmpty())
                    d.SetLogin(url->owWPUser, url->owWPEncPwd);
            }
            d.url.bodyWanted = 1;
            Log("Downloading owner web page\r\n");
            InfMsg(GetFixedText(20878), 0);
            const int result = fetch.Run();
            if (!ownerKnown) {
                url->refererTried = 1;
                url->refererWasPage = fetch.IsWebPage() ? 1 : 0;
            }
            if ((!ownerKnown && !fetch.IsWebPage()) || result != 0 || !fetch.Complete())
                return 0;
            if (stop)
                return 30016;
            const std::string file = fetch.FilePath();
            if (videoMode) {
                ExtractKeyedUrls("fmt_url_map", 11, file.c_str(), links);
                ExtractKeyedUrls("\"url\":", 4, file.c_str(), links);
            } else {
                // Anchors, areas, base, iframes and meta refresh: the places a page links its files.
                LinkExtractor extractor;
                extractor.reducedSet = true;
                extractor.GetLinksFromFile(file.c_str(), page.c_str(), links);
            }
        }
        return SearchLinks(*this, page, links, videoMode);
    } catch (...) {
    }
    return 0;
}
