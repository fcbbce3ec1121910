// engine/ProxyConnection.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"

struct PROXY;

// The absolute address a request through an HTTP proxy names: "http://" for http and https
// targets, "ftp://" for ftp; for ftp a login other than "anonymous" goes before the host with each
// part percent-encoded (so that no "@", ":" or "/" of a password changes the host); the port
// unless it is 80 for http or 21 for ftp; "/", the path and the file.  Unless the address is
// already encoded, spaces are encoded by InternetCanonicalizeUrlA.  0, or 30011 out of memory.
int MakeProxyRequestAddress(DWORD scheme, const char* host, long port, const char* path, const char* file,
                            const char* user, const char* password, bool alreadyEncoded, CString& out);

// "Proxy-Authorization: Basic %s\r\n" over user:password of the record; empty without a user.
void MakeProxyBasicLine(const PROXY& proxy, CString& line);

// A userinfo part with everything but RFC 3986's unreserved characters and sub-delimiters
// percent-encoded.
CString EncodeUserInfo(const char* text);
