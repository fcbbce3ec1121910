// engine/HTTPConnectionTunnel.cpp
// The proxy's side of a connection: the CONNECT tunnel of an https target, the proxy's 407
// challenges (Basic, then an SSPI package), and challenges on the later requests of a session.
// What the proxy is told never goes to the server, and nothing goes into the tunnel for the proxy.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/HttpAuthorization.h"
#include "engine/HttpsTransport.h"
#include "engine/PROXY.h"
#include "engine/ProxyConnection.h"
#include "engine/DownloadResult.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <cstdio>
#include <cstring>

namespace {

enum { kReplyWait = 60 };

const char kConnectAgent[] = "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";

bool StopSet(const HTTPSession* s)
{
    return s && s->stop;
}

// A host that could end the request line early or add a line of its own cannot be named.
bool NameableHost(const char* host)
{
    if (!host || !*host)
        return false;
    for (const unsigned char* p = (const unsigned char*)host; *p; ++p)
        if (*p <= ' ' || *p == 0x7F || *p == '/' || *p == '@')
            return false;
    return true;
}

void Wipe(std::string& text)
{
    if (!text.empty())
        SecureZeroMemory(&text[0], text.size());
    text.clear();
}

} // namespace

namespace {

// Makes the proxy's next authorisation line: Basic once after a first 407, or the next step of the
// proxy's SSPI package.  sameSocket: a later leg of the exchange, which stays on its socket.
bool AnswerProxyChallenge(HTTPConnection& c, bool* sameSocket)
{
    PROXY& p = *c.proxy;
    if (p.authKind == 0) {
        p.authKind = 1;
        return p.user && *p.user;
    }
    if (p.authKind != 2)
        return false;  // Basic was refused
    const bool later = c.proxySspi.conversationStarted != 0;
    if (!p.schemeText[0] || (later && !c.proxySspi.needMore) || !c.url ||
        (!c.url->pInitializeSecurityContextA && !c.url->LoadSecurityFunctions()))
        return false;
    c.proxySspi.url = c.url;
    c.proxySspi.AllowLogonCredentials(p.host, true);
    CString header;
    int more = 0;
    if (!c.proxySspi.BuildAuthHeader(p.schemeText, c.proxySspi.challenge, p.user, p.password, &more, header,
                                     "Proxy-Authorization: %s %s\r\n"))
        return false;
    c.proxyAuth = static_cast<const char*>(header);
    *sameSocket = later;
    return true;
}

} // namespace

bool HTTPConnection::TunnelsTls() const
{
    return UsesProxy() && TargetScheme() == kUrlSchemeHttps;
}

std::string HTTPConnection::ProxyAuthLine()
{
    if (!UsesProxy() || !proxy)
        return std::string();
    if (proxy->authKind == 1)
        return proxyBasicAuth;
    if (proxy->authKind == 2)
        return proxyAuth;
    return std::string();
}

void HTTPConnection::TakeProxyChallenge(const char* value)
{
    // Only the proxy itself may ask for the proxy's login: a server inside the tunnel cannot.
    if (!proxy || !UsesProxy() || (tls && tls->handshakeFinished))
        return;
    ProcessProxyAuthenticate(value, *proxy, proxySspi, number);
}

int HTTPConnection::BuildConnectRequest(std::string& request)
{
    const char* host = TargetHost();
    if (!NameableHost(host)) {
        Log("The server's name cannot go into a CONNECT request.\n");
        return kResultCannotDownload;
    }
    StoreProxyBasicLine(proxy, proxyBasicAuth);
    std::string keepAlive;
    if ((url && !url->useBasicAuth && !serverAuth.empty()) || (proxy && proxy->authKind == 2 && !proxyAuth.empty()))
        keepAlive = "Connection: Keep-Alive\r\n";
    char port[16];
    std::snprintf(port, sizeof(port), ":%ld", (long)TargetPort());
    request = std::string("CONNECT ") + host + port + " HTTP/1.1\r\nUser-Agent: " + kConnectAgent + "\r\n" + keepAlive +
              ProxyAuthLine() + "\r\n";
    return 0;
}

int HTTPConnection::HttpsProxyConnect(int readReply)
{
    try {
        // The proxy is spoken to in the clear, never through the records of an earlier session.
        tls.reset();
        std::string request;
        int result = BuildConnectRequest(request);
        if (result)
            return result;
        state = 16;
        ResetIdleTimer();
        requestPending = 1;
        headerCount = 0;
        result = SendAll(socket, request.data(), request.size(), "send() CONNECT");
        Wipe(request);
        if (result || !readReply)
            return result;
        result = WaitForReply(kReplyWait);
        if (result == 0 && StopSet(session))
            result = 30016;
        return result ? result : ReadTunnelReply();
    } catch (...) {
        Log("Unknown error during HTTPConnection::HttpsProxyConnect()\r\n");
        return -1;
    }
}

int HTTPConnection::ReadTunnelReply()
{
    int result = ReadLineBlocking(0);
    if (result)
        return result;
    if (statusCode == 407)
        return OnProxyChallenge(0, true);
    return FinishTunnelReply();
}

