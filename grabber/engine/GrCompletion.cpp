// grabber/engine/GrCompletion.cpp
// The end of an item's fetch: what the download found becomes the item's, the file goes to its save
// name or stays as the page's copy, and a page's links are read.
#include "engine/DownloadResult.h"
#include "engine/EngineServices.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"
#include "foundation/FixedText.h"
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"
#include "platform/OrxMessageBox.h"
#include <cstring>
#include <cwchar>
#include <string>

namespace {

std::wstring NameOfPath(const WideString& path)
{
    const std::wstring text = path.GetText();
    const size_t slash = text.rfind(L'\\');
    return slash == std::wstring::npos ? text : text.substr(slash + 1);
}

bool EndsWithNoCase(const std::wstring& text, const wchar_t* end)
{
    const size_t length = std::wcslen(end);
    return text.size() >= length && _wcsicmp(text.c_str() + text.size() - length, end) == 0;
}

bool FileExistsA(const char* path)
{
    return path && *path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// The extension of a kept copy: ".html" for a page fetched now, else the save name's (a short one).
std::string CopyExtension(const GrItem& item, bool fetchedNow)
{
    const char* type = item.contentType;
    if (fetchedNow && (!type || !*type || _strnicmp(type, "text/html", 9) == 0))
        return ".html";
    const std::wstring name = NameOfPath(item.savePath);
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || name.size() - dot > 12)
        return ".html";
    std::string extension;
    for (size_t i = dot; i < name.size(); ++i)
        extension += name[i] < 128 && name[i] > 32 ? static_cast<char>(name[i]) : '_';
    return extension;
}

} // namespace

bool Gr::IsFileToTake(long index, const GrItem& item)
{
    return IsNShow(NameOfPath(item.savePath).c_str(), index == 0) && ChFFs(item) && CheckSize(item);
}

SessionManager* Gr::TakeRunningDownload(long index)
{
    for (size_t i = 0; i < runningDownloads.size(); ++i)
        if (runningDownloads[i].first == index) {
            SessionManager* download = runningDownloads[i].second;
            runningDownloads.erase(runningDownloads.begin() + static_cast<long>(i));
            return download;
        }
    return NULL;
}

void Gr::DisposeDownload(SessionManager* download, bool mainList)
{
    if (!download || mainList)
        return;
    // A download still inside its completion is deleted by its own thread, its traces with it.
    if (download->IsBusy()) {
        download->coverUpOnDelete = 1;
        download->autoDelete = 1;
        return;
    }
    download->CoverUpTheTraces();
    delete download;
}

void Gr::SendCompletionBytes()
{
    if (paused || !mainWnd)
        return;
    QuotaReport report = {0, static_cast<int>(projectId), 400, -5};
    ScopedRecordKey key(kRecordQuotaReport, &report);
    if (key.Key())
        SendMessageA(mainWnd, WM_COMMAND, ID_BYTES_RECEIVED, key.Key());
}

// Steps 1 to 4: the download's outcome taken over by the item.
void Gr::TakeOverOutcome(GrItem& item, SessionManager& download, CompletionFacts& facts)
{
    const bool rerun = checkForChanges || (scheduledRun && scheduleCheckChanges);
    facts.result = download.result;
    facts.notModified = rerun && facts.result == kResultCachedCopyCurrent;
    if (facts.notModified) {
        // The copy on disk is current: it stands for the fetch.
        download.status = kStatusComplete;
        download.fileSize = download.downloaded = item.size;
        if (!item.contentType.IsEmpty())
            download.url.set_contentType(item.contentType);
    }
    facts.rerunHit = rerun && item.checked && facts.conditional && (facts.result == 0 || facts.notModified);
    item.dlStatus = static_cast<BYTE>(download.status);
    if (download.fileSize > 0)
        item.size = download.fileSize;
    else if (download.status == kStatusComplete)
        item.size = download.downloaded;
    if (download.url.lastModified && *download.url.lastModified)
        item.lastModified = download.url.lastModified;
    CString final;
    download.url.ToString(final, FALSE);
    if (!final.IsEmpty() && final != item.url)
        item.finalUrl = final;
    item.lastResult = facts.result;
    facts.counted = item.countsAsDownload != 0;
    if (facts.counted)
        ++downloadsEnded;
    const BYTE state = item.exploreState;
    facts.explore = state == kExploreWaiting || state == kExploreFetching || state == kExploreRetrying;
    facts.countsExplored = state == kExploreWaiting || state == kExploreFetching;
    item.fetchStarted = 0;
    item.countsAsDownload = 0;
}

