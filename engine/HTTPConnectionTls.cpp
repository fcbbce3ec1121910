// engine/HTTPConnectionTls.cpp
// The TLS layer under an https connection: the handshake after the TCP connect, then requests and
// replies through its records.
#include "engine/HTTPConnection.h"
#include "engine/HttpsTransport.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <cstring>

namespace {

// Entry 25 of the table copy (EncryptMessage) is set once the download's SSPI table is loaded.
const int kEncryptEntry = 25;
// Records decrypted in one read before the caller is told to wait for the socket.
const int kRecordsPerRead = 64;

class ConnectionTlsHost : public TlsHost {
public:
    explicit ConnectionTlsHost(HTTPConnection& c) : m_c(c) {}
    int SelectForRead(SOCKET s, int seconds) override { return m_c.SelectForRead(s, seconds); }
    int SelectForWrite(SOCKET s, int seconds) override
    {
        const SOCKET stop = StopSocketOf(m_c);
        fd_set writeSet, readSet;
        FD_ZERO(&writeSet);
        FD_ZERO(&readSet);
        FD_SET(s, &writeSet);
        if (stop != INVALID_SOCKET)
            FD_SET(stop, &readSet);
        timeval wait = {seconds, 0};
        int n = select(0, stop != INVALID_SOCKET ? &readSet : NULL, &writeSet, NULL, &wait);
        if (n == SOCKET_ERROR)
            return WSAGetLastError();
        if (stop != INVALID_SOCKET && FD_ISSET(stop, &readSet))
            return 30016;
        return n == 0 ? 30002 : 0;
    }
    void ResetIdleTimer() override { m_c.ResetIdleTimer(); }

private:
    HTTPConnection& m_c;
};

} // namespace

int HTTPConnection::StartTls(bool blocking)
{
    if (!url)
        return -1;
    if (!url->securityTable[kEncryptEntry] && !url->CheckRegSecurityProvider()) {
        if (log)
            log->SetExitMessage(GetFixedText(20241));
        return 30060;
    }
    if (!tlsHost)
        tlsHost.reset(new ConnectionTlsHost(*this));
    tls.reset(new HttpsTransport(url, tlsHost.get()));
    int result = tls->AcquireTlsCredentials();
    if (result == 0)
        result = tls->StartTlsHandshake(socket, TargetHost(), blocking ? TRUE : FALSE);
    if (result == 0 && blocking)
        tls->LogTlsConnectionInfo();
    if (result == 0 && !blocking)
        state = 15;
    return result;
}

int HTTPConnection::ContinueTls()
{
    if (!tls)
        return -1;
    int result = tls->ContinueTlsHandshake(socket);
    if (result == WSAEWOULDBLOCK)
        result = 0;
    if (result == 0 && tls->handshakeFinished)
        tls->LogTlsConnectionInfo();
    return result;
}

bool HTTPConnection::TlsPending() const
{
    return tls && tls->handshakeFinished && tls->PendingCount() > 0;
}

int HTTPConnection::SendRequestBytes(const char* data, size_t n, const char* operation)
{
    if (!tls || !tls->handshakeFinished)
        return SendAll(socket, data, n, operation);
    for (size_t done = 0; done < n;) {
        int piece = (int)((n - done) > 0x100000 ? 0x100000 : (n - done));
        int result = tls->SendHTTPSGet(socket, data + done, piece);
        if (result)
            return result;
        done += (size_t)piece;
    }
    return 0;
}

int HTTPConnection::ReceiveRaw(SOCKET s, char* buffer, int n)
{
    if (!tls || !tls->handshakeFinished)
        return Connection::ReceiveRaw(s, buffer, n);
    if (n <= 0)
        return 0;
    for (int round = 0; round < kRecordsPerRead; ++round) {
        if (tls->PendingCount() > 0) {
            int take = tls->PendingCount() < n ? tls->PendingCount() : n;
            std::memcpy(buffer, tls->DecryptedData(), take);
            tls->ConsumeDecrypted(take);
            return take;
        }
        if (tls->closedByServer)
            return 0;
        int result = tls->RecvHTTPSData(s);
        if (result == 0)
            continue;
        if (tls->PendingCount() > 0)
            continue;
        // A TLS failure reads as a broken connection; its own line is in the log.
        WSASetLastError(result == WSAEWOULDBLOCK || (result > 0 && result < 30000) ? result : WSAECONNABORTED);
        return SOCKET_ERROR;
    }
    WSASetLastError(WSAEWOULDBLOCK);
    return SOCKET_ERROR;
}
