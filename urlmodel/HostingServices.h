// urlmodel/HostingServices.h
#pragma once
#include "platform/mfc/CString.h"

class URL;

// Every table of outside hosts the program knows by name lives in HostingServices.cpp, so that
// they stay consistent.

// Domains of one file-hosting service that count as one site for stored logins.
struct HostingLoginGroup {
    const char* const* domains;  // ends with a null entry
    bool sslHost;                // "ssl." + domain is tried as well
    bool dotHost;                // "." + domain is tried after the other forms
};
extern const HostingLoginGroup kHostingLoginGroups[];
extern const int kHostingLoginGroupCount;

// The service with the download-link interface.
extern const char kHostingApiHost[];
extern const char* const kHostingApiServiceHosts[];  // ends with a null entry

// Notice groups of URL::ShowHostingSiteNotice: 0 and 2 one service each, 1 several.
extern const char kNoticeGroup0Domain[];
extern const char kNoticeGroup2Domain[];
extern const char* const kNoticeGroup1Domains[];  // ends with a null entry
extern const char kNoticeGroup2ServiceName[];
extern const char* const kNoticeHelpPages[3];     // by group

// Built-in entries of the learned-host list and the default exception-server list.
extern const char* const kStsBuiltInHosts[3];
extern const char kDefaultExceptionServers[];

bool IsHostingServiceHost(const char* host);

// The two file-hosting services whose hosts count as one site when a redirect keeps the login.
extern const char* const kRedirectLoginDomains[];  // ends with a null entry
// Both hosts lie within one of those domains (the domain itself or a host under it, without
// regard to case).
bool SameHostingService(const char* host1, const char* host2);

// The music shop whose later range requests are answered 302 with the range itself as the body;
// each entry is searched for in the request host.
extern const char* const kRangeRedirectHosts[];  // ends with a null entry
bool IsRangeRedirectHost(const char* host);

// Rewrites an HTTP or HTTPS address of the download-link service ("/file/<id>...") into the
// request for the download link, sent over HTTPS (port 443), when a login is stored for the service.  The record keeps no login in its
// address: the user and password are added to the request only by AddHostingServiceLogin, and
// Url0 keeps the address the user gave.
bool RewriteHostingServiceUrl(URL& url);

// Called by the request builder with the request target ("/link?..."): for a rewritten record
// that still goes over HTTPS it puts the percent-encoded login into the target and returns true.  The result must never be
// logged, shown or stored; log the target as it was before this call.
bool AddHostingServiceLogin(const URL& url, CString& target);

// RFC 3986 percent-encoding of everything but the unreserved characters; keepEscapes leaves
// "%XX" escapes that are already there as they are (for text taken from an address).
CString PercentEncodeQueryValue(const char* text, bool keepEscapes = false);