void Gr::OnCompl(long index, bool fetchedNow, const char* cachedFile)
{
    try {
        if (closing)
            return;
        CSingleLock store(&storeLock, TRUE);
        SessionManager* download = TakeRunningDownload(index);
        GrItem item;
        const bool known = itemStore.ReadItem(index, item, false);
        bool mainList = false;
        if (!download && known && item.downloadId > 0) {
            // The main window's thread may be waiting for the store: it is asked without the lock.
            store.Unlock();
            download = FindDownload(item.downloadId);
            mainList = download != NULL;
            store.Lock();
            if (mainList && !itemStore.ReadItem(index, item, false))
                return;
        }
        if (!download)
            return;
        if (!known) {
            DisposeDownload(download, mainList);
            return;
        }
        CompletionFacts facts;
        facts.fetchedNow = fetchedNow;
        facts.conditional = WantsConditionalRequest(item);
        TakeOverOutcome(item, *download, facts);
        store.Unlock();
        SendCompletionBytes();
        store.Lock();
        bool parse = false;
        if (facts.result == 0 || facts.result == kResultMovedToFtp || facts.notModified)
            parse = OnFetchSuccess(index, item, *download, facts, cachedFile);
        else
            OnFetchEnd(index, item, *download, facts);
        DisposeDownload(download, mainList);
        store.Unlock();
        if (parse)
            SPHtml(index);
        if (facts.startPageFailed && !scheduledRun)
            ShowStartPageFailure(item, facts.errorText);
        // The freed slot starts the next fetch at once.
        if (downloadQueueActive)
            PostMessageA(asyncWnd, WM_GR_DOWNLOAD_QUEUE, 0, 0);
        if (exploreQueueActive)
            PostMessageA(asyncWnd, WM_GR_EXPLORE_QUEUE, 0, 0);
    } catch (...) {
        GrLogUnk("OnCompl");
    }
}

// Step 5: true when the page's links are to be read now.
bool Gr::OnFetchSuccess(long index, GrItem& item, SessionManager& download, const CompletionFacts& facts,
                        const char* cachedFile)
{
    if (index == 0)
        isSPC = 1;
    if (facts.countsExplored) {
        ++fe;
        PostToSite(ID_GR_SHOW_FE, 0);
    }
    if (item.status >= kItemStatusNotFound && item.status <= kItemStatusError)
        item.status = kItemStatusNone;
    itemStore.WriteItem(index, item);
    itemStore.SetSizeIndex(item.size, index, true);
    itemStore.SetStatusIndex(item.status, index, true);
    const bool hidden = NameTheFile(index, item, download, facts);
    const std::wstring name = NameOfPath(item.savePath);
    if (EndsWithNoCase(name, L".htm") || EndsWithNoCase(name, L".html"))
        item.isHtml = 1;
    // Only a page the link filter passes is read: a site without end ends by its levels.  Another
    // page keeps its links untaken, for a shorter way to it found later.
    const bool explorable = index == 0 || ChLFs(item);
    if (facts.explore || !facts.counted)
        item.exploreState = item.isHtml ? kExploreNothing : kExploreNotHtml;
    if (download.url.contentType)
        item.contentType = download.url.contentType;
    item.fileTypeId = AddFileTypeOf(itemStore.fileTypes, item.savePath.GetText(), item.typeName);
    itemStore.WriteItem(index, item);
    itemStore.SetTypeIndex(item.fileTypeId, index, true);
    const bool file = !hidden && IsFileToTake(index, item);
    if (file) {
        PostToSite(ID_GR_SHOW_STAT, ++ff);
        if (facts.counted && wizardWnd)
            PostMessageA(wizardWnd, WM_COMMAND, ID_GR_ITEM_PROCESSED, 0);
    } else {
        item.inScope = 0;
    }
    KeepFetchedFile(index, item, download, facts, file, cachedFile);
    const bool plainCounted = facts.counted && !facts.explore;
    if (plainCounted) {
        itemStore.WriteItem(index, item);
        return false;
    }
    if (!item.isHtml || !explorable) {
        itemStore.WriteItem(index, item);
        return false;
    }
    item.linksTaken = 1;
    itemStore.WriteItem(index, item);
    return true;
}

// Step 5b: the save name; true when the item is a mirror that the project hides.
bool Gr::NameTheFile(long index, GrItem& item, SessionManager& download, const CompletionFacts& facts)
{
    const bool rerun = checkForChanges || (scheduledRun && scheduleCheckChanges);
    long other = 0;
    if ((rerun && item.savePathFixed) || facts.notModified || item.savePathFixed) {
        download.url.set_localFileNameW(item.savePath.GetText());
    } else if (download.url.movedToTarget) {
        item.savePath = download.url.localFileNameW;
    } else {
        WideString path;
        other = SSNFItm(item, &download, index, path, item.savePath, false);
    }
    if (!IsMirrorOf(index, item, other))
        return false;
    item.mirrorOf = other;
    return settings.dntAddMrrs != 0;
}

