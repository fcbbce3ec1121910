// app/CDownloaderDlgAddressWait.cpp
// The wait for a new address of an expired download (its start after a failed run, its stop, the
// address the Download File Info dialog says is the awaited one) and the hand-overs the user
// cancelled in that dialog.
#include "app/CDownloaderDlg.h"
#include "app/CancelledDownloads.h"
#include "app/IntakeRecords.h"
#include "dialogs/CDownload.h"
#include "dialogs/CStopWaitingDlg.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "integration/TakeOverReport.h"
#include "platform/OrxMessageBox.h"
#include <memory>
#include <string>

namespace {

// Sent by a download's run that failed on an address that may have expired.
const WPARAM kAddressWaitFailed = 5219;
// To the window itself: open Download File Info dialogs are checked against the exceptions.
const WPARAM kRecheckDownloadDialogs = 5213;

CancelledDownloads* g_cancelledDownloads = nullptr;

std::wstring Wide(const char* text)
{
    return WideString(text ? text : "").GetText();
}

// Only a web address is handed to the browser: the hand-over values come from other programs.
bool IsWebPage(const char* address)
{
    return address && (_strnicmp(address, "http://", 7) == 0 || _strnicmp(address, "https://", 8) == 0);
}

} // namespace

// The page the user is sent to for a new address, first match: the owner page; the referrer when
// the download's own address gave a web page; the browser's first request when that gave a web
// page; unless the hand-over marks say the address came from no page, the referrer (unless it is
// withheld) or the address itself.  Only http and https pages count.  The address is given
// without its login, as it goes on a browser's command line.
CString CDownloaderDlg::WaitPageOf(URL& url)
{
    if (IsWebPage(url.owWPage))
        return url.owWPage;
    const bool hasReferer = url.referer && *url.referer;
    if (url.pageMark1 && url.pageMark2 && hasReferer && IsWebPage(url.referer))
        return CString(url.referer);
    if (url.originalPage && IsWebPage(url.Url0))
        return url.Url0;
    if (url.cFlags & (0x40 | 0x100))
        return CString();
    if (hasReferer && !(url.suppressReferer1 && url.suppressReferer2))
        return IsWebPage(url.referer) ? CString(url.referer) : CString();
    CString own;
    url.ToString(own, FALSE);
    return IsWebPage(own) ? own : CString();
}

namespace {

} // namespace

CancelledDownloads* GetCancelledDownloads()
{
    return g_cancelledDownloads;
}

void SetCancelledDownloads(CancelledDownloads* list)
{
    g_cancelledDownloads = list;
}

bool CDownloaderDlg::DispatchAddressWaitCommand(WPARAM id, LPARAM lParam)
{
    switch (id) {
    case kAddressWaitFailed:
        OnAddressWaitFailed((long)lParam, false);
        return true;
    case 5225:  // the list's "Refresh download address"
        OnAddressWaitFailed((long)lParam, true);
        return true;
    case 5224:  // ID_SHOW_ADDRESS_UPDATED
        OnShowAddressUpdated((long)lParam);
        return true;
    case ID_STOP_WAITING:
        waitingDownloadId = 0;
        waitPageAddress.Empty();
        // The notice closes itself after telling.
        stopWaitingDialog = NULL;
        return true;
    case ID_NEW_ADDRESS_RECEIVED:
        SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, OnNewAddressReceived((long)lParam));
        return true;
    case ID_CANCEL_AUTO_DOWNLOAD:
        OnCancelAutoDownload(lParam);
        return true;
    case ID_SEND_TAKEOVER_REPORT:
        HandleTakeOverReportCommand(lParam);
        return true;
    }
    return false;
}

bool CDownloaderDlg::IsAwaitedRefreshPage(const CString& url)
{
    return waitingDownloadId != 0 && !waitPageAddress.IsEmpty() && url.CompareNoCase(waitPageAddress) == 0;
}

