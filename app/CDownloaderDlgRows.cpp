// app/CDownloaderDlgRows.cpp
// The download list's rows following what the transfer engine reports.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "urlmodel/InterceptedLinkMemory.h"
#include "app/MainWndCommands.h"
#include "app/ListSortOrders.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/Session.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/SizeText.h"
#include "options/EventSounds.h"
#include "engine/LocalFileName.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/CDUP.h"
#include "scheduler/DownloadQuota.h"
#include "scheduler/QueueCollection.h"
#include "urlmodel/UH.h"
#include "urlmodel/UrlScheme.h"
#include <string>
#include <vector>

namespace {

enum Column {
    kColFileName = 0,
    kColSize = 3,
    kColStatus = 4,
    kColTimeLeft = 5,
    kColRate = 6,
    kColLastTry = 7,
    kColDescription = 8,
    kColSaveTo = 9,
    kColReferer = 10,
};

void SetCell(COrxListCtrl& list, int row, int column, const char* text)
{
    list.SetItemText(row, column, text ? text : "");
}

void SetCellW(COrxListCtrl& list, int row, int column, const wchar_t* text)
{
    list.SetItemTextW(row, column, text ? text : L"");
}

CString PercentText(__int64 part, __int64 whole)
{
    __int64 hundredths = whole > 0 ? part * 10000 / whole : 0;
    CString text;
    CString separator = UserDecimalSeparator();
    text.Format("%d%s%02d%%", (int)(hundredths / 100), (const char*)separator, (int)(hundredths % 100));
    return text;
}

CString WideToNarrow(const wchar_t* text)
{
    char narrow[MAX_PATH * 2] = "";
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof(narrow) - 1, NULL, NULL);
    return CString(narrow);
}

void ForwardToScheduler(WPARAM id, LPARAM lParam)
{
    if (SchedulerWindowHandle && IsWindow(SchedulerWindowHandle))
        SendMessageA(SchedulerWindowHandle, WM_COMMAND, id, lParam);
}

void SplitName(const std::wstring& path, std::wstring& folder, std::wstring& stem, std::wstring& extension)
{
    size_t slash = path.rfind(L'\\');
    folder = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
    std::wstring file = path.substr(folder.size());
    size_t dot = file.rfind(L'.');
    stem = dot == std::wstring::npos ? file : file.substr(0, dot);
    extension = dot == std::wstring::npos ? L"" : file.substr(dot);
}

// A stopped download's Status cell: its share done, or what ended it when nothing came.
CString StoppedStatusText(SessionManager& d)
{
    if (d.downloaded > 0) {
        if (d.fileSize > 0)
            return PercentText(d.downloaded, d.fileSize);
        RunView run;
        d.ReadRunView(run);
        if (d.url.scheme == kUrlSchemeRtmp && d.mediaDuration > 0 && run.downloadedDuration > 0)
            return PercentText((__int64)(run.downloadedDuration * 1000), d.mediaDuration * 1000);
        return CString();
    }
    if (d.result == 30053)
        return GetFixedText(20674);
    if (d.result == 30067)
        return "Not modified";
    if (d.result != 0 && d.result != 30016)
        return GetFixedText(20676);
    return CString();
}

} // namespace

// The bookkeeping of a completed download: its queue, the sound, the volume lists and the marks
// of the command line.
void CDownloaderDlg::OnDownloadCompleted(SessionManager* d)
{
    if (QueueCollectionPtr && d->queueId > 0)
        QueueCollectionPtr->OnDownloadCompleted(d->queueId, d->id);
    // The queue's next downloads start a second later.
    if (d->startedByQueue)
        ArmTimer(QUEUE_CHECK_TIMER, kQueueCheckDelayMs);
    GetEventSounds().Play(EventSounds::kDownloadComplete);
    // The download given with /h hangs up the dial-up connections once; without a dial-up manager
    // (no RAS) there is nothing to hang up.
    if (d->id == hangUpWhenDoneId) {
        hangUpWhenDoneId = -1;
        if (CDUP* dialUp = GetDialUpManager())
            dialUp->HangUp();
    }
    if (volumeTracker) {
        volumeTracker->RemoveStoppedDownload(d->id);
        volumeTracker->RemoveExemptDownload(d->id);
    }
    // The program ends once the download's thread has finished its completion steps.
    if (d->id == exitWhenDoneId)
        ArmTimer(kExitWhenDoneTimer, 200);
}

