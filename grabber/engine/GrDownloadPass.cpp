// grabber/engine/GrDownloadPass.cpp
// The download queue: the checked files of the project, each downloaded to its save name; and the
// item downloads both queues start.
#include "engine/RunView.h"
#include "engine/SessionManager.h"
#include "engine/SetQvProxy.h"
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/UH.h"
#include <cwchar>
#include <string>

void Gr::StartDownloadChecked()
{
    if (settings.dwnlAO) {
        InterlockedExchange(&exploreQueueActive, 1);
        PostQueueProc();
    } else {
        InterlockedExchange(&downloadQueueActive, 1);
        PostMessageA(asyncWnd, WM_GR_DOWNLOAD_QUEUE, 0, 0);
    }
}

void Gr::StopDownloadChecked()
{
    InterlockedExchange(&downloadQueueActive, 0);
    if (settings.dwnlAO)
        InterlockedExchange(&exploreQueueActive, 0);
    CSingleLock store(&storeLock, TRUE);
    for (const std::pair<long, SessionManager*>& entry : runningDownloads) {
        SessionManager* download = entry.second;
        if (download && download->IsBusy() && download->grabberProject && download->status != kStatusComplete &&
            download->status != kStatusAssembling)
            download->StopDownload();
    }
}

void Gr::StopCrawl()
{
    // Every fetch of the engine, stamped or not: nothing of the run goes on after a Stop.
    InterlockedExchange(&exploreQueueActive, 0);
    InterlockedExchange(&downloadQueueActive, 0);
    CSingleLock store(&storeLock, TRUE);
    for (const std::pair<long, SessionManager*>& entry : runningDownloads)
        if (entry.second && entry.second->IsBusy())
            entry.second->StopDownload();
}

bool Gr::BeginPass(long active, CSingleLock& pass, CSingleLock& store)
{
    if (!active || passSuspended || closing)
        return false;
    pass.Lock();
    // A full disk ends the pass before anything starts; the next one asks again.
    if (CheckDiskSpace())
        return false;
    store.Lock();
    return true;
}

namespace {

// Leaves the section when this thread holds it exactly once (it is then free for others); true
// when it did.
bool LeaveStoreHeldOnce(CCriticalSection& lock)
{
    const CRITICAL_SECTION& section = lock.m_sect;
    if (section.OwningThread != ULongToHandle(GetCurrentThreadId()) || section.RecursionCount != 1)
        return false;
    lock.Unlock();
    return true;
}

// The last part of an address's path, without its query or fragment.
WideString AddressFileName(const char* address)
{
    std::string path(address ? address : "");
    path = path.substr(0, path.find_first_of("?#"));
    path = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    WideString name;
    name.AssignMultiByte(path.c_str(), CP_ACP);
    return name;
}

} // namespace

SessionManager* Gr::FindDownload(long downloadId)
{
    if (!mainWnd || downloadId <= 0)
        return NULL;
    // The main window replaces the id by its object (or leaves 0).
    LONG_PTR slot = downloadId;
    SendMessageA(mainWnd, WM_COMMAND, GRM_FIND_DOWNLOAD, reinterpret_cast<LPARAM>(&slot));
    return slot == downloadId ? NULL : reinterpret_cast<SessionManager*>(slot);
}

bool Gr::WantsConditionalRequest(const GrItem& item) const
{
    const bool rerun = checkForChanges || (scheduledRun && scheduleCheckChanges);
    return rerun && !item.lastModified.IsEmpty() && !item.savePath.IsEmpty() &&
           GetFileAttributesW(item.savePath.GetText()) != INVALID_FILE_ATTRIBUTES;
}

