// app/CDownloaderDlgAddressWait.cpp
// The wait for a new address of an expired download (its start after a failed run, its stop, the
// address the Download File Info dialog says is the awaited one) and the hand-overs the user
// cancelled in that dialog.
#include "app/CDownloaderDlg.h"
#include "app/CancelledDownloads.h"
#include "app/IntakeRecords.h"
#include "app/MainWndPayloads.h"
#include "dialogs/CDownload.h"
#include "dialogs/CStopWaitingDlg.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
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

// The page the user is sent to for a new address: the owner page, else (unless the hand-over
// marks say the address came from no page) the referrer or the address itself.  The address is
// given without its login, as it goes on a browser's command line.
CString WaitPageOf(URL& url)
{
    if (!url.owWPage.IsEmpty())
        return url.owWPage;
    if (url.cFlags & (0x40 | 0x100))
        return CString();
    if (url.referer && *url.referer)
        return CString(url.referer);
    CString own;
    url.ToString(own, FALSE);
    return own;
}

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
        OnAddressWaitFailed((long)lParam);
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
    }
    return false;
}

void CDownloaderDlg::OnAddressWaitFailed(long id)
{
    int index = FindDownloadIndex(id);
    if (index < 0)
        return;
    SessionManager* d = downloads->GetDownload(index);
    WideString name;
    d->GetDisplayFileName(name);
    if (waitingDownloadId != 0) {
        // Only one download waits: this one's failure is only told.
        if (d->url.lastResult && *d->url.lastResult)
            OrxMessageBoxW(NULL, Wide(d->url.lastResult).c_str(), name.GetText(),
                           MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
        return;
    }
    waitingDownloadId = id;
    waitPageAddress = WaitPageOf(d->url);
    refreshRequested = 0;
    std::wstring text = Wide(GetFixedText(20867)) + L"\r\n" + name.GetText() + L"\r\n" + Wide(GetFixedText(20869)) +
                        L"\r\n\r\n" + Wide(GetFixedText(d->url.owWPage.IsEmpty() ? 20876 : 20874));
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
