// engine/HttpsTransport.cpp
// Credentials, the two forms of the handshake, the server check and the client certificate.
#include "engine/HttpsTransport.h"
#include "engine/DownloadResult.h"
#include "engine/ServerCertificate.h"
#include "foundation/FixedText.h"
#include "platform/SystemLibrary.h"
#include "platform/mfc/CCriticalSection.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const ULONG kContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                              ISC_RET_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;
const char kPackage[] = "Microsoft Unified Security Protocol Provider";
const int kHandshakeWaitSeconds = 60;
// SSL 3.0 and older; a handshake that ends on one of them is refused.
const DWORD kUnsafeProtocols = SP_PROT_SSL3 | SP_PROT_SSL2 | SP_PROT_PCT1;

typedef HCERTSTORE(WINAPI* CertOpenSystemStoreAFn)(HCRYPTPROV_LEGACY, LPCSTR);
typedef PCCERT_CONTEXT(WINAPI* CertFindCertificateInStoreFn)(HCERTSTORE, DWORD, DWORD, DWORD, const void*,
                                                             PCCERT_CONTEXT);
typedef PCCERT_CHAIN_CONTEXT(WINAPI* CertFindChainInStoreFn)(HCERTSTORE, DWORD, DWORD, DWORD, const void*,
                                                             PCCERT_CHAIN_CONTEXT);
typedef BOOL(WINAPI* CertFreeCertificateContextFn)(PCCERT_CONTEXT);

// The current user's "MY" store and the Crypt32 entries, set up once for the whole process.
struct CertificateFunctions {
    HMODULE module;
    HCERTSTORE myStore;
    CertOpenSystemStoreAFn openSystemStore;
    CertFindCertificateInStoreFn findCertificate;
    CertFindChainInStoreFn findChain;
    CertFreeCertificateContextFn freeCertificate;
};

CertificateFunctions g_certs;
CCriticalSection g_certsLock;

HCERTSTORE OpenMyStore()
{
    CSingleLock lock(&g_certsLock, TRUE);
    if (g_certs.myStore)
        return g_certs.myStore;
    if (!g_certs.module) {
        g_certs.module = LoadSystemLibrary("crypt32.dll");
        if (!g_certs.module)
            return NULL;
        g_certs.openSystemStore =
            reinterpret_cast<CertOpenSystemStoreAFn>(GetProcAddress(g_certs.module, "CertOpenSystemStoreA"));
        g_certs.findCertificate =
            reinterpret_cast<CertFindCertificateInStoreFn>(GetProcAddress(g_certs.module, "CertFindCertificateInStore"));
        g_certs.findChain =
            reinterpret_cast<CertFindChainInStoreFn>(GetProcAddress(g_certs.module, "CertFindChainInStore"));
        g_certs.freeCertificate =
            reinterpret_cast<CertFreeCertificateContextFn>(GetProcAddress(g_certs.module, "CertFreeCertificateContext"));
    }
    if (g_certs.openSystemStore)
        g_certs.myStore = g_certs.openSystemStore(0, "MY");
    return g_certs.myStore;
}

bool InProgress(SECURITY_STATUS status)
{
    return status == SEC_I_CONTINUE_NEEDED || status == SEC_E_INCOMPLETE_MESSAGE ||
           status == SEC_I_INCOMPLETE_CREDENTIALS;
}

} // namespace

HttpsTransport::HttpsTransport(URL* url, TlsHost* host)
    : refusal(0), handshakeFinished(0), decryptAgain(0), closedByServer(0), m_url(url), m_host(host),
      m_hasCredentials(0), m_hasContext(0), m_clientCertificate(NULL), m_recordStatus(SEC_E_OK), m_record(NULL),
      m_recordHeld(0), m_recordCapacity(0), m_decrypted(NULL), m_pending(0), m_decryptedCapacity(0)
{
    std::memset(&handshake, 0, sizeof(handshake));
    std::memset(&m_credentials, 0, sizeof(m_credentials));
    std::memset(&m_context, 0, sizeof(m_context));
    std::memset(&m_initialExtra, 0, sizeof(m_initialExtra));
    std::memset(&m_renegotiationExtra, 0, sizeof(m_renegotiationExtra));
    std::memset(&m_schannelCred, 0, sizeof(m_schannelCred));
    std::memset(&m_sizes, 0, sizeof(m_sizes));
}

HttpsTransport::~HttpsTransport()
{
    Disconnect(INVALID_SOCKET);
    FreeCredentials();
}

