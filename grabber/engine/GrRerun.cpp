// grabber/engine/GrRerun.cpp
// Runs after the first: a rerun that fetches only what changed, and the resets a schedule asks for.
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"
#include "grabber/engine/GrabberProjectList.h"
#include "scheduler/GrSchedule.h"

namespace {

// The waiting states of a page to explore again from the start.
void ResetForExplore(GrItem& item)
{
    item.downloadState = kItemNotDownloaded;
    item.status = kItemStatusNone;
    item.exploreState = kExploreWaiting;
    item.dlStatus = 0;
    item.linksTaken = 0;
    item.hasCachedCopy = 0;
}

} // namespace

void Gr::ResetItemsForRerun()
{
    try {
        CSingleLock store(&storeLock, TRUE);
        checkForChanges = 1;
        fe = fp = sp = helpersStarted = 0;
        firstExploreCandidate = firstRetryCandidate = 0;
        const long count = itemStore.GetItemCount();
        for (long i = 0; i < count && !closing; ++i) {
            GrItem item;
            if (!itemStore.ReadItem(i, item, false))
                continue;
            if (item.downloadState == kItemDownloaded) {
                // The stamp of the copy on disk asks the server whether it changed; a copy without
                // one still keeps its name.
                if (item.lastModified.IsEmpty())
                    item.lastModified = " ";
                item.savePathFixed = 1;
            } else {
                item.lastModified.Empty();
            }
            ResetForExplore(item);
            itemStore.WriteItem(i, item);
        }
    } catch (...) {
        GrLogUnk("ResetItemsForRerun");
    }
}

void Gr::ApplySchedule()
{
    try {
        GrSchedule* schedule = GetGrabberProjectList().FindById(projectId);
        if (!schedule)
            return;
        const long mode = schedule->action;
        CSingleLock store(&storeLock, TRUE);
        if (!schedule->oneTime) {
            scheduleCheckChanges = 1;
            if (mode == 2 || mode == 3)
                settings.overwrEx = 1;
            if (mode == 2) {
                fe = fp = sp = helpersStarted = 0;
                // Every item waits again: the scans begin at the first.
                firstExploreCandidate = firstRetryCandidate = 0;
            }
            if (mode == 3)
                fd = 0;
            const long count = mode == 2 || mode == 3 ? itemStore.GetItemCount() : 0;
            for (long i = 0; i < count && !closing; ++i) {
                GrItem item;
                if (!itemStore.ReadItem(i, item, false) || (mode == 3 && !item.checked))
                    continue;
                if (item.downloadState != kItemDownloaded)
                    item.lastModified.Empty();
                if (mode == 2) {
                    ResetForExplore(item);
                } else {
                    item.status = kItemStatusNone;
                    item.downloadState = kItemNotDownloaded;
                    item.dlStatus = 0;
                    item.hasCachedCopy = 0;
                }
                itemStore.WriteItem(i, item);
            }
        }
        settings.dwnlAO = mode == 2 ? 1 : 0;
        if (mode == 3) {
            scheduleRedownload = 1;
            const long count = schedule->oneTime ? itemStore.GetItemCount() : 0;
            for (long i = 0; i < count && !closing; ++i) {
                GrItem item;
                if (itemStore.ReadItem(i, item, false) && item.checked && item.downloadState == kItemDownloadFailed) {
                    item.downloadState = kItemNotDownloaded;
                    itemStore.WriteItem(i, item);
                }
            }
        }
    } catch (...) {
        GrLogUnk("ApplySchedule");
    }
}
