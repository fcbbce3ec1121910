// engine/SessionManager.cpp
#include "engine/SessionManager.h"
#include <cstdlib>
#include <cstring>
#include "engine/DownloadUi.h"
#include "engine/TargetChange.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include "urlmodel/UrlScheme.h"

namespace {

char* CopyText(const char* text)
{
    if (!text)
        return NULL;
    size_t n = std::strlen(text);
    char* copy = (char*)std::malloc(n + 1);
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

bool ReplaceText(char*& field, const char* text)
{
    char* copy = CopyText(text);
    if (text && !copy)
        return false;
    std::free(field);
    field = copy;
    return true;
}

} // namespace

SessionManager::SessionManager()
    : context(NULL), runMode(0), unattended(0), autoDelete(0), progressWnd(NULL), ownerWnd(NULL), infoWnd(NULL),
      id(0), queueId(0), fileSize(0), downloaded(0), mediaDuration(0), speed(0), cancelled(0), progressDlg(NULL),
      session(NULL), status(0), busy(0), result(0), itemDownload(0), notifyWnd(NULL), notifyItem(-1),
      stopRequested(0), grabberProject(0), grabberItemId(0), coverUpOnDelete(0), moveChunksAfterRun(0),
      dataDirReady(0), useBrowserCache(0), noResultMessage(0), ownerRecord(NULL), cacheEntry(NULL),
      acceptedListedName(0), m_stopEvent(FALSE, TRUE)
{
    url.log = &log;
    proxy.log = &log;
    url.errorLog = &errorLog;
}

SessionManager::~SessionManager()
{
    try {
        delete progressDlg;
        progressDlg = NULL;
    } catch (...) {
        log.Write("Unknown error during SessionManager::~SessionManager()\n");
    }
}

int SessionManager::SetURL(DWORD scheme, const char* server, const char* path, const char* fileName, int port)
{
    try {
        url.scheme = NormalizeUrlScheme(scheme);
        url.port = port == -1 ? UrlSchemeDefaultPort(url.scheme) : (DWORD)port;
        int rc = url.set_serverName(server);
        if (rc == 0)
            rc = url.set_serverPath(path);
        if (rc == 0)
            rc = url.set_fileName(fileName ? fileName : "");
        return rc;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    log.Write("Unknown error during SessionManager::SetURL()\n");
    return -1;
}

int SessionManager::SetLogin(const char* user, const char* password)
{
    try {
        ForgetKeptLogin(url);  // a login given now is the present address's own
        int rc = url.set_userName(user);
        if (rc == 0)
            rc = url.set_password(password);
        return rc;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    log.Write("Unknown error during SessionManager::SetLogin()\n");
    return -1;
}

int SessionManager::set_Referer(const char* text)
{
    return url.set_Referer(text && *text ? text : NULL);
}

int SessionManager::set_Cookie(const char* text)
{
    return url.set_Cookie(text && *text ? text : NULL);
}

int SessionManager::SetUserAgent(const char* text)
{
    try {
        url.userAgent = text && *text ? text : "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)";
        return 0;
    } catch (CException* e) {
        e->Delete();
        log.Write("Not enough memory!\n");
        return 30011;
    }
}

int SessionManager::SetProxy(const char* host, int port)
{
    if (!host) {
        proxy.Clear();
        proxy.port = port;
        return 0;
    }
    if (!ReplaceText(proxy.host, host)) {
        log.Write("Not enough memory!\n");
        return 30011;
    }
    proxy.port = port;
    return 0;
}

int SessionManager::SetProxy(const char* host, int port, const char* user, const char* password)
{
    if (!ReplaceText(proxy.host, host) || !ReplaceText(proxy.user, user) || !ReplaceText(proxy.password, password)) {
        log.Write("Not enough memory!\n");
        return 30011;
    }
    proxy.port = port;
    return 0;
}