void CDownloaderDlg::OnStatusChanged(LPARAM lParam)
{
    const StatusChange* record = static_cast<const StatusChange*>(PayloadTable::Peek(kPayloadStatusChange, lParam));
    if (!record)
        return;
    ForwardToScheduler(ID_STATUS_CHANGED, lParam);
    const StatusChange change = *record;
    EnableCommandsForActivity();
    int index = FindDownloadIndex(change.downloadId);
    SessionManager* d = index >= 0 ? downloads->GetDownload(index) : nullptr;
    if (!d)
        return;
    if (change.status == kStatusComplete)
        FollowCompletionInView(d);
    int row = FindRow(change.downloadId);
    // The selected download's new status sets the toolbar and both menus together.
    if (row >= 0 && row == (int)SendMessageA(list.GetSafeHwnd(), LVM_GETSELECTIONMARK, 0, 0) &&
        SendMessageA(list.GetSafeHwnd(), LVM_GETSELECTEDCOUNT, 0, 0) > 0)
        RefreshCommandStates();
    if (change.status == kStatusDownloading && volumeTracker)
        volumeTracker->RemoveStoppedDownload(d->id);
    switch (change.status) {
    case kStatusStoppedByUser:
    case kStatusStopped:
        if (volumeTracker)
            volumeTracker->RemoveExemptDownload(d->id);
        // The download given with /q failed: the program ends, saying so by its exit status.
        if (change.status == kStatusStopped && d->id == exitWhenDoneId && d->result != 0 && d->result != 30016) {
            exitWhenDoneFailed = 1;
            ArmTimer(kExitWhenDoneTimer, 200);
        }
        if (row < 0)
            break;
        // Nothing transfers now: no rate and no time left stay on the row.
        SetCell(list, row, kColRate, "");
        SetCell(list, row, kColTimeLeft, "");
        SetCell(list, row, kColStatus, StoppedStatusText(*d));
        break;
    case kStatusComplete:
        if (row >= 0) {
            SetCell(list, row, kColStatus, GetFixedText(20410));
            SetCell(list, row, kColTimeLeft, "");
            SetCell(list, row, kColRate, "");
        }
        OnDownloadCompleted(d);
        break;
    case kStatusCancelled:
        if (row >= 0) {
            SetCell(list, row, kColStatus, GetFixedText(20412));
            SetCell(list, row, kColRate, "");
        }
        break;
    case kStatusAssembling:
        if (row >= 0) {
            SetCell(list, row, kColStatus, GetFixedText(20411));
            SetCell(list, row, kColTimeLeft, "");
            SetCell(list, row, kColRate, "");
        }
        break;
    }
    // The status, rate and time-left orders follow the rows' states (their live values between
    // two status changes do not move rows about).
    if (row >= 0) {
        KeepSortOrder(kColStatus);
        KeepSortOrder(kColTimeLeft);
        KeepSortOrder(kColRate);
    }
}

// A row whose cell of the sorted column changed takes its place again.
void CDownloaderDlg::KeepSortOrder(int column)
{
    const ListSortOrder* order = GetListSortOrder(sortOrder);
    if (order && order->column == column && list.GetSafeHwnd())
        SortUrlList(sortOrder);
}

// Stop All and Pause All follow whether anything downloads; without that the stop commands go grey.
void CDownloaderDlg::EnableCommandsForActivity()
{
    bool anyRunning = false;
    for (int i = 0; downloads && i < downloads->GetSize(); ++i)
        anyRunning = anyRunning || downloads->GetDownload(i)->status == kStatusDownloading;
    if (toolbar.GetSafeHwnd()) {
        toolbar.EnableButton(32792, anyRunning);
        if (!anyRunning)
            toolbar.EnableButton(32791, FALSE);
    }
    if (HMENU menu = GetMenu(m_hWnd)) {
        UINT state = MF_BYCOMMAND | (anyRunning ? MF_ENABLED : MF_GRAYED);
        EnableMenuItem(menu, 32779, state);
        EnableMenuItem(menu, 32778, state);
        if (!anyRunning)
            EnableMenuItem(menu, 32774, state);
    }
}

