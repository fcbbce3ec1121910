// engine/HTTPConnection.cpp
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/HttpAuthorization.h"
#include "engine/PROXY.h"
#include "engine/ProxyConnection.h"
#include "engine/HttpsTransport.h"
#include "engine/RedirectKeeper.h"
#include "foundation/FixedText.h"
#include "urlmodel/HostingServices.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlReencode.h"
#include "urlmodel/UrlScheme.h"
#include <wininet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

std::string Text(const char* s)
{
    return s ? s : "";
}

std::string Text(const CString& s)
{
    return std::string(static_cast<const char*>(s));
}

} // namespace

std::string CleanHeaderValue(const char* value)
{
    std::string out;
    for (const char* p = value ? value : ""; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c == '\r' || c == '\n')
            break;
        if (c == '\t')
            out += ' ';
        else if (!IsControl(c))
            out += (char)c;
    }
    return out;
}

std::string CleanRequestTarget(const std::string& target)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : target) {
        if (c == ' ' || IsControl(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += (char)c;
        }
    }
    return out;
}

std::string MaskedHeaderLine(const char* line)
{
    static const char* const hidden[] = {"Set-Cookie:", "Set-Cookie2:", "Cookie:", "Authorization:",
                                         "Proxy-Authorization:", "WWW-Authenticate:", "Proxy-Authenticate:"};
    std::string text = Text(line);
    size_t skip = text.find_first_not_of(" \t");
    if (skip == std::string::npos)
        return text;
    for (const char* name : hidden) {
        size_t n = std::strlen(name);
        if (_strnicmp(text.c_str() + skip, name, n) != 0)
            continue;
        // The name, and for cookies the cookie's name, stay readable; the value does not.
        size_t valueStart = skip + n;
        if (name[0] == 'S' || name[0] == 'C') {
            size_t eq = text.find('=', valueStart);
            size_t stop = text.find_first_of(";\r\n", valueStart);
            if (eq != std::string::npos && (stop == std::string::npos || eq < stop))
                valueStart = eq + 1;
        } else {
            size_t sp = text.find_first_not_of(' ', valueStart);
            size_t word = sp == std::string::npos ? std::string::npos : text.find(' ', sp);
            if (word != std::string::npos)
                valueStart = word;  // the scheme ("Basic", "NTLM") stays
        }
        size_t lineEnd = text.find_first_of("\r\n", valueStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        return text.substr(0, valueStart) + (valueStart < lineEnd ? " xxx" : "") + text.substr(lineEnd);
    }
    return text;
}

std::string Base64Encode(const unsigned char* data, size_t n)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < n; i += 3) {
        unsigned v = (unsigned)data[i] << 16;
        if (i + 1 < n)
            v |= (unsigned)data[i + 1] << 8;
        if (i + 2 < n)
            v |= data[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < n ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < n ? alphabet[v & 63] : '=';
    }
    return out;
}

HTTPConnection::HTTPConnection()
    : acceptRanges(0), socket(INVALID_SOCKET), requestPending(0), session(NULL), repeatDone(0),
      redirectFallbackDone(0), redirectKeeper(NULL), hasRequestCookie(false), connected(0), statusCode(0),
      restartFromZero(0), inPartHeaders(0), closedRangeSent(0), portalMarker(0), originalTried(0),
      targetFromRedirect(0), contentLength(0), skipLength(0), rangeTotal(0), rangeLast(0), rangeFirst(0),
      dispositionSize(0), headerCount(0), requestedFirst(0),
      requestedLast(-1), keptOpen(0)
{
    try {
        replyLine.reserve(1023);
        lineStore.reserve(1023);
        ResetReplyValues();
    } catch (...) {
        Log("Unknown error in HTTPConnection constructor.\n");
    }
}

HTTPConnection::~HTTPConnection()
{
    try {
        delete redirectKeeper;
        redirectKeeper = NULL;
        delete newLocation;
        newLocation = NULL;
        Disconnect();
    } catch (...) {
        Log("Unknown error in HTTPConnection destructor.\n");
    }
    if (socket != INVALID_SOCKET)
        closesocket(socket);
}

void HTTPConnection::ResetReplyValues()
{
    fileSize = end = received = 0;
    start = -1;
    contentLength = skipLength = rangeTotal = rangeLast = rangeFirst = dispositionSize = 0;
    statusCode = 0;
    acceptRanges = 0;
    inUse = 0;
    basicAuth.clear();
    proxyBasicAuth.clear();
    location.clear();
}

