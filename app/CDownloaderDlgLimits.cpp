// app/CDownloaderDlgLimits.cpp
// The download volume limit in the main window: every session's report of the bytes it received
// is counted, and a window's total above the limit warns (unless switched off), stops the running
// queues and downloads and tells when they resume; the queue timer resumes them then.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"
#include "foundation/FixedText.h"
#include "platform/mfc/CException.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/CLimitsExceededDlg.h"
#include "scheduler/CShutDownDlg.h"
#include "scheduler/DownloadQuota.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/ScheduleRule.h"
#include <cstdio>
#include <vector>

namespace {

const __int64 kMegabyte = 1048576;

bool Contains(const CArray<long>& list, long value)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        if (list[i] == value)
            return true;
    return false;
}

} // namespace

__int64 CDownloaderDlg::RoundedMegabytes(__int64 bytes)
{
    return (bytes + kMegabyte / 2) / kMegabyte;
}

bool CDownloaderDlg::OnLimitCommand(WPARAM id, LPARAM lParam)
{
    switch (id) {
    case ID_BYTES_RECEIVED:
        if (QuotaReport* report = static_cast<QuotaReport*>(PayloadTable::Peek(kPayloadQuotaReport, lParam)))
            OnBytesReceived(*report);
        return true;
    case ID_LIMITS_CHANGED:
        OnLimitsChanged();
        return true;
    case ID_CLOSE_LIMITS_NOTICE:
        CloseLimitsNotice();
        return true;
    }
    return false;
}

void CDownloaderDlg::OnLimitsChanged()
{
    if (!limitSettings.IsTracking())
        return;
    if (volumeTracker)
        volumeTracker->SetHours(limitSettings.hours);
    else
        volumeTracker = new DownloadQuota(limitSettings.hours);
}

void CDownloaderDlg::CloseLimitsNotice()
{
    if (!limitNotice)
        return;
    if (limitNotice->GetSafeHwnd() && IsWindow(limitNotice->GetSafeHwnd()))
        ::DestroyWindow(limitNotice->GetSafeHwnd());
    delete limitNotice;
    limitNotice = nullptr;
}

// The report lives on its sender's stack; the sender waits in SendMessage while this runs, and
// reads the reply afterwards.
void CDownloaderDlg::OnBytesReceived(QuotaReport& report)
{
    if (!limitSettings.limitEnabled)
        return;
    if (!volumeTracker)
        volumeTracker = new DownloadQuota(limitSettings.hours);
    const __int64 total = volumeTracker->CountBytes(report.bytes);
    if (total <= limitSettings.byteLimit)
        return;
    if ((report.downloadId != 0 && Contains(volumeTracker->exemptDownloads, report.downloadId)) ||
        (report.downloadId == 0 && Contains(volumeTracker->exemptProjects, report.grabberProject)))
        return;
    const time_t now = SchedulerNow();
    const struct tm start = LocalTimeOf(volumeTracker->SlotTime(volumeTracker->windowStart));
    const struct tm current = LocalTimeOf(now);
    const long megabytes = static_cast<long>(RoundedMegabytes(total));
    if (limitSettings.warning && report.reply != -5) {
        // A report while the warning is open waits: its sender asks again with no bytes.
        if (limitWarningShowing) {
            report.reply = -1;
            return;
        }
        if (report.reply == 1)
            return;
        limitWarningShowing = 1;
        char text[1024];
        std::snprintf(text, sizeof(text), GetFixedText(20408), start.tm_hour, start.tm_min, current.tm_hour,
                      current.tm_min, megabytes);
        CShutDownDlg warning(kShutDownLimitExceeded, text);
        const INT_PTR answer = warning.DoModal();
        limitWarningShowing = 0;
        if (answer != IDOK) {
            // The user goes on: what runs now may pass the limit.
            for (int i = 0; downloads && i < downloads->GetSize(); ++i) {
                SessionManager* d = downloads->GetDownload(i);
                if (d->status == kStatusDownloading && !Contains(volumeTracker->exemptDownloads, d->id))
                    volumeTracker->exemptDownloads.Add(d->id);
            }
            if (report.downloadId == 0 && report.grabberProject)
                volumeTracker->exemptProjects.Add(report.grabberProject);
            return;
        }
    }
    StopForLimit(report, start, current, megabytes);
}