// byUser: the list's command (5225), else a failed run (5219).
void CDownloaderDlg::OnAddressWaitFailed(long id, bool byUser)
{
    int index = FindDownloadIndex(id);
    if (index < 0)
        return;
    SessionManager* d = downloads->GetDownload(index);
    WideString name;
    d->GetDisplayFileName(name);
    if (waitingDownloadId != 0) {
        // Only one download waits: this one's request is only told.
        if (byUser)
            OrxMessageBoxW(NULL, Wide(GetFixedText(20873)).c_str(), Wide(GetFixedText(20872)).c_str(),
                           MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
        else if (d->url.lastResult && *d->url.lastResult)
            OrxMessageBoxW(NULL, Wide(d->url.lastResult).c_str(), name.GetText(),
                           MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
        return;
    }
    waitingDownloadId = id;
    if (byUser)
        d->url.LoadExtraValuesFromReg(id);
    waitPageAddress = WaitPageOf(d->url);
    std::wstring text;
    if (byUser) {
        text = Wide(GetFixedText(20874));
        refreshRequested = 1;
    } else {
        text = Wide(GetFixedText(20867)) + L"\r\n" + name.GetText() + L"\r\n" + Wide(GetFixedText(20869)) + L"\r\n\r\n" +
               Wide(GetFixedText(IsWebPage(d->url.owWPage) ? 20874 : 20876));
        refreshRequested = 0;
    }
    if (OrxMessageBoxW(NULL, text.c_str(), name.GetText(), MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND) !=
        IDOK) {
        waitingDownloadId = 0;
        waitPageAddress.Empty();
        return;
    }
    if (!waitPageAddress.IsEmpty())
        OpenUrlInBrowser(NULL, waitPageAddress);
    stopWaitingDialog = GetIntakeDialogs().ShowStopWaiting(m_hWnd, name.GetText());
}

bool CDownloaderDlg::OnReloadLA(UINT id)
{
    if (id != 11072)
        return false;
    try {
        const int row = list.GetSafeHwnd() ? list.GetNextItem(-1, LVNI_SELECTED) : -1;
        if (row >= 0)
            SendMessageA(m_hWnd, WM_COMMAND, 5225, (LPARAM)list.GetItemData(row));
    } catch (...) {
        errorLog.Write("Unk err in CDDlg::OnReloadLA\n", 1);
    }
    return true;
}

void CDownloaderDlg::OnShowAddressUpdated(long id)
{
    int index = FindDownloadIndex(id);
    if (index < 0)
        return;
    WideString name;
    downloads->GetDownload(index)->GetDisplayFileName(name);
    OrxMessageBoxW(NULL, Wide(GetFixedText(20875)).c_str(), name.GetText(),
                   MB_OK | MB_ICONINFORMATION | MB_TOPMOST | MB_SETFOREGROUND);
}

// 1: the waiting download took the address and the sender discards its download (also when
// nothing waits or the address cannot be taken); 0: the new download replaced the waiting one.
LRESULT CDownloaderDlg::OnNewAddressReceived(long id)
{
    if (waitingDownloadId == 0 || id == waitingDownloadId)
        return 1;
    int w = FindDownloadIndex(waitingDownloadId);
    int n = FindDownloadIndex(id);
    if (w < 0 || n < 0)
        return 1;
    const long waitingId = waitingDownloadId;
    TakeAwaitedAddress(downloads->GetDownload(w), downloads->GetDownload(n), true);
    return FindDownloadIndex(waitingId) >= 0 ? 1 : 0;
}

void CDownloaderDlg::OnCancelAutoDownload(LPARAM key)
{
    std::unique_ptr<CancelledAutoDownload> record(
        static_cast<CancelledAutoDownload*>(PayloadTable::Take(kPayloadCancelledDownload, key)));
    CancelledDownloads* cancelled = GetCancelledDownloads();
    if (!record || !cancelled)
        return;
    const CString host = record->host;
    const CString address = record->address;
    const bool ask = ReadSettingDword("DontShowDlgOnCancel", 0) == 0;
    if (cancelled->CheckAndCount(address)) {
        if (ask)
            cancelled->RunCancelDialog(host, address, *record, 0);
        return;
    }
    CString addressMask, hostMask;
    bool hostMaskApplies = false;
    if (!cancelled->FindRecentSiteMask(host, address, addressMask, hostMask, hostMaskApplies) || !ask)
        return;
    cancelled->RunCancelDialog(hostMaskApplies ? hostMask : host, addressMask, *record, 1);
    // Open dialogs of addresses the user has just excepted close.
    PostMessageA(m_hWnd, WM_COMMAND, kRecheckDownloadDialogs, 0);
}
