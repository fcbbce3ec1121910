// urlmodel/InterceptedLinkMemory.h
#pragma once
#include <windows.h>
#include <ctime>
#include "platform/mfc/CString.h"

// The last link handed over and the one before it, so that the same offer made twice within
// moments (a click and the navigation it causes, a player page and the media file its player
// fetches, a retry after a refusal) does not become two downloads or a download of the wrong
// thing.  Times are seconds of the capture clock (urlmodel/CaptureClock.h).  User-interface
// thread only; no step pumps messages, so a call that arrives while another waits finds every
// field set by whole steps.
class InterceptedLinkMemory {
public:
    InterceptedLinkMemory();
    virtual ~InterceptedLinkMemory() {}

    // The current link becomes the previous one (when there is one), the arguments the current
    // one.  Five empty texts with postLength 1 and size 0 is the reset; the previous link stays.
    void Store(const char* url, const char* user, const char* password, const char* referer, const char* cookies,
               int postLength, __int64 size);
    void Reset() { Store("", "", "", "", "", 1, 0); }
    void UpdateSize(const char* url, const char* referer, __int64 size);
    // 1 when the link repeats the current one; a link that does not is stored when remember is set.
    int CheckAndRemember(const char* url, const char* user, const char* password, const char* referer,
                         const char* cookies, int postLength, __int64 size, bool remember);
    // 1 when the link is the media fetch of a music player seen just before; playerFetch 1 when
    // it follows a Flash player page or a music stream of the same host.
    int IsFollowUpCatch(const char* url, const char* referer, int& playerFetch) const;
    // 1 when the link repeats the previous link's download (same size, same host, within 5 s).
    int IsRepeatedCatch(const char* url, const char* referer, __int64 size) const;

    CString url;
    CString user;
    CString password;
    CString referer;
    CString cookies;
    int postLength;
    time_t time;  // 0: never
    CString prevUrl;
    CString prevReferer;
    time_t prevTime;
    __int64 prevSize;
    __int64 size;  // 0: unknown
};

// The fixed sites the repeat rules know.
extern const char kDownloadPortalMarker[];  // a software-download portal's path marker
extern const char kVideoSiteHost[];
extern const char kMusicStreamMask[];
extern const char kMusicPlayerMask[];

// '*' wildcards: the text before the first star begins the text (without regard to case), each
// further piece is found in what is left (case-sensitive, first occurrence), the last need only
// occur.  A mask without a star matches nothing.
bool MatchWildcard(const char* text, const char* mask);
// The host of an address (the port kept unless stopAtPort); 1 with the host, else 0.
int ExtractUrlHost(const char* url, bool stopAtPort, CString& host);
// The address without the user information before its host, as the repeat tests compare it.
CString InterceptedLinkKey(const char* url);

// g_caughtLinks: the last links handed over to the main window (shared with the main window and
// the download dialog); g_declinedLinks: the links the main window declined.
InterceptedLinkMemory& GetInterceptedLinkMemory();
InterceptedLinkMemory& GetDeclinedLinkMemory();