// A download that completes joins the Finished view and leaves the Unfinished one.
void CDownloaderDlg::FollowCompletionInView(SessionManager* d)
{
    if (!tree.GetSafeHwnd())
        return;
    int branch = tree.GetStatusBranch(tree.GetSelectedItem());
    int row = FindRow(d->id);
    if (branch == 2 && row < 0) {
        list.AddItem(d, TRUE, TRUE);
        if (sortOrder)
            SortUrlList(sortOrder);
    } else if (branch == 1 && row >= 0) {
        SendMessageA(list.GetSafeHwnd(), LVM_DELETEITEM, row, 0);
    }
}

void CDownloaderDlg::OnAssembleProgress(LPARAM lParam)
{
    const FileSizeInfo* record = static_cast<const FileSizeInfo*>(PayloadTable::Peek(kPayloadFileSize, lParam));
    if (!record)
        return;
    ForwardToScheduler(ID_ASSEMBLE_PROGRESS, lParam);
    const FileSizeInfo info = *record;
    int index = FindDownloadIndex(info.downloadId);
    if (index < 0)
        return;
    downloads->GetAt(index).value = info.fileSize;
    SessionManager* d = downloads->GetDownload(index);
    if (d->fileSize == 0)
        d->fileSize = info.fileSize;
    if (d->fileSize > 0) {
        CString address;
        d->url.ToString(address, FALSE);
        bool noReferer = d->url.suppressReferer1 || d->url.suppressReferer2;
        GetInterceptedLinkMemory().UpdateSize(address, noReferer || !d->url.referer ? "" : d->url.referer,
                                              d->fileSize);
    }
    int row = FindRow(info.downloadId);
    if (row >= 0) {
        CString text;
        FormatSizeText(info.fileSize, text);
        SetCell(list, row, kColSize, text);
        KeepSortOrder(kColSize);
    }
}

void CDownloaderDlg::OnTransferInfo(LPARAM lParam)
{
    const TransferInfo* record = static_cast<const TransferInfo*>(PayloadTable::Peek(kPayloadTransferInfo, lParam));
    if (!record)
        return;
    ForwardToScheduler(ID_TRANSFER_INFO, lParam);
    const TransferInfo info = *record;
    int row = FindRow(info.downloadId);
    if (row < 0)
        return;
    CString size, rateText;
    FormatSizeText(info.speed, size);
    rateText.Format("%s/%s", (const char*)size, GetFixedText(20575));
    int index = FindDownloadIndex(info.downloadId);
    if (index < 0) {
        SetCell(list, row, kColRate, rateText);
        return;
    }
    SessionManager* d = downloads->GetDownload(index);
    RunView run;
    d->ReadRunView(run);
    int rate = info.speed;
    if (run.running) {
        rate = run.speed;
        if (run.speedLimiterOn)
            rateText.Format("%s %s/%s", GetFixedText(20825), (const char*)size, GetFixedText(20575));
    }
    if (run.running && d->url.scheme == kUrlSchemeRtmp)
        ShowMediaProgress(row, (double)d->mediaDuration, run.downloadedDuration, info.downloaded, rate);
    SetCell(list, row, kColRate, rateText);
    __int64 fileSize = downloads->GetAt(index).value;
    if (fileSize > 0)
        SetCell(list, row, kColStatus, PercentText(info.downloaded, fileSize));
    if (rate > 10 && fileSize > 0 && fileSize >= info.downloaded) {
        CString left;
        FormatTimeLeftText((fileSize - info.downloaded) / rate, left);
        SetCell(list, row, kColTimeLeft, left);
    }
}

// A stream's progress is its media position against its duration; without a duration the
// position itself is shown.
void CDownloaderDlg::ShowMediaProgress(int row, double duration, double position, __int64 bytes, int rate)
{
    if (duration > 0) {
        SetCell(list, row, kColStatus, PercentText((__int64)(position * 1000), (__int64)(duration * 1000)));
        if (position > 0 && bytes > 0 && rate > 0) {
            CString left;
            FormatTimeLeftText((__int64)((duration / position - 1) * (double)bytes / rate), left);
            SetCell(list, row, kColTimeLeft, left);
        }
    } else {
        CString text;
        FormatTimeLeftText((__int64)position, text);
        SetCell(list, row, kColStatus, text);
    }
}

void CDownloaderDlg::OnMediaDuration(long id)
{
    int index = FindDownloadIndex(id);
    int row = FindRow(id);
    if (index < 0 || row < 0)
        return;
    __int64 duration = downloads->GetDownload(index)->mediaDuration;
    if (duration < 0)
        return;
    long hours = (long)(duration / 3600);
    int minutes = (int)(duration % 3600 / 60), seconds = (int)(duration % 60);
    CString text;
    if (hours)
        text.Format(GetFixedText(20421), hours, minutes);
    else if (minutes)
        text.Format(GetFixedText(20422), minutes, seconds);
    else
        text.Format(GetFixedText(20423), seconds);
    SetCell(list, row, kColSize, text);
    KeepSortOrder(kColSize);
}