int HTTPConnection::FinishTunnelReply()
{
    const std::string status = CleanHeaderValue(replyLine.c_str());
    int result = ReadLineBlocking(2);
    // The proxy's reply tells nothing about the file; and bytes after it before our first TLS
    // message are no proxy's.
    chunked = lastChunkSeen = 0;
    contentLength = rangeFirst = rangeLast = rangeTotal = 0;
    boundary.clear();
    replyETag.clear();
    inPartHeaders = 0;
    if (statusCode != 200) {
        if (log)
            log->SetExitMessage(status.c_str());
        return 30061;
    }
    if (result)
        return result;
    if (prereadLen > 0) {
        Log("The proxy sent bytes after its CONNECT reply.\n");
        return 30049;
    }
    return 0;
}

int HTTPConnection::OpenTunnelAndTls()
{
    if (TargetScheme() != kUrlSchemeHttps)
        return 0;
    if (TunnelsTls()) {
        int result = HttpsProxyConnect(1);
        if (result)
            return result;
    }
    return StartTls();
}

int HTTPConnection::OnProxyChallenge(int head, bool tunnel)
{
    const std::string status = CleanHeaderValue(replyLine.c_str());
    skipLength = 0;
    int result = ReadLineBlocking(3);  // the headers as an authorisation reply
    if (result == 30016)
        return result;
    bool sameSocket = false;
    const bool answered = result == 0 && proxy && UsesProxy() && (tunnel || !TunnelsTls()) &&
                          ++authLegs <= kMaxAuthLegs && AnswerProxyChallenge(*this, &sameSocket);
    if (!answered) {
        if (log)
            log->SetExitMessage(status.c_str());
        return 30041;
    }
    requestPending = 0;
    result = sameSocket ? ((tunnel || !head) ? SkipReplyBody() : 0) : ReconnectSocket();
    if (result)
        return result;
    return tunnel ? HttpsProxyConnect(1) : AskAgain(head);
}

int HTTPConnection::ContinueLaterChallenge()
{
    const bool proxySide = statusCode == 407;
    const int refused = proxySide ? 30041 : 30040;
    int result = 0;
    if (rangeReplyPhase != kReplyChallengeBody) {
        if (rangeReplyPhase != kReplyChallengeHeaders) {
            // Only the proxy asks for the proxy's login; the challenge is read first, as it may
            // name the package the exchange needs.
            const bool ours = url && (proxySide ? (proxy && UsesProxy() && !TunnelsTls()) : true);
            if (!ours) {
                Disconnect();
                return refused;
            }
            skipLength = 0;
            rangeReplyPhase = kReplyChallengeHeaders;
        }
        result = RecvAllHeaders(0);
        if (result == 30003 || result == WSAEWOULDBLOCK)
            return 30003;  // the rest of the headers comes on a later pass
        if (result == 0 && (proxySide ? proxy->authKind != 2 : url->useBasicAuth != 0))
            result = refused;  // Basic was sent from the first request on: it has been refused
        if (result == 0 && !proxySide && !Allowance().login)
            result = refused;  // a host the login was not given for gets none
        if (result == 0 && ++authLegs > kMaxAuthLegs)
            result = refused;
        if (result == 0) {
            SspiContext& side = proxySide ? proxySspi : serverSspi;
            const char* scheme = proxySide ? proxy->schemeText : url->authScheme;
            const bool later = side.conversationStarted != 0;
            if (!scheme[0] || (later && !side.needMore) ||
                (!url->pInitializeSecurityContextA && !url->LoadSecurityFunctions()))
                result = refused;
            CString header;
            int more = 0;
            if (result == 0) {
                side.url = url;
                side.AllowLogonCredentials(proxySide ? proxy->host : TargetHost(), proxySide);
                const char* user = NULL;
                const char* password = NULL;
                if (!proxySide)
                    TargetLogin(&user, &password);
                if (!side.BuildAuthHeader(scheme, side.challenge, proxySide ? proxy->user : user,
                                          proxySide ? proxy->password : password, &more, header,
                                          proxySide ? "Proxy-Authorization: %s %s\r\n" : "Authorization: %s %s\r\n"))
                    result = refused;
            }
            if (result == 0)
                (proxySide ? proxyAuth : serverAuth) = static_cast<const char*>(header);
        }
        if (result == 0)
            rangeReplyPhase = kReplyChallengeBody;
    }
    if (result == 0) {
        result = SkipReplyBody(false);
        if (result == WSAEWOULDBLOCK)
            return 30003;  // the rest of the body comes on a later pass
    }
    if (result == 0)
        result = SendGet(0);
    rangeReplyPhase = kReplyStatus;
    if (result) {
        Disconnect();
        return result;
    }
    return WSAEWOULDBLOCK;  // the next leg is out: its reply is awaited in state 4
}

int HTTPConnection::StepTunnel()
{
    int result = RecvState();
    if (result)
        return result;
    if (statusCode == 407 && proxy && proxy->authKind == 2) {
        skipLength = 0;
        result = ReadLineBlocking(3);
        bool sameSocket = false;
        if (result == 0 && (++authLegs > kMaxAuthLegs || !AnswerProxyChallenge(*this, &sameSocket)))
            result = 30041;
        if (result == 0)
            result = SkipReplyBody();
        return result ? result : HttpsProxyConnect(0);
    }
    if ((result = FinishTunnelReply()) != 0)
        return result;
    return StartTls(false);
}
