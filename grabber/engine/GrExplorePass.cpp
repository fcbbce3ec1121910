// grabber/engine/GrExplorePass.cpp
// The explore queue: pages fetched so that their links can be read, a limited number at a time,
// each failed one once more.
#include "engine/SessionManager.h"
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"

int Gr::ExplLnk(int explore, long index, GrItem& item)
{
    try {
        SessionManager* download = GetItemDownload(index, item, true);
        if (!download)
            return -1;
        item.fetchStarted = 1;
        // A page kept as a file, or a checked file the rerun asks about, is a counted download.
        const bool stamp = settings.dwnlAO || (checkForChanges && item.checked && download->url.checkForChange);
        if (stamp) {
            ++downloadsStarted;
            item.countsAsDownload = 1;
        }
        download->url.bodyWanted = explore ? 1 : 0;
        PrepareItemDownload(*download, index, item, stamp);
        itemStore.WriteItem(index, item);
        download->DoDownload(1);
        return 0;
    } catch (...) {
        GrLogUnk("ExplLnk");
        return 1;
    }
}

// A candidate whose last download is complete is read again without a fetch.
void Gr::ExploreKeptCopy(long index, GrItem& item)
{
    item.exploreState = kExploreNothing;
    item.linksTaken = 1;
    ++fe;
    PostToSite(ID_GR_SHOW_FE, 0);
    const bool file = !(item.mirrorOf && settings.dntAddMrrs) && IsFileToTake(index, item);
    if (!file)
        item.inScope = 0;
    itemStore.WriteItem(index, item);
    if (file)
        PostToSite(ID_GR_SHOW_STAT, ++ff);
    else
        PostToSite(ID_GR_ITEM_REMOVED, index);
    PostMessageA(asyncWnd, WM_GR_PARSE_PAGE, 0, index);
}

bool Gr::ExploreFromTable(long index, GrItem& item, const CString& file, const CString& contentType)
{
    item.exploreState = kExploreFetching;
    itemStore.WriteItem(index, item);
    SessionManager* download = GetItemDownload(index, item, true);
    CString copy;
    copy.Format("%s%ldt.tmp", tmpFolder.GetString(), index);
    if (!download || !CopyFileA(file, copy, FALSE)) {
        // A copy that cannot be made holds no slot: the page is fetched as any other.
        if (download) {
            TakeRunningDownload(index);
            delete download;
        }
        item.exploreState = kExploreWaiting;
        itemStore.WriteItem(index, item);
        return false;
    }
    download->url.set_localFileName(copy);
    download->url.set_contentType(contentType);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(copy, GetFileExInfoStandard, &data))
        download->fileSize = download->downloaded =
            (static_cast<__int64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    download->result = 0;
    download->status = kStatusComplete;
    item.fetchStarted = 1;
    if (settings.dwnlAO) {
        ++downloadsStarted;
        item.countsAsDownload = 1;
    }
    PrepareItemDownload(*download, index, item, settings.dwnlAO != 0);
    itemStore.WriteItem(index, item);
    DnDIfNM(index);
    OnCompl(index, false, NULL);
    return true;
}

// The next item waiting for exploring from firstExploreCandidate, or -1 (the scan's end stored).
// Kept copies met on the way are read without a fetch and counted in started.
long Gr::NextExploreCandidate(GrItem& item, long& started)
{
    const long count = itemStore.GetItemCount();
    long i = firstExploreCandidate < 0 ? 0 : firstExploreCandidate;
    for (; i < count && !closing; ++i) {
        if (!itemStore.ReadItem(i, item, false) || item.exploreState != kExploreWaiting || !item.inScope)
            continue;
        if (i != 0 && !ChFFs(item) && !ChLFs(item))
            continue;
        if (item.dlStatus == kStatusComplete && item.convertedLinks.empty()) {
            ExploreKeptCopy(i, item);
            if (++started >= settings.nEATSTF) {
                firstExploreCandidate = i + 1;
                return -1;
            }
            continue;
        }
        CString file, type;
        if (linkTable.Lookup(item.url, item.cookie, file, type, true) && ExploreFromTable(i, item, file, type))
            continue;
        return i;
    }
    firstExploreCandidate = i;
    return -1;
}

// A page that failed once, fetched a second time; -1 when none waits (the scan's end stored: a
// page that fails later lowers it again, so a pass never reads every item for nothing).
long Gr::NextRetryCandidate(GrItem& item)
{
    const long count = itemStore.GetItemCount();
    long i = firstRetryCandidate < 0 ? 0 : firstRetryCandidate;
    for (; i < count && !closing; ++i) {
        if (!itemStore.ReadItem(i, item, false) || item.exploreState != kExploreRetryWaiting)
            continue;
        if (i != 0 && (!item.inScope || (!ChFFs(item) && !ChLFs(item))))
            continue;
        const int last = item.url.GetLength() - 1;
        if (last > 0 && (item.url[last] == '"' || item.url[last] == '\''))
            item.url = item.url.Left(last);
        item.exploreState = kExploreRetrying;
        itemStore.WriteItem(i, item);
        firstRetryCandidate = i;
        return i;
    }
    firstRetryCandidate = i;
    return -1;
}

void Gr::SSELProc()
{
    try {
        CSingleLock pass(&queueLock), store(&storeLock);
        if (!BeginPass(exploreQueueActive, pass, store))
            return;
        long started = static_cast<long>(runningDownloads.size());
        const bool wasRunning = started > 0;
        bool startedAny = false;
        while (started < settings.nEATSTF && exploreQueueActive && !passSuspended && !closing) {
            GrItem item;
            const long before = started;
            long index = NextExploreCandidate(item, started);
            startedAny = startedAny || started != before;
            if (index >= 0) {
                item.exploreState = kExploreFetching;
                itemStore.WriteItem(index, item);
            } else if (started < settings.nEATSTF) {
                index = NextRetryCandidate(item);
            }
            if (index < 0) {
                if (!wasRunning && !startedAny && wizardWnd)
                    PostMessageA(wizardWnd, WM_COMMAND, ID_GR_EXPLORE_IDLE, 0);
                return;
            }
            if (ExplLnk(index == 0 ? 1 : ChLFs(item), index, item) != 0) {
                // An address that gives no download object is not asked for again.
                item.exploreState = kExploreFailed;
                item.status = kItemStatusError;
                itemStore.WriteItem(index, item);
            }
            ++started;
            startedAny = true;
        }
    } catch (...) {
        GrLogUnk("SSELProc");
    }
}
