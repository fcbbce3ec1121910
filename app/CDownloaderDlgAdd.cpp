// app/CDownloaderDlgAdd.cpp
// The add-download core every new download ends in, the duplicate policy and the content-type
// probe of links a browser handed over tentatively.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "app/ContentProbe.h"
#include "urlmodel/InterceptedLinkMemory.h"
#include "app/MainWndCommands.h"
#include "dialogs/MainWndPayloads.h"
#include "dialogs/StartImmediatelySetting.h"
#include "engine/CSessionsArray.h"
#include "engine/LocalFileName.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "scheduler/QueueCollection.h"
#include "engine/SetQvProxy.h"
#include "urlmodel/HostingServices.h"
#include "urlmodel/SiteValueTable.h"
#include "urlmodel/UH.h"
#include <cstring>
#include <ctime>
#include <string>

namespace {

class NoIntakeDialogs : public IntakeDialogs {
public:
    int AskDuplicate(HWND, const char*) override { return -1; }
    bool AskAddress(HWND, const char*, CString&, bool&, CString&, CString&) override { return false; }
    HWND ShowDownloadInfo(const DownloadInfoRequest&) override { return NULL; }
    bool ShowTakeOverFailed(HWND, const char*) override { return false; }
    bool ShowLinksList(const LinksListRequest&, LinksListAnswer&) override { return false; }
    HWND ShowStopWaiting(HWND, const wchar_t*) override { return NULL; }
};

// Commands of the Download File Info dialog and the stop-waiting notice.
const UINT kAskNewAddress = 5221;
const UINT kPlaceWaitDialog = 5222;

// The start-immediately value as loaded, forced off while a new address is awaited and put
// back on every way out of the core.
class StartImmediatelyScope {
public:
    explicit StartImmediatelyScope(bool awaited) : m_kept(g_startImmediatelySetting.startImmediately)
    {
        if (awaited)
            g_startImmediatelySetting.startImmediately = 0;
    }
    ~StartImmediatelyScope() { g_startImmediatelySetting.startImmediately = m_kept; }
    StartImmediatelyScope(const StartImmediatelyScope&) = delete;
    StartImmediatelyScope& operator=(const StartImmediatelyScope&) = delete;

private:
    BYTE m_kept;
};

// The probe's alive flag, known to the download for the length of one probe.  The download may be
// gone when the probe ends, so the pointer is taken back only from one that is still listed.
class ProbeAliveScope {
public:
    ProbeAliveScope(SessionManager* d, CSessionsArray* downloads)
        : alive(1), m_download(d), m_downloads(downloads), m_previous(d->probeAlive)
    {
        d->probeAlive = &alive;
    }
    ~ProbeAliveScope()
    {
        for (int i = 0; m_downloads && i < m_downloads->GetSize(); ++i)
            if (m_downloads->GetDownload(i) == m_download && m_download->probeAlive == &alive)
                m_download->probeAlive = m_previous;
    }
    ProbeAliveScope(const ProbeAliveScope&) = delete;
    ProbeAliveScope& operator=(const ProbeAliveScope&) = delete;

