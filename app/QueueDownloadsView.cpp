// app/QueueDownloadsView.cpp
#include "app/QueueDownloadsView.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/DownloadMessages.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"

SessionManager* QueueDownloadsView::FindDownload(long downloadId)
{
    for (int i = 0; m_downloads && i < m_downloads->GetSize(); ++i)
        if (SessionManager* d = m_downloads->GetDownload(i))
            if (d->id == downloadId)
                return d;
    return nullptr;
}

void QueueDownloadsView::SetDownloadQueueId(SessionManager* download, long queueId)
{
    if (download)
        download->queueId = queueId;
}

bool QueueDownloadsView::GetRowFacts(long downloadId, QueueRowFacts* facts)
{
    SessionManager* d = FindDownload(downloadId);
    if (!d || !facts)
        return false;
    WideString name;
    d->GetDisplayFileName(name);
    facts->name = name.GetText();
    facts->size = d->fileSize;
    facts->downloaded = d->downloaded;
    facts->status = d->status;
    facts->result = d->result;
    facts->speed = d->speed;
    return true;
}

bool QueueDownloadsView::ReadReport(UINT commandId, LPARAM lParam, QueueReport* report)
{
    if (!report)
        return false;
    switch (commandId) {
    case ID_STATUS_CHANGED:
        if (const StatusChange* r = static_cast<const StatusChange*>(PayloadTable::Peek(kPayloadStatusChange, lParam))) {
            *report = QueueReport{r->downloadId, r->status, 0, 0};
            return true;
        }
        return false;
    case ID_ASSEMBLE_PROGRESS:
        if (const FileSizeInfo* r = static_cast<const FileSizeInfo*>(PayloadTable::Peek(kPayloadFileSize, lParam))) {
            *report = QueueReport{r->downloadId, 0, r->fileSize, 0};
            return true;
        }
        return false;
    case ID_TRANSFER_INFO:
        if (const TransferInfo* r = static_cast<const TransferInfo*>(PayloadTable::Peek(kPayloadTransferInfo, lParam))) {
            *report = QueueReport{r->downloadId, 0, r->downloaded, r->speed};
            return true;
        }
        return false;
    }
    return false;
}