PSecurityFunctionTableA HttpsTransport::Table() const
{
    return reinterpret_cast<PSecurityFunctionTableA>(m_url->securityTable);
}

void HttpsTransport::WriteLog(const char* text) const
{
    m_url->WriteLog(text);
}

void HttpsTransport::LogStatus(const char* format, long value) const
{
    char line[160];
    std::snprintf(line, sizeof(line), format, value);
    WriteLog(line);
}

void HttpsTransport::SetExitMessage20239() const
{
    if (!m_url->log)
        return;
    CString text;
    text.Format(GetFixedText(20239), (const char*)m_serverName);
    m_url->log->SetExitMessage(text);
}

bool HttpsTransport::HandshakeInProgress() const
{
    return InProgress(handshake.status);
}

// Handles die with the library: once the download freed it there is nothing left to release.
bool HttpsTransport::LibraryLoaded() const
{
    return m_url && m_url->securityLibrary != NULL;
}

void HttpsTransport::DeleteContext()
{
    if (!LibraryLoaded())
        m_hasContext = 0;
    if (m_hasContext && Table()->DeleteSecurityContext)
        Table()->DeleteSecurityContext(&m_context);
    m_hasContext = 0;
}

void HttpsTransport::FreeCredentials()
{
    if (!LibraryLoaded())
        m_hasCredentials = 0;
    if (m_hasCredentials && Table()->FreeCredentialsHandle)
        Table()->FreeCredentialsHandle(&m_credentials);
    m_hasCredentials = 0;
    if (m_clientCertificate) {
        CertFreeCertificateContext(m_clientCertificate);
        m_clientCertificate = NULL;
    }
}

void HttpsTransport::FreeHandshakeBuffer()
{
    std::free(handshake.receiveBuffer);
    handshake.receiveBuffer = NULL;
    handshake.held = 0;
}

int HttpsTransport::AcquireTlsCredentials()
{
    if (!OpenMyStore()) {
        LogStatus("Error 0x%x returned by CertOpenSystemStore\n", (long)GetLastError());
        SetExitMessage20239();
        return SEC_E_NO_CREDENTIALS;
    }
    FreeCredentials();
    std::memset(&m_schannelCred, 0, sizeof(m_schannelCred));
    m_schannelCred.dwVersion = SCHANNEL_CRED_VERSION;
    // The package's own protocols; an SSL 3.0 session is refused after the handshake, and the
    // download's SSL3-only mark of older versions is no longer honoured.
    m_schannelCred.grbitEnabledProtocols = 0;
    // The package does not check the server; CheckServer does, with the platform's chain policy.
    m_schannelCred.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
    TimeStamp expiry;
    SECURITY_STATUS status = Table()->AcquireCredentialsHandleA(NULL, const_cast<char*>(kPackage),
                                                                 SECPKG_CRED_OUTBOUND, NULL, &m_schannelCred, NULL,
                                                                 NULL, &m_credentials, &expiry);
    if (status != SEC_E_OK) {
        LogStatus("Error 0x%x returned by AcquireCredentialsHandle\n", status);
        SetExitMessage20239();
        return status;
    }
    m_hasCredentials = 1;
    return 0;
}

int HttpsTransport::SendToken(SOCKET s, SecBuffer& token, const char* failureFormat)
{
    int result = 0;
    if (token.cbBuffer && token.pvBuffer) {
        result = SendAll(s, static_cast<const char*>(token.pvBuffer), static_cast<int>(token.cbBuffer));
        if (result != 0) {
            LogStatus(failureFormat, result);
        } else {
            LogStatus("%d bytes of handshake data sent\n", (long)token.cbBuffer);
            m_host->ResetIdleTimer();
        }
    }
    if (token.pvBuffer)
        Table()->FreeContextBuffer(token.pvBuffer);
    token.pvBuffer = NULL;
    token.cbBuffer = 0;
    return result;
}

