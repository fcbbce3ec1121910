// engine/HTTPRedirect.cpp
#include "engine/HTTPConnection.h"
#include "engine/CookieTable.h"
#include "engine/HTTPSession.h"
#include "engine/RedirectKeeper.h"
#include "engine/SessionManager.h"
#include "urlmodel/HostingServices.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/UH.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <wininet.h>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The scheme of a redirect target, or -1 for one that an HTTP download cannot follow (file,
// gopher, ldap, smb, and the streaming schemes, whose sessions take no redirect).
int SchemeCode(const char* name)
{
    if (_stricmp(name, "http") == 0)
        return kUrlSchemeHttp;
    if (_stricmp(name, "https") == 0)
        return kUrlSchemeHttps;
    if (_stricmp(name, "ftp") == 0)
        return kUrlSchemeFtp;
    return -1;
}

// The scheme a location names at its start ("" for a relative one).
std::string SchemeOfLocation(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (isalnum((unsigned char)text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    if (i == 0 || i >= text.size() || text[i] != ':' || !isalpha((unsigned char)text[0]))
        return std::string();
    return text.substr(0, i);
}

// Path (up to and with its last "/") and file (the rest plus the query) of a parsed address.
void SplitTarget(const UH& parsed, int scheme, std::string& path, std::string& file)
{
    std::string full = parsed.path;
    if (scheme != kUrlSchemeFtp && !full.empty()) {
        char canonical[2001];
        DWORD size = sizeof(canonical);
        if (InternetCanonicalizeUrlA(full.c_str(), canonical, &size, ICU_BROWSER_MODE))
            full = canonical;
    }
    size_t slash = full.rfind('/');
    path = slash == std::string::npos ? "/" : full.substr(0, slash + 1);
    file = (slash == std::string::npos ? full : full.substr(slash + 1)) + parsed.extraInfo;
}

} // namespace

bool HTTPConnection::MNSP(const char* relative, std::string& out)
{
    if (!url)
        return false;
    CString base;
    url->ToString(base, FALSE);
    char one[1];
    DWORD size = 1;
    InternetCombineUrlA(base, relative, one, &size, ICU_ENCODE_SPACES_ONLY);
    char line[96];
    if (size == 0 || size > 2000) {
        std::snprintf(line, sizeof(line), "Error %d during HTTPConnection::MNSP(), step1.\r\n", (int)GetLastError());
        Log(line);
        return false;
    }
    std::string buffer(size + 1, '\0');
    DWORD room = size + 1;
    if (!InternetCombineUrlA(base, relative, &buffer[0], &room, ICU_ENCODE_SPACES_ONLY)) {
        std::snprintf(line, sizeof(line), "Error %d during HTTPConnection::MNSP(), step2.\r\n", (int)GetLastError());
        Log(line);
        return false;
    }
    out = buffer.c_str();
    return true;
}

static bool ParseLocation(HTTPConnection& c, const std::string& text, UH& parsed, std::string& absolute)
{
    std::string cut = text.substr(0, 1999);
    if (parsed.Parse(cut.c_str(), CP_ACP)) {
        absolute = cut;
        return true;
    }
    std::string combined;
    if (!c.MNSP(cut.c_str(), combined) || !parsed.Parse(combined.c_str(), CP_ACP))
        return false;
    absolute = combined;
    return true;
}

int HTTPConnection::setNewLocation()
{
    try {
        if (!url)
            return -1;
        if (location.empty()) {
            if (repeatDone || redirectFallbackDone)
                return 30023;
            redirectFallbackDone = 1;
            return 30046;
        }
        if (!redirectKeeper) {
            CString address;
            url->ToString(address, FALSE);
            redirectKeeper = new RedirectKeeper(address, url->serverName, url->serverPath, url->fileName, (int)url->port,
                                                (int)url->scheme, url->referer, url->cookie, url->localFileNameW.GetText());
        }
        // The server's own form, also through a proxy: it is logged and may become the referer.
        HTTPConnection::Set_szURL();
        const std::string oldTarget = requestTarget;
        UH parsed;
        std::string absolute = location;
        const bool parsedOk = ParseLocation(*this, location, parsed, absolute);
        const std::string named = SchemeOfLocation(location);
        if (!parsedOk && named.empty())
            return -1;
        const int scheme = named.empty() ? SchemeCode(parsed.schemeName) : SchemeCode(named.c_str());
        if (scheme < 0) {
            std::string text = "The server sent the download to an address this program does not fetch: " +
                               CleanHeaderValue(absolute.substr(0, 200).c_str());
            Log((text + "\n").c_str());
            if (log)
                log->SetExitMessage(text.c_str());
            return 30009;
        }
        if (!parsedOk)
            return -1;
        url->codePage = CP_ACP;
        url->hasHighEscapes = parsed.hasHighEscapes;
        std::string path, file;
        SplitTarget(parsed, scheme, path, file);
        const std::string oldHost = url->serverName ? url->serverName : "";
        const int oldScheme = (int)url->scheme;
        const int oldPort = (int)url->port;
        if (TakeRedirectedFileName(file, parsed.extraInfo[0] != 0, oldHost, oldTarget))
            return 30011;
        if (url->syntheticReferer && !oldTarget.empty()) {
            char port[16] = "";
            if (!((oldPort == 80 && oldScheme == kUrlSchemeHttp) || (oldPort == 443 && oldScheme == kUrlSchemeHttps)))
                std::snprintf(port, sizeof(port), ":%ld", (long)oldPort);
            std::string referer = std::string(oldScheme == kUrlSchemeHttp ? "http" : "https") + "://" + oldHost + port +
                                  oldTarget;
            url->set_Referer(referer.c_str());
            PostRefererUpdate();
            url->suppressReferer1 = url->suppressReferer2 = 0;
        }
        if (!redirectKeeper->AddTarget(absolute.c_str())) {
            if (repeatDone || redirectFallbackDone)
                return 30023;
            std::string s, p, f, r, k;
            std::wstring name;
            int port = 0, sc = 0;
            if (!redirectKeeper->GetOriginal(s, p, f, port, sc, r, k, name))
                return 30023;
            redirectFallbackDone = 1;
            redirectKeeper->RemoveAll();
            url->scheme = sc;
            url->port = port;
            url->set_serverName(s.c_str());
            url->set_serverPath(p.empty() ? NULL : p.c_str());
            url->set_fileName(f.c_str());
            return 30046;
        }
        if (url->set_serverName(parsed.host) || url->set_serverPath(path.empty() ? NULL : path.c_str()))
            return 30011;
        url->port = parsed.components.nPort;
        url->scheme = scheme;
        const RequestAddress from = {oldHost.c_str(), oldScheme, (long)oldPort};
        // A login the location names is the new address's own.
        ResetRequestForNewAddress(from, statusCode == 307 && scheme != kUrlSchemeFtp, parsed.user[0] ? parsed.user : NULL,
                                  parsed.password[0] ? parsed.password : NULL);
        if (session && session->downloadId)
            url->SaveToReg(session->downloadId, 0);
        AnnounceAddressChange();
        location.clear();
        originalTried = 0;
        if (scheme == kUrlSchemeFtp)
            return 30051;  // no proxy: the FTP driver takes the download
        return 0;
    } catch (...) {
        Log("Error during HTTPConnection::setNewLocation()\n");
        return -1;
    }
}

bool HTTPConnection::ReturnApplies(int result) const
{
    if (!url || !redirectKeeper || redirectKeeper->IsEmpty() || !url->syntheticReferer || url->suppressReferer2 ||
        url->firstAddressRestored)
        return false;
    return result != 0 || (url->contentType && _stricmp(url->contentType, "text/html") == 0);
}

// The redirects ended in an error or a page: the download goes back to the address it came with,
// once, without the referer it made itself.
int HTTPConnection::ReturnToFirstAddress(int head)
{
    try {
        std::string server, path, file, referer, cookie;
        std::wstring localName;
        int port = 0, scheme = 0;
        if (!redirectKeeper->GetOriginal(server, path, file, port, scheme, referer, cookie, localName))
            return -2;
        const long id = session ? session->downloadId : 0;
        const std::string fromHost = url->serverName ? url->serverName : "";
        const RequestAddress from = {fromHost.c_str(), (int)url->scheme, (long)url->port};
        url->firstAddressRestored = url->suppressReferer1 = url->suppressReferer2 = 1;
        redirectKeeper->RemoveAll();
        url->scheme = scheme;
        url->port = port;
        if (url->set_serverName(server.c_str()) || url->set_serverPath(path.empty() ? NULL : path.c_str()) ||
            url->set_fileName(file.c_str()))
            return 30011;
        ResetRequestForNewAddress(from, false, NULL, NULL);
        url->set_Cookie(cookie.empty() ? NULL : cookie.c_str());  // the first address's own
        url->dispositionName = "";
        url->dispositionNameUtf8 = 0;
        url->set_Referer(NULL);
        if (session && session->downloadKey)
            RegDeleteValueA(session->downloadKey, "Referer");
        if (!localName.empty() && url->set_localFileNameW(localName.c_str()) == 0) {
            if (id)
                url->SaveLocalNameW(id);
            AnnounceLocalNameChange();
        }
        if (id)
            url->SaveToReg(id, 0);
        AnnounceAddressChange();
        location.clear();
        url->set_contentType(NULL);
        Log("Back to the first address.\n");
        int result = ReconnectAndAsk(head);
        if (result == 0 && !(url->contentType && _stricmp(url->contentType, "text/html") == 0) && session &&
            session->downloadKey) {
            DWORD one = 1;  // the download keeps its first address from now on
            RegSetValueExA(session->downloadKey, "noSyntRef", 0, REG_DWORD, (const BYTE*)&one, sizeof(one));
        }
        return result;
    } catch (...) {
        Log("Error during HTTPConnection::ReturnToFirstAddress()\n");
        return -1;
    }
}

bool HTTPConnection::SetConnectionTarget(const char* address)
{
    try {
        UH parsed;
        std::string absolute;
        if (!address || !ParseLocation(*this, address, parsed, absolute))
            return false;
        const int scheme = SchemeCode(parsed.schemeName);
        if (scheme != kUrlSchemeHttp && scheme != kUrlSchemeHttps)
            return false;
        if (!newLocation)
            newLocation = new ConnectionTarget;
        SplitTarget(parsed, scheme, newLocation->path, newLocation->file);
        newLocation->server = parsed.host;
        newLocation->port = parsed.components.nPort;
        newLocation->scheme = scheme;
        rangeTotal = rangeFirst = 0;
        chunked = 0;
        return true;
    } catch (...) {
        return false;
    }
}

// The download moved from `from` to the address its record now holds: the request is decided
// again for it (login, cookie, post data, authorisation exchange), with the login the location
// gave, then the one the site store keeps for the new address.
void HTTPConnection::ResetRequestForNewAddress(const RequestAddress& from, bool keepBody, const char* user,
                                               const char* password)
{
    FollowNewTarget(*url, from, keepBody);
    if (user) {
        url->set_userName(user);
        if (password)
            url->set_password(password);
    }
    chunked = 0;
    ApplyStoredLoginToUrl(*url);
    if (session)
        session->RebuildBasicAuthLines();
    else
        SetBasicAuthStr();
}