void CDownloaderDlg::OnDescriptionChanged(long id)
{
    int index = FindDownloadIndex(id);
    if (index < 0)
        return;
    SessionManager* d = downloads->GetDownload(index);
    CString description = d->url.description ? d->url.description : "";
    d->SetDescription(description);
    int row = FindRow(id);
    if (row < 0)
        return;
    UINT codePage = d->url.utf8Description ? CP_UTF8 : CP_ACP;
    WideString wide;
    wide.AssignMultiByte(description, codePage);
    SetCellW(list, row, kColDescription, wide.GetText());
    KeepSortOrder(kColDescription);
}

void CDownloaderDlg::OnLastTryChanged(long id)
{
    int index = FindDownloadIndex(id);
    int row = FindRow(id);
    if (index >= 0 && row >= 0) {
        SetCell(list, row, kColLastTry, downloads->GetDownload(index)->url.lastTryDate);
        KeepSortOrder(kColLastTry);
    }
}

void CDownloaderDlg::OnRefererChanged(long id)
{
    int index = FindDownloadIndex(id);
    int row = FindRow(id);
    if (index >= 0 && row >= 0) {
        SetCell(list, row, kColReferer, downloads->GetDownload(index)->url.referer);
        KeepSortOrder(kColReferer);
    }
}

void CDownloaderDlg::OnDownloadChanged(long id)
{
    int index = FindDownloadIndex(id);
    if (index < 0)
        return;
    // The Scheduler dialog shows the address too.
    if (SchedulerWindowHandle && IsWindow(SchedulerWindowHandle))
        PostMessageA(SchedulerWindowHandle, WM_COMMAND, ID_ADDRESS_CHANGED, id);
    SessionManager* d = downloads->GetDownload(index);
    if (d->url.localFileNameW.IsEmpty())
        return;
    if (FollowCategoryOfExtension(index))
        return;
    // A finished download's file is its own: it is never renamed away from itself.
    if (d->status != kStatusComplete) {
        WideString name = d->url.localFileNameW;
        downloads->MakeUniqueLocalFileName(name, nullptr, index, NULL);
        if (_wcsicmp(name.GetText(), d->url.localFileNameW.GetText()) != 0)
            d->SetLocalName(name.GetText());
    }
    int row = FindRow(id);
    if (row < 0)
        return;
    // The documents folder is shown by its last component, as the list shows it.
    WideString saveTo(d->url.localFileNameW.GetText());
    if (DocumentsFolderKnown && g_documentsFolder.GetText() && *g_documentsFolder.GetText())
        saveTo.ReplaceAll(g_documentsFolder.GetText(), g_documentsFolderName.GetText());
    SetCellW(list, row, kColSaveTo, saveTo.GetText());
    WideString display;
    d->GetDisplayFileName(display);
    SetCellW(list, row, kColFileName, display.GetText());
    KeepSortOrder(kColFileName);
    KeepSortOrder(kColSaveTo);
}


// A category the user did not fix follows the name's extension; the file moves to the new
// category's folder unless the user chose the folder.  True when the category changed.
bool CDownloaderDlg::FollowCategoryOfExtension(int index)
{
    SessionManager* d = downloads->GetDownload(index);
    if (d->url.CISBU)
        return false;
    std::wstring folder, stem, extension;
    SplitName(d->url.localFileNameW.GetText(), folder, stem, extension);
    if (extension.size() < 2)
        return false;
    WideString categoryFolder;
    int categoryId = 0;
    if (!categories.FindByExtension(WideToNarrow(extension.c_str() + 1), categoryFolder, categoryId)) {
        GetDefaultDownloadFolder(categoryFolder);
        categoryId = 0;
    }
    if ((DWORD)categoryId == d->url.categoryID)
        return false;
    if (!d->url.bPHSBU && d->status != kStatusComplete) {
        std::wstring path = categoryFolder.GetText();
        if (!path.empty() && path.back() != L'\\')
            path += L'\\';
        WideString unique((path + stem + extension).c_str());
        downloads->MakeUniqueLocalFileName(unique, nullptr, index, NULL);
        d->SetLocalName(unique.GetText());
    }
    d->SetCategory((DWORD)categoryId);
    HTREEITEM shown = tree.GetSafeHwnd() ? tree.GetSelectedItem() : NULL;
    int branch = shown ? tree.GetStatusBranch(shown) : 0;
    if ((branch == 1 || branch == 3) && tree.IsCategoryNode(shown)) {
        int row = FindRow(d->id);
        if (row >= 0) {
            SendMessageA(list.GetSafeHwnd(), LVM_DELETEITEM, row, 0);
        } else {
            list.AddItem(d, TRUE, TRUE);
            if (sortOrder)
                SortUrlList(sortOrder);
        }
    }
    return true;
}

