// engine/TargetChange.cpp
#include "engine/TargetChange.h"
#include "engine/CookieTable.h"
#include "engine/HttpAuthorization.h"
#include "engine/SessionManager.h"
#include "urlmodel/HostingServices.h"
#include "urlmodel/PublicSuffix.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <cstring>
#include <string>

namespace {

// The site a host belongs to for the browser's cookie: the host without its first label, unless
// that is a public suffix (then the host alone).
std::string SiteOf(const std::string& host)
{
    size_t dot = host.find('.');
    if (dot == std::string::npos || IsAddressLiteral(host.c_str()))
        return host;
    std::string parent = host.substr(dot + 1);
    if (parent.find('.') == std::string::npos || IsPublicSuffix(parent.c_str()))
        return host;
    return parent;
}

bool SameText(const char* a, const char* b)
{
    return a && b && _stricmp(a, b) == 0;
}

} // namespace

bool RedirectKeepsCookie(const char* oldHost, int oldScheme, const char* newHost, int newScheme)
{
    if (NormalizeUrlScheme(oldScheme) == kUrlSchemeHttps && NormalizeUrlScheme(newScheme) != kUrlSchemeHttps)
        return false;  // a cookie given over TLS never goes out in the clear
    const std::string from = oldHost ? oldHost : "", to = newHost ? newHost : "";
    if (_stricmp(from.c_str(), to.c_str()) == 0)
        return true;
    return CookieTable::DomainMatches(to.c_str(), SiteOf(from).c_str());
}

TargetAllowance AllowanceForTarget(const RequestAddress& from, const RequestAddress& to)
{
    TargetAllowance a;
    const DWORD fromScheme = NormalizeUrlScheme(from.scheme), toScheme = NormalizeUrlScheme(to.scheme);
    const bool sameScheme = fromScheme == toScheme;
    a.login = BasicAllowedFor(from.host, fromScheme, from.port, to.host, toScheme, to.port) ||
              (sameScheme && from.port == to.port && from.host && to.host && SameHostingService(from.host, to.host));
    a.cookie = RedirectKeepsCookie(from.host, from.scheme, to.host, to.scheme);
    a.body = sameScheme && from.port == to.port && SameText(from.host, to.host);
    return a;
}

bool RefererMayGo(const char* referer, int scheme)
{
    if (!referer || NormalizeUrlScheme(scheme) == kUrlSchemeHttps)
        return true;
    const char* p = referer;
    while (*p == ' ' || *p == '\t')
        ++p;
    return _strnicmp(p, "https:", 6) != 0;
}

namespace {

bool HasLogin(const URL& url)
{
    return url.userName && *url.userName && std::strcmp(url.userName, "anonymous") != 0;
}

bool SameAddress(const RequestAddress& a, const RequestAddress& b)
{
    return NormalizeUrlScheme(a.scheme) == NormalizeUrlScheme(b.scheme) && a.port == b.port &&
           SameText(a.host ? a.host : "", b.host ? b.host : "");
}

// The present login is the kept one, applied because the present address may have it.
bool PresentIsKeptLogin(const URL& url)
{
    return HasLogin(url) && url.loginUser == url.userName && url.loginPassword == (url.password ? url.password : "");
}

// The present request's login from the kept one: its own where the rule allows, else none.
void ApplyKeptLogin(URL& url)
{
    const RequestAddress home = {url.loginHost, (int)url.loginScheme, (long)url.loginPort};
    const RequestAddress now = {url.serverName, (int)url.scheme, (long)url.port};
    if (AllowanceForTarget(home, now).login) {
        url.set_userName(url.loginUser);
        url.set_password(url.loginPassword);
    } else {
        url.set_userName("anonymous");
        url.set_password(GetAnonymousPassword());
    }
}

} // namespace

bool LoginForTarget(const URL& url, const RequestAddress& to, const char** user, const char** password)
{
    *user = *password = NULL;
    const RequestAddress present = {url.serverName, (int)url.scheme, (long)url.port};
    const bool own = SameAddress(present, to);
    if (!own && !url.loginHost.IsEmpty()) {
        const RequestAddress home = {url.loginHost, (int)url.loginScheme, (long)url.loginPort};
        if (AllowanceForTarget(home, to).login) {
            *user = url.loginUser;
            *password = url.loginPassword;
            return true;
        }
        if (PresentIsKeptLogin(url))
            return false;
    }
    if (!own && !AllowanceForTarget(present, to).login)
        return false;
    *user = url.userName;
    *password = url.password;
    return true;
}

void ForgetKeptLogin(URL& url)
{
    url.loginHost.Empty();
    url.loginScheme = url.loginPort = 0;
    url.loginUser.Empty();
    if (!url.loginPassword.IsEmpty()) {
        const int n = url.loginPassword.GetLength();
        SecureZeroMemory(url.loginPassword.GetBuffer(n), n);
        url.loginPassword.ReleaseBuffer(0);
    }
}

void SettleKeptLogin(URL& url)
{
    if (url.loginHost.IsEmpty())
        return;
    if (url.loginUser.IsEmpty() || url.loginUser == "anonymous") {
        ForgetKeptLogin(url);
        return;
    }
    ApplyKeptLogin(url);
}

void FollowNewTarget(URL& url, const RequestAddress& from, bool keepBody)
{
    const std::string fromHost = from.host ? from.host : "";
    const RequestAddress was = {fromHost.c_str(), from.scheme, from.port};
    const RequestAddress now = {url.serverName, (int)url.scheme, (long)url.port};
    const TargetAllowance allowed = AllowanceForTarget(was, now);
    // The login went with the requests to `from`: that is the address it was given for.
    if (url.loginHost.IsEmpty() && HasLogin(url) && !fromHost.empty()) {
        url.loginHost = fromHost.c_str();
        url.loginScheme = (DWORD)from.scheme;
        url.loginPort = (DWORD)from.port;
        url.loginUser = url.userName;
        url.loginPassword = url.password ? url.password : "";
    }
    if (!url.loginHost.IsEmpty()) {
        ApplyKeptLogin(url);
    } else if (!allowed.login) {
        url.set_userName("anonymous");
        url.set_password(GetAnonymousPassword());
    }
    if (!allowed.cookie && (url.cookie || !url.cookie2.IsEmpty())) {
        url.set_Cookie(NULL);
        url.cookie2 = "";
    }
    url.postDataText = "";
    url.isPost = url.postKeepEmpty = 0;
    if (url.hasPostData && !(keepBody && allowed.body)) {
        url.SetPostData(NULL, 0);
        url.hasPostData = 0;
    }
    // A new exchange: the old host's challenge and scheme are no answer to the new one.
    url.useBasicAuth = 1;
    url.authScheme[0] = 0;
}
