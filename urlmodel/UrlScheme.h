// urlmodel/UrlScheme.h
#pragma once
#include <windows.h>

// Scheme code kept in a download's record (`TPswitch`) and handed to the controller.  Only 0-4 are
// produced; a reader takes any other nonzero code as MMS.
enum UrlScheme : DWORD {
    kUrlSchemeFtp = 0,
    kUrlSchemeHttp = 1,
    kUrlSchemeHttps = 2,
    kUrlSchemeMms = 3,
    kUrlSchemeRtmp = 4,
};

// The one mapping of codes to schemes: unknown codes fall to MMS.
inline DWORD NormalizeUrlScheme(DWORD scheme)
{
    return scheme <= kUrlSchemeRtmp ? scheme : (DWORD)kUrlSchemeMms;
}

inline const char* UrlSchemePrefix(DWORD scheme)
{
    switch (NormalizeUrlScheme(scheme)) {
    case kUrlSchemeFtp: return "ftp://";
    case kUrlSchemeHttp: return "http://";
    case kUrlSchemeHttps: return "https://";
    case kUrlSchemeRtmp: return "rtmp://";
    default: return "mms://";
    }
}

inline DWORD UrlSchemeDefaultPort(DWORD scheme)
{
    switch (NormalizeUrlScheme(scheme)) {
    case kUrlSchemeFtp: return 21;
    case kUrlSchemeHttp: return 80;
    case kUrlSchemeHttps: return 443;
    case kUrlSchemeRtmp: return 1935;
    default: return 1755;
    }
}
