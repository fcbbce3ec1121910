// engine/HTTPSessionFirstReply.cpp
// What the session decides from the first reply: the log's opening lines, the file-hosting
// interface, the reply's content class, information and probe requests, grabber items and
// downloads without a record, the browser's cached copy, and the retries with the original
// address and learned cookies.
#include "engine/HTTPSession.h"
#include "engine/DownloadMessages.h"
#include "engine/DownloadUi.h"
#include "engine/ExpiredLinkRefresh.h"
#include "engine/HTTPConnection.h"
#include "engine/PROXY.h"
#include "engine/RedirectKeeper.h"
#include "engine/EngineServices.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "foundation/WideString.h"
#include "urlmodel/HostingServices.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/SiteValueTable.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <wininet.h>
#include <sys/timeb.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

enum { kCheckFileTypeCommand = 5112 };

bool Begins(const char* text, const char* prefix)
{
    return text && prefix && _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

bool Empty(const char* t)
{
    return !t || !*t;
}

bool IsRefusal(int r)
{
    return r == 30018 || r == 30053 || r == 30054 || r == 30074;
}

// A text from the record as one log line: control characters would forge lines of their own.
std::string LogSafe(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p)
        out += (unsigned char)*p < 0x20 || *p == 0x7F ? '?' : *p;
    return out;
}

const char* SchemePrefix(DWORD scheme)
{
    switch (scheme) {
    case kUrlSchemeFtp:
        return "ftp://";
    case kUrlSchemeHttps:
        return "https://";
    default:
        return "http://";
    }
}

