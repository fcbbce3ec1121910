// engine/HttpsTransport.h
#pragma once
#include <winsock.h>
#include <windows.h>
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <sspi.h>
#include <schannel.h>
#include "platform/mfc/CString.h"

class URL;

// What the TLS layer needs of the connection it serves.
class TlsHost {
public:
    virtual ~TlsHost() {}
    // Waits until the socket is readable: 0, 30002 after the seconds, 30016 stopped, or a Winsock code.
    virtual int SelectForRead(SOCKET s, int seconds) = 0;
    // The same for writability, while a record waits to be sent.
    virtual int SelectForWrite(SOCKET s, int seconds) = 0;
    virtual void ResetIdleTimer() = 0;
};

// Where WriteDecryptedData puts plaintext: the part file, or the chunked-body writer.
class PlaintextSink {
public:
    virtual ~PlaintextSink() {}
    // Takes up to count bytes: *taken bytes of the input are used up (body and framing), the result
    // that of the write (0 on success).
    virtual int Write(const char* data, int count, int* taken) = 0;
};

// State of one handshake, blocking or driven from the session's select loop.
struct TlsHandshakeState {
    SecBufferDesc inputDesc;
    SecBuffer input[2];     // [0] received token, [1] where the package reports extra bytes
    SecBufferDesc outputDesc;
    SecBuffer output[1];    // allocated by the package
    ULONG attributes;
    TimeStamp expiry;
    SECURITY_STATUS status;
    BYTE* receiveBuffer;    // kHandshakeBufferSize bytes during a handshake
    DWORD held;
    int readFirst;
    BYTE firstReply[16];    // the server's first bytes, kept to name a server that offers only SSL 3.0
    int firstReplyLength;
};

enum {
    kHandshakeBufferSize = 65536,
    // The plaintext not yet taken never grows past this; a reader that lets more pile up gets 30049.
    kMaxPlaintextStore = 262144,
};

// TLS between a connection's socket and its HTTP text: SChannel through the download's SSPI table
// (URL::CheckRegSecurityProvider), the server certificate checked with the platform's chain policy
// against the host name (or a certificate the user accepted for that host), TLS 1.0 and later only.
// Used on the download's worker thread only.
class HttpsTransport {
public:
    HttpsTransport(URL* url, TlsHost* host);
    ~HttpsTransport();
    HttpsTransport(const HttpsTransport&) = delete;
    HttpsTransport& operator=(const HttpsTransport&) = delete;

    int AcquireTlsCredentials();
    // With blocking set the whole handshake runs (ClientHandshakeLoop); otherwise the first token is
    // sent and the handshake goes on with ContinueTlsHandshake while handshake.status is in progress.
    int StartTlsHandshake(SOCKET s, const char* serverName, BOOL blocking);
    int ClientHandshakeLoop(SOCKET s, int readFirst, SecBuffer* extra);
    int ContinueTlsHandshake(SOCKET s);
    // True while the status asks for another round.
    bool HandshakeInProgress() const;
    void PickClientCertificate();
    void LogTlsConnectionInfo();
    int SendHTTPSGet(SOCKET s, const char* data, int length);
    int RecvHTTPSData(SOCKET s);
    // Writes pending plaintext, at most rangeLeft bytes when that is > 0; 1 when nothing is pending.
    int WriteDecryptedData(PlaintextSink& sink, __int64 rangeLeft, int* written);
    int CloseTlsSession(SOCKET s);
    // The connection's Disconnect: close-notify after a finished handshake, every buffer and handle freed.
    void Disconnect(SOCKET s);

    // Decrypted bytes not yet taken (reply header lines are read from here).
    const char* DecryptedData() const { return m_decrypted; }
    int PendingCount() const { return m_pending; }
    void ConsumeDecrypted(int count);

    // The result of the last failed handshake or certificate check that has its own message:
    // kResultCertificateRefused or kResultSsl3OnlyServer; 0 otherwise.
    int refusal;
    BYTE handshakeFinished;
    BYTE decryptAgain;      // a record gave no data while bytes are still held: read again without waiting
    BYTE closedByServer;    // the stream ended with no bytes held
    TlsHandshakeState handshake;

private:
    PSecurityFunctionTableA Table() const;
    bool LibraryLoaded() const;
    void WriteLog(const char* text) const;
    void LogStatus(const char* format, long value) const;
    void SetExitMessage20239() const;
    int SendToken(SOCKET s, SecBuffer& token, const char* failureFormat);
    int HandshakeRound(SOCKET s);
    void KeepUnreadBytes();
    int SendAll(SOCKET s, const char* data, int length);
    void KeepFirstReply(const BYTE* data, int count);
    bool ServerOffersOnlySsl3() const;
    int RefuseSsl3(SECURITY_STATUS status);
    int FinishHandshake(SecBuffer* extra);
    int CheckServer();
    void KeepExtra(SecBuffer* extra, bool blocking);
    void DeleteContext();
    void FreeCredentials();
    void FreeHandshakeBuffer();
    int EnsureRecordBuffer();
    int AppendPlaintext(const BYTE* data, DWORD count);
    int ReadRecordBytes(SOCKET s);
    int Renegotiate(SOCKET s);

    URL* m_url;
    TlsHost* m_host;
    CString m_serverName;
    CredHandle m_credentials;
    BYTE m_hasCredentials;
    CtxtHandle m_context;
    BYTE m_hasContext;
    SecBuffer m_initialExtra;
    SCHANNEL_CRED m_schannelCred;
    PCCERT_CONTEXT m_clientCertificate;
    SecPkgContext_StreamSizes m_sizes;
    SECURITY_STATUS m_recordStatus;
    SecBuffer m_renegotiationExtra;
    BYTE* m_record;
    DWORD m_recordHeld;
    DWORD m_recordCapacity;
    char* m_decrypted;
    int m_pending;
    int m_decryptedCapacity;
};
