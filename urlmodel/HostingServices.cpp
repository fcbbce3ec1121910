// urlmodel/HostingServices.cpp
// Names of outside hosts.  The services here stand for the file-hosting sites the program
// knows by name; change them in this one place.
#include "urlmodel/HostingServices.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/URL.h"
#include "platform/mfc/CException.h"
#include <cctype>
#include <cstring>

namespace {

const char* const kBoxfileDomains[] = {"boxfile.example", "boxfile-cdn.example", "bxf.example", "boxfiles.example",
                                       NULL};
// The service text 20909 names.
const char* const kRapidshareDomains[] = {"rapidshare.example", "rapidshare-de.example", NULL};
const char* const kFileriverDomains[] = {"fileriver.example", "fileriver-dl.example", NULL};
const char* const kMegastashDomains[] = {"megastash.example", NULL};
const char* const kQuickshareDomains[] = {"quickshare.example", NULL};

} // namespace

const HostingLoginGroup kHostingLoginGroups[] = {
    {kRapidshareDomains, true, false},
    {kBoxfileDomains, false, false},
    {kFileriverDomains, false, true},
    {kMegastashDomains, false, true},
    {kQuickshareDomains, false, false},
};
const int kHostingLoginGroupCount = sizeof(kHostingLoginGroups) / sizeof(kHostingLoginGroups[0]);

const char kHostingApiHost[] = "api.boxfile.example";
const char* const kHostingApiServiceHosts[] = {
    "boxfile.example",     "www.boxfile.example", "boxfile-cdn.example", "www.boxfile-cdn.example",
    "bxf.example",         "www.bxf.example",     "boxfiles.example",    "www.boxfiles.example",
    NULL,
};

const char kNoticeGroup0Domain[] = "rapidshare.example";
const char kNoticeGroup2Domain[] = "boxfile.example";
const char* const kNoticeGroup1Domains[] = {"fileriver.example", "megastash.example", "quickshare.example",
                                            "dropbin.example", "uploadvault.example", NULL};
const char kNoticeGroup2ServiceName[] = "Boxfile";
const char* const kNoticeHelpPages[3] = {
    "http://www.orvex.example/help/download-rapidshare.html",
    "http://www.orvex.example/help/download-file-sharing.html",
    "http://www.orvex.example/help/download-boxfile.html",
};

const char* const kStsBuiltInHosts[3] = {"*.megastash.example", "*.quickshare.example", "www.dropbin.example"};

// Update and web-service hosts whose links are left to the browser.
const char kDefaultExceptionServers[] =
    "*.windowsupdate.com *.update.microsoft.com *.windowsupdate.microsoft.com *.live.com *.msn.com";

const char* const kRedirectLoginDomains[] = {"rapidshare.example", "boxfile.example", NULL};

static bool WithinDomain(const char* host, const char* domain)
{
    const size_t h = std::strlen(host), d = std::strlen(domain);
    if (h < d || _stricmp(host + h - d, domain) != 0)
        return false;
    return h == d || host[h - d - 1] == '.';
}

bool SameHostingService(const char* host1, const char* host2)
{
    if (!host1 || !host2)
        return false;
    for (int i = 0; kRedirectLoginDomains[i]; ++i)
        if (WithinDomain(host1, kRedirectLoginDomains[i]) && WithinDomain(host2, kRedirectLoginDomains[i]))
            return true;
    return false;
}

const char* const kRangeRedirectHosts[] = {"tunestore.example", NULL};

bool IsRangeRedirectHost(const char* host)
{
    if (!host)
        return false;
    for (int i = 0; kRangeRedirectHosts[i]; ++i)
        if (std::strstr(host, kRangeRedirectHosts[i]))
            return true;
    return false;
}

bool IsHostingServiceHost(const char* host)
{
    if (!host)
        return false;
    for (int i = 0; kHostingApiServiceHosts[i]; ++i) {
        if (_stricmp(host, kHostingApiServiceHosts[i]) == 0)
            return true;
    }
    return false;
}

CString PercentEncodeQueryValue(const char* text, bool keepEscapes)
{
    static const char kHex[] = "0123456789ABCDEF";
    CString out;
    if (!text)
        return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || (keepEscapes && c == '%' && isxdigit(p[1]) && isxdigit(p[2]))) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

namespace {

const char kFilePathPrefix[] = "/file/";
const char kApiQueryStart[] = "/link?method=getDownloadLink&ids=";
const char kApiQueryEnd[] = "&redirect=true";

bool AllDigits(const char* text)
{
    if (!text || !*text)
        return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

bool HasServiceLogin(const URL& url)
{
    return url.userName && url.userName[0] && url.password && url.password[0] &&
           _stricmp(url.userName, "anonymous") != 0;
}

} // namespace

bool RewriteHostingServiceUrl(URL& url)
{
    try {
        // Only the service's own web addresses: its login must never go to the interface for
        // another site, nor an FTP or streaming login to a web interface.
        if ((url.scheme != kUrlSchemeHttp && url.scheme != kUrlSchemeHttps) || !IsHostingServiceHost(url.serverName) ||
            !url.serverPath ||
            _strnicmp(url.serverPath, kFilePathPrefix, sizeof(kFilePathPrefix) - 1) != 0)
            return false;
        ApplyStoredLoginToUrl(url);
        if (!HasServiceLogin(url))
            return false;

        CString id(url.serverPath + sizeof(kFilePathPrefix) - 1);
        if (!id.IsEmpty() && id[id.GetLength() - 1] == '/')
            id = id.Left(id.GetLength() - 1);
        int slash = id.Find('/');
        if (slash >= 0)
            id.SetAt(slash, '-');
        else if (AllDigits(url.fileName))
            id = id.IsEmpty() ? CString(url.fileName) : id + "-" + url.fileName;

        // The address the user gave stays the download's first address.
        if (url.Url0.IsEmpty()) {
            CString original;
            url.ToString(original, FALSE);
            url.Url0 = original;
        }
        CString fileName;
        fileName.Format("link?method=getDownloadLink&ids=%s%s", (const char*)PercentEncodeQueryValue(id, true),
                        kApiQueryEnd);
        // The request carries the login: always over HTTPS.
        url.scheme = kUrlSchemeHttps;
        url.port = 443;
        int rc = url.set_serverName(kHostingApiHost);
        if (rc == 0)
            rc = url.set_serverPath("/");
        if (rc == 0)
            rc = url.set_fileName(fileName);
        return rc == 0;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool AddHostingServiceLogin(const URL& url, CString& target)
{
    try {
        if (url.scheme != kUrlSchemeHttps || !url.serverName || _stricmp(url.serverName, kHostingApiHost) != 0 ||
            !HasServiceLogin(url))
            return false;
        const int startLength = sizeof(kApiQueryStart) - 1;
        const int endLength = sizeof(kApiQueryEnd) - 1;
        if (target.GetLength() < startLength + endLength || target.Left(startLength) != kApiQueryStart ||
            target.Right(endLength) != kApiQueryEnd)
            return false;
        CString ids = target.Mid(startLength, target.GetLength() - startLength - endLength);
        if (ids.FindOneOf("&#") >= 0)
            return false;
        target.Format("%s%s&u=%s&p=%s%s", kApiQueryStart, (const char*)ids,
                      (const char*)PercentEncodeQueryValue(url.userName),
                      (const char*)PercentEncodeQueryValue(url.password), kApiQueryEnd);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}