SessionManager* Gr::GetItemDownload(long index, GrItem& item, bool registerIt)
{
    SessionManager* download = NULL;
    if (item.downloadId > 0) {
        // Window 1's passes hold the store, which the main window's thread may be waiting for (a
        // Clear, a Stop): it would never answer.  The store is left while the main window looks.
        const bool left = LeaveStoreHeldOnce(storeLock);
        download = FindDownload(item.downloadId);
        if (left) {
            storeLock.Lock();
            // A project cleared meanwhile has no such item any more.
            if (index >= itemStore.GetItemCount())
                return NULL;
        }
    }
    if (!download) {
        UH parsed;
        if (!parsed.Parse(item.url, CP_ACP))
            return NULL;
        download = new SessionManager;
        if (parsed.SetSmUrl(download, FALSE) != 0) {
            delete download;
            return NULL;
        }
        GrItem parent;
        if (item.parentIndex >= 0 && itemStore.ReadItem(item.parentIndex, parent, false))
            download->set_Referer(parent.url);
        if (!item.userName.IsEmpty() && !item.password.IsEmpty())
            download->SetLogin(item.userName, item.password);
        else
            ApplyProjectLogin(*download, item);
        if (!item.cookie.IsEmpty())
            download->set_Cookie(item.cookie);
        if (!item.postData.empty())
            download->url.SetPostData(item.postData.data(), static_cast<DWORD>(item.postData.size()));
        if (!item.description.IsEmpty())
            download->SetDescription(item.description);
        if (item.size > 0)
            download->fileSize = item.size;
        download->SetCategory(static_cast<DWORD>(item.categoryId));
    }
    if (WantsConditionalRequest(item)) {
        download->url.set_LastModified(item.lastModified, 0);
        download->url.checkForChange = 1;
    }
    if (registerIt)
        runningDownloads.push_back(std::make_pair(index, download));
    return download;
}

void Gr::ApplyProjectLogin(SessionManager& download, const GrItem& item)
{
    if (!useAuthorization || item.otherSite || item.otherHost) {
        if (SiteLoginsPtr)
            SiteLoginsPtr->ApplyLogin(download);
    } else {
        download.SetLogin(login, password);
    }
}

void Gr::PrepareItemDownload(SessionManager& download, long index, GrItem& item, bool stamp)
{
    SetQvProxy(download);
    download.unattended = 1;
    download.noResultMessage = 1;
    download.itemDownload = 1;
    download.notifyWnd = asyncWnd;
    download.notifyItem = static_cast<int>(index);
    if (stamp) {
        // The download keeps its traces under the project and item; item 0 has no stamp of its own
        // (the transfer engine reads 0 as none).
        download.grabberProject = projectId;
        download.grabberItemId = index;
        item.hasDownloadRecord = 1;
    }
    download.useBrowserCache = settings.useIEC && !download.url.checkForChange ? 1 : 0;
}

void Gr::DnlLnk(long index, GrItem& item)
{
    SessionManager* download = GetItemDownload(index, item, true);
    if (!download)
        return;
    ++downloadsStarted;
    item.countsAsDownload = 1;
    download->url.bodyWanted = 1;
    PrepareItemDownload(*download, index, item, true);
    // The start page has no stamp of its own: without one the reply-header test is not asked and
    // the body is fetched whatever its type.
    if (index == 0)
        download->url.bodyAnyType = 1;
    itemStore.WriteItem(index, item);
    download->DoDownload(1);
}

// 3a of the pass: a copy fetched while exploring becomes the checked file without a fetch.
bool Gr::TakeKeptCopy(long index, GrItem& item)
{
    GrItem copy = item;
    copy.tempFile = item.cachedCopy;
    if (item.savePath.IsEmpty() || RenLF(index, copy) != 1) {
        item.downloadState = kItemNoUsableCopy;
        itemStore.WriteItem(index, item);
        return false;
    }
    item.tempFile.Empty();
    item.hasCachedCopy = 0;
    item.cachedCopy.Empty();
    item.downloadState = kItemDownloaded;
    item.status = kItemStatusComplete;
    ++fd;
    itemStore.WriteItem(index, item);
    itemStore.SetStatusIndex(item.status, index, true);
    PostToSite(ID_GR_ITEM_STATE, index);
    if (wizardWnd)
        PostMessageA(wizardWnd, WM_COMMAND, ID_GR_ITEM_PROCESSED, 0);
    return true;
}