void CDownloaderDlg::StopForLimit(const QuotaReport& report, const struct tm& start, const struct tm& current,
                                  long megabytes)
{
    bool queueStopped = false;
    if (QueueCollectionPtr) {
        std::vector<long> running;
        for (INT_PTR i = 0; i < QueueCollectionPtr->GetCount(); ++i)
            if (QueueCollectionPtr->GetAt(i)->running)
                running.push_back(QueueCollectionPtr->GetAt(i)->id);
        for (long id : running) {
            StopQueue(id, TRUE);
            if (CDownloadQueue* queue = QueueCollectionPtr->FindQueue(id)) {
                queue->stoppedByLimit = 1;
                queueStopped = true;
            }
        }
    }
    // The site grabber's windows are not built: no project is paused here.
    __int64 remaining = 0;
    std::vector<long> ids;
    for (int i = 0; downloads && i < downloads->GetSize(); ++i)
        ids.push_back(downloads->GetDownload(i)->id);
    for (long id : ids) {
        const int index = FindDownloadIndex(id);
        if (index < 0)
            continue;
        SessionManager* d = downloads->GetDownload(index);
        // A final report's download is ending by itself.
        if (d->status != kStatusDownloading || (report.reply == -5 && d->id == report.downloadId))
            continue;
        const __int64 size = d->fileSize, done = d->downloaded;
        d->StopAndCloseProgress();
        if (size > done)
            remaining += size - done;
        if (!Contains(volumeTracker->stoppedByLimitList, id))
            volumeTracker->stoppedByLimitList.Add(id);
    }
    const time_t resume = volumeTracker->GetResumeTime(remaining, limitSettings.byteLimit);
    limitSettings.resumeTime = TimeTo32(resume);
    limitSettings.resumePending = 1;
    if (limitNotice || (volumeTracker->stoppedByLimitList.IsEmpty() && limitStoppedProjects.IsEmpty() && !queueStopped))
        return;
    const struct tm at = LocalTimeOf(resume);
    char text[1024];
    std::snprintf(text, sizeof(text), GetFixedText(20409), start.tm_hour, start.tm_min, current.tm_hour, current.tm_min,
                  megabytes, current.tm_hour, current.tm_min, at.tm_hour, at.tm_min);
    limitNotice = new CLimitsExceededDlg(m_hWnd, text, NULL);
    if (limitNotice->Create(CLimitsExceededDlg::IDD, NULL)) {
        SetWindowLongPtrA(limitNotice->GetSafeHwnd(), GWLP_HWNDPARENT, 0);
        ::ShowWindow(limitNotice->GetSafeHwnd(), SW_SHOW);
    } else {
        delete limitNotice;
        limitNotice = nullptr;
    }
}

// In the resume time's minute; and later too, when the minute passed unseen (the computer slept,
// the clock was set forward).  A clock set back a day or more still resumes at that hour and minute.
bool CDownloaderDlg::IsResumeDue() const
{
    if (!limitSettings.limitEnabled || !limitSettings.resumePending)
        return false;
    const time_t now = SchedulerNow();
    const time_t resume = TimeFrom32(limitSettings.resumeTime);
    if (static_cast<long long>(now) / 60 >= static_cast<long long>(resume) / 60)
        return true;
    const struct tm a = LocalTimeOf(now), b = LocalTimeOf(resume);
    return a.tm_hour == b.tm_hour && a.tm_min == b.tm_min;
}

void CDownloaderDlg::ResumeAfterLimit()
{
    if (!volumeTracker)
        volumeTracker = new DownloadQuota(limitSettings.hours);
    limitSettings.resumePending = 0;
    if (QueueCollectionPtr) {
        std::vector<long> stopped;
        for (INT_PTR i = 0; i < QueueCollectionPtr->GetCount(); ++i)
            if (QueueCollectionPtr->GetAt(i)->stoppedByLimit)
                stopped.push_back(QueueCollectionPtr->GetAt(i)->id);
        for (long id : stopped)
            StartQueue(id);
    }
    // A start reports status 1 at once, and that report takes the id off the list: the same index
    // is looked at again.
    CArray<long>& list = volumeTracker->stoppedByLimitList;
    for (INT_PTR i = 0; i < list.GetSize();) {
        const INT_PTR before = list.GetSize();
        const int index = FindDownloadIndex(list[i]);
        SessionManager* d = index >= 0 ? downloads->GetDownload(index) : nullptr;
        if (d && (d->status == kStatusStopped || d->status == kStatusStoppedByUser))
            RunForQueue(d);
        if (list.GetSize() >= before)
            ++i;
    }
    limitStoppedProjects.RemoveAll();
    list.RemoveAll();
    CloseLimitsNotice();
}
