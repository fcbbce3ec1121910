// engine/HttpsTransportRecords.cpp
// Records: the request out, the reply in, its plaintext on to the part file, and the close.
#include "engine/HttpsTransport.h"
#include "engine/DownloadResult.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int kSendWaitSeconds = 30;
const DWORD kRecordHeader = 5;
// The largest record TLS allows: 2^14 bytes of plaintext and 2048 of expansion.
const DWORD kMaxRecordBody = 16384 + 2048;

} // namespace

// Sends every byte, waiting for the socket while it is full; 0 or the Winsock code.
int HttpsTransport::SendAll(SOCKET s, const char* data, int length)
{
    int sent = 0;
    while (sent < length) {
        int n = send(s, data + sent, length - sent, 0);
        if (n == SOCKET_ERROR) {
            int error = WSAGetLastError();
            if (error != WSAEWOULDBLOCK)
                return error;
            int waited = m_host->SelectForWrite(s, kSendWaitSeconds);
            if (waited != 0)
                return waited;
            continue;
        }
        if (n == 0)
            return WSAECONNRESET;
        sent += n;
    }
    return 0;
}

int HttpsTransport::EnsureRecordBuffer()
{
    if (m_record)
        return 0;
    // No records on a connection whose handshake failed or was refused.
    if (!m_hasContext || !handshakeFinished)
        return SEC_E_INVALID_HANDLE;
    SECURITY_STATUS status = Table()->QueryContextAttributesA(&m_context, SECPKG_ATTR_STREAM_SIZES, &m_sizes);
    if (status != SEC_E_OK) {
        LogStatus("Error 0x%x reading SECPKG_ATTR_STREAM_SIZES\n", status);
        SetExitMessage20239();
        return status;
    }
    char line[128];
    std::snprintf(line, sizeof(line), "Header: %d, Trailer: %d, MaxMessage: %d\r\n", (int)m_sizes.cbHeader,
                  (int)m_sizes.cbTrailer, (int)m_sizes.cbMaximumMessage);
    WriteLog(line);
    DWORD capacity = m_sizes.cbHeader + m_sizes.cbTrailer + m_sizes.cbMaximumMessage + 128;
    // Room for the largest record a server may send, whatever the package reports.
    if (capacity < kRecordHeader + kMaxRecordBody)
        capacity = kRecordHeader + kMaxRecordBody;
    m_record = static_cast<BYTE*>(std::malloc(capacity));
    if (!m_record) {
        WriteLog("Out of memory (2)\n");
        SetExitMessage20239();
        return SEC_E_INTERNAL_ERROR;
    }
    m_recordCapacity = capacity;
    m_recordHeld = 0;
    // Bytes that came with the last handshake message are the first to decrypt.
    if (m_initialExtra.pvBuffer && m_initialExtra.cbBuffer <= capacity) {
        std::memcpy(m_record, m_initialExtra.pvBuffer, m_initialExtra.cbBuffer);
        m_recordHeld = m_initialExtra.cbBuffer;
    }
    std::free(m_initialExtra.pvBuffer);
    m_initialExtra.pvBuffer = NULL;
    m_initialExtra.cbBuffer = 0;
    return 0;
}

