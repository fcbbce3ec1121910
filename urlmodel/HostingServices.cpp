// urlmodel/HostingServices.cpp
// Names of outside hosts.  The services here stand for the file-hosting sites the program
// knows by name; change them in this one place.
#include "urlmodel/HostingServices.h"
#include <cstring>

namespace {

const char* const kBoxfileDomains[] = {"boxfile.example", "boxfile-cdn.example", "bxf.example", "boxfiles.example",
                                       NULL};
const char* const kFileriverDomains[] = {"fileriver.example", "fileriver-dl.example", NULL};
const char* const kMegastashDomains[] = {"megastash.example", NULL};
const char* const kQuickshareDomains[] = {"quickshare.example", NULL};

} // namespace

const HostingLoginGroup kHostingLoginGroups[] = {
    {kBoxfileDomains, true, false},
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

const char kNoticeGroup0Domain[] = "fileriver.example";
const char kNoticeGroup2Domain[] = "boxfile.example";
const char* const kNoticeGroup1Domains[] = {"megastash.example", "quickshare.example", "dropbin.example",
                                            "uploadvault.example", "sharefast.example", NULL};
const char kNoticeGroup0ServiceName[] = "Fileriver";
const char kNoticeGroup2ServiceName[] = "Boxfile";
const char* const kNoticeHelpPages[3] = {
    "http://www.orvex.example/help/download-fileriver.html",
    "http://www.orvex.example/help/download-file-sharing.html",
    "http://www.orvex.example/help/download-boxfile.html",
};

const char* const kStsBuiltInHosts[3] = {"*.megastash.example", "*.quickshare.example", "www.dropbin.example"};

// Update and web-service hosts whose links are left to the browser.
const char kDefaultExceptionServers[] =
    "*.windowsupdate.com *.update.microsoft.com *.windowsupdate.microsoft.com *.live.com *.msn.com";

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

CString PercentEncodeQueryValue(const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    CString out;
    if (!text)
        return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