__int64 SizeOfFile(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return 0;
    return ((__int64)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// The request fields TryOriginalUrl replaces and puts back when the original address fails.
struct KeptRequest {
    CString postData, cookie, user, password, postDataType, host;
    std::string postBytes;  // the binary post data, which the new address does not keep
    BYTE isPost = 0;
    BYTE hasPostData = 0;
};

} // namespace

void HTTPSession::WriteLogHeader()
{
    if (!log)
        return;
    char line[1024];
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    if (GetVersionExA(&version)) {
        std::snprintf(line, sizeof(line), "Windows %d.%d\n", (int)version.dwMajorVersion, (int)version.dwMinorVersion);
        log->Write(line);
    }
    struct _timeb now;
    _ftime(&now);
    time_t seconds = now.time;
    const char* text = ctime(&seconds);
    if (!text || std::strlen(text) < 24)
        text = "??? ??? ?? ??:??:?? ????\n";
    std::snprintf(line, sizeof(line), "%s %s Time: %.19s.%hu %.4s (%ld sec)\nUrl ", kOrxVersionText, " ", text,
                  (unsigned short)now.millitm, text + 20, (long)seconds);
    log->Write(line);
    if (chunks.hKey && url) {
        std::string address = std::string(SchemePrefix(url->scheme)) + LogSafe(url->serverName) + " " +
                              LogSafe(url->serverPath) + LogSafe(url->fileName);
        log->Write(address.c_str());
        std::string login = "\nUser : " + LogSafe(url->userName) + ", password :xxx\n";
        log->Write(login.c_str());
    }
    const PROXY* proxySettings = m_connections[0].proxy;
    if (proxySettings && !Empty(proxySettings->host)) {
        log->Write("Downloading via proxy server ");
        std::snprintf(line, sizeof(line), "%s:%ld\n", LogSafe(proxySettings->host).c_str(), (long)proxySettings->port);
        log->Write(line);
    }
}

// Connection 0 asks again from scratch: its reply fields cleared, a new connection, the request.
int HTTPSession::RequestAgain()
{
    HTTPConnection& c0 = m_connections[0];
    c0.ResetSizes();
    c0.Disconnect();
    int r = c0.Connect(&c0.socket);
    return r ? r : c0.GetInfo(0);
}

bool HTTPSession::ReplyIsSameFile(bool resuming)
{
    if (quiet && url->skipCheck)
        return true;
    const HTTPConnection& c0 = m_connections[0];
    if (resuming)
        return IsSameFileOnResume(c0.fileSize, url->FRFileSize, chunks.fileSize, url->contentType, url->FRCType,
                                  zeroLengthSeen != 0);
    return IsSameFile(c0.fileSize, url->FRFileSize, url->contentType, url->FRCType, zeroLengthSeen != 0);
}

bool HTTPSession::IsInfoRequestOnly() const
{
    return url && url->infoRequest && !StartsImmediately();
}

// A refused first request, or a page in place of the file, on a file-hosting service with a
// download-link interface: the address is rewritten for that interface and asked again.
int HTTPSession::RewriteForHostingApi(int result, bool cached)
{
    if (!((result != 0 && !cached) || Begins(url->contentType, "text/html")))
        return result;
    if (!IsHostingServiceHost(url->serverName) || !RewriteHostingServiceUrl(*url))
        return result;
    Log("Asking the file-hosting service for the download link.\n");
    return RequestAgain();
}

// The content class of the reply's type; true when the type tells what the file is.
bool HTTPSession::ClassifyReplyType()
{
    const char* type = url->contentType;
    if (Empty(type) || Begins(type, "application/octet-stream") || Begins(type, "text/plain")) {
        url->sniffState = 2;
        return false;
    }
    if (Begins(type, "text/html")) {
        if (!url->hostingNoticeShown)
            url->ShowHostingSiteNotice();
        url->pageMark1 = url->pageMark2 = 1;
    }
    if ((url->cFlags & 0x100) && url->sniffAnyType)
        url->sniffState = 2;
    return true;
}

// Common to fresh and resumed runs once the reply is accepted.  True when the run ends here: an
// information request whose reply told the type has what the dialog needs.
bool HTTPSession::AnswerInfoRequest(bool known)
{
    if (known)
        url->pageMark1 = 1;
    probeOnly = 0;
    if (!IsInfoRequestOnly())
        return false;
    if (!Empty(url->contentType))
        url->infoType = url->contentType;
    if (fileSize > 0)
        url->infoSize = fileSize;
    if (known) {
        m_connections[0].Disconnect();
        return true;
    }
    probeOnly = 1;  // the data must show the type
    return false;
}

// Downloads without a record (a type probe of the main window) and grabber items: whether the body
// is fetched.  True when the run ends here with *result.
bool HTTPSession::DecideBodyWanted(bool known, bool cached, int* result)
{
    const char* type = url->contentType;
    const WPARAM item = (WPARAM)(INT_PTR)grabberItemIndex;
    if (!Empty(type) && url->bodyWanted && (Begins(type, "text/html") || std::strstr(type, "javascript"))) {
        if (grabberWnd)
            SendMessageA(grabberWnd, WM_GR_ITEM_WANTS_BODY, item, 0);
        return false;
    }
    if (grabberItem && grabberWnd) {
        if (!SendMessageA(grabberWnd, WM_GR_ITEM_WANTS_BODY, item, 0))
            return false;
    } else {
        if (cached && grabberWnd)
            SendMessageA(grabberWnd, WM_GR_ITEM_WANTS_BODY, item, 0);
        if (url->bodyAnyType)
            return false;
    }
    if (!known) {
        probeOnly = 1;
        return false;
    }
    m_connections[0].Disconnect();
    *result = cached ? 30067 : 0;
    return true;
}

// The server said the browser's copy is current: that copy becomes the working file (or, for a
// probe, only shows the type).
int HTTPSession::UseCachedCopy()
{
    const INTERNET_CACHE_ENTRY_INFOA* entry = static_cast<const INTERNET_CACHE_ENTRY_INFOA*>(cacheEntry);
    m_connections[0].Disconnect();
    if (!entry || !entry->lpszLocalFileName)
        return 30067;
    if (fileSize <= 0)
        fileSize = SizeOfFile(entry->lpszLocalFileName);
    if (probeOnly) {
        bool isHtml = false;
        url->SniffContentType(entry->lpszLocalFileName, isHtml);
        return 30067;
    }
    // A copy that failed must not be reported as the finished file.
    if (!CopyFileA(entry->lpszLocalFileName, url->localFileName, FALSE)) {
        char line[128];
        std::snprintf(line, sizeof(line), "The browser's cached copy could not be copied (error %lu).\n",
                      (unsigned long)GetLastError());
        Log(line);
        return -1;
    }
    downloaded = fileSize;
    return 30067;
}

int HTTPSession::RetryWithLearnedCookies(int result, bool resuming)
{
    HTTPConnection& c0 = m_connections[0];
    try {
        if (TryOriginalUrl(result, resuming) == 0)
            return 0;
        if (stop) {
            c0.Disconnect();
            return 30016;
        }
        CString learned;
        if (GetDownloadCookieTable().Find(url->serverName, url->cookie ? url->cookie : "", learned)) {
            Log("Change cookies, try again.\r\n");
            url->set_Cookie(learned);
            if (RequestAgain() == 0) {
                if (ReplyIsSameFile(resuming))
                    return 0;
                c0.ResetSizes();
                c0.Disconnect();
            }
        }
        if (stop) {
            c0.Disconnect();
            return 30016;
        }
        CString original;
        if (url->Url0.IsEmpty() ||
            (!GetInitialRequestCookieTable().FindForUrl(url->Url0, url->U0_c, original) &&
             !GetDownloadCookieTable().FindForUrl(url->Url0, url->U0_c, original)))
            return result;
        url->U0_c = original;
        c0.originalTried = 0;
        return TryOriginalUrl(result, resuming);
    } catch (...) {
        Log("HTTPSess err 960\n");
        return result;
    }
}

int HTTPSession::TryOriginalUrl(int result, bool resuming)
{
    HTTPConnection& c0 = m_connections[0];
    try {
        CString current;
        url->ToString(current, FALSE);
        url->originalPage = 0;
        if (url->Url0.IsEmpty() || url->Url0.CompareNoCase(current) == 0)
            return result;
        std::string kept;
        if (c0.redirectKeeper && c0.redirectKeeper->GetOriginalUrl(kept) && _stricmp(kept.c_str(), url->Url0) == 0)
            return result;
        KeptRequest before;
        before.postData = url->postDataText;
        before.isPost = url->isPost;
        before.hasPostData = url->hasPostData;
        if (url->hasPostData && url->postData)
            before.postBytes.assign((const char*)url->postData, url->postDataLength);
        before.host = url->serverName ? url->serverName : "";
        before.cookie = url->cookie ? url->cookie : "";
        before.user = url->userName ? url->userName : "";
        before.password = url->password ? url->password : "";
        before.postDataType = url->postDataType;
        if (!SetSessionUrlFromText(*this, url->Url0))
            return result;
        Log("Try original url\r\n");
        if (!url->U0_PD.IsEmpty()) {
            url->postDataText = url->U0_PD;
            url->isPost = 1;
            url->hasPostData = 0;
            if (!url->U0_PDMT.IsEmpty())
                url->postDataType = url->U0_PDMT;
        }
        url->set_Cookie(url->U0_c.IsEmpty() ? NULL : (const char*)url->U0_c);
        if (!url->U0_u.IsEmpty() && !url->U0_EncP.IsEmpty()) {
            url->set_userName(url->U0_u);
            url->set_password(url->U0_EncP);
        } else if (before.host.CompareNoCase(url->serverName ? url->serverName : "") != 0) {
            // The current address's login was never given for the original host.
            url->set_userName("anonymous");
            url->set_password("");
        }
        RebuildBasicAuthLines();
        int r = RequestAgain();
        if (r == 0 && !ReplyIsSameFile(resuming)) {
            if (Begins(url->contentType, "text/html"))
                url->originalPage = 1;
            c0.ResetSizes();
            c0.Disconnect();
            r = 30074;
        }
        if (r == 0)
            return 0;
        // The original address failed too: the download goes on with what it had.
        SetSessionUrlFromText(*this, current);
        url->postDataText = before.postData;
        url->isPost = before.isPost;
        if (before.hasPostData)
            url->SetPostData(before.postBytes.data(), (DWORD)before.postBytes.size());
        url->hasPostData = before.hasPostData;
        url->set_Cookie(before.cookie.IsEmpty() ? NULL : (const char*)before.cookie);
        if (!before.user.IsEmpty())
            url->set_userName(before.user);
        if (!before.password.IsEmpty())
            url->set_password(before.password);
        if (!before.postDataType.IsEmpty())
            url->postDataType = before.postDataType;
        RebuildBasicAuthLines();
        return r;
    } catch (...) {
        Log("HTTPSess err 960\n");
        return result;
    }
}

// A refused or expired first request: the original address and learned cookies, then the owner
// page.  0 when a new reply gives the file.
int HTTPSession::RecoverFirstRequest(int result, bool resuming)
{
    HTTPConnection& c0 = m_connections[0];
    int r = RetryWithLearnedCookies(result, resuming);
    if (r == 0)
        return 0;
    if (stop)
        return 30016;
    // One stored part only: the resumed list holds just its first item here, its record says
    // whether more follow.
    if (resuming && chunks.ItemCount() == 1 && chunks.head->m_recordNext == -1 && c0.start > 0 &&
        TryFromBeginning(false) == 0)
        return 0;
    c0.Disconnect();
    if (stop)
        return 30016;
    if (!RefreshExpiredLinkOf(*this)) {
        if (resuming)
            r = RetryWholeFileForVideoSite(r);
        return r == 30018 && savedError == 30072 ? 30072 : r;
    }
    if (stop)
        return 30016;
    r = RequestAgain();
    if (r == 0 && resuming && !ReplyIsSameFile(true)) {
        c0.ResetSizes();
        c0.Disconnect();
        r = 30074;
    }
    return resuming ? RetryWholeFileForVideoSite(r) : r;
}

// A resumed download with one part whose range request failed asks for the whole file; when that
// is still the same file, the download starts again from its first byte.
int HTTPSession::TryFromBeginning(bool ask)
{
    HTTPConnection& c0 = m_connections[0];
    const __int64 keptStart = c0.start, keptEnd = c0.end;
    c0.Disconnect();
    c0.start = c0.end = c0.received = c0.totalReceived = 0;
    c0.ResetSizes();
    int r = c0.Connect(&c0.socket);
    if (r == 0)
        r = c0.GetInfo(0);
    if (r == 0 && !ReplyIsSameFile(true))
        r = 30074;
    if (r == 0 && ask && !quiet &&
        GetDownloadUi().Ask(NULL, WideString(GetFixedText(20587)).GetText(),
                            WideString(url->fileName ? url->fileName : "").GetText(),
                            MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST) != IDYES)
        r = 30016;
    if (r) {
        // The stored parts stay as they were: a later request asks from the first missing byte.
        c0.Disconnect();
        c0.start = keptStart;
        c0.end = keptEnd;
        return r;
    }
    Log("Download from beginning...\r\n");
    set_rest_cpbl(kResumeNotSupported);
    downloaded = 0;
    downloadedDuration = 0;
    chunks.CloseAllFiles();
    chunks.Erase();
    chunks.resumedBytes = 0;
    return chunks.InitFirst(&c0, url->localFileName);
}

// The first request of a download with nothing stored yet, up to its first range: kFirstReplyGoesOn
// when the transfer starts, else the run's result.
int HTTPSession::StartFresh()
{
    HTTPConnection& c0 = m_connections[0];
    c0.start = 0;
    bool connectFailed = false;
    int result = FirstRequest(&connectFailed);
    if (connectFailed || result == 30016)
        return result;
    const bool cached = result == 30067;
    result = RewriteForHostingApi(result, cached);
    if (result != 0 && !cached) {
        if (!(url->FRFileSize > 0 && !url->FRCType.IsEmpty() && IsRefusal(result)))
            return result;
        if (stop) {
            c0.Disconnect();
            return 30016;
        }
        result = RecoverFirstRequest(result, false);
        if (result)
            return result;
    } else if (result == 0 && !ReplyIsSameFile(false)) {
        c0.ResetSizes();
        c0.Disconnect();
        if (IsInfoRequestOnly()) {
            if (!url->FRCType.IsEmpty())
                url->infoType = url->FRCType;
            if (url->FRFileSize > 0)
                url->infoSize = url->FRFileSize;
            return 30016;
        }
        result = RecoverFirstRequest(30074, false);
        if (result)
            return result;
    }
    const bool known = ClassifyReplyType();
    RememberFirstReply();
    if (c0.fileSize > 0)
        set_fileSize(c0.fileSize, true);
    if (AnswerInfoRequest(known))
        return 30016;
    if (!chunks.hKey || (grabberItem && grabberWnd)) {
        int ended = 0;
        if (DecideBodyWanted(known, cached, &ended))
            return ended;
    }
    if (cached)
        return UseCachedCopy();
    c0.start = 0;
    c0.received = 0;
    downloaded = 0;
    c0.end = c0.fileSize > 0 ? c0.fileSize - 1 : 0;
    if (c0.fileSize <= 0 && log) {
        char text[600];
        std::snprintf(text, sizeof(text), GetFixedText(20072), url->fileName ? url->fileName : "");
        log->SetExitMessage(text);
    }
    result = chunks.InitFirst(&c0, url->localFileName);
    return result ? result : kFirstReplyGoesOn;
}