void HTTPConnection::ResetSizes()
{
    fileSize = 0;
    contentLength = skipLength = rangeTotal = rangeLast = rangeFirst = dispositionSize = 0;
    if (session)
        session->zeroLengthSeen = 0;
}

// The server's own address, also when the socket goes to a proxy.
const char* HTTPConnection::TargetHost() const
{
    return Connection::ConnectHost();
}

int HTTPConnection::TargetPort() const
{
    return Connection::ConnectPort();
}

int HTTPConnection::TargetScheme() const
{
    if (newLocation)
        return newLocation->scheme;
    return url ? (int)url->scheme : kUrlSchemeHttp;
}

const char* HTTPConnection::TargetPath() const
{
    if (newLocation)
        return newLocation->path.c_str();
    return url && url->serverPath ? url->serverPath : "";
}

const char* HTTPConnection::TargetFile() const
{
    if (newLocation)
        return newLocation->file.c_str();
    return url && url->fileName ? url->fileName : "";
}

bool HTTPConnection::UsesProxy() const
{
    return false;
}

int HTTPConnection::Set_szURL()
{
    try {
        std::string path = TargetPath();
        std::string target = (path.empty() || path[0] != '/' ? "/" : "") + path + TargetFile();
        if (url && url->reencodeTarget) {
            char* encoded = UrlReencode(target.c_str());
            if (encoded) {
                target = encoded;
                free(encoded);
            }
        }
        requestTarget = CleanRequestTarget(target);
        return 0;
    } catch (...) {
        Log("Error during HTTPConnection::Set_szURL()\n");
        return -1;
    }
}

RequestAddress HTTPConnection::Target() const
{
    const RequestAddress to = {TargetHost(), TargetScheme(), (long)TargetPort()};
    return to;
}

TargetAllowance HTTPConnection::Allowance() const
{
    TargetAllowance all = {true, true, true};
    if (!newLocation || !url)
        return all;
    const RequestAddress from = {url->serverName, (int)url->scheme, (long)url->port};
    TargetAllowance allowed = AllowanceForTarget(from, Target());
    // The login is decided against the address it was given for, which may lie hops behind.
    const char* user = NULL;
    const char* password = NULL;
    allowed.login = LoginForTarget(*url, Target(), &user, &password);
    return allowed;
}

bool HTTPConnection::TargetLogin(const char** user, const char** password) const
{
    *user = *password = NULL;
    return url && LoginForTarget(*url, Target(), user, password);
}

