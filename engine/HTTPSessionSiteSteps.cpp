// engine/HTTPSessionSiteSteps.cpp
// The session's steps for two sites named by configuration: the music store whose range replies
// need open ranges, and the video site whose stored parts cannot be resumed but whose file can be
// fetched again whole.
#include "engine/HTTPSession.h"
#include "engine/SitePageRules.h"
#include "urlmodel/HostingServices.h"
#include "urlmodel/URL.h"

void HTTPSession::ApplyMusicStoreRule()
{
    if (url && url->needER && IsRangeRedirectHost(url->serverName))
        url->set_needER(0, downloadId);
}

// A resume the video site refuses (30054): the whole file is asked for from byte 0, and when that
// reply still gives the same file (and the user agrees) the stored parts give way to it.
int HTTPSession::RetryWholeFileForVideoSite(int result)
{
    if (result != 30054 || !url || !SitePageRules::FromSettings().IsVideoHost(url->serverName))
        return result;
    const int r = TryFromBeginning(true);
    return r == 30074 ? result : r;
}