// Steps 5f and 5g: the fetched file to its save name, or kept as the item's copy.
void Gr::KeepFetchedFile(long index, GrItem& item, SessionManager& download, const CompletionFacts& facts, bool file,
                         const char* cachedFile)
{
    const bool toSaveName = facts.explore ? (settings.dwnlAO || facts.rerunHit)
                                          : file && (settings.dwnlAO || facts.rerunHit || facts.counted);
    if (!facts.explore) {
        item.downloadState = kItemCopyKept;
        if (!file)
            PostToSite(ID_GR_ITEM_REMOVED, index);
    } else {
        PostToSite(file ? ID_GR_ITEM_CHANGED : ID_GR_ITEM_REMOVED, index);
    }
    if (toSaveName && download.status == kStatusComplete) {
        if (MoveToSaveName(index, item, download, facts))
            return;
    } else if (toSaveName && facts.explore) {
        item.downloadState = kItemNoUsableCopy;
        return;
    }
    // A file that could not reach its save name is kept: the download pass moves it later.
    KeepCachedCopy(index, item, download, facts.fetchedNow, cachedFile);
    // A checked file whose download brought no file is not started again without end.
    if (!facts.explore && facts.counted && file && item.downloadState == kItemNoUsableCopy) {
        item.downloadState = kItemDownloadFailed;
        item.status = kItemStatusError;
        itemStore.SetStatusIndex(item.status, index, true);
        PostToSite(ID_GR_ITEM_STATE, index);
    }
}

bool Gr::MoveToSaveName(long index, GrItem& item, SessionManager& download, const CompletionFacts& facts)
{
    if (!facts.notModified) {
        download.RenameLocalFile(0);
        if (!download.url.movedToTarget)
            return false;
    }
    item.downloadState = kItemDownloaded;
    item.status = kItemStatusComplete;
    item.tempFile.Empty();
    ++fd;
    itemStore.SetStatusIndex(item.status, index, true);
    PostToSite(ID_GR_ITEM_STATE, index);
    return true;
}

void Gr::KeepCachedCopy(long index, GrItem& item, SessionManager& download, bool fetchedNow, const char* cachedFile)
{
    if (cachedFile && *cachedFile) {
        item.tempFile = item.cachedCopy = cachedFile;
        item.hasCachedCopy = 1;
        item.downloadState = kItemCopyKept;
        if (FileExistsA(download.url.localFileName))
            DeleteFileA(download.url.localFileName);
        return;
    }
    const char* source = download.url.localFileName;
    if (tmpFolder.IsEmpty() || !FileExistsA(source)) {
        item.downloadState = kItemNoUsableCopy;
        return;
    }
    // Named by the item: nothing of the server's names reaches the temporary folder.
    CString target;
    target.Format("%s%ldc%s", tmpFolder.GetString(), index, CopyExtension(item, fetchedNow).c_str());
    if (!MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        item.downloadState = kItemNoUsableCopy;
        return;
    }
    item.tempFile = item.cachedCopy = target;
    item.hasCachedCopy = 1;
    item.downloadState = kItemCopyKept;
    linkTable.Store(item.url, item.cookie, target, item.contentType, 0);
    if (item.finalUrl.GetLength() > 5)
        linkTable.Store(item.finalUrl, item.cookie, target, item.contentType, 0);
}

// Steps 6 to 8: a stop or a failure.
void Gr::OnFetchEnd(long index, GrItem& item, SessionManager& download, CompletionFacts& facts)
{
    if (facts.result == kResultStopped) {
        if (item.downloadState == kItemDownloading)
            item.downloadState = kItemStoppedByUser;
        // A stopped fetch waits for the next start as it did before it.
        if (item.exploreState == kExploreFetching)
            item.exploreState = kExploreWaiting;
        else if (item.exploreState == kExploreRetrying)
            item.exploreState = kExploreRetryWaiting;
    } else {
        item.exploreState = item.exploreState == kExploreFetching ? kExploreRetryWaiting : kExploreFailed;
    }
    // The passes' scans start where the first waiting page may be.
    if (item.exploreState == kExploreWaiting && index < firstExploreCandidate)
        firstExploreCandidate = index;
    if (item.exploreState == kExploreRetryWaiting && index < firstRetryCandidate)
        firstRetryCandidate = index;
    if (facts.result != kResultStopped) {
        item.status = facts.result == kResultFileNotFound ? kItemStatusNotFound
                                            : facts.result == kResultNoPermission ? kItemStatusForbidden : kItemStatusError;
        if (facts.countsExplored) {
            ++fe;
            PostToSite(ID_GR_SHOW_FE, 0);
        }
        if (item.downloadState == kItemDownloading)
            item.downloadState = kItemDownloadFailed;
        facts.startPageFailed = index == 0 && item.exploreState == kExploreFailed;
        if (download.url.lastResult && *download.url.lastResult)
            facts.errorText = download.url.lastResult;
    }
    const bool keep = facts.result == kResultStopped ||
                      IsFileToTake(index, item);
    if (!keep)
        item.inScope = 0;
    itemStore.WriteItem(index, item);
    itemStore.SetSizeIndex(item.size, index, true);
    itemStore.SetStatusIndex(item.status, index, true);
    PostToSite(keep ? ID_GR_ITEM_STATE : ID_GR_ITEM_REMOVED, index);
}

void Gr::ShowStartPageFailure(const GrItem& item, const CString& errorText)
{
    CString text = errorText;
    if (text.IsEmpty())
        text.Format("%s (%ld)", item.url.GetString(), item.lastResult);
    OrxMessageBox(wizardWnd, text, GetFixedText(20592), MB_OK | MB_ICONWARNING);
}
