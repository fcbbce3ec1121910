// grabber/engine/GrClear.cpp
// The engine made ready for a new or a loaded project: what ran is stopped, what the run left is
// removed.
#include "engine/SessionManager.h"
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"

namespace {

enum { kWaitDeletingTemporaryFiles = 1 };

} // namespace

void Gr::ClearRunningDownloads()
{
    CSingleLock store(&storeLock, TRUE);
    for (const std::pair<long, SessionManager*>& entry : runningDownloads) {
        SessionManager* download = entry.second;
        if (!download)
            continue;
        GrItem item;
        const bool known = itemStore.ReadItem(entry.first, item, false);
        // The main window's list keeps its own downloads.
        if (known && item.downloadId > 0 && download->id == item.downloadId)
            continue;
        // Without a record of its own nothing of the download is kept.
        if (!known || !item.hasDownloadRecord)
            download->CancelDownload();
        if (download->IsBusy()) {
            download->StopDownload();
            download->coverUpOnDelete = 1;
            download->autoDelete = 1;
        } else {
            delete download;
        }
    }
    runningDownloads.clear();
}

void Gr::Clear()
{
    try {
        if (mainWnd)
            SendMessageA(mainWnd, WM_COMMAND, GRM_WAIT_OPEN, kWaitDeletingTemporaryFiles);
        useManualLogin = 0;
        checkForChanges = 0;
        // A cleared project runs nothing more.
        InterlockedExchange(&exploreQueueActive, 0);
        InterlockedExchange(&downloadQueueActive, 0);
        ClearRunningDownloads();
        PostMessageA(asyncWnd, WM_GR_CLOSE_ALL_HELPERS, 0, 0);
        CSingleLock store(&storeLock, TRUE);
        ClearHelperQueue();
        folderTable.clear();
        folderTable.reserve(kFolderTableGrowth);
        m_folderKeys.clear();
        otherRootShown = mainRootShown = 0;
        firstExploreCandidate = firstRetryCandidate = 0;
        passSuspended = pumping = runFinished = exploreWasActive = downloadWasActive = 0;
        if (!projectSaved)
            DelTmpFs();
        if (discardProject)
            DelSpRK(projectId);
        linkTable.cache.Clear();
        if (!tmpFolder.IsEmpty())
            DeleteNumberedTempFiles(tmpFolder);
        if (projectSaved) {
            itemStore.Close();
        } else {
            itemStore.Reset();
            // Only a folder of our own, and only when it is empty.
            if (!tmpFolder.IsEmpty() && IsOwnTemporaryPath(tmpFolder))
                RemoveDirectoryA(tmpFolder);
        }
        itemStore.Close();
        if (mainWnd)
            PostMessageA(mainWnd, WM_COMMAND, GRM_WAIT_CLOSE, 0);
    } catch (...) {
        GrLogUnk("Clear");
    }
}
