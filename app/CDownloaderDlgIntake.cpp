// app/CDownloaderDlgIntake.cpp
// Addresses coming in: the "IsActive" signal, the add-address command, the records of
// WM_PROCESS_NEW_URL, the link receiver, the command line and a second instance.
#include "app/CDownloaderDlg.h"
#include "app/COleListCtrlDropTarget.h"
#include "app/DownloaderCmdLine.h"
#include "app/IntakeFaultPoint.h"
#include "urlmodel/InterceptedLinkMemory.h"
#include "app/LinkFileName.h"
#include "app/MainWndCommands.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/LocalFileName.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include "platform/TextHelpers.h"
#include "platform/mfc/CException.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/SiteValueTable.h"
#include "urlmodel/UH.h"
#include "engine/DownloadMessages.h"
#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const int kMaxAddress = 2000;

// The system's 2000-byte buffer: the value read when it fits with its terminator.
bool ReadBoundedString(const char* name, CString& out)
{
    if (!g_orxRegKey)
        return false;
    char buffer[kMaxAddress];
    DWORD size = sizeof(buffer), type = 0;
    if (RegQueryValueExA(g_orxRegKey, name, NULL, &type, (BYTE*)buffer, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    buffer[size < sizeof(buffer) ? size : sizeof(buffer) - 1] = 0;
    out = buffer;
    return true;
}

// The same for a path written by the wide calls: at most 2000 characters with the terminator.
bool ReadBoundedWideString(const wchar_t* name, WideString& out)
{
    if (!g_orxRegKey)
        return false;
    wchar_t buffer[kMaxAddress];
    DWORD size = sizeof(buffer), type = 0;
    if (RegQueryValueExW(g_orxRegKey, name, NULL, &type, (BYTE*)buffer, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    buffer[size / sizeof(wchar_t) < kMaxAddress ? size / sizeof(wchar_t) : kMaxAddress - 1] = 0;
    out = buffer;
    return true;
}

bool IsWebAddress(const char* text)
{
    return std::strlen(text) >= 4 && (_strnicmp(text, "http:/", 6) == 0 || _strnicmp(text, "https:/", 7) == 0);
}

void ShowUnknownError(HWND owner, const char* caption)
{
    OrxMessageBox(owner, GetFixedText(20217), caption, MB_ICONWARNING | MB_SETFOREGROUND);
}

bool IsRtmp(const char* address)
{
    return _strnicmp(address, "rtmp://", 7) == 0;
}

bool IsFtpAddress(const char* address)
{
    return address && _strnicmp(address, "ftp://", 6) == 0;
}

WideString WideFromSystemText(const CString& text)
{
    WideString out;
    if (!text.IsEmpty())
        out.AssignMultiByte(text, CP_ACP);
    return out;
}

// The owner page's and the browser's first request's values of a link, each that is given.
void CopyOwnerPageAndFirstUrl(URL& url, const IncomingLink& link)
{
    const struct {
        CString URL::*field;
        const CString& value;
    } values[] = {
        {&URL::owWPage, link.ownerPage},   {&URL::owWPCookies, link.ownerCookies}, {&URL::owWPUser, link.ownerUser},
        {&URL::owWPEncPwd, link.ownerPassword}, {&URL::Url0, link.firstUrl},     {&URL::U0_PD, link.firstPostData},
        {&URL::U0_c, link.firstCookies},   {&URL::U0_u, link.firstUser},           {&URL::U0_EncP, link.firstPassword},
        {&URL::U0_PDMT, link.firstPostDataType},
    };
    for (const auto& v : values)
        if (!v.value.IsEmpty())
            url.*(v.field) = v.value;
}

} // namespace

bool CDownloaderDlg::OnIntakeWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_NEW_URL_MSG:
        OnNewUrl();
        *pResult = 0;
        return true;
    case WM_HANDED_OVER_ADDRESS:
        OnHandedOverAddress(lParam);
        *pResult = 0;
        return true;
    case WM_PROCESS_NEW_URL:
    case WM_PROCESS_NEW_URL2: {
        NewAddressRecord* record = static_cast<NewAddressRecord*>(PayloadTable::Take(kPayloadNewAddress, wParam));
        if (record && message == WM_PROCESS_NEW_URL)
            ProcessOnNewUrl(record);
        else if (record)
            ProcessOnNewUrl2(record);
        *pResult = 0;
        return true;
    }
    case WM_TRANSMITTED_LINK: {
        TransmittedLink* link = static_cast<TransmittedLink*>(PayloadTable::Take(kPayloadTransmittedLink, lParam));
        *pResult = link ? OnTransmittedLink(link) : 0;
        return true;
    }
    case WM_PROBE_CONTENT_TYPE: {
        CString* text = static_cast<CString*>(PayloadTable::Take(kPayloadProbeText, lParam));
        if (text && FindDownloadIndex((long)wParam) >= 0)
            ProbeContentType((long)wParam, *text, TRUE, FALSE, TRUE);
        delete text;
        *pResult = 0;
        return true;
    }
    case WM_SET_ITEM_ICON: {
        int row = FindRow((long)lParam);
        LVITEMA item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        item.iImage = (int)wParam;
        *pResult = row >= 0 ? SendMessageA(list.GetSafeHwnd(), LVM_SETITEMA, 0, (LPARAM)&item) : 0;
        return true;
    }
    case WM_DRAWCLIPBOARD:
        OnDrawClipboard();
        *pResult = 0;
        return true;
    case WM_CHANGECBCHAIN:
        if ((HWND)wParam == nextClipboardViewer)
            nextClipboardViewer = (HWND)lParam;
        else if (nextClipboardViewer) {
            DWORD_PTR answer = 0;
            SendMessageTimeoutA(nextClipboardViewer, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG, 500,
                                &answer);
        }
        *pResult = 0;
        return true;
    case WM_TIMER: {
        if (wParam == 23) {
            // One shot: the Download File Info dialogs are asked once more.
            KillTimer(m_hWnd, 23);
            SendMessageA(m_hWnd, WM_COMMAND, ID_CLOSE_EXCLUDED_DLGS, 0);
            *pResult = 0;
            return true;
        }
        if (wParam != kExitWhenDoneTimer)
            return false;
        int index = FindDownloadIndex(exitWhenDoneId);
        if ((index < 0 || !downloads->GetDownload(index)->IsBusy()) && !HandedOverRunsBusy()) {
            KillTimer(m_hWnd, kExitWhenDoneTimer);
            OnExit();
        }
        *pResult = 0;
        return true;
    }
    case WM_DESTROY:
        ChangeClipboardChain(m_hWnd, nextClipboardViewer);
        nextClipboardViewer = NULL;
        delete listDropTarget;
        listDropTarget = nullptr;
        return false;
    }
    return false;
}

void CDownloaderDlg::TakeCommandLineAddress()
{
    nextClipboardViewer = SetClipboardViewer(m_hWnd);
    listDropTarget = new COleListCtrlDropTarget(this);
    listDropTarget->Register(list.GetSafeHwnd());
    if (!cmdLine)
        return;
    exitWhenDoneMark = cmdLine->exitWhenDone;
    hangUpWhenDoneMark = cmdLine->hangUpWhenDone;
    if (!cmdLine->urlGiven)
        return;
    bool taken = false;
    if (cmdLine->url.GetLength() > 6) {
        IncomingLink link;
        link.address = cmdLine->url;
        link.quiet = cmdLine->quiet != 0;
        link.unattended = cmdLine->quiet != 0 || cmdLine->exitWhenDone != 0;
        link.folder = !cmdLine->folderW.IsEmpty() ? cmdLine->folderW : WideFromSystemText(cmdLine->folder);
        link.fileName = !cmdLine->localNameW.IsEmpty() ? cmdLine->localNameW : WideFromSystemText(cmdLine->localName);
        link.addOnly = cmdLine->addOnly != 0;
        taken = OnCommandLineUrl(link) != 0;
    }
    // With /q the program runs for its command-line download: when there is none, nothing would
    // ever end it.  It ends at once, as a failed download does.
    if (!taken && cmdLine->exitWhenDone && exitWhenDoneId < 0) {
        cmdLine->TellRefusedAddress();
        exitWhenDoneFailed = 1;
        exitWhenDoneMark = 0;
        ArmTimer(kExitWhenDoneTimer, 200);
    }
}

void CDownloaderDlg::OnNewUrl()
{
    NewAddressRecord* record = nullptr;
    try {
        record = new NewAddressRecord;
        if (!ReadBoundedString("LastUrl", record->address)) {
            delete record;
            return;
        }
        CString referrer;
        bool haveReferrer = ReadBoundedString("LastReferer", referrer);
        if (g_orxRegKey)
            RegDeleteValueA(g_orxRegKey, "LastReferer");
        if (haveReferrer && IsWebAddress(referrer))
            record->referrer = referrer;
        CString cookie;
        if (GetLastCookie(cookie))
            record->cookie = cookie;
        LPARAM key = PayloadTable::Put(kPayloadNewAddress, record);
        if (!key || !PostMessageA(m_hWnd, WM_PROCESS_NEW_URL, key, 0)) {
            PayloadTable::Take(kPayloadNewAddress, key);
            delete record;
        }
        return;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    delete record;
    errorLog.Write("Unker in CDwnlDlg 3975\n", 1);
    ShowUnknownError(m_hWnd, "OnNewUrl()");
}

bool CDownloaderDlg::GetLastCookie(CString& cookie)
{
    try {
        if (!g_orxRegKey)
            return false;
        DWORD size = 0, type = 0;
        if (RegQueryValueExA(g_orxRegKey, "LastCookie", NULL, &type, NULL, &size) != ERROR_SUCCESS) {
            RegDeleteValueA(g_orxRegKey, "LastCookie");
            return false;
        }
        std::vector<char> buffer(size + 1, 0);
        LONG rc = RegQueryValueExA(g_orxRegKey, "LastCookie", NULL, &type, (BYTE*)buffer.data(), &size);
        RegDeleteValueA(g_orxRegKey, "LastCookie");
        if (rc != ERROR_SUCCESS || type != REG_SZ)
            return false;
        buffer[size < buffer.size() ? size : buffer.size() - 1] = 0;
        cookie = buffer.data();
        return !cookie.IsEmpty();
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::GetLastCookie()\n", 1);
        return false;
    }
}

void CDownloaderDlg::AddUrl(const char* text)
{
    try {
        CString initial = text && *text && std::strlen(text) < (size_t)kMaxAddress ? text : "";
        CString address, user, password;
        bool withLogin = false;
        if (!GetIntakeDialogs().AskAddress(m_hWnd, initial, address, withLogin, user, password))
            return;
        NewAddressRecord* record = new NewAddressRecord;
        record->address = address;
        if (withLogin) {
            record->user = user;
            record->password = password;
        } else if (IsFtpAddress(address)) {
            // The anonymous login is FTP's: other schemes get none of their own, so a stored site
            // login applies as for an address from any other source.
            record->user = "anonymous";
            record->password = GetAnonymousPassword();
        }
        LPARAM key = PayloadTable::Put(kPayloadNewAddress, record);
        if (!key || !PostMessageA(m_hWnd, WM_PROCESS_NEW_URL, key, 0)) {
            PayloadTable::Take(kPayloadNewAddress, key);
            delete record;
        }
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("Unkerr in CDwnlDlg 3990\n", 1);
    } catch (...) {
        errorLog.Write("Unkerr in CDwnlDlg 3990\n", 1);
    }
}

void CDownloaderDlg::ProcessOnNewUrl(NewAddressRecord* record)
{
    SessionManager* added = nullptr;
    try {
        if (record->address.GetLength() >= kMaxAddress)
            record->address = record->address.Left(kMaxAddress - 1);
        const char* address = record->address;
        WideString replaceable;
        if (!IsRtmp(address)) {
            int duplicate = downloads->GetIndexIfUrlInArray(address, record->referrer, 0);
            if (duplicate >= 0) {
                int choice = AskDuplicateAction(address);
                if (choice == kDuplicateSkip) {
                    delete record;
                    return;
                }
                if (choice == kDuplicateResume) {
                    delete record;
                    ResumeExisting(duplicate);
                    return;
                }
                if (choice == kDuplicateReplace)
                    replaceable = downloads->GetDownload(duplicate)->url.localFileNameW;
            }
        }
        int index = downloads->AddUrl(address, record->referrer, record->cookie, record->postData, NULL, NULL, 0,
                                      NULL, NULL, NULL, NULL);
        if (index < 0) {
            if (index != -2)
                errorLog.Write("CDownlDlg err3683\n", 1);
            delete record;
            return;
        }
        added = downloads->GetDownload(index);
        if (IntakeFailsAfterAdd())
            throw 1;
        if (!replaceable.IsEmpty())
            added->requestedName = replaceable;
        UH parsed;
        bool ownLogin = parsed.Parse(address, 0) && parsed.user[0] && _stricmp(parsed.user, "anonymous") != 0;
        const bool ftp = IsFtpAddress(address);
        if (record->user.IsEmpty()) {
            if (SiteLoginsPtr)
                SiteLoginsPtr->ApplyLogin(*added);
        } else if (!(ownLogin && record->user == "anonymous")) {
            added->SetLogin(record->user,
                            record->password.IsEmpty() && ftp ? GetAnonymousPassword() : record->password);
        }
        // Outside FTP "anonymous" stands for no login: it carries no password.
        if (!ftp && added->url.userName && _stricmp(added->url.userName, "anonymous") == 0 && added->url.password &&
            *added->url.password)
            added->SetLogin("anonymous", "");
        SessionManager* handed = added;
        added = nullptr;
        ShowInitialDownloadDlg(handed, index, address, FALSE, NULL, NULL, FALSE, 0);
        delete record;
        return;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    errorLog.Write("Unknown error during CDownloaderDlg::ProcessOnNewUrl()\n", 1);
    // A download added but never handed on leaves no trace in the array.
    if (added)
        RemoveNewDownload(added);
    delete record;
    ShowUnknownError(m_hWnd, "ProcessOnNewUrl()");
}

void CDownloaderDlg::ProcessOnNewUrl2(NewAddressRecord* record)
{
    try {
        if (record->address.GetLength() >= kMaxAddress)
            record->address = record->address.Left(kMaxAddress - 1);
        const char* address = record->address;
        WideString replaceable;
        int duplicate = downloads->GetIndexIfUrlInArray(address, record->referrer, 0);
        if (duplicate >= 0) {
            int choice = AskDuplicateAction(address);
            if (choice == kDuplicateSkip || choice == kDuplicateResume) {
                delete record->download;
                delete record;
                if (choice == kDuplicateResume)
                    ResumeExisting(duplicate);
                return;
            }
            if (choice == kDuplicateReplace)
                replaceable = downloads->GetDownload(duplicate)->url.localFileNameW;
        }
        SessionManager* download = record->download;
        record->download = nullptr;
        int index = download ? downloads->Add(download) : -1;
        if (index < 0) {
            delete download;
            delete record;
            return;
        }
        if (!replaceable.IsEmpty())
            download->requestedName = replaceable;
        ShowInitialDownloadDlg(download, index, address, FALSE, NULL, NULL, FALSE, 0);
        delete record;
        return;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    errorLog.Write("Unknown error during CDownloaderDlg::ProcessOnNewUrl2()\n", 1);
    ShowUnknownError(m_hWnd, "ProcessOnNewUrl2()");
}

int CDownloaderDlg::OnTransmittedLink(TransmittedLink* link)
{
    int result = 1;
    try {
        if (!(link->flags & kLinkForced) && g_orxRegKey &&
            RegQueryValueExA(g_orxRegKey, "ShowTipOnFirstCatch", NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            WriteSettingDword("ShowTipOnFirstCatch", 1);
        IncomingLink in;
        in.address = link->url;
        in.quiet = (link->flags & kLinkQuiet) != 0;
        in.folder = !link->localPathWide.IsEmpty() ? link->localPathWide : WideFromSystemText(link->localPath);
        if (!link->localFileName.IsEmpty())
            DecodeLinkFileName(link->localFileName, link->url, in.fileName);
        in.addOnly = (link->flags & kLinkAddOnly) != 0;
        in.user = link->user;
        in.password = link->password;
        in.referrer = link->referer;
        in.cookies = link->cookies;
        in.postData = link->postData;
        in.userAgent = link->userAgent;
        in.readyFilePath = link->readyFilePath;
        in.linkText = link->linkText;
        in.extra3 = link->extra3;
        in.extra4 = link->extra4;
        in.firstContentType = link->firstRequestContentType;
        in.ownerPage = link->ownerPage;
        in.ownerCookies = link->ownerCookies;
        in.ownerUser = link->ownerUser;
        in.ownerPassword = link->ownerPassword;
        in.extra8 = link->extra8;
        in.size = link->size;
        in.codePage = link->codePage;
        in.notForced = !(link->flags & kLinkForced);
        in.flags = link->flags;
        in.firstUrl = link->firstUrl;
        in.firstPostData = link->firstPostData;
        in.firstCookies = link->firstCookies;
        in.firstUser = link->firstUser;
        in.firstPassword = link->firstPassword;
        in.firstPostDataType = link->firstPostDataType;
        in.extraHeaders = link->extraHeaders;
        result = OnCommandLineUrl(in);
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("Unknown error during CDownloaderDlg::OnTransmittedLink()\n", 1);
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::OnTransmittedLink()\n", 1);
    }
    delete link;
    return result;
}

bool CDownloaderDlg::MergeIntoWaiting(const IncomingLink& link, SessionManager* waiting)
{
    {
        // Which of the site's cookies replaced which, for the downloads that still carry the old.
        CString address;
        waiting->url.ToString(address, TRUE);
        GetDownloadCookieTable().LearnFromUrls(address, link.address, waiting->url.cookie, link.cookies);
        GetOwnerPageCookieTable().LearnFromUrls(waiting->url.owWPage, link.ownerPage, waiting->url.owWPCookies,
                                                link.ownerCookies);
        GetInitialRequestCookieTable().LearnFromUrls(waiting->url.Url0, link.firstUrl, waiting->url.U0_c,
                                                     link.firstCookies);
    }
    if (!link.referrer.IsEmpty())
        waiting->set_Referer(link.referrer);
    UH parsed;
    if (!parsed.Parse(link.address, link.codePage) || parsed.SetSmUrl(waiting, FALSE))
        return true;
    if (parsed.user[0])
        waiting->SetLogin(parsed.user, parsed.password);
    else
        waiting->SetLogin("anonymous", GetAnonymousPassword());
    waiting->set_Cookie(link.cookies.IsEmpty() ? NULL : (const char*)link.cookies);
    if (!link.postData.IsEmpty()) {
        waiting->url.postDataText = link.postData;
        waiting->url.SetPostData(link.postData, (DWORD)link.postData.GetLength());
        waiting->url.hasPostData = 1;
    } else if (link.flags & kLinkEmptyBody) {
        waiting->url.SetPostData("", 0);
        waiting->url.hasPostData = 1;
        waiting->url.postKeepEmpty = 1;
    }
    waiting->url.st_time = (DWORD)time(NULL);
    CopyOwnerPageAndFirstUrl(waiting->url, link);
    waiting->url.SaveExtraValuesToReg(waiting->id);
    long id = waiting->id;
    waitingDownloadId = 0;
    waitPageAddress.Empty();
    PostMessageA(m_hWnd, WM_COMMAND, refreshRequested == 1 ? 5224 : ID_START_DOWNLOAD, id);
    if (stopWaitingDialog && IsWindow(stopWaitingDialog))
        SendMessageA(stopWaitingDialog, WM_CLOSE, 0, 0);
    stopWaitingDialog = NULL;
    return true;
}

void CDownloaderDlg::FillNewDownload(SessionManager* d, const IncomingLink& link, bool rtmp)
{
    if (!link.user.IsEmpty())
        d->SetLogin(link.user, link.password.IsEmpty() ? GetAnonymousPassword() : link.password);
    if (SiteLoginsPtr)
        SiteLoginsPtr->ApplyLogin(*d);
    if (!link.linkText.IsEmpty() && !(link.flags & kLinkKeepLocalName) && !link.fileName.IsEmpty()) {
        int n = WideCharToMultiByte(CP_UTF8, 0, link.linkText.GetText(), -1, NULL, 0, NULL, NULL);
        std::vector<char> utf8(n > 0 ? n : 1, 0);
        WideCharToMultiByte(CP_UTF8, 0, link.linkText.GetText(), -1, utf8.data(), n, NULL, NULL);
        d->SetDescription(utf8.data());
        d->url.wideDescription = 1;
    }
    if ((link.flags & kLinkEmptyBody) && link.postData.IsEmpty()) {
        d->url.SetPostData("", 0);
        d->url.hasPostData = 1;
        d->url.postKeepEmpty = 1;
    }
    if (!link.readyFilePath.IsEmpty()) {
        d->url.readyFilePath = link.readyFilePath;
        // extra3 belongs to the ready file: without it, it is not kept.
        if (!link.extra3.IsEmpty())
            d->url.extra3 = link.extra3;
    }
    if (!rtmp && !link.extra4.IsEmpty())
        d->url.extra4 = link.extra4;
    if (!rtmp && !link.firstContentType.IsEmpty())
        d->url.FRCType = link.firstContentType;
    if (!link.extraHeaders.IsEmpty())
        d->url.ParseExtraHeaders(link.extraHeaders);
    CopyOwnerPageAndFirstUrl(d->url, link);
    if (!link.extra8.IsEmpty())
        d->url.extra8 = link.extra8;
    // The given name is no path yet: it stays aside (the dialog's initial name, the composed path)
    // until the folder and name are decided, so a run that ends meanwhile never lands on it.
    d->url.FRFileSize = link.size;
    d->url.st_time = (DWORD)time(NULL);
    d->url.cFlags = link.flags;
}

int CDownloaderDlg::OnCommandLineUrl(const IncomingLink& link)
{
    try {
        if (link.address.GetLength() >= kMaxAddress)
            return 0;
        const char* address = link.address;
        SessionManager* waiting = nullptr;
        if (waitingDownloadId > 0) {
            int w = FindDownloadIndex(waitingDownloadId);
            waiting = w >= 0 ? downloads->GetDownload(w) : nullptr;
            if (waiting && waiting->url.FRFileSize != 0 && waiting->url.FRFileSize == link.size)
                return MergeIntoWaiting(link, waiting) ? 1 : 0;
        }
        bool rtmp = IsRtmp(address);
        WideString replaceable;
        // Given again on the quiet road with its folder (the main job run a second time after a
        // kill or a stop), a listed download goes on where it stopped in place of a second copy
        // under a numbered name.  The duplicate settings are not asked and not changed.  An rtmp
        // address too: its time ranges and keyframe records resume like a file's byte ranges.
        if (link.quiet && !waiting && !link.folder.IsEmpty()) {
            int listed = FindListedInFolder(link);
            if (listed >= 0)
                return GoOnQuietly(listed);
        }
        if (!link.quiet && !waiting && !rtmp) {
            int duplicate = downloads->GetIndexIfUrlInArray(address, link.referrer, (int)link.codePage);
            if (duplicate >= 0) {
                int choice = AskDuplicateAction(address);
                if (choice == kDuplicateSkip) {
                    // The browser may hand the same link over again: it is not a repeated catch.
                    GetInterceptedLinkMemory().Reset();
                    return 1;
                }
                if (choice == kDuplicateResume) {
                    ResumeExisting(duplicate);
                    return 1;
                }
                if (choice == kDuplicateReplace)
                    replaceable = downloads->GetDownload(duplicate)->url.localFileNameW;
            }
        }
        int index = rtmp ? downloads->AddFromParts(address, link.referrer, link.userAgent, link.firstContentType,
                                                   link.extra4, link.ownerPage, link.cookies)
                         : downloads->AddUrl(address, link.referrer, link.cookies, link.postData, NULL,
                                             link.userAgent, (int)link.codePage, NULL, NULL, NULL, NULL);
        if (index < 0) {
            if (index != -2)
                errorLog.Write("DwnlDlg err 7641\n", 1);
            return 0;
        }
        SessionManager* download = downloads->GetDownload(index);
        if (!replaceable.IsEmpty())
            download->requestedName = replaceable;
        FillNewDownload(download, link, rtmp);
        // The quiet command line (a second start's too: neither has link flags) knows a download
        // again by the address it was given, which a redirect of the whole download replaces in
        // its record.  A browser's link keeps the first address it brings, or none.
        if (link.quiet && link.flags == 0 && !rtmp && download->url.Url0.IsEmpty())
            download->url.ToString(download->url.Url0, FALSE);
        if (link.unattended)
            download->unattended = 1;  // no box waits for an answer in a quiet run
        // A name from outside is a name in its folder, and a folder from outside a whole path: a
        // relative one would mean whatever this instance's current folder is.
        WideString fileName = link.fileName;
        SanitizeLocalFileName(fileName);
        WideString folder = IsFullPath(link.folder.GetText()) ? link.folder : WideString();
        if (link.addOnly)
            return AddSilently(download, link, folder.GetText(), fileName.GetText());
        return ShowInitialDownloadDlg(download, index, address, link.quiet, folder.GetText(), fileName.GetText(),
                                      link.notForced, link.flags);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    errorLog.Write("Unknown error during CDownloaderDlg::OnCommandLineUrl()\n", 1);
    ShowUnknownError(m_hWnd, "OnCommandLineUrl()");
    return 0;
}

bool CDownloaderDlg::OnUrlFromSecondInstanceFull(LPARAM flags)
{
    CString address;
    WideString folder, fileName;
    bool haveAddress = g_orxRegKey && ReadBoundedString("LastUrlCmdLine", address);
    ReadBoundedWideString(L"LastDirCmdLine", folder);
    ReadBoundedWideString(L"LastFileCmdLine", fileName);
    if (g_orxRegKey) {
        RegDeleteValueA(g_orxRegKey, "LastUrlCmdLine");
        RegDeleteValueA(g_orxRegKey, "LastDirCmdLine");
        RegDeleteValueA(g_orxRegKey, "LastFileCmdLine");
    }
    if (!haveAddress)
        return false;
    HandedOverAddress* handed = new HandedOverAddress;
    handed->hangUpWhenDone = (flags & 2) != 0;
    IncomingLink& link = handed->link;
    link.address = address;
    link.quiet = (flags & 1) != 0;
    link.unattended = link.quiet;
    link.folder = folder;
    link.fileName = fileName;
    link.addOnly = (flags & 4) != 0;
    // The second start waits for this answer; the address itself may ask questions and needs the
    // whole list, so it is taken once the answer has gone.
    LPARAM key = PayloadTable::Put(kPayloadHandedOverAddress, handed);
    if (!key || !PostMessageA(m_hWnd, WM_HANDED_OVER_ADDRESS, 0, key)) {
        PayloadTable::Take(kPayloadHandedOverAddress, key);
        delete handed;
        return false;
    }
    return true;
}

void CDownloaderDlg::OnHandedOverAddress(LPARAM key)
{
    HandedOverAddress* handed = static_cast<HandedOverAddress*>(PayloadTable::Take(kPayloadHandedOverAddress, key));
    if (!handed)
        return;
    // The download it starts is the one whose end hangs up (the mark every start takes).
    if (handed->hangUpWhenDone)
        hangUpWhenDoneMark = 1;
    std::vector<long> before = BusyDownloadIds();
    OnCommandLineUrl(handed->link);
    delete handed;
    // What another start handed over runs here: a program that ends once its own download is done
    // would cut it off, so that end waits for it too.
    for (long id : BusyDownloadIds())
        if (std::find(before.begin(), before.end(), id) == before.end())
            handedOverRuns.push_back(id);
}

std::vector<long> CDownloaderDlg::BusyDownloadIds() const
{
    std::vector<long> ids;
    for (int i = 0; downloads && i < downloads->GetSize(); ++i)
        if (SessionManager* d = downloads->GetDownload(i))
            if (d->IsBusy())
                ids.push_back(d->id);
    return ids;
}

bool CDownloaderDlg::HandedOverRunsBusy()
{
    std::vector<long> still;
    for (long id : handedOverRuns) {
        int index = FindDownloadIndex(id);
        if (index >= 0 && downloads->GetDownload(index)->IsBusy())
            still.push_back(id);
    }
    handedOverRuns.swap(still);
    return !handedOverRuns.empty();
}
