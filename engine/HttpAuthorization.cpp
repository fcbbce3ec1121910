// engine/HttpAuthorization.cpp
#include "engine/HttpAuthorization.h"
#include "engine/PROXY.h"
#include "engine/SspiContext.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <cstdlib>
#include <cstring>

namespace {

const int kSchemeChars = 255;

const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// The text up to CR LF or LF (or the end).
CString ToLineEnd(const char* p)
{
    const char* end = p;
    while (*end && *end != '\r' && *end != '\n')
        ++end;
    return CString(p, static_cast<int>(end - p));
}

void TakeRealm(const char* value, URL& url)
{
    for (const char* p = value; *p; ++p) {
        if ((p != value && p[-1] != ' ' && p[-1] != '\t' && p[-1] != ',') || _strnicmp(p, "realm", 5) != 0)
            continue;
        const char* v = SkipBlanks(p + 5);
        if (*v != '=')
            continue;
        v = SkipBlanks(v + 1);
        CString realm;
        if (*v == '"') {
            const char* end = std::strchr(v + 1, '"');
            realm = end ? CString(v + 1, static_cast<int>(end - v - 1)) : ToLineEnd(v + 1);
        } else {
            realm = ToLineEnd(v);
        }
        if (!realm.IsEmpty())
            url.authRealm = realm;
        return;
    }
}

// A later leg: the token after the first space becomes the challenge.  An empty token ends the
// exchange, except on the first connection (whose next request starts it again).
void TakeContinuation(const char* value, SspiContext& side, int connectionNumber)
{
    const char* space = std::strchr(value, ' ');
    CString token = space ? ToLineEnd(space + 1) : CString();
    std::free(side.challenge);
    side.challenge = NULL;
    if (token.IsEmpty() && connectionNumber != 0) {
        side.Release();
        side.basicSent = 0;
        return;
    }
    side.challenge = _strdup(token);
}

void CopyScheme(char* target, const CString& scheme)
{
    std::strncpy(target, scheme, kSchemeChars);
    target[kSchemeChars] = 0;
}

} // namespace

void ProcessWwwAuthenticate(const char* value, URL& url, SspiContext& server, int connectionNumber)
{
    if (!value)
        return;
    value = SkipBlanks(value);
    TakeRealm(value, url);
    if (_strnicmp(value, "Basic", 5) == 0)
        return;
    url.useBasicAuth = 0;
    if (server.conversationStarted || server.basicSent)
        TakeContinuation(value, server, connectionNumber);
    else
        CopyScheme(url.authScheme, ToLineEnd(value));
}

void ProcessProxyAuthenticate(const char* value, PROXY& proxy, SspiContext& proxySide, int connectionNumber)
{
    if (!value)
        return;
    value = SkipBlanks(value);
    if (_strnicmp(value, "Basic", 5) == 0)
        return;
    proxy.authKind = 2;
    if (proxySide.conversationStarted || proxySide.basicSent)
        TakeContinuation(value, proxySide, connectionNumber);
    else if (_stricmp(proxy.schemeText, "NTLM") != 0)
        CopyScheme(proxy.schemeText, ToLineEnd(value));
}

bool BasicAllowedFor(const char* storedHost, DWORD storedScheme, long storedPort, const char* host, DWORD scheme,
                     long port)
{
    if (!storedHost || !host || _stricmp(storedHost, host) != 0)
        return false;
    storedScheme = NormalizeUrlScheme(storedScheme);
    scheme = NormalizeUrlScheme(scheme);
    if (storedScheme == scheme)
        return storedPort == port;
    // An http login may follow the same host to https on its default port.
    return storedScheme == kUrlSchemeHttp && scheme == kUrlSchemeHttps &&
           (port == storedPort || port == (long)UrlSchemeDefaultPort(kUrlSchemeHttps));
}
