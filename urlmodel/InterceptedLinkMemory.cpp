// urlmodel/InterceptedLinkMemory.cpp
#include "urlmodel/InterceptedLinkMemory.h"
#include "urlmodel/CaptureClock.h"
#include <cstring>

const char kDownloadPortalMarker[] = "download.cnet.com/";
const char kVideoSiteHost[] = "youtube.com";
const char kMusicStreamMask[] = "http://cache*-music*.bcbits.com/*/std_*.mp3?bandid=*&songid=*&token=*";
const char kMusicPlayerMask[] = "http://bandcamp.com/*.swf?*";

namespace {

const char kFlashPageMask[] = "http://*.*/*.swf*";

const char* Text(const char* text)
{
    return text ? text : "";
}

bool Contains(const char* text, const char* part)
{
    return std::strstr(Text(text), part) != nullptr;
}

// Seconds since `then`; a clock set back counts as long ago.
time_t Elapsed(time_t then)
{
    time_t now = CaptureNow();
    return now >= then ? now - then : 0x7FFFFFFF;
}

// Exactly one of the two referers is empty.
bool OneRefererEmpty(const char* a, const char* b)
{
    return (*Text(a) == '\0') != (*Text(b) == '\0');
}

// A Flash player page: the mask matches and no query or fragment comes before its ".swf".
bool IsFlashPlayerPage(const char* referer)
{
    if (!MatchWildcard(referer, kFlashPageMask))
        return false;
    const char* swf = std::strstr(referer, ".swf");
    const char* mark = std::strpbrk(referer, "?#");
    return !mark || (swf && mark > swf);
}

bool SameHost(const char* a, const char* b)
{
    CString hostA, hostB;
    return ExtractUrlHost(a, true, hostA) && ExtractUrlHost(b, true, hostB) && hostA == hostB;
}

} // namespace

CString InterceptedLinkKey(const char* url)
{
    const char* text = Text(url);
    const char* scheme = std::strstr(text, "://");
    if (!scheme)
        return CString(text);
    const char* authority = scheme + 3;
    const char* dot = std::strchr(authority, '.');
    if (!dot)
        return CString(text);
    const char* at = nullptr;
    for (const char* p = authority; p < dot; ++p)
        if (*p == '@')
            at = p;
    if (!at)
        return CString(text);
    CString key(text, static_cast<int>(authority - text));
    key += at + 1;
    return key;
}

bool MatchWildcard(const char* text, const char* mask)
{
    text = Text(text);
    mask = Text(mask);
    const char* star = std::strchr(mask, '*');
    if (!star)
        return false;
    size_t head = static_cast<size_t>(star - mask);
    if (head && (std::strlen(text) < head || _strnicmp(text, mask, head) != 0))
        return false;
    const char* rest = text + head;
    for (;;) {
        const char* piece = star + 1;
        if (!*piece)
            return true;
        const char* next = std::strchr(piece, '*');
        if (!next)
            return std::strstr(rest, piece) != nullptr;
        if (next == piece)
            return true;
        CString part(piece, static_cast<int>(next - piece));
        const char* found = std::strstr(rest, part);
        if (!found)
            return false;
        rest = found + part.GetLength();
        star = next;
    }
}

int ExtractUrlHost(const char* url, bool stopAtPort, CString& host)
{
    const char* text = Text(url);
    const char* scheme = std::strstr(text, "://");
    if (!scheme || scheme - text > 8 || std::strlen(scheme) < 4)
        return 0;
    const char* start = scheme + 3;
    for (const char* stop = std::strpbrk(start, "@/?#;"); stop && *stop == '@'; stop = std::strpbrk(start, "@/?#;"))
        start = stop + 1;
    const char* end = std::strpbrk(start, stopAtPort ? ":/;?#" : "/;?#");
    host = end ? CString(start, static_cast<int>(end - start)) : CString(start);
    return 1;
}

InterceptedLinkMemory::InterceptedLinkMemory() : postLength(0), time(0), prevTime(0), prevSize(0), size(0) {}