int HttpsTransport::SendHTTPSGet(SOCKET s, const char* data, int length)
{
    try {
        if (!m_hasContext)
            return SEC_E_INVALID_HANDLE;
        int ready = EnsureRecordBuffer();
        if (ready != 0)
            return ready;
        // The record buffer may hold received bytes: the request is built behind them.
        if (m_recordHeld + m_sizes.cbHeader + m_sizes.cbTrailer + 1 > m_recordCapacity) {
            WriteLog("Error during HTTPConnection::SendHTTPSGet()\r\n");
            return -1;
        }
        BYTE* base = m_record + m_recordHeld;
        DWORD room = m_recordCapacity - m_recordHeld - m_sizes.cbHeader - m_sizes.cbTrailer;
        int done = 0;
        do {
            DWORD n = static_cast<DWORD>(length - done);
            if (n > m_sizes.cbMaximumMessage)
                n = m_sizes.cbMaximumMessage;
            if (n > room)
                n = room;
            std::memcpy(base + m_sizes.cbHeader, data + done, n);
            SecBuffer buffers[4] = {
                {m_sizes.cbHeader, SECBUFFER_STREAM_HEADER, base},
                {n, SECBUFFER_DATA, base + m_sizes.cbHeader},
                {m_sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, base + m_sizes.cbHeader + n},
                {0, SECBUFFER_EMPTY, NULL},
            };
            SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
            SECURITY_STATUS status = Table()->EncryptMessage(&m_context, 0, &desc, 0);
            if (FAILED(status)) {
                LogStatus("Error 0x%x returned by EncryptMessage\n", status);
                if (m_url->log)
                    m_url->log->SetExitMessage(GetFixedText(20240));
                return status;
            }
            int total = static_cast<int>(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
            int sent = SendAll(s, reinterpret_cast<const char*>(base), total);
            if (sent != 0) {
                LogStatus("Error %d sending data to server (3)\n", sent);
                SetExitMessage20239();
                DeleteContext();
                return sent;
            }
            LogStatus("%d bytes of request sent\r\n", total);
            done += static_cast<int>(n);
        } while (done < length);
        return 0;
    } catch (...) {
        WriteLog("Error during HTTPConnection::SendHTTPSGet()\r\n");
        return -1;
    }
}

int HttpsTransport::AppendPlaintext(const BYTE* data, DWORD count)
{
    if (!count)
        return 0;
    if (static_cast<__int64>(m_pending) + count > kMaxPlaintextStore) {
        WriteLog("Decrypted data not taken: the store is full\n");
        return kResultInvalidReply;
    }
    if (m_pending + static_cast<int>(count) > m_decryptedCapacity) {
        int capacity = m_decryptedCapacity ? m_decryptedCapacity : static_cast<int>(2 * m_recordCapacity);
        while (capacity < m_pending + static_cast<int>(count))
            capacity *= 2;
        if (capacity > kMaxPlaintextStore)
            capacity = kMaxPlaintextStore;
        char* block = static_cast<char*>(std::realloc(m_decrypted, capacity));
        if (!block) {
            WriteLog("LocalAlloc() error!\n");
            return kResultOutOfMemory;
        }
        m_decrypted = block;
        m_decryptedCapacity = capacity;
    }
    std::memcpy(m_decrypted + m_pending, data, count);
    m_pending += static_cast<int>(count);
    return 0;
}

// Reads into the free part of the record buffer: 0 with bytes added or the stream's end marked,
// 10035, or an error.
int HttpsTransport::ReadRecordBytes(SOCKET s)
{
    if (m_recordHeld >= m_recordCapacity) {
        WriteLog("Record longer than the record buffer\n");
        m_recordStatus = SEC_E_INTERNAL_ERROR;
        return kResultInvalidReply;
    }
    int n = recv(s, reinterpret_cast<char*>(m_record + m_recordHeld), m_recordCapacity - m_recordHeld, 0);
    if (n == SOCKET_ERROR) {
        int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK)
            return WSAEWOULDBLOCK;
        LogStatus("Error %d reading data from server\n", error);
        SetExitMessage20239();
        m_recordStatus = SEC_E_INTERNAL_ERROR;
        return error;
    }
    if (n == 0) {
        WriteLog("cbData == 0\n");
        if (m_recordHeld) {
            // The stream ended inside a record.
            SetExitMessage20239();
            WriteLog("Server unexpectedly disconnected\n");
            m_recordStatus = SEC_E_INTERNAL_ERROR;
            return SEC_E_INTERNAL_ERROR;
        }
        WriteLog("(cbData == 0 && cbIoBuffer == NULL) -- return\n");
        closedByServer = 1;
        return 0;
    }
    m_recordHeld += static_cast<DWORD>(n);
    return 0;
}