void HTTPConnection::SetCookie()
{
    try {
        hasRequestCookie = false;
        requestCookie.clear();
        if (!url)
            return;
        const bool secure = TargetScheme() == kUrlSchemeHttps;
        // A connection sent to another site asks the system store for that site's own cookies only.
        const bool downloadCookie = Allowance().cookie;
        if (!downloadCookie) {
            cookies.Clear();
        } else if (url->cookie) {
            CString merged;
            std::string path = Text(TargetPath());
            if (cookies.ComposeFor(url->cookie, TargetHost(), path.empty() ? "/" : path.c_str(), merged, secure)) {
                if (url->set_Cookie(merged.IsEmpty() ? NULL : static_cast<const char*>(merged)) != 0)
                    Log("URL::set_Cookie(): Not enough memory!\n");
                cookies.Clear();
            }
        } else if (cookies.Count() > 0) {
            CString merged;
            std::string path = Text(TargetPath());
            if (cookies.ComposeFor("", TargetHost(), path.empty() ? "/" : path.c_str(), merged, secure)) {
                if (!merged.IsEmpty())
                    url->set_Cookie(merged);
                cookies.Clear();
            }
        }
        if (url->cookie && downloadCookie) {
            requestCookie = CleanHeaderValue(url->cookie);
            hasRequestCookie = true;
            return;
        }
        std::string path = Text(TargetPath());
        char address[2200];
        std::snprintf(address, sizeof(address), "%s://%s%s%s", TargetScheme() == kUrlSchemeHttp ? "http" : "https",
                      TargetHost(), (path.empty() || path[0] != '/') ? "/" : "", path.c_str());
        DWORD size = 0;
        if (InternetGetCookieA(address, NULL, NULL, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || !size)
            return;
        std::string buffer(size + 1, '\0');
        if (!InternetGetCookieA(address, NULL, &buffer[0], &size))
            return;
        buffer.resize(std::strlen(buffer.c_str()));
        if (buffer.empty())
            return;
        requestCookie = CleanHeaderValue(buffer.c_str());
        hasRequestCookie = true;
        if (!newLocation)
            url->set_Cookie(buffer.c_str());  // the download's own host's cookie
    } catch (...) {
        Log("Error during HTTPConnection::SetCookie()\n");
    }
}

void HTTPConnection::SetBasicAuthStr()
{
    try {
        basicAuth.clear();
        // A connection sent elsewhere by a redirect of its own takes the login only where it was
        // stored for, and takes it again on the way back there.
        const char* user = NULL;
        const char* password = NULL;
        if (!TargetLogin(&user, &password) || (user && _stricmp(user, "anonymous") == 0))
            return;
        if (!user && !password)
            return;
        std::string pair = Text(user) + ":" + Text(password);
        basicAuth = "Authorization: Basic " +
                    Base64Encode(reinterpret_cast<const unsigned char*>(pair.data()), pair.size()) + "\r\n";
    } catch (...) {
        Log("Error during HTTPConnection::SetBasicAuthStr()\n");
    }
}

bool HTTPConnection::NeedsExtraRangeByte() const
{
    return session && session->extraRangeByte;
}

bool HTTPConnection::HasChunkList() const
{
    return session && session->chunks.head;
}

__int64 HTTPConnection::GetRangeRequestEnd()
{
    if (session && session->chunks.fromRegistry)
        return end;
    __int64 last = fileSize - 1;
    if (!lpListItem || !lpListItem->next)
        return last;
    ChunksListItem* next = lpListItem->next;
    if (next->isCmpleted && end != 0)
        return end;
    for (ChunksListItem* item = next; item; item = item->next) {
        // A connection that has moved on to another range no longer bounds this one: its start
        // could lie before ours and the request would ask for nothing (416).
        if (item->conn && item->conn->lpListItem == item && item->conn->received > 50 && item->conn->start > start)
            return item->conn->start - 1;
    }
    return last;
}

std::string HTTPConnection::RangeLine()
{
    char line[96] = {0};
    closedRangeSent = 0;
    requestedLast = -1;
    requestedFirst = start > 0 ? start : 0;
    if (headerProbe)
        return "Range: bytes=0-\r\n";
    if (start <= 0)
        return "";
    const __int64 first = probe48 ? start + 48 : start;
    requestedFirst = first;
    if (fileSize > 0 && HasChunkList() && url && url->needER) {
        __int64 last = GetRangeRequestEnd();
        if (NeedsExtraRangeByte() || last < fileSize - 1)
            ++last;
        _snprintf(line, sizeof(line) - 1, "Range: bytes=%I64d-%I64d\r\n", first, last);
        closedRangeSent = 1;
        requestedLast = last;
        return line;
    }
    _snprintf(line, sizeof(line) - 1, "Range: bytes=%I64d-\r\n", first);
    return line;
}

void HTTPConnection::ServerLines(std::string& referer, std::string& ifModified, std::string& keepAlive,
                                 std::string& auth)
{
    if (!url)
        return;
    std::string ref = CleanHeaderValue(url->referer);
    if (!ref.empty() && !(url->suppressReferer1 && url->suppressReferer2) && RefererMayGo(ref.c_str(), TargetScheme()))
        referer = "Referer: " + ref + "\r\n";
    if ((url->checkCachedCopy || url->checkForChange) && url->lastModified) {
        std::string stamp = CleanHeaderValue(url->lastModified);
        if (stamp.size() >= 2)
            ifModified = "If-Modified-Since: " + stamp + "\r\n";
    }
    if (!url->useBasicAuth && !serverAuth.empty())
        keepAlive = "Connection: Keep-Alive\r\n";
    auth = url->useBasicAuth ? basicAuth : serverAuth;
}

int HTTPConnection::BuildRequest(int head, std::string& request)
{
    SetCookie();
    SetBasicAuthStr();  // for this request's target, whatever changed since the last one
    const TargetAllowance allowed = Allowance();
    sendBody = url && allowed.body && (url->isPost || url->hasPostData);
    int result = Set_szURL();
    if (result)
        return result;
    std::string range = RangeLine();
    std::string cache;
    if (start > 0 && !closedRangeSent && url && !url->needER)
        cache = "Cache-Control: no-cache\r\nPragma: no-cache\r\n";
    const int scheme = TargetScheme();
    const int port = TargetPort();
    char portText[16] = "";
    if (!((port == 80 && scheme == kUrlSchemeHttp) || (port == 443 && scheme == kUrlSchemeHttps)))
        std::snprintf(portText, sizeof(portText), ":%ld", (long)port);

    std::string referer, ifModified, content, cookie2, language, keepAlive, auth;
    ServerLines(referer, ifModified, keepAlive, auth);
    if (url && sendBody) {
        std::string type = CleanHeaderValue(url->postDataType);
        if (type.empty())
            type = "application/x-www-form-urlencoded";
        char length[32];
        if (url->hasPostData) {
            std::snprintf(length, sizeof(length), "%lu", (unsigned long)url->postDataLength);
            content = "Content-Type: " + type + "\r\nContent-Length: " + length + "\r\n";
        } else if (url->isPost) {
            std::snprintf(length, sizeof(length), "%d", url->postDataText.GetLength());
            content = "Content-Type: " + type + "\r\nContent-Length: " + length + "\r\n";
        }
    }
    if (url) {
        std::string c2 = CleanHeaderValue(url->cookie2);
        if (!c2.empty() && allowed.cookie)
            cookie2 = "Cookie2: " + c2 + "\r\n";
        std::string lang = CleanHeaderValue(url->acceptLanguage);
        if (!lang.empty())
            language = "Accept-Language: " + lang + "\r\n";
        // A compressed body that could not be decoded is asked for again without compression.
        if (url->noCompression)
            language += "Accept-Encoding: identity\r\n";
    }
    const char* method = head ? "HEAD" : sendBody ? "POST" : "GET";
    // The file-hosting login goes into the line sent only: the kept target (logged, used as a
    // referer) never holds it.
    std::string lineTarget = requestTarget;
    CString withLogin = requestTarget.c_str();
    if (url && allowed.login && TargetScheme() == kUrlSchemeHttps && AddHostingServiceLogin(*url, withLogin))
        lineTarget = CleanRequestTarget(std::string(static_cast<const char*>(withLogin)));
    request = std::string(method) + " " + lineTarget + " HTTP/1.1\r\n" +
              "User-Agent: " + (url ? CleanHeaderValue(url->userAgent) : std::string()) + "\r\n" +
              "Host: " + CleanHeaderValue(TargetHost()) + portText + "\r\nAccept: */*\r\n" + language +
              keepAlive + ifModified + range + referer + auth +
              (hasRequestCookie ? "Cookie: " + requestCookie + "\r\n" : std::string()) + cookie2 + content +
              cache + "\r\n";
    // One body goes out: the binary post data when there is some, else the form text.
    if (url && sendBody && !url->hasPostData && url->isPost)
        request += Text(url->postDataText);
    return 0;
}

int HTTPConnection::SendGet(int head)
{
    try {
        const char* text = GetFixedText(head ? 20138 : 20139);
        ShowMessage(text, 1);
        std::string request;
        int result = BuildRequest(head, request);
        if (result)
            return result;
        requestPending = 1;
        ResetIdleTimer();
        state = 4;
        headerCount = 0;
        rangeReplyPhase = kReplyStatus;
        continueReplies = 0;
        result = SendRequestBytes(request.data(), request.size(), head ? "send() HEAD" : "send() GET");
        if (result == 0 && sendBody && url && url->hasPostData && url->postData && url->postDataLength)
            result = SendRequestBytes((const char*)url->postData, url->postDataLength, "send() POST");
        return result;
    } catch (...) {
        Log("Error during HTTPConnection::SendGet()\n");
        return -1;
    }
}

void HTTPConnection::Disconnect()
{
    keptOpen = 0;
    try {
        prereadPos = prereadLen = 0;
        if (tls)
            tls->Disconnect(socket);  // close-notify after a finished handshake
        if (!keepAuthContext) {
            serverSspi.Release();  // a reconnect starts the exchange over
            serverAuth.clear();
            proxySspi.Release();
            proxyAuth.clear();
            authLegs = 0;
        }
        if ((connected || state == 1) && socket != INVALID_SOCKET) {
            closesocket(socket);
            socket = INVALID_SOCKET;
            ShowMessage(GetFixedText(20084), 1);
        }
        rangeFirst = skipLength = 0;
        connected = 0;
        chunked = lastChunkSeen = 0;
        state = 0;
        ResetIdleTimer();
        if (failCount < 30)
            failCount += 2;
        ++disconnectCount;
        boundary.clear();
        replyETag.clear();
        inPartHeaders = 0;
        lineStore.clear();
        pendingHeader.clear();
        requestPending = 0;
        rangeReplyPhase = kReplyStatus;
    } catch (...) {
        Log("Unknown error during HTTPConnection::Disconnect().\n");
    }
    if (socket != INVALID_SOCKET) {
        closesocket(socket);
        socket = INVALID_SOCKET;
    }
}