void InterceptedLinkMemory::Store(const char* url_, const char* user_, const char* password_, const char* referer_,
                                  const char* cookies_, int postLength_, __int64 size_)
{
    if (time > 0) {
        prevTime = time;
        prevUrl = url;
        prevReferer = referer;
        prevSize = size;
    }
    url = Text(url_);
    user = Text(user_);
    password = Text(password_);
    referer = Text(referer_);
    cookies = Text(cookies_);
    postLength = postLength_;
    size = size_;
    time = CaptureNow();
}

void InterceptedLinkMemory::UpdateSize(const char* url_, const char* referer_, __int64 size_)
{
    if (url == Text(url_) && referer == Text(referer_))
        size = size_;
    if (prevUrl == Text(url_) && prevReferer == Text(referer_))
        prevSize = size_;
}

int InterceptedLinkMemory::CheckAndRemember(const char* url_, const char* user_, const char* password_,
                                            const char* referer_, const char* cookies_, int postLength_,
                                            __int64 size_, bool remember)
{
    const CString key = InterceptedLinkKey(url_);
    const char* newReferer = Text(referer_);
    const time_t elapsed = time > 0 ? Elapsed(time) : 0x7FFFFFFF;
    bool repeat = false;
    if (elapsed < 5 && key == url) {
        const bool sameRequest = referer == newReferer && cookies == Text(cookies_) && postLength == postLength_;
        const bool oldPortal = Contains(referer, kDownloadPortalMarker);
        const bool newPortal = Contains(newReferer, kDownloadPortalMarker);
        const bool portal = (oldPortal && newPortal) || (oldPortal && !*newReferer) ||
                            (referer.IsEmpty() && newPortal);
        const bool oneEmpty = OneRefererEmpty(referer, newReferer);
        repeat = sameRequest || portal || (cookies == Text(cookies_) && postLength == postLength_ && oneEmpty) ||
                 (size_ > 0 && size_ == size && oneEmpty);
    } else if (elapsed < 30 && key == url && referer == newReferer) {
        repeat = Contains(key, kVideoSiteHost) || Contains(newReferer, kVideoSiteHost);
    }
    if (!repeat && remember)
        Store(key, user_, password_, newReferer, cookies_, postLength_, size_);
    return repeat ? 1 : 0;
}

int InterceptedLinkMemory::IsFollowUpCatch(const char* url_, const char* referer_, int& playerFetch) const
{
    playerFetch = 0;
    if (prevTime <= 0 || Elapsed(prevTime) >= 5)
        return 0;
    const char* newReferer = Text(referer_);
    const CString key = InterceptedLinkKey(url_);
    if (prevReferer == newReferer && !prevReferer.IsEmpty() && MatchWildcard(key, kMusicStreamMask) &&
        MatchWildcard(prevUrl, kMusicStreamMask) && MatchWildcard(newReferer, kMusicPlayerMask))
        return 1;
    if (!SameHost(url_, prevUrl))
        return 0;
    if (*newReferer) {
        if (!prevReferer.IsEmpty() && prevReferer == newReferer && IsFlashPlayerPage(newReferer))
            playerFetch = 1;
    } else if (prevReferer.IsEmpty() && MatchWildcard(url_, kMusicStreamMask) &&
               MatchWildcard(prevUrl, kMusicStreamMask)) {
        playerFetch = 1;
    }
    return 0;
}

int InterceptedLinkMemory::IsRepeatedCatch(const char* url_, const char* referer_, __int64 size_) const
{
    if (size_ <= 0 || size_ != prevSize || prevTime <= 0 || Elapsed(prevTime) >= 5 || !SameHost(url_, prevUrl))
        return 0;
    if (prevUrl == Text(url_) && Contains(url_, ".pdf"))
        return 1;
    const char* newReferer = Text(referer_);
    if (*newReferer)
        return !prevReferer.IsEmpty() && prevReferer == newReferer && IsFlashPlayerPage(newReferer) ? 1 : 0;
    return prevReferer.IsEmpty() && MatchWildcard(url_, kMusicStreamMask) && MatchWildcard(prevUrl, kMusicStreamMask)
               ? 1
               : 0;
}

InterceptedLinkMemory& GetInterceptedLinkMemory()
{
    static InterceptedLinkMemory caughtLinks;
    return caughtLinks;
}

InterceptedLinkMemory& GetDeclinedLinkMemory()
{
    static InterceptedLinkMemory declinedLinks;
    return declinedLinks;
}