int HttpsTransport::RecvHTTPSData(SOCKET s)
{
    try {
        decryptAgain = 0;
        if (!m_hasContext)
            return SEC_E_INVALID_HANDLE;
        int ready = EnsureRecordBuffer();
        if (ready != 0)
            return ready;
        if (m_recordHeld == 0 || m_recordStatus == SEC_E_INCOMPLETE_MESSAGE) {
            int read = ReadRecordBytes(s);
            if (read != 0 || closedByServer)
                return read;
        }
        if (m_recordHeld >= kRecordHeader) {
            DWORD claimed = (static_cast<DWORD>(m_record[3]) << 8) | m_record[4];
            if (claimed > kMaxRecordBody) {
                LogStatus("Record of %d bytes is longer than TLS allows\n", (long)claimed);
                m_recordStatus = SEC_E_INTERNAL_ERROR;
                return kResultInvalidReply;
            }
        }
        SecBuffer buffers[4] = {
            {m_recordHeld, SECBUFFER_DATA, m_record},
            {0, SECBUFFER_EMPTY, NULL},
            {0, SECBUFFER_EMPTY, NULL},
            {0, SECBUFFER_EMPTY, NULL},
        };
        SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
        DWORD held = m_recordHeld;
        BYTE recordType = m_record[0];
        m_recordStatus = Table()->DecryptMessage(&m_context, &desc, 0, NULL);
        if (m_recordStatus == SEC_E_OK || m_recordStatus == SEC_I_RENEGOTIATE) {
            SecBuffer* dataBuffer = NULL;
            SecBuffer* extraBuffer = NULL;
            for (int i = 1; i < 4; ++i) {
                if (!dataBuffer && buffers[i].BufferType == SECBUFFER_DATA)
                    dataBuffer = &buffers[i];
                if (!extraBuffer && buffers[i].BufferType == SECBUFFER_EXTRA)
                    extraBuffer = &buffers[i];
            }
            // Plaintext and extra bytes must lie inside what was held.
            if ((dataBuffer && dataBuffer->cbBuffer > held) || (extraBuffer && extraBuffer->cbBuffer > held)) {
                WriteLog("**** Error 0x80090304 returned by DecryptMessage\n");
                return SEC_E_INTERNAL_ERROR;
            }
            if (dataBuffer && dataBuffer->cbBuffer) {
                int appended = AppendPlaintext(static_cast<const BYTE*>(dataBuffer->pvBuffer), dataBuffer->cbBuffer);
                if (appended != 0)
                    return appended;
            }
            bool gotData = dataBuffer && dataBuffer->cbBuffer;
            if (m_pending == 0 && held)
                decryptAgain = 1;
            // An alert record that gives no data after the handshake is the close-notify (some
            // packages report it as success rather than as an expired context).
            if (!gotData && recordType == 0x15 && m_recordStatus == SEC_E_OK) {
                WriteLog("Close notify received\n");
                m_recordHeld = 0;
                closedByServer = 1;
                decryptAgain = 0;
                return 0;
            }
            if (extraBuffer && extraBuffer->cbBuffer) {
                std::memmove(m_record, m_record + held - extraBuffer->cbBuffer, extraBuffer->cbBuffer);
                m_recordHeld = extraBuffer->cbBuffer;
            } else {
                m_recordHeld = 0;
            }
            if (m_recordStatus == SEC_I_RENEGOTIATE)
                return Renegotiate(s);
            return 0;
        }
        if (m_recordStatus == SEC_I_CONTEXT_EXPIRED) {
            // Close-notify: nothing follows it.
            m_recordHeld = 0;
            closedByServer = 1;
            return 0;
        }
        if (m_recordStatus == SEC_E_INCOMPLETE_MESSAGE)
            return WSAEWOULDBLOCK;
        LogStatus("**** Error 0x%x returned by DecryptMessage\n", m_recordStatus);
        return m_recordStatus;
    } catch (...) {
        WriteLog("Error during HTTPConnection::RecvHTTPSData()\r\n");
        return -1;
    }
}

int HttpsTransport::Renegotiate(SOCKET s)
{
    WriteLog("Server requested renegotiate!\n");
    // The held bytes are the package's to read first.
    int result = ClientHandshakeLoop(s, 0, &m_renegotiationExtra);
    if (result != 0) {
        WriteLog("ClientHandshakeLoop() error!\n");
        return result;
    }
    if (m_renegotiationExtra.pvBuffer && m_renegotiationExtra.cbBuffer <= m_recordCapacity) {
        std::memcpy(m_record, m_renegotiationExtra.pvBuffer, m_renegotiationExtra.cbBuffer);
        m_recordHeld = m_renegotiationExtra.cbBuffer;
    }
    std::free(m_renegotiationExtra.pvBuffer);
    m_renegotiationExtra.pvBuffer = NULL;
    m_renegotiationExtra.cbBuffer = 0;
    return 0;
}

int HttpsTransport::WriteDecryptedData(PlaintextSink& sink, __int64 rangeLeft, int* written)
{
    if (written)
        *written = 0;
    if (m_pending == 0)
        return 1;
    int count = m_pending;
    if (rangeLeft > 0 && rangeLeft < count)
        count = static_cast<int>(rangeLeft);
    int taken = 0;
    int result = sink.Write(m_decrypted, count, &taken);
    if (taken < 0 || taken > count)
        taken = 0;
    if (written)
        *written = taken;
    ConsumeDecrypted(taken);
    return result;
}

void HttpsTransport::ConsumeDecrypted(int count)
{
    if (count <= 0)
        return;
    if (count >= m_pending) {
        m_pending = 0;
        return;
    }
    std::memmove(m_decrypted, m_decrypted + count, m_pending - count);
    m_pending -= count;
}