int HttpsTransport::StartTlsHandshake(SOCKET s, const char* serverName, BOOL blocking)
{
    m_serverName = serverName ? serverName : "";
    refusal = 0;
    handshakeFinished = 0;
    handshake.firstReplyLength = 0;
    SecBuffer out = {0, SECBUFFER_TOKEN, NULL};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out};
    ULONG attributes = 0;
    TimeStamp expiry;
    SECURITY_STATUS status = Table()->InitializeSecurityContextA(
        &m_credentials, NULL, const_cast<char*>((const char*)m_serverName), kContextRequest, 0, SECURITY_NATIVE_DREP,
        NULL, 0, &m_context, &outDesc, &attributes, &expiry);
    if (status != SEC_I_CONTINUE_NEEDED) {
        LogStatus("Error %d returned by InitializeSecurityContext (1)\n", status);
        SetExitMessage20239();
        if (out.pvBuffer)
            Table()->FreeContextBuffer(out.pvBuffer);
        return status;
    }
    m_hasContext = 1;
    int sent = SendToken(s, out, "Error %d sending data to server (1)\n");
    if (sent != 0) {
        SetExitMessage20239();
        DeleteContext();
        return sent;
    }
    if (blocking)
        return ClientHandshakeLoop(s, 1, &m_initialExtra);
    FreeHandshakeBuffer();
    handshake.receiveBuffer = static_cast<BYTE*>(std::malloc(kHandshakeBufferSize));
    if (!handshake.receiveBuffer) {
        WriteLog("Out of memory (1)\n");
        DeleteContext();
        return kResultOutOfMemory;
    }
    handshake.held = 0;
    handshake.readFirst = 1;
    handshake.status = SEC_I_CONTINUE_NEEDED;
    return 0;
}

void HttpsTransport::KeepFirstReply(const BYTE* data, int count)
{
    int room = static_cast<int>(sizeof(handshake.firstReply)) - handshake.firstReplyLength;
    if (count > room)
        count = room;
    if (count > 0) {
        std::memcpy(handshake.firstReply + handshake.firstReplyLength, data, count);
        handshake.firstReplyLength += count;
    }
}

// A ServerHello of version 3.0, or an SSL 3.0 alert refusing the protocol.
bool HttpsTransport::ServerOffersOnlySsl3() const
{
    const BYTE* r = handshake.firstReply;
    int n = handshake.firstReplyLength;
    if (n >= 11 && r[0] == 0x16 && r[1] == 3 && r[5] == 0x02 && r[9] == 3 && r[10] == 0)
        return true;
    return n >= 7 && r[0] == 0x15 && r[1] == 3 && r[2] == 0 && r[5] == 2 && (r[6] == 70 || r[6] == 40);
}

int HttpsTransport::RefuseSsl3(SECURITY_STATUS status)
{
    LogStatus("Server offers only SSL 3.0 (0x%x); refused\n", status);
    refusal = kResultSsl3OnlyServer;
    if (m_url->log) {
        CString text;
        text.Format(GetFixedText(20953), (const char*)m_serverName);
        m_url->log->SetExitMessage(text);
    }
    return kResultSsl3OnlyServer;
}

// Bytes that came after the last handshake message, kept for the first record read.
void HttpsTransport::KeepExtra(SecBuffer* extra, bool blocking)
{
    if (!extra)
        return;
    if (extra->pvBuffer)
        std::free(extra->pvBuffer);
    extra->pvBuffer = NULL;
    extra->cbBuffer = 0;
    extra->BufferType = SECBUFFER_EMPTY;
    if (handshake.input[1].BufferType != SECBUFFER_EXTRA || !handshake.input[1].cbBuffer)
        return;
    DWORD count = handshake.input[1].cbBuffer;
    if (count > handshake.held)
        count = handshake.held;  // never more than the buffer holds
    extra->pvBuffer = std::malloc(count);
    if (!extra->pvBuffer) {
        WriteLog(blocking ? "Out of memory (2)\n" : "**** Out of memory (2)\n");
        return;
    }
    std::memcpy(extra->pvBuffer, handshake.receiveBuffer + handshake.held - count, count);
    extra->cbBuffer = count;
    extra->BufferType = SECBUFFER_TOKEN;
    LogStatus("%d bytes of app data was bundled with handshake data\n", (long)count);
}