void Gr::DChProc()
{
    try {
        CSingleLock pass(&queueLock), store(&storeLock);
        if (!BeginPass(downloadQueueActive, pass, store))
            return;
        long started = static_cast<long>(runningDownloads.size());
        const bool wasRunning = started > 0;
        bool startedAny = false;
        for (long i = 0; started < settings.nDATSTF && downloadQueueActive && !closing && i < itemStore.GetItemCount();) {
            GrItem item;
            if (!itemStore.ReadItem(i, item, false)) {
                ++i;
                continue;
            }
            if (item.downloadState == kItemCopyKept) {
                // A file refused by the filters is not taken from its copy either.
                const bool usable = item.checked && item.inScope && item.hasCachedCopy && !item.cachedCopy.IsEmpty() &&
                                    !(item.isHtml && !item.tempReleased);
                if (!usable || TakeKeptCopy(i, item)) {
                    ++i;
                    continue;
                }
            }
            if (item.downloadState == kItemDownloaded || item.downloadState == kItemDownloading ||
                item.downloadState == kItemDownloadFailed || !item.inScope || !item.checked || !ChFFs(item)) {
                ++i;
                continue;
            }
            item.downloadState = kItemDownloading;
            itemStore.WriteItem(i, item);
            DnlLnk(i, item);
            ++started;
            startedAny = true;
            i = 0;  // the scan begins again after each start
        }
        if (!startedAny && !wasRunning && wizardWnd)
            PostMessageA(wizardWnd, WM_COMMAND, ID_GR_DOWNLOAD_IDLE, 0);
    } catch (...) {
        GrLogUnk("DChProc");
    }
}

int Gr::DnDIfNM(long index)
{
    try {
        CSingleLock store(&storeLock, TRUE);
        GrItem item;
        if (index < 0 || index >= itemStore.GetItemCount() || !itemStore.ReadItem(index, item, false))
            return 1;
        SessionManager* download = NULL;
        for (const std::pair<long, SessionManager*>& entry : runningDownloads)
            if (entry.first == index)
                download = entry.second;
        if (!download)
            return item.countsAsDownload ? 0 : 1;
        if (download->url.contentType)
            item.contentType = download->url.contentType;
        // The reply's size is the running session's until the run ends.
        RunView view;
        download->ReadRunView(view);
        if (view.fileSize > 0)
            item.size = view.fileSize;
        else if (download->fileSize > 0)
            item.size = download->fileSize;
        bool mirror = false;
        WideString path;
        if (settings.dntAddMrrs)
            mirror = IsMirrorOf(index, item, SSNFItm(item, download, index, path, item.savePath, true));
        // The type by the name the file is to have: the test's name, the item's, else the address's.
        if (path.IsEmpty())
            path = item.savePath.IsEmpty() ? AddressFileName(item.url) : item.savePath;
        item.fileTypeId = AddFileTypeOf(itemStore.fileTypes, path.GetText(), item.typeName);
        itemStore.WriteItem(index, item);
        itemStore.SetSizeIndex(item.size, index, true);
        itemStore.SetTypeIndex(item.fileTypeId, index, true);
        // Outside the lock: the site window's thread may be waiting for it.
        store.Unlock();
        if (siteWnd)
            SendMessageA(siteWnd, WM_COMMAND, ID_GR_ITEM_CHANGED, index);
        if (mirror)
            return 1;
        const bool passes = IsFileToTake(index, item);
        if (passes && settings.dwnlAO)
            PostToSite(ID_GR_ITEM_MATCHED, index);
        return passes ? 0 : 1;
    } catch (...) {
        GrLogUnk("DnDIfNM");
        return 1;
    }
}

bool Gr::IsMirrorOf(long index, const GrItem& item, long other)
{
    if (other <= 0 || other == index)
        return false;
    GrItem owner;
    if (!itemStore.ReadItem(other, owner, false))
        return false;
    return owner.size == item.size && item.size > 0 &&
           _wcsicmp(owner.originalName.GetText(), item.originalName.GetText()) == 0;
}
