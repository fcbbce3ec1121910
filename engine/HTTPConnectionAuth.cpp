// engine/HTTPConnectionAuth.cpp
// A server that answers 401 with an SSPI scheme (NTLM, Negotiate): the first leg on a fresh socket
// with Keep-Alive, the later legs on the same socket after the challenge's body.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/HttpAuthorization.h"
#include "engine/SspiContext.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <cstring>

namespace {

enum {
    kConnectAttempts = 5,
    kSkipWaitSeconds = 30,
    kReplyWait = 60,
    // A challenge's body is a short page; a longer one is not read to its end: the exchange goes
    // on over a fresh socket, or ends, but never waits for a body without end.
    kMaxSkippedBody = 256 * 1024,
};

bool StopSet(const HTTPSession* s)
{
    return s && s->stop;
}

} // namespace

void HTTPConnection::TakeServerChallenge(const char* value)
{
    if (!url)
        return;
    serverSspi.url = url;
    ProcessWwwAuthenticate(value, *url, serverSspi, number);
}

int HTTPConnection::SkipReplyBody(bool wait)
{
    if (skipLength > kMaxSkippedBody) {
        Log("The reply body is too long to skip.\n");
        return 30049;
    }
    while (skipLength > 0) {
        // A body that keeps coming never waits in select: the stop is looked at on every turn.
        if (StopSet(session))
            return 30016;
        if (prereadLen > 0) {
            int take = prereadLen < skipLength ? prereadLen : (int)skipLength;
            prereadPos += take;
            prereadLen -= take;
            skipLength -= take;
            continue;
        }
        if (!MoreDataWaiting()) {
            if (!wait)
                return WSAEWOULDBLOCK;  // the rest of the body comes on a later pass
            int waited = SelectForRead(socket, kSkipWaitSeconds);
            if (waited)
                return waited;
        }
        int got = ReceiveRaw(socket, (char*)preread, sizeof(preread));
        if (got == 0)
            break;  // the server closed: nothing left to drop
        if (got == SOCKET_ERROR) {
            int e = WSAGetLastError();
            if (e == WSAEWOULDBLOCK)
                continue;
            return e;
        }
        prereadPos = 0;
        prereadLen = got;
    }
    skipLength = 0;
    return 0;
}

int HTTPConnection::ReconnectForAuth()
{
    int result = ReconnectSocket();
    return result ? result : OpenTunnelAndTls();
}

int HTTPConnection::ReconnectSocket()
{
    keepAuthContext = 1;
    Disconnect();
    keepAuthContext = 0;
    int result = Connect(&socket);
    if (result == 0)
        result = CheckConnect(socket, 30);
    for (int attempt = 1; result && !StopSet(session) && !IsFatalError(result) && attempt < kConnectAttempts;
         ++attempt) {
        result = Connect(&socket);
        if (result == 0)
            result = CheckConnect(socket, 30);
    }
    if (StopSet(session))
        return 30016;
    if (result)
        return result;
    connected = 1;
    return 0;
}

int HTTPConnection::OnServerChallenge(int head)
{
    const std::string status = replyLine;
    skipLength = 0;
    int result = ReadLineBlocking(3);  // the headers as an authorisation reply
    if (result == 30016)
        return result;
    if (result) {
        // Without its headers the challenge cannot be answered: the login question remains.
        if (log)
            log->SetExitMessage(status.c_str());
        return 30040;
    }
    requestPending = 0;
    chunked = 0;
    if (url)
        url->set_contentType(NULL);
    const bool later = serverSspi.conversationStarted != 0;
    // The login goes only where it was given for; and an exchange that never ends is refused.
    if (!url || url->useBasicAuth || !url->authScheme[0] || (later && !serverSspi.needMore) || !Allowance().login ||
        ++authLegs > kMaxAuthLegs ||
        (!url->pInitializeSecurityContextA && !url->LoadSecurityFunctions())) {
        if (log)
            log->SetExitMessage(status.c_str());
        return 30040;
    }
    serverSspi.url = url;
    serverSspi.AllowLogonCredentials(TargetHost(), false);
    CString header;
    int more = 0;
    const char* user = NULL;
    const char* password = NULL;
    TargetLogin(&user, &password);
    if (!serverSspi.BuildAuthHeader(url->authScheme, serverSspi.challenge, user, password, &more, header,
                                    "Authorization: %s %s\r\n")) {
        if (log)
            log->SetExitMessage(status.c_str());
        return 30040;
    }
    serverAuth = (const char*)header;
    result = later ? (head ? 0 : SkipReplyBody()) : ReconnectForAuth();
    return result ? result : AskAgain(head);
}

int HTTPConnection::AskAgain(int head)
{
    int result = SendGet(head);
    if (result == 0)
        result = WaitForReply(kReplyWait);
    if (result == 0 && StopSet(session))
        result = 30016;
    if (result == 0)
        result = ReadLineBlocking(0);
    return result ? result : ProcessState(head);
}