int HttpsTransport::CloseTlsSession(SOCKET s)
{
    int result = 0;
    if (m_hasContext && LibraryLoaded() && Table()->ApplyControlToken) {
        DWORD type = SCHANNEL_SHUTDOWN;
        SecBuffer control = {sizeof(type), SECBUFFER_TOKEN, &type};
        SecBufferDesc controlDesc = {SECBUFFER_VERSION, 1, &control};
        if (Table()->ApplyControlToken(&m_context, &controlDesc) == SEC_E_OK) {
            SecBuffer out = {0, SECBUFFER_TOKEN, NULL};
            SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out};
            ULONG attributes = 0;
            TimeStamp expiry;
            SECURITY_STATUS status = Table()->InitializeSecurityContextA(
                &m_credentials, &m_context, NULL, ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                                      ISC_REQ_CONFIDENTIALITY | ISC_RET_EXTENDED_ERROR |
                                                      ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM,
                0, SECURITY_NATIVE_DREP, NULL, 0, NULL, &outDesc, &attributes, &expiry);
            if (!FAILED(status) && out.pvBuffer && out.cbBuffer && s != INVALID_SOCKET) {
                int n = send(s, static_cast<const char*>(out.pvBuffer), static_cast<int>(out.cbBuffer), 0);
                WriteLog("Sending Close Notify\n");
                if (n == SOCKET_ERROR || n == 0)
                    result = WSAGetLastError();
            }
            if (out.pvBuffer)
                Table()->FreeContextBuffer(out.pvBuffer);
        }
    }
    DeleteContext();
    FreeCredentials();
    return result;
}

void HttpsTransport::Disconnect(SOCKET s)
{
    std::free(m_decrypted);
    m_decrypted = NULL;
    m_pending = 0;
    m_decryptedCapacity = 0;
    if (handshakeFinished)
        CloseTlsSession(s);
    handshakeFinished = 0;
    DeleteContext();
    std::free(m_record);
    m_record = NULL;
    m_recordHeld = 0;
    m_recordCapacity = 0;
    m_recordStatus = SEC_E_OK;
    std::free(m_initialExtra.pvBuffer);
    m_initialExtra.pvBuffer = NULL;
    m_initialExtra.cbBuffer = 0;
    std::free(m_renegotiationExtra.pvBuffer);
    m_renegotiationExtra.pvBuffer = NULL;
    m_renegotiationExtra.cbBuffer = 0;
    FreeHandshakeBuffer();
    decryptAgain = 0;
    closedByServer = 0;
}

void HttpsTransport::LogTlsConnectionInfo()
{
    if (!m_hasContext)
        return;
    SecPkgContext_ConnectionInfo info;
    SECURITY_STATUS status = Table()->QueryContextAttributesA(&m_context, SECPKG_ATTR_CONNECTION_INFO, &info);
    if (status != SEC_E_OK) {
        LogStatus("Error 0x%x querying connection info\n", status);
        return;
    }
    char line[64];
    switch (info.dwProtocol) {
    case 2: WriteLog("Protocol: PCT\n"); break;
    case 8: WriteLog("Protocol: SSL2\n"); break;
    case 32: WriteLog("Protocol: SSL3\n"); break;
    case 128: WriteLog("Protocol: TLS1\n"); break;
    default: LogStatus("Protocol: 0x%x\n", (long)info.dwProtocol); break;
    }
    switch (info.aiCipher) {
    case 0x6601:
    case 0x660C: WriteLog("Cipher: DES\n"); break;
    case 0x6602: WriteLog("Cipher: RC2\n"); break;
    case 0x6603: WriteLog("Cipher: Triple DES\n"); break;
    case 0x660A: WriteLog("Cipher: Skipjack\n"); break;
    case 0x6801: WriteLog("Cipher: RC4\n"); break;
    default: LogStatus("Cipher: 0x%x\n", (long)info.aiCipher); break;
    }
    std::snprintf(line, sizeof(line), "Cipher strength: %d\n", (int)info.dwCipherStrength);
    WriteLog(line);
    switch (info.aiHash) {
    case 0x8003: WriteLog("Hash: MD5\n"); break;
    case 0x8004: WriteLog("Hash: SHA\n"); break;
    default: LogStatus("Hash: 0x%x\n", (long)info.aiHash); break;
    }
    std::snprintf(line, sizeof(line), "Hash strength: %d\n", (int)info.dwHashStrength);
    WriteLog(line);
    switch (info.aiExch) {
    case 0x2400:
    case 0xA400: WriteLog("Key exchange: RSA\n"); break;
    case 0xAA02: WriteLog("Key exchange: DH Ephemeral\n"); break;
    case 0xAA04: WriteLog("Key exchange: KEA\n"); break;
    default: LogStatus("Key exchange: 0x%x\n", (long)info.aiExch); break;
    }
    std::snprintf(line, sizeof(line), "Key exchange strength: %d\n", (int)info.dwExchStrength);
    WriteLog(line);
}
