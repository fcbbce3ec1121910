// engine/HTTPSessionSiteSteps.cpp
// The session's steps for two sites named by configuration: the music store whose range replies
// need open ranges, and the video site whose stored parts cannot be resumed but whose file can be
// fetched again whole.
#include "engine/HTTPSession.h"
#include "engine/DownloadUi.h"
#include "engine/HTTPConnection.h"
#include "engine/SitePageRules.h"
#include "foundation/FixedText.h"
#include "foundation/WideString.h"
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
    HTTPConnection& c0 = m_connections[0];
    const __int64 keptStart = c0.start, keptEnd = c0.end;
    c0.Disconnect();
    c0.start = c0.end = c0.received = c0.totalReceived = 0;
    c0.ResetSizes();
    int r = c0.Connect(&c0.socket);
    if (r == 0)
        r = c0.GetInfo(0);
    if (r == 0 && !ReplyIsSameFile(true))
        r = result;
    if (r == 0 && !quiet &&
        GetDownloadUi().Ask(NULL, WideString(GetFixedText(20587)).GetText(),
                            WideString(url->fileName ? url->fileName : "").GetText(),
                            MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST) != IDYES)
        r = 30016;
    if (r) {
        // The stored parts stay as they were for a later run.
        c0.Disconnect();
        c0.start = keptStart;
        c0.end = keptEnd;
        return r;
    }
    set_rest_cpbl(kResumeNotSupported);
    downloaded = 0;
    downloadedDuration = 0;
    chunks.CloseAllFiles();
    chunks.Erase();
    chunks.resumedBytes = 0;
    return chunks.InitFirst(&c0, url->localFileName);
}
