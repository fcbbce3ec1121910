// engine/ProxyConnection.cpp
#include "engine/ProxyConnection.h"
#include "engine/ByteBuffer.h"
#include "engine/DownloadResult.h"
#include "engine/PROXY.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <cstdio>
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

void StoreProxyBasicLine(const PROXY* proxy, std::string& line)
{
    line.clear();
    if (!proxy)
        return;
    CString made;
    MakeProxyBasicLine(*proxy, made);
    line = static_cast<const char*>(made);
    SecureZeroMemory(made.GetBuffer(0), made.GetLength());
    made.ReleaseBuffer(0);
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

// The session indexes its connections as HTTPConnection: a field here would break that.
static_assert(sizeof(ProxyConnection) == sizeof(HTTPConnection), "ProxyConnection adds no fields");

namespace {

std::string Formatted(const char* format, const char* host, long port)
{
    char text[700];
    std::snprintf(text, sizeof(text), format, host ? host : "", port);
    return text;
}

bool HasHost(const PROXY* proxy)
{
    return proxy && proxy->host && *proxy->host;
}

} // namespace

bool ProxyConnection::UsesProxy() const
{
    return HasHost(proxy);
}

const char* ProxyConnection::ConnectHost() const
{
    return HasHost(proxy) ? proxy->host : HTTPConnection::ConnectHost();
}

int ProxyConnection::ConnectPort() const
{
    return HasHost(proxy) ? proxy->port : HTTPConnection::ConnectPort();
}

int CheckProxyHost(Connection& c, const PROXY* proxy)
{
    if (!HasHost(proxy))
        return 1;
    if (gethostbyname(proxy->host) || inet_addr(proxy->host) != INADDR_NONE)
        return 0;
    const int error = WSAGetLastError();
    const std::string text = Formatted(GetFixedText(20035), proxy->host, 0);
    c.ShowMessage(text.c_str(), 1);
    if (c.log)
        c.log->SetExitMessage(text.c_str());
    char line[64];
    std::snprintf(line, sizeof(line), "Error code = %ld\n", (long)error);
    c.Log(line);
    Sleep(300);
    return error ? error : WSAHOST_NOT_FOUND;
}

int ProxyConnectResult(Connection& c, const PROXY* proxy, int result, int timeout)
{
    if (result == 0 || result == 30016 || !c.log || !HasHost(proxy))
        return result;
    // The same steps as a direct connect; the user is told that the proxy did not answer.
    if (result == 30002) {
        if (timeout != 0)
            c.log->SetExitMessage(Formatted(GetFixedText(20039), proxy->host, proxy->port).c_str());
    } else {
        c.log->SetExitMessage(Formatted(GetFixedText(20037), proxy->host, proxy->port).c_str());
    }
    return result;
}

int ProxyConnection::Connect(SOCKET* s)
{
    try {
        int checked = CheckProxyHost(*this, proxy);
        return checked ? checked : HTTPConnection::Connect(s);
    } catch (...) {
        Log("Unknown error during ProxyConnection::Connect()\n");
        return -1;
    }
}

int ProxyConnection::CheckConnect(SOCKET s, int timeout)
{
    return ProxyConnectResult(*this, proxy, HTTPConnection::CheckConnect(s, timeout), timeout);
}

int ProxyConnection::Set_szURL()
{
    try {
        if (!HasHost(proxy) || TargetScheme() == kUrlSchemeHttps)
            return HTTPConnection::Set_szURL();  // inside the tunnel the request is the direct one
        CString address;
        int made = MakeProxyRequestAddress(TargetScheme(), TargetHost(), TargetPort(), TargetPath(), TargetFile(),
                                           url ? url->userName : NULL, url ? url->password : NULL,
                                           url && url->addressEncoded, address);
        if (made) {
            Log("Not enough memory during szURL = new char[...]\n");
            return made;
        }
        requestTarget = CleanRequestTarget(std::string(static_cast<const char*>(address)));
        SecureZeroMemory(address.GetBuffer(0), address.GetLength());
        address.ReleaseBuffer(0);
        return 0;
    } catch (...) {
        Log("Unknown error during ProxyConnection::Set_szURL()\n");
        return -1;
    }
}

void ProxyConnection::SetBasicProxyAuthStr()
{
    try {
        StoreProxyBasicLine(proxy, proxyBasicAuth);
    } catch (...) {
        Log("Error during ProxyConnection::SetBasicProxyAuthStr()\n");
        proxyBasicAuth.clear();
    }
}

int ProxyConnection::BuildProxyRequest(int head, std::string& request)
{
    SetCookie();
    SetBasicAuthStr();
    SetBasicProxyAuthStr();
    sendBody = url && Allowance().body && (url->isPost || url->hasPostData);
    int result = Set_szURL();
    if (result)
        return result;
    std::string range = RangeLine();
    std::string cache;
    if (start > 0 && !closedRangeSent && url && !url->needER)
        cache = "Cache-Control: no-cache\r\nPragma: no-cache\r\n";
    char portText[16] = "";
    if (TargetPort() != 80)
        std::snprintf(portText, sizeof(portText), ":%ld", (long)TargetPort());
    std::string referer, ifModified, content, keepAlive, auth;
    ServerLines(referer, ifModified, keepAlive, auth);
    if (url && sendBody) {
        char length[32] = "";
        if (url->hasPostData)
            std::snprintf(length, sizeof(length), "%lu", (unsigned long)url->postDataLength);
        else if (url->isPost)
            std::snprintf(length, sizeof(length), "%d", url->postDataText.GetLength());
        if (*length)
            content = std::string("Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ") + length +
                      "\r\n";
    }
    if (proxy && proxy->authKind == 2 && !proxyAuth.empty())
        keepAlive = "Connection: Keep-Alive\r\n";
    if (url && url->noCompression)
        keepAlive += "Accept-Encoding: identity\r\n";  // a body that could not be decoded
    const char* method = head ? "HEAD" : sendBody ? "POST" : "GET";
    request = std::string(method) + " " + requestTarget + " HTTP/1.1\r\nAccept: */*\r\nUser-Agent: " +
              (url ? CleanHeaderValue(url->userAgent) : std::string()) + "\r\nHost: " +
              CleanHeaderValue(TargetHost()) + portText + "\r\n" + keepAlive + ifModified + range + referer + auth +
              ProxyAuthLine() + (hasRequestCookie ? "Cookie: " + requestCookie + "\r\n" : std::string()) + content +
              cache + "\r\n";
    if (url && sendBody && !url->hasPostData && url->isPost)
        request += static_cast<const char*>(url->postDataText);
    return 0;
}

int ProxyConnection::SendGet(int head)
{
    try {
        if (!HasHost(proxy) || TargetScheme() == kUrlSchemeHttps)
            return HTTPConnection::SendGet(head);
        ShowMessage(GetFixedText(head ? 20138 : 20139), 1);
        std::string request;
        int result = BuildProxyRequest(head, request);
        if (result)
            return result;
        requestPending = 1;
        ResetIdleTimer();
        state = 4;
        headerCount = 0;
        rangeReplyPhase = kReplyStatus;
        continueReplies = 0;
        result = SendAll(socket, request.data(), request.size(), head ? "send() HEAD" : "send() GET");
        SecureZeroMemory(&request[0], request.size());
        if (result == 0 && sendBody && url && url->hasPostData && url->postData && url->postDataLength)
            SendAll(socket, (const char*)url->postData, url->postDataLength, "send() POST");
        return result;
    } catch (...) {
        Log("Unknown error during ProxyConnection::SendGet()\n");
        return -1;
    }
}

ConnectionArray::ConnectionArray(PROXY* proxy, int count)
{
    if (HasHost(proxy)) {
        m_proxied.reset(new ProxyConnection[count]);
        m_connections = m_proxied.get();
    } else {
        m_direct.reset(new HTTPConnection[count]);
        m_connections = m_direct.get();
    }
    for (int i = 0; i < count; ++i)
        m_connections[i].proxy = proxy;
}
