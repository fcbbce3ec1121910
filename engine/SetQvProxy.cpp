// engine/SetQvProxy.cpp
#include "engine/SetQvProxy.h"
#include "engine/SessionManager.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/EncRegValue.h"
#include "urlmodel/HostPatternList.h"
#include "urlmodel/UrlScheme.h"
#include <cstdlib>
#include <cstring>

namespace {

struct ProxyValueNames {
    const char* use;
    const char* host;
    const char* port;
    const char* user;
    const char* plainPassword;
    const char* protectedPassword;
};

const ProxyValueNames kFtpNames = {"UseFtpProxy", "FtpProxy", "FtpPort", "FtpUserName", "FtpPasword", "FtpEncPassword"};
const ProxyValueNames kHttpNames = {"UseHttpProxy", "HttpProxy", "HttpPort", "HttpUserName", "HttpPasword",
                                    "HttpEncPassword"};
const ProxyValueNames kHttpsNames = {"UseHttpsProxy", "HttpsProxy", "HttpsPort", "HttpsUserName", "HttpsPasword",
                                     "HttpsEncPassword"};

const int kHostChars = 255;
const int kPortBytes = 10;
const int kUserChars = 255;

const ProxyValueNames* NamesOfScheme(DWORD scheme)
{
    switch (NormalizeUrlScheme(scheme)) {
    case kUrlSchemeFtp: return &kFtpNames;
    case kUrlSchemeHttp: return &kHttpNames;
    case kUrlSchemeHttps: return &kHttpsNames;
    default: return NULL;  // MMS and RTMP never use a proxy
    }
}

// A text value cut to its stored size, "" when missing.
CString ReadLimited(const char* name, int chars)
{
    CString text = ReadSettingString(name, "");
    if (text.GetLength() > chars)
        text = text.Left(chars);
    return text;
}

void ClearProxy(SessionManager& download)
{
    download.SetProxy(NULL, 0);
}

void ApplySettings(SessionManager& download)
{
    HostPatternList bypass("ExceptionProxyServers");
    if (download.url.serverName && bypass.Match(download.url.serverName))
        return ClearProxy(download);
    const ProxyValueNames* names = NamesOfScheme(download.url.scheme);
    if (!names || ReadSettingDword(names->use, 0) == 0)
        return ClearProxy(download);
    CString host = ReadLimited(names->host, kHostChars);
    if (host.IsEmpty())
        return ClearProxy(download);
    CString portText = ReadLimited(names->port, kPortBytes - 1);
    int port = std::atoi(portText);
    if (port <= 0 || port > 65535)
        return ClearProxy(download);  // a port outside 1-65535 would wrap to another one
    CString user = ReadLimited(names->user, kUserChars);
    CString password;
    if (!user.IsEmpty() && OpenGlobalOrxRegKey() &&
        ReadEncRegValue(g_orxRegKey, names->plainPassword, names->protectedPassword, password) == 1) {
        download.SetProxy(host, port, user, password);
        SecureZeroMemory(password.GetBuffer(0), password.GetLength());
        password.ReleaseBuffer(0);
        return;
    }
    // No login: an earlier run's proxy login must not stay behind.
    download.SetProxy(host, port, NULL, NULL);
}

} // namespace

void SetQvProxy(SessionManager& download)
{
    try {
        // A new run learns again how the proxy wants its login.
        download.proxy.authKind = 0;
        std::memset(download.proxy.schemeText, 0, sizeof(download.proxy.schemeText));
        ApplySettings(download);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during SetQvProxy()\n", 1);
    }
}