    volatile BYTE alive;

private:
    SessionManager* m_download;
    CSessionsArray* m_downloads;
    volatile BYTE* m_previous;
};

NoIntakeDialogs g_noDialogs;
IntakeDialogs* g_dialogs = &g_noDialogs;

bool IsHttp(const SessionManager& d)
{
    return d.url.scheme == 1 || d.url.scheme == 2;
}

bool HasText(const wchar_t* s)
{
    return s && *s;
}

bool FileExistsW(const wchar_t* path)
{
    DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Splits a path at its last backslash; the folder keeps the backslash.
void SplitPath(const wchar_t* path, std::wstring& folder, std::wstring& name)
{
    std::wstring p(path ? path : L"");
    size_t slash = p.find_last_of(L'\\');
    folder = slash == std::wstring::npos ? L"" : p.substr(0, slash + 1);
    name = slash == std::wstring::npos ? p : p.substr(slash + 1);
}

// The derived path with the source's folder and file name put in.
WideString ComposePath(const WideString& derived, const wchar_t* folder, const wchar_t* fileName)
{
    std::wstring derivedFolder, derivedName;
    SplitPath(derived.GetText(), derivedFolder, derivedName);
    std::wstring f = HasText(folder) ? folder : derivedFolder;
    if (!f.empty() && f.back() != L'\\')
        f += L'\\';
    WideString name(HasText(fileName) ? fileName : derivedName.c_str());
    // A name from outside never leaves its folder.
    SanitizeLocalFileName(name);
    if (name.IsEmpty())
        name = derivedName.c_str();
    return WideString((f + name.GetText()).c_str());
}

// The extension of a name without its dot, in the system code page; empty when none.
CString NarrowExtension(const wchar_t* name)
{
    WideString extension = ExtensionOfName(name);
    if (extension.GetLength() < 2)
        return CString();
    char narrow[MAX_PATH] = "";
    WideCharToMultiByte(CP_ACP, 0, extension.GetText() + 1, -1, narrow, sizeof(narrow) - 1, NULL, NULL);
    return CString(narrow);
}

// The name in the system code page, for the extension tests of the probe.
CString NarrowName(const WideString& path)
{
    char narrow[MAX_PATH * 2] = "";
    WideCharToMultiByte(CP_ACP, 0, path.GetText(), -1, narrow, sizeof(narrow) - 1, NULL, NULL);
    return CString(narrow);
}

void StoreDownloadDword(long id, const char* name, DWORD value)
{
    char path[64];
    wsprintfA(path, "Software\\OrvexData\\%ld", id);
    HKEY key = NULL;
    if (id > 0 && RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
        RegCloseKey(key);
    }
}

// The site's cookies before and after: later downloads of the site that still carry the old
// cookie are given the new one.
void LearnSiteCookies(const URL& waiting, const URL& fresh)
{
    GetDownloadCookieTable().Learn(waiting.serverName, fresh.serverName, waiting.cookie, fresh.cookie);
    GetOwnerPageCookieTable().LearnFromUrls(waiting.owWPage, fresh.owWPage, waiting.owWPCookies, fresh.owWPCookies);
    GetInitialRequestCookieTable().LearnFromUrls(waiting.Url0, fresh.Url0, waiting.U0_c, fresh.U0_c);
}

// The browser's page of the fresh download and its first request, where it has them.
void CopyBrowserPageValues(URL& to, const URL& from)
{
    if (!from.owWPage.IsEmpty()) {
        to.owWPage = from.owWPage;
        to.owWPCookies = from.owWPCookies;
        to.owWPUser = from.owWPUser;
        to.owWPEncPwd = from.owWPEncPwd;
    }
    if (!from.Url0.IsEmpty()) {
        to.Url0 = from.Url0;
        to.U0_PD = from.U0_PD;
        to.U0_c = from.U0_c;
        to.U0_u = from.U0_u;
        to.U0_EncP = from.U0_EncP;
        to.U0_PDMT = from.U0_PDMT;
    }
}

} // namespace

IntakeDialogs& GetIntakeDialogs()
{
    return *g_dialogs;
}

void SetIntakeDialogs(IntakeDialogs* dialogs)
{
    g_dialogs = dialogs ? dialogs : &g_noDialogs;
}

bool CDownloaderDlg::IsStartDlgShown()
{
    return ReadSettingDword("StartDlgShowing", 1) != 0;
}

int CDownloaderDlg::AskDuplicateAction(const char* address)
{
    try {
        if (ReadSettingDword("RememberDuplLinksA", 0) != 1) {
            int choice = GetIntakeDialogs().AskDuplicate(m_hWnd, address);
            return choice >= 0 && choice <= 3 ? choice : kDuplicateSkip;
        }
        DWORD remembered = ReadSettingDword("DuplLinksA", 3);
        return remembered >= 1 && remembered <= 3 ? (int)remembered : kDuplicateResume;
    } catch (...) {
        return kDuplicateResume;
    }
}

void CDownloaderDlg::ResumeExisting(int index)
{
    try {
        if (index < 0 || index >= downloads->GetSize())
            return;
        SessionManager* d = downloads->GetDownload(index);
        if (d->status == kStatusDownloading || d->status == kStatusCancelled || d->status == kStatusAssembling) {
            OrxMessageBox(m_hWnd, GetFixedText(20740), GetFixedText(20741), MB_OK);
            return;
        }
        if (d->status == kStatusComplete && FileExistsW(d->url.localFileNameW.GetText())) {
            d->OpenFileOrFolder();
            return;
        }
        d->status = kStatusStopped;
        d->set_ownerWnd(m_hWnd);
        d->DoDownload(1);
        d->ShowProgressDlg();
    } catch (...) {
    }
}

int CDownloaderDlg::FindListedInFolder(const IncomingLink& link)
{
    int found = downloads->FindSameDownload(link.address, link.codePage, link.folder.GetText(), link.fileName.GetText());
    // The list still loading: the one may be among the stored downloads not listed yet.
    if (IsListLoading()) {
        const int stored = ListSameStored(link, found >= 0 ? downloads->GetDownload(found)->id : 0);
        if (stored >= 0)
            found = stored;
    }
    return found;
}

// As ResumeExisting, without a box: the marks of the command line (/q, /h) follow the download,
// a stopped one goes on, a complete one whose file is there ends the run at once, and one that
// already runs here ends it when it ends.
int CDownloaderDlg::GoOnQuietly(int index)
{
    SessionManager* d = downloads->GetDownload(index);
    if (exitWhenDoneMark && exitWhenDoneId < 0) {
        exitWhenDoneId = d->id;
        exitWhenDoneMark = 0;
    }
    if (hangUpWhenDoneMark && hangUpWhenDoneId < 0) {
        hangUpWhenDoneId = d->id;
        hangUpWhenDoneMark = 0;
    }
    d->set_ownerWnd(m_hWnd);
    if (d->status == kStatusComplete && FileExistsW(d->url.localFileNameW.GetText())) {
        if (d->id == exitWhenDoneId)
            ArmTimer(kExitWhenDoneTimer, 200);
        return 1;
    }
    if (d->status == kStatusDownloading || d->status == kStatusAssembling || d->status == kStatusCancelled)
        return 1;
    // The quiet road asks nothing.
    d->unattended = 1;
    d->status = kStatusStopped;
    d->DoDownload(1);
    d->ShowProgressDlg();
    ScrollToRow(d->id);
    return 1;
}

void CDownloaderDlg::RemoveNewDownload(SessionManager* download)
{
    if (!download)
        return;
    if (QueueCollectionPtr)
        QueueCollectionPtr->RemoveDownloadFromQueues(download->id, 0);
    int row = FindRow(download->id);
    if (row >= 0 && download->id > 0)
        SendMessageA(list.GetSafeHwnd(), LVM_DELETEITEM, row, 0);
    for (int i = 0; i < downloads->GetSize(); ++i)
        if (downloads->GetDownload(i) == download) {
            downloads->RemoveAt(i);
            break;
        }
    download->CancelDownload();
    if (download->IsBusy())
        GetPendingDeleteList().Add(download);
    else
        delete download;
}

// Waits for the first reply of the running download, looking it up again by id after each round:
// the messages handled meanwhile may have removed it.
int CDownloaderDlg::ProbeContentType(long downloadId, const char* text, BOOL showMessage, BOOL checkExtension,
                                     BOOL removeWhenRefused)
{
    try {
        int decision = -1;
        int first = FindDownloadIndex(downloadId);
        if (first < 0)
            return 1;
        SessionManager* d = downloads->GetDownload(first);
        ProbeAliveScope probe(d, downloads);
        probingDownloadId = downloadId;
        for (int round = 0; round < 1200; ++round) {
            int index = FindDownloadIndex(downloadId);
            // Its Download File Info dialog closed, or it was removed otherwise: nothing to decide.
            if (!probe.alive || index < 0) {
                probingDownloadId = 0;
                return 1;
            }
            d = downloads->GetDownload(index);
            if (!IsHttp(*d))
                break;
            bool evaluated = d->url.contentType || d->url.isHtml || d->fileSize > 0;
            if (evaluated) {
                WideString path;
                d->GetDefaultlocalName(nullptr, path, 0);
                CString name8 = NarrowName(path);
                CString current, referrer;
                d->url.ToString(current, FALSE);
                referrer = d->url.referer ? d->url.referer : "";
                InterceptedLinkMemory& memory = GetInterceptedLinkMemory();
                if (d->fileSize > 0)
                    memory.UpdateSize(current, referrer, d->fileSize);
                ProbeFacts facts = {name8, true, d->url.isHtml != 0, d->url.Url0, current,
                                    d->url.contentType ? d->url.contentType : "", d->url.FRCType, d->fileSize,
                                    d->fileSize > 0 && memory.IsRepeatedCatch(current, referrer, d->fileSize),
                                    d->url.cFlags, checkExtension != 0};
                decision = DecideProbe(facts, GetProbeLookups());
                break;
            }
            if (!d->IsBusy()) {
                if (d->result == 30053 || d->result == 30054 || d->result == 30073)
                    decision = kProbeRefuse;
                break;
            }
            MSG msg;
            DWORD until = GetTickCount() + 50;
            while ((LONG)(until - GetTickCount()) > 0) {
                while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
                MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
            }
        }
        probingDownloadId = 0;
        // The last round's messages may have removed the download or closed its dialog.
        int last = FindDownloadIndex(downloadId);
        if (!probe.alive || last < 0)
            return 1;
        d = downloads->GetDownload(last);
        if (decision < 0) {
            WideString path;
            d->GetDefaultlocalName(nullptr, path, 0);
            CString name8 = NarrowName(path);
            ProbeFacts facts = {name8, false, false, "", "", "", d->url.FRCType, 0, false, d->url.cFlags,
                                checkExtension != 0};
            decision = DecideProbe(facts, GetProbeLookups());
        }
        if (decision != kProbeRefuse)
            return 1;
        if (showMessage && text && *text) {
            CString* message = new CString;
            message->Format(GetFixedText(20764), text);
            LPARAM key = PayloadTable::Put(kPayloadTakeOverText, message);
            if (!key || !PostMessageA(m_hWnd, WM_COMMAND, ID_CANNOT_TAKE_OVER, key)) {
                PayloadTable::Take(kPayloadTakeOverText, key);
                delete message;
            }
            return 0;
        }
        if (removeWhenRefused)
            RemoveNewDownload(d);
        return 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    probingDownloadId = 0;
    return 1;
}

int CDownloaderDlg::ShowInitialDownloadDlg(SessionManager* download, int index, const char* address, BOOL quiet,
                                           const wchar_t* folder, const wchar_t* fileName, BOOL notForced,
                                           DWORD flags)
{
    (void)index;
    (void)address;
    try {
        if (!download)
            return 1;
        // The download's own proxy from the settings; there is no dial-up manager to lend it (no
        // RAS here), so its connections take their no-dial-up path.
        SetQvProxy(*download);
        download->set_ownerWnd(m_hWnd);
        bool awaited = waitingDownloadId > 0;
        bool showDialog = (IsStartDlgShown() && !quiet) || awaited;
        // While the dialog is open the run only learns size and type unless new downloads start
        // at once; an awaited address counts as not starting at once.
        if (showDialog)
            download->url.infoRequest = 1;
        if (awaited && refreshRequested == 0) {
            int w = FindDownloadIndex(waitingDownloadId);
            if (w >= 0 && downloads->GetDownload(w)->downloaded <= 0)
                download->url.infoRequest = 0;
        }
        g_startImmediatelySetting.Load();
        StartImmediatelyScope startImmediately(awaited);
        // The file-hosting service's address becomes its download request unless the browser
        // gave the download a cookie (a session of the site the user is logged on to).
        if (download->url.serverName && IsHostingServiceHost(download->url.serverName) &&
            !(download->url.cookie && *download->url.cookie))
            RewriteHostingServiceUrl(download->url);
        download->DoDownload(1);
        long id = download->id;
        if (QueueCollectionPtr)
            QueueCollectionPtr->AddDownloadToQueue(1, id);
        if (exitWhenDoneMark && exitWhenDoneId < 0) {
            exitWhenDoneId = id;
            exitWhenDoneMark = 0;
        }
        if (hangUpWhenDoneMark && hangUpWhenDoneId < 0) {
            hangUpWhenDoneId = id;
            hangUpWhenDoneMark = 0;
        }
        bool probeRan = false;
        if ((flags & kLinkProbeFirst) && IsHttp(*download)) {
            if (!ProbeContentType(id, NULL, FALSE, FALSE, TRUE))
                return 0;
            probeRan = true;
        }
        if (flags & kLinkProbeUnlessMonitored) {
            CString full;
            download->url.ToString(full, FALSE);
            if (full.Find('?') >= 0 || !UH::HasMonitoredExtensionUnescaped(full, download->url.codePage)) {
                if (!IsHttp(*download)) {
                    RemoveNewDownload(download);
                    return 0;
                }
                if (!ProbeContentType(id, NULL, FALSE, TRUE, TRUE))
                    return 0;
                probeRan = true;
            }
        }
        int at = FindDownloadIndex(id);
        if (at < 0)
            return 0;
        download = downloads->GetDownload(at);
        if (waitingDownloadId > 0 && FindDownloadIndex(waitingDownloadId) >= 0) {
            if (!probeRan)
                ProbeContentType(id, NULL, FALSE, FALSE, FALSE);
            at = FindDownloadIndex(id);
            if (at >= 0)
                AwaitReplySize(id);
            at = FindDownloadIndex(id);
            int w = FindDownloadIndex(waitingDownloadId);
            if (at < 0)
                return 1;
            download = downloads->GetDownload(at);
            if (w >= 0 && TakeAwaitedAddress(downloads->GetDownload(w), download))
                return 1;
        }
        const wchar_t* ext = fileName ? wcsrchr(fileName, L'.') : nullptr;
        if ((flags & kLinkCheckContent) || ((flags & kLinkForced) && HasText(fileName) && !(ext && _wcsnicmp(ext, L".htm", 4) == 0))) {
            download->url.bChCnt = 1;
            StoreDownloadDword(id, "bChCnt", 1);
        }
        if (showDialog && OpenDownloadInfo(download, folder, fileName, notForced != 0))
            return 1;
        // Without the Download File Info dialog the download is added as if it were not shown.
        download->url.infoRequest = 0;
        return AddAutomatically(download, quiet, folder, fileName, flags);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    errorLog.Write("Unknown error during CDownloaderDlg::ShowInitialDownloadDlg()\n", 1);
    return 1;
}

bool CDownloaderDlg::OpenDownloadInfo(SessionManager* download, const wchar_t* folder, const wchar_t* fileName,
                                      bool notForced)
{
    DownloadInfoRequest request;
    request.owner = m_hWnd;
    request.categories = &categories;
    request.list = &list;
    request.tree = &tree;
    request.downloads = downloads;
    request.download = download;
    request.folder = folder;
    request.fileName = fileName;
    request.notForced = notForced;
    download->url.ToString(request.addressText, FALSE);
    request.host = download->url.serverName ? download->url.serverName : "";
    HWND info = GetIntakeDialogs().ShowDownloadInfo(request);
    if (!info)
        return false;
    if (waitingDownloadId > 0) {
        // The notice goes above the dialog, which it is told by its handle.
        if (stopWaitingDialog && IsWindow(stopWaitingDialog))
            SendMessageA(stopWaitingDialog, WM_COMMAND, kPlaceWaitDialog, (LPARAM)info);
        PostMessageA(info, WM_COMMAND, kAskNewAddress, 0);
    }
    return true;
}

int CDownloaderDlg::AddAutomatically(SessionManager* download, BOOL quiet, const wchar_t* folder,
                                     const wchar_t* fileName, DWORD flags)
{
    WideString path;
    download->GetDefaultlocalName(&categories, path, 0);
    bool haveFolder = HasText(folder), haveName = HasText(fileName);
    // A given name with an extension of a category goes to that category's folder.
    WideString categoryFolder;
    int categoryId = 0;
    if (haveName && categories.FindByExtension(NarrowExtension(fileName), categoryFolder, categoryId)) {
        download->SetCategory((DWORD)categoryId);
        path = ComposePath(path, categoryFolder.GetText(), fileName);
    }
    int self = -1;
    for (int i = 0; i < downloads->GetSize(); ++i)
        if (downloads->GetDownload(i) == download)
            self = i;
    const wchar_t* replaceable = download->requestedName.GetText();
    if (!haveFolder && !haveName) {
        downloads->MakeUniqueLocalFileName(path, nullptr, self, replaceable);
    } else {
        path = ComposePath(path, folder, fileName);
        if (flags & (0x4 | 0x8 | 0x10 | 0x40))
            downloads->MakeUniqueLocalFileName(path, nullptr, self, replaceable);
    }
    if (quiet) {
        // No question is asked, and no file the program did not download is replaced: the name
        // is made unique unless it is the one a duplicate download of the list may reuse.
        bool reused = HasText(replaceable) && _wcsicmp(replaceable, path.GetText()) == 0;
        if (!reused)
            downloads->MakeUniqueLocalFileName(path, nullptr, self, NULL);
        download->url.bRPCHK = reused ? 1 : 0;
        download->acceptedListedName = reused ? 1 : 0;
        download->url.SaveRequestFlags(download->id);
    } else {
        if (downloads->CheckLocalFileName(download, path, 0) == kLocalNameCancel) {
            RemoveNewDownload(download);
            return 1;
        }
        if (haveFolder) {
            download->url.bRPCHK = 1;
            download->url.SaveRequestFlags(download->id);
        }
    }
    // A folder the source gave is the download's: a server-sent name's category does not move it.
    if (haveFolder) {
        download->url.bPHSBU = 1;
        download->url.SaveRequestFlags(download->id);
    }
    download->SetLocalName(path.GetText());
    list.AddItem(download, TRUE, TRUE);
    if ((download->fileSize > 0 || download->url.contentType) && !haveName && IsHttp(*download))
        PostMessageA(m_hWnd, WM_COMMAND, ID_CHECK_FILE_TYPE, download->id);
    download->ShowProgressDlg();
    if (sortOrder)
        SortUrlList(sortOrder);
    ScrollToRow(download->id);
    return 1;
}

int CDownloaderDlg::AddSilently(SessionManager* download, const IncomingLink& link, const wchar_t* folder,
                                const wchar_t* fileName)
{
    WideString path;
    download->GetDefaultlocalName(&categories, path, 0);
    int self = -1;
    for (int i = 0; i < downloads->GetSize(); ++i)
        if (downloads->GetDownload(i) == download)
            self = i;
    downloads->MakeUniqueLocalFileName(path, nullptr, self, download->requestedName.GetText());
    bool haveFolder = HasText(folder);
    if (haveFolder || HasText(fileName))
        path = ComposePath(path, folder, fileName);
    if (link.quiet) {
        // As the quiet core: a unique name rather than a replaced file.
        downloads->MakeUniqueLocalFileName(path, nullptr, self, NULL);
        download->acceptedListedName = 0;
    } else {
        if (downloads->CheckLocalFileName(download, path, 0) == kLocalNameCancel) {
            RemoveNewDownload(download);
            return 1;
        }
        if (haveFolder)
            download->url.bRPCHK = 1;
    }
    download->CreateNewId(0, 1);
    download->SetLocalName(path.GetText());
    download->url.SaveRequestFlags(download->id);
    if (QueueCollectionPtr)
        QueueCollectionPtr->AddDownloadToQueue(1, download->id);
    list.AddItem(download, TRUE, TRUE);
    if (sortOrder)
        SortUrlList(sortOrder);
    ScrollToRow(download->id);
    return 1;
}

// A new download of the awaited first-request size belongs to the waiting download: its address
// moves into the waiting one (which has bytes, or whose renewal the user asked for), or the new
// download takes the waiting one's place.  False when the sizes differ.
// The reply's type can be seen before its size, which comes in a posted message: the awaited
// address is matched by size, so the size the run has learnt is taken from the run itself, waiting
// (with the messages pumped) until the run knows it, moves bytes or ends.
void CDownloaderDlg::AwaitReplySize(long downloadId)
{
    for (int round = 0; round < 200; ++round) {
        int index = FindDownloadIndex(downloadId);
        if (index < 0)
            return;
        SessionManager* d = downloads->GetDownload(index);
        if (d->fileSize > 0)
            return;
        RunView run;
        d->ReadRunView(run);
        if (run.fileSize > 0) {
            d->fileSize = run.fileSize;
            return;
        }
        if (!d->IsBusy() || run.downloaded > 0)
            return;
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    }
}

bool CDownloaderDlg::TakeAwaitedAddress(SessionManager* waiting, SessionManager* fresh, bool asked)
{
    if (!asked && (waiting->url.FRFileSize == 0 || waiting->url.FRFileSize != fresh->fileSize))
        return false;
    LearnSiteCookies(waiting->url, fresh->url);
    if (refreshRequested == 1 || waiting->downloaded > 0) {
        if (!MoveAddressInto(waiting, fresh))
            return true;
        waiting->url.st_time = (DWORD)time(NULL);
        CopyBrowserPageValues(waiting->url, fresh->url);
        waiting->url.SaveExtraValuesToReg(waiting->id);
        long waitingId = waiting->id;
        if (!asked)
            RemoveNewDownload(fresh);
        waitingDownloadId = 0;
        waitPageAddress.Empty();
        PostMessageA(m_hWnd, WM_COMMAND, refreshRequested == 1 ? 5224 : 5169, waitingId);
    } else {
        if (!waiting->url.localFileNameW.IsEmpty())
            fresh->SetLocalName(waiting->url.localFileNameW.GetText());
        if (waiting->url.description && *waiting->url.description)
            fresh->SetDescription(waiting->url.description);
        fresh->queueId = waiting->queueId;
        fresh->url.categoryID = waiting->url.categoryID;
        fresh->url.CISBU = waiting->url.CISBU;
        std::memcpy(fresh->url.dateAdded, waiting->url.dateAdded, sizeof(fresh->url.dateAdded));
        fresh->url.bRPCHK = waiting->url.bRPCHK;
        // The new download takes the old one's queue, the main queue included (at its end).
        if (QueueCollectionPtr) {
            QueueCollectionPtr->RemoveDownloadFromQueues(fresh->id, 0);
            if (waiting->queueId > 0)
                QueueCollectionPtr->AddDownloadToQueue(waiting->queueId, fresh->id);
        }
        fresh->url.SaveToReg(fresh->id, fresh->fileSize);
        RemoveNewDownload(waiting);
        fresh->set_ownerWnd(m_hWnd);
        list.AddItem(fresh, TRUE, TRUE);
        if (sortOrder)
            SortUrlList(sortOrder);
        fresh->ShowProgressDlg();
        ScrollToRow(fresh->id);
        waitingDownloadId = 0;
        waitPageAddress.Empty();
    }
    if (stopWaitingDialog && IsWindow(stopWaitingDialog))
        SendMessageA(stopWaitingDialog, WM_CLOSE, 0, 0);
    stopWaitingDialog = NULL;
    return true;
}

// The new address, login, cookie and request body of the fresh download go into the waiting
// one; false (nothing changed) when the address cannot be parsed into it.
bool CDownloaderDlg::MoveAddressInto(SessionManager* waiting, SessionManager* fresh)
{
    URL& to = waiting->url;
    const URL& from = fresh->url;
    if (from.scheme == kUrlSchemeRtmp) {
        // An RTMP address is its parts; its parameters travel in the cookie field.
        to.scheme = from.scheme;
        to.set_serverName(from.serverName);
        to.port = from.port;
        to.set_Cookie(from.cookie);
        to.rtmpParamsParsed = 0;
        if (from.serverPath && *from.serverPath)
            to.set_serverPath(from.serverPath);
        if (!from.userAgent.IsEmpty())
            to.userAgent = from.userAgent;
        if (from.referer && *from.referer)
            waiting->set_Referer(from.referer);
        to.set_fileName(from.fileName ? from.fileName : "");
        return true;
    }
    CString address;
    from.ToString(address, FALSE);
    UH parsed;
    if (!parsed.Parse(address, from.codePage) || parsed.SetSmUrl(waiting, FALSE))
        return false;
    if (from.referer && *from.referer)
        waiting->set_Referer(from.referer);
    waiting->SetLogin(from.userName, from.password);
    waiting->set_Cookie(from.cookie);
    if (from.hasPostData) {
        to.postDataText = from.postDataText;
        to.SetPostData(from.postData ? from.postData : (const BYTE*)"", from.postDataLength);
        to.hasPostData = 1;
        to.postKeepEmpty = from.postKeepEmpty;
    }
    return true;
}