// The name the address gives now: taken when it brings an extension the current name lacks.
void CDownloaderDlg::OnRecheckLocalName(long id)
{
    int index = FindDownloadIndex(id);
    if (index < 0)
        return;
    SessionManager* d = downloads->GetDownload(index);
    try {
        CString address;
        d->url.ToString(address, TRUE);
        UH parsed;
        SessionManager derived;
        WideString path;
        if (parsed.Parse(address, d->url.codePage) && parsed.SetSmUrl(&derived, FALSE) == 0 &&
            derived.GetDefaultlocalName(&categories, path, 0) == 0) {
            std::wstring folder, stem, extension, oldFolder, oldStem, oldExtension;
            SplitName(path.GetText(), folder, stem, extension);
            SplitName(d->url.localFileNameW.GetText(), oldFolder, oldStem, oldExtension);
            if (!stem.empty() && extension.size() > 1 && _wcsicmp(extension.c_str(), oldExtension.c_str()) != 0)
                d->SetLocalName(path.GetText());
        }
    } catch (...) {
        // The name stays as it was; the row is brought up to date all the same.
    }
    OnDownloadChanged(id);
}

// The local name's extension follows the reply's content type, then everything of 5065.
void CDownloaderDlg::OnCheckFileType(long id)
{
    int index = FindDownloadIndex(id);
    if (index < 0)
        return;
    SessionManager* d = downloads->GetDownload(index);
    CString type = !d->url.checkedContentType.IsEmpty() ? d->url.checkedContentType
                                                         : CString(d->url.contentType ? d->url.contentType : "");
    if (type.IsEmpty() || d->url.dispositionName.Find('.') >= 0 || d->url.localFileNameW.IsEmpty())
        return;
    WideString proposed = d->url.localFileNameW;
    if (d->FixExtensionByContentType(nullptr, type, proposed) == 1)
        return;
    // A name the source chose is changed only when the user agrees; a quiet run asks no one and
    // keeps it.
    bool chosenName = !d->requestedName.IsEmpty();
    if (!d->queueId && chosenName && d->url.contentType && *d->url.contentType) {
        if (d->unattended)
            return;
        std::wstring folder, stem, ext;
        SplitName(d->url.localFileNameW.GetText(), folder, stem, ext);
        std::wstring newFolder, newStem, newExt;
        SplitName(proposed.GetText(), newFolder, newStem, newExt);
        CString oldName(WideToNarrow((stem + ext).c_str())), newName(WideToNarrow((newStem + newExt).c_str()));
        int firstDot = newName.Find('.');
        CString text;
        text.Format(GetFixedText(20513), (const char*)oldName, d->url.contentType,
                    firstDot >= 0 ? (const char*)newName.Mid(firstDot + 1) : (const char*)newName);
        if (OrxMessageBox(m_hWnd, text, "Orvex", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST | MB_SETFOREGROUND) != IDYES)
            return;
    }
    d->url.typeChecked = 1;
    WideString derived;
    d->GetDefaultlocalName(nullptr, derived, 0);
    d->FixExtensionByContentType(nullptr, type, derived);
    std::wstring folder, stem, ext, dFolder, dStem, dExt;
    SplitName(d->url.localFileNameW.GetText(), folder, stem, ext);
    SplitName(derived.GetText(), dFolder, dStem, dExt);
    if (_wcsicmp(dExt.c_str(), L".htm") == 0 || _wcsicmp(dExt.c_str(), L".html") == 0)
        return;
    WideString name((chosenName ? stem + dExt : dStem + dExt).c_str());
    SanitizeLocalFileName(name);
    d->SetLocalName((folder + name.GetText()).c_str());
    OnDownloadChanged(id);
}
