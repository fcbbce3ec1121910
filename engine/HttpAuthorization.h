// engine/HttpAuthorization.h
#pragma once
#include <windows.h>

class URL;
class SspiContext;
struct PROXY;

// The challenge headers of a reply, for the server and for the proxy side of one connection (its
// SspiContext objects hold the context, the challenge and the Basic-sent mark).  value is the text
// after the header's colon; connectionNumber 0 is the session's first connection.
void ProcessWwwAuthenticate(const char* value, URL& url, SspiContext& server, int connectionNumber);
void ProcessProxyAuthenticate(const char* value, PROXY& proxy, SspiContext& proxySide, int connectionNumber);

// Whether Basic credentials stored for one address may go with a request to another: the same host
// (without regard to case) and port, and http to https but never https to http.  A redirect to
// another host, or any other host over plain http, gets none.
bool BasicAllowedFor(const char* storedHost, DWORD storedScheme, long storedPort, const char* host, DWORD scheme,
                     long port);
