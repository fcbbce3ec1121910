// engine/ProxyConnection.cpp
#include "engine/ProxyConnection.h"
#include "engine/ByteBuffer.h"
#include "engine/DownloadResult.h"
#include "engine/PROXY.h"
#include "urlmodel/UrlScheme.h"
#include <wininet.h>
#include <cstdlib>
#include <cstring>

namespace {

bool KeptInUserInfo(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::strchr("-._~!$&'()*+,;=", c) != NULL && c != 0;
}

} // namespace

CString EncodeUserInfo(const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    CString out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        if (KeptInUserInfo(*p)) {
            out += static_cast<char>(*p);
        } else {
            out += '%';
            out += kHex[*p >> 4];
            out += kHex[*p & 15];
        }
    }
    return out;
}

int MakeProxyRequestAddress(DWORD scheme, const char* host, long port, const char* path, const char* file,
                            const char* user, const char* password, bool alreadyEncoded, CString& out)
{
    const bool ftp = NormalizeUrlScheme(scheme) == kUrlSchemeFtp;
    CString address = ftp ? "ftp://" : "http://";
    if (ftp && user && std::strcmp(user, "anonymous") != 0) {
        address += EncodeUserInfo(user);
        if (password && *password) {
            address += ':';
            address += EncodeUserInfo(password);
        }
        address += '@';
    }
    address += host ? host : "";
    if (!((port == 80 && !ftp) || (port == 21 && ftp))) {
        CString portText;
        portText.Format(":%ld", port);
        address += portText;
    }
    if (!path || path[0] != '/')
        address += '/';
    address += path ? path : "";
    address += file ? file : "";
    if (alreadyEncoded) {
        out = address;
        return 0;
    }
    char probe[2];
    DWORD size = sizeof(probe);
    if (InternetCanonicalizeUrlA(address, probe, &size, ICU_ENCODE_SPACES_ONLY)) {
        out = probe;
        return 0;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        out = address;  // nothing to encode that the function could do
        return 0;
    }
    char* buffer = static_cast<char*>(std::malloc(size + 1));
    if (!buffer)
        return kResultOutOfMemory;
    DWORD room = size + 1;
    if (InternetCanonicalizeUrlA(address, buffer, &room, ICU_ENCODE_SPACES_ONLY))
        out = buffer;
    else
        out = address;
    SecureZeroMemory(buffer, size + 1);
    std::free(buffer);
    SecureZeroMemory(address.GetBuffer(0), address.GetLength());
    address.ReleaseBuffer(0);
    return 0;
}

void MakeProxyBasicLine(const PROXY& proxy, CString& line)
{
    line.Empty();
    if (!proxy.user)
        return;
    CString login = CString(proxy.user) + ":" + (proxy.password ? proxy.password : "");
    ByteBuffer code;
    if (Base64EncodeText(login, code, NULL))
        line.Format("Proxy-Authorization: Basic %s\r\n", reinterpret_cast<const char*>(code.Data()));
    SecureZeroMemory(login.GetBuffer(0), login.GetLength());
    login.ReleaseBuffer(0);
}