int HttpsTransport::CheckServer()
{
    SecPkgContext_ConnectionInfo info;
    if (Table()->QueryContextAttributesA(&m_context, SECPKG_ATTR_CONNECTION_INFO, &info) == SEC_E_OK &&
        (info.dwProtocol & kUnsafeProtocols))
        return RefuseSsl3(SEC_E_UNSUPPORTED_FUNCTION);
    PCCERT_CONTEXT certificate = NULL;
    SECURITY_STATUS status = Table()->QueryContextAttributesA(&m_context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
    CString reason;
    DWORD error = status == SEC_E_OK ? VerifyServerCertificate(certificate, m_serverName, reason) : (DWORD)status;
    if (status != SEC_E_OK)
        reason = "no certificate";
    bool accepted = error == 0 || (certificate && IsServerCertificateAccepted(m_serverName, certificate));
    if (certificate)
        CertFreeCertificateContext(certificate);
    if (accepted) {
        if (error)
            LogStatus("Server certificate accepted by the user (0x%x)\n", (long)error);
        return 0;
    }
    char line[200];
    std::snprintf(line, sizeof(line), "Server certificate refused: %s (0x%x)\n", (const char*)reason, (unsigned)error);
    WriteLog(line);
    refusal = kResultCertificateRefused;
    if (m_url->log) {
        CString text;
        text.Format(GetFixedText(20952), (const char*)m_serverName, (const char*)reason);
        m_url->log->SetExitMessage(text);
    }
    return kResultCertificateRefused;
}

int HttpsTransport::FinishHandshake(SecBuffer* extra)
{
    WriteLog("Handshake was successful\n");
    KeepExtra(extra, true);
    int checked = CheckServer();
    if (checked != 0) {
        DeleteContext();
        return checked;
    }
    handshakeFinished = 1;
    return 0;
}

// One InitializeSecurityContext call on the held bytes; its token, when it has one, goes to the
// server (also the alert of a failure).  0 or the send's Winsock code.
int HttpsTransport::HandshakeRound(SOCKET s)
{
    TlsHandshakeState& h = handshake;
    h.input[0].pvBuffer = h.receiveBuffer;
    h.input[0].cbBuffer = h.held;
    h.input[0].BufferType = SECBUFFER_TOKEN;
    h.input[1].pvBuffer = NULL;
    h.input[1].cbBuffer = 0;
    h.input[1].BufferType = SECBUFFER_EMPTY;
    h.inputDesc.ulVersion = SECBUFFER_VERSION;
    h.inputDesc.cBuffers = 2;
    h.inputDesc.pBuffers = h.input;
    h.output[0].pvBuffer = NULL;
    h.output[0].cbBuffer = 0;
    h.output[0].BufferType = SECBUFFER_TOKEN;
    h.outputDesc.ulVersion = SECBUFFER_VERSION;
    h.outputDesc.cBuffers = 1;
    h.outputDesc.pBuffers = h.output;
    h.attributes = 0;
    h.status = Table()->InitializeSecurityContextA(&m_credentials, &m_context, NULL, kContextRequest, 0,
                                                    SECURITY_NATIVE_DREP, &h.inputDesc, 0, NULL, &h.outputDesc,
                                                    &h.attributes, &h.expiry);
    if (h.status == SEC_E_OK || h.status == SEC_I_CONTINUE_NEEDED ||
        (FAILED(h.status) && (h.attributes & ISC_RET_EXTENDED_ERROR)))
        return SendToken(s, h.output[0], "Error %d sending data to server (2)\n");
    if (h.output[0].pvBuffer) {
        Table()->FreeContextBuffer(h.output[0].pvBuffer);
        h.output[0].pvBuffer = NULL;
    }
    return 0;
}

// The bytes the package reported beyond the message it took are the start of the next one.
void HttpsTransport::KeepUnreadBytes()
{
    TlsHandshakeState& h = handshake;
    if (h.input[1].BufferType == SECBUFFER_EXTRA && h.input[1].cbBuffer && h.input[1].cbBuffer <= h.held) {
        std::memmove(h.receiveBuffer, h.receiveBuffer + h.held - h.input[1].cbBuffer, h.input[1].cbBuffer);
        h.held = h.input[1].cbBuffer;
    } else {
        h.held = 0;
    }
}

int HttpsTransport::ClientHandshakeLoop(SOCKET s, int readFirst, SecBuffer* extra)
{
    TlsHandshakeState& h = handshake;
    FreeHandshakeBuffer();
    h.receiveBuffer = static_cast<BYTE*>(std::malloc(kHandshakeBufferSize));
    if (!h.receiveBuffer) {
        WriteLog("Out of memory (1)\n");
        SetExitMessage20239();
        DeleteContext();
        return SEC_E_INTERNAL_ERROR;
    }
    h.held = 0;
    h.readFirst = readFirst;
    h.status = SEC_I_CONTINUE_NEEDED;
    int readError = 0;
    int result = 0;
    bool done = false;
    while (!done && InProgress(h.status)) {
        if (h.held == 0 || h.status == SEC_E_INCOMPLETE_MESSAGE) {
            if (h.held >= kHandshakeBufferSize) {
                // A handshake message that claims more than any buffer holds.
                WriteLog("Handshake message larger than the receive buffer\n");
                h.status = SEC_E_INTERNAL_ERROR;
                SetExitMessage20239();
                break;
            }
            if (h.readFirst) {
                int waited = m_host->SelectForRead(s, kHandshakeWaitSeconds);
                if (waited != 0) {
                    result = waited;
                    h.status = SEC_E_INTERNAL_ERROR;
                    done = true;
                    break;
                }
                int n = recv(s, reinterpret_cast<char*>(h.receiveBuffer + h.held), kHandshakeBufferSize - h.held, 0);
                if (n == SOCKET_ERROR) {
                    readError = WSAGetLastError();
                    LogStatus("Error %d reading data from server\n", readError);
                    h.status = SEC_E_INTERNAL_ERROR;
                    if (ServerOffersOnlySsl3())
                        result = RefuseSsl3(h.status);
                    else
                        SetExitMessage20239();
                    break;
                }
                if (n == 0) {
                    WriteLog("Server unexpectedly disconnected\n");
                    h.status = SEC_E_INTERNAL_ERROR;
                    if (ServerOffersOnlySsl3())
                        result = RefuseSsl3(h.status);
                    else
                        SetExitMessage20239();
                    break;
                }
                KeepFirstReply(h.receiveBuffer + h.held, n);
                h.held += n;
            } else {
                h.readFirst = 1;
            }
        }
        int sent = HandshakeRound(s);
        if (sent != 0) {
            SetExitMessage20239();
            DeleteContext();
            FreeHandshakeBuffer();
            return sent;
        }
        if (h.status == SEC_E_INCOMPLETE_MESSAGE)
            continue;
        if (h.status == SEC_E_OK) {
            result = FinishHandshake(extra);
            done = true;
            break;
        }
        if (FAILED(h.status)) {
            LogStatus("Error 0x%x returned by InitializeSecurityContext (2)\n", h.status);
            if (ServerOffersOnlySsl3())
                result = RefuseSsl3(h.status);
            else
                SetExitMessage20239();
            break;
        }
        if (h.status == SEC_I_INCOMPLETE_CREDENTIALS) {
            PickClientCertificate();
            h.readFirst = 0;
            h.status = SEC_I_CONTINUE_NEEDED;
            continue;
        }
        KeepUnreadBytes();
    }
    if (FAILED(h.status))
        DeleteContext();
    FreeHandshakeBuffer();
    if (result != 0)
        return result;
    if (FAILED(h.status))
        return readError ? readError : h.status;
    return h.status;
}

int HttpsTransport::ContinueTlsHandshake(SOCKET s)
{
    TlsHandshakeState& h = handshake;
    if (!h.receiveBuffer || !InProgress(h.status))
        return h.status;
    if (h.held == 0 || h.status == SEC_E_INCOMPLETE_MESSAGE) {
        if (h.held >= kHandshakeBufferSize) {
            WriteLog("Handshake message larger than the receive buffer\n");
            h.status = SEC_E_INTERNAL_ERROR;
        } else if (h.readFirst) {
            int n = recv(s, reinterpret_cast<char*>(h.receiveBuffer + h.held), kHandshakeBufferSize - h.held, 0);
            if (n == SOCKET_ERROR) {
                int error = WSAGetLastError();
                if (error == WSAEWOULDBLOCK)
                    return WSAEWOULDBLOCK;
                h.status = SEC_E_INTERNAL_ERROR;
                DeleteContext();
                FreeHandshakeBuffer();
                return ServerOffersOnlySsl3() ? RefuseSsl3(h.status) : error;
            }
            if (n == 0) {
                WriteLog("Server unexpectedly disconnected\n");
                h.status = SEC_E_INTERNAL_ERROR;
            } else {
                LogStatus("%d bytes of handshake data received\n", n);
                m_host->ResetIdleTimer();
                KeepFirstReply(h.receiveBuffer + h.held, n);
                h.held += n;
            }
        } else {
            h.readFirst = 1;
        }
        if (FAILED(h.status) && h.status != SEC_E_INCOMPLETE_MESSAGE) {
            DeleteContext();
            FreeHandshakeBuffer();
            return ServerOffersOnlySsl3() ? RefuseSsl3(h.status) : h.status;
        }
    }
    int sent = HandshakeRound(s);
    if (sent != 0) {
        h.status = SEC_E_INTERNAL_ERROR;
        DeleteContext();
        FreeHandshakeBuffer();
        return sent;
    }
    if (h.status == SEC_E_INCOMPLETE_MESSAGE)
        return 0;
    if (h.status == SEC_E_OK) {
        WriteLog("Handshake was successful\n");
        KeepExtra(&m_initialExtra, false);
        FreeHandshakeBuffer();
        int checked = CheckServer();
        if (checked != 0) {
            h.status = SEC_E_CERT_UNKNOWN;
            DeleteContext();
            return checked;
        }
        handshakeFinished = 1;
        return 0;
    }
    if (FAILED(h.status)) {
        LogStatus("Error 0x%x returned by InitializeSecurityContext (2)\n", h.status);
        DeleteContext();
        FreeHandshakeBuffer();
        return ServerOffersOnlySsl3() ? RefuseSsl3(h.status) : h.status;
    }
    if (h.status == SEC_I_INCOMPLETE_CREDENTIALS) {
        PickClientCertificate();
        h.readFirst = 0;
        h.status = SEC_I_CONTINUE_NEEDED;
        return 0;
    }
    KeepUnreadBytes();
    return 0;
}

void HttpsTransport::PickClientCertificate()
{
    // A certificate goes only to a server that passed the chain policy for its name.
    if (!m_hasContext)
        return;
    PCCERT_CONTEXT server = NULL;
    CString reason;
    DWORD error = (DWORD)SEC_E_CERT_UNKNOWN;
    if (Table()->QueryContextAttributesA(&m_context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &server) == SEC_E_OK) {
        error = VerifyServerCertificate(server, m_serverName, reason);
        CertFreeCertificateContext(server);
    }
    if (error != 0) {
        LogStatus("Client certificate withheld from an unverified server (0x%x)\n", (long)error);
        return;
    }
    SecPkgContext_IssuerListInfoEx issuers;
    std::memset(&issuers, 0, sizeof(issuers));
    SECURITY_STATUS status = Table()->QueryContextAttributesA(&m_context, SECPKG_ATTR_ISSUER_LIST_EX, &issuers);
    if (status != SEC_E_OK) {
        LogStatus("Error 0x%x querying issuer list info\n", status);
        return;
    }
    HCERTSTORE store = OpenMyStore();
    if (!store || !g_certs.findChain) {
        LogStatus("Error 0x%x finding cert chain\n", (long)GetLastError());
        return;
    }
    CERT_CHAIN_FIND_BY_ISSUER_PARA find;
    std::memset(&find, 0, sizeof(find));
    find.cbSize = sizeof(find);
    find.pszUsageIdentifier = szOID_PKIX_KP_CLIENT_AUTH;
    find.cIssuer = issuers.cIssuers;
    find.rgIssuer = issuers.aIssuers;
    PCCERT_CHAIN_CONTEXT chain = NULL;
    for (;;) {
        chain = g_certs.findChain(store, X509_ASN_ENCODING, 0, CERT_CHAIN_FIND_BY_ISSUER, &find, chain);
        if (!chain) {
            LogStatus("Error 0x%x finding cert chain\n", (long)GetLastError());
            break;
        }
        WriteLog("\ncertificate chain found\n");
        PCCERT_CONTEXT certificate = chain->rgpChain[0]->rgpElement[0]->pCertContext;
        SCHANNEL_CRED cred = m_schannelCred;
        cred.cCreds = 1;
        cred.paCred = &certificate;
        CredHandle fresh;
        TimeStamp expiry;
        status = Table()->AcquireCredentialsHandleA(NULL, const_cast<char*>(kPackage), SECPKG_CRED_OUTBOUND, NULL,
                                                     &cred, NULL, NULL, &fresh, &expiry);
        if (status != SEC_E_OK) {
            LogStatus("**** Error 0x%x returned by AcquireCredentialsHandle\n", status);
            continue;
        }
        WriteLog("\nnew schannel credential created\n");
        PCCERT_CONTEXT kept = CertDuplicateCertificateContext(certificate);
        FreeCredentials();
        m_credentials = fresh;
        m_hasCredentials = 1;
        m_clientCertificate = kept;
        CertFreeCertificateChain(chain);
        break;
    }
    if (issuers.aIssuers)
        Table()->FreeContextBuffer(issuers.aIssuers);
}
