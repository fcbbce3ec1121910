// engine/TargetChange.h
#pragma once
#include <windows.h>

class URL;

// Where a request goes.
struct RequestAddress {
    const char* host;
    int scheme;  // UrlScheme
    long port;
};

// What a request to one address may carry of what the download was given for another.
struct TargetAllowance {
    bool login;    // the Basic line, the SSPI exchange, the file-hosting login
    bool cookie;   // the browser's cookie
    bool body;     // the post data
};

// The one rule for every change of a request's target: a redirect of the whole download or of
// one connection, a renewed address, the way back to the first address.
// - The login goes to its own host and port on its own scheme, or from http to https on that host
//   (to its port or 443); between the hosts of one of the two file-hosting services only on the
//   same scheme and port.
// - The browser's cookie stays within its site, and never goes from https to http.
// - The post data goes only to the same scheme, host and port.
TargetAllowance AllowanceForTarget(const RequestAddress& from, const RequestAddress& to);

// The login a request to `to` may carry, by the rule above, on every road: the URL's present login
// on its own address; elsewhere the kept login (loginHost...) where its own address reaches, else
// the present address's own login (one the user, the site store or the address gave there, not
// the kept one) where the present address reaches.  False: none.
bool LoginForTarget(const URL& url, const RequestAddress& to, const char** user, const char** password);

// The browser's cookie of a download goes with a redirect only within its own site, and never from
// https to http.
bool RedirectKeepsCookie(const char* oldHost, int oldScheme, const char* newHost, int newScheme);

// A Referer naming an https address never goes with a request over plain http: the address, and
// what its query holds, would travel in clear.
bool RefererMayGo(const char* referer, int scheme);

// The record now holds a new address (it held `from`): its login, cookie, post data and the SSPI
// exchange are decided again for it by AllowanceForTarget.  The login is decided against the
// address it was given for (the URL's loginHost, kept from the first change on), never against the
// hop before: the new address gets it where the rule allows, "anonymous" elsewhere, and the URL
// (and so the record) keeps it for a way back.  A text form is never sent again; the binary post
// data stays only with keepBody (a 307) where the rule allows it.  The stored site login for the
// new address is not applied here.
void FollowNewTarget(URL& url, const RequestAddress& from, bool keepBody);

// A login read from a record with the address it was given for: the URL's own address gets it
// where the rule allows, else its request goes as "anonymous" and the login stays kept.
void SettleKeptLogin(URL& url);

// A new login for the URL's present address (given by the user, the address or the site store):
// nothing of an earlier one is kept.
void ForgetKeptLogin(URL& url);
