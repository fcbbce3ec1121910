// protocols/MMSConnection.cpp
// The connection's data, the command messages with their exact bytes, and closing.
#include "protocols/MMSConnection.h"
#include "protocols/MMSBytes.h"
#include "protocols/MMSSession.h"
#include "engine/EngineClock.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <rpc.h>
#include <cstdio>
#include <cstring>

using mmsbytes::Put32;

namespace {

const char kFallbackGuid[] = "90ab8bde-b9b9-4e4d-b056-6ab42d43613c";
const int kReconnectDelayCap = 30;
const size_t kMaxCommandText = 4096;  // characters of a command's text, at most

void Put32(std::string& out, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        out += (char)(BYTE)(v >> (8 * i));
}

std::wstring WideOf(const char* text)
{
    if (!text || !*text)
        return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
    wide.resize(n - 1);
    return wide;
}

typedef RPC_STATUS(RPC_ENTRY* UuidCreateFn)(UUID*);
typedef RPC_STATUS(RPC_ENTRY* UuidToStringFn)(UUID*, unsigned char**);
typedef RPC_STATUS(RPC_ENTRY* RpcStringFreeFn)(unsigned char**);

// A new client GUID for every hello, from rpcrt4 loaded once; the fixed one when it cannot be had.
std::string ClientGuid()
{
    static HMODULE library = LoadLibraryExA("rpcrt4.dll", NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library)
        return kFallbackGuid;
    UuidCreateFn create = (UuidCreateFn)GetProcAddress(library, "UuidCreate");
    UuidToStringFn toString = (UuidToStringFn)GetProcAddress(library, "UuidToStringA");
    RpcStringFreeFn freeString = (RpcStringFreeFn)GetProcAddress(library, "RpcStringFreeA");
    UUID id;
    unsigned char* text = NULL;
    if (!create || !toString || !freeString || create(&id) != RPC_S_OK || toString(&id, &text) != RPC_S_OK || !text)
        return kFallbackGuid;
    std::string guid(reinterpret_cast<char*>(text));
    freeString(&text);
    for (char& c : guid)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return guid;
}

} // namespace

std::string BuildMmsCommand(DWORD sequence, int id, const BYTE* body, size_t bodyLength, const char* text)
{
    std::wstring wide = WideOf(text);
    if (wide.size() > kMaxCommandText)
        wide.resize(kMaxCommandText);
    size_t total = 40 + bodyLength + 2 * wide.size() + (text ? 2 : 0);
    total = (total + 7) & ~(size_t)7;
    std::string m;
    m.reserve(total);
    Put32(m, 1);
    Put32(m, 0xB00BFACE);
    Put32(m, (DWORD)(total - 16));
    m += "MMS ";
    Put32(m, (DWORD)((total - 16) / 8));
    Put32(m, sequence);
    m.append(8, '\0');
    Put32(m, (DWORD)((total - 32) / 8));
    Put32(m, (DWORD)(id & 0xFFFF) | 0x00030000u);
    if (bodyLength)
        m.append(reinterpret_cast<const char*>(body), bodyLength);
    for (wchar_t c : wide) {
        m += (char)(c & 0xFF);
        m += (char)((c >> 8) & 0xFF);
    }
    m.resize(total, '\0');
    return m;
}

MMSConnection::MMSConnection()
    : sequenceNumber(0), packetSize(0), packetCount(0), currentPacket(0), headerSize(0), duration(0),
      videoStreams(0), packetReceived(0), lastPacketNumber(0), payloadLength(0), bytesStored(0), live(0),
      endOfStreamPacket(0), sock(INVALID_SOCKET), session(nullptr), prefixCount(0), replyBodyCount(0),
      replyHeaderCount(0), messageLength(0), commandInData(0), connected(0), started(0), keepHeaderCopy(0),
      challengeValue(0), challengeReceived(0), reconnectDelay(0), cutBytes(0), windowBase(0),
      latePacket(kMmsNoLatePacket)
{
    start = -1;
    std::memset(dataPrefix, 0, sizeof(dataPrefix));
    std::memset(replyHeader, 0, sizeof(replyHeader));
}

MMSConnection::~MMSConnection()
{
    try {
        if (sock != INVALID_SOCKET)
            closesocket(sock);
        sock = INVALID_SOCKET;
        replyQueue.Erase();
    } catch (...) {
    }
}

void MMSConnection::SetResult(int code)
{
    if (session)
        session->SetResult(code);
}

void MMSConnection::ShowText(int id)
{
    ShowMessage(GetFixedText(id), 1);
}

void MMSConnection::SetFds(fd_set* readSet, fd_set* writeSet, fd_set* exceptSet)
{
    if (!inUse || sock == INVALID_SOCKET)
        return;
    if (connected) {
        if (readSet->fd_count < FD_SETSIZE)
            FD_SET(sock, readSet);
    } else if (state == 1) {
        if (writeSet->fd_count < FD_SETSIZE)
            FD_SET(sock, writeSet);
        if (exceptSet->fd_count < FD_SETSIZE)
            FD_SET(sock, exceptSet);
    }
}

int MMSConnection::SendCommand(int id, const BYTE* body, size_t bodyLength, const char* text)
{
    try {
        std::string m = BuildMmsCommand(sequenceNumber++, id, body, bodyLength, text);
        int r = SendAll(sock, m.data(), m.size(), "send mms cmd");
        char line[96];
        std::snprintf(line, sizeof(line), "sending %x command, res = %ld\n", id, (long)r);
        Log(line);
        DumpData(m.data(), (int)m.size());
        replyHeaderCount = replyBodyCount = 0;
        return r;
    } catch (...) {
        Log("Unknown error during MMSConnection::SendCommand()\n");
        return -1;
    }
}

namespace {

// After a command that awaits a reply: its stage queued, the idle timer and state 4.
int Queued(MMSConnection& c, int r, int stage)
{
    if (r)
        return r;
    c.replyQueue.Push(stage);
    c.ResetIdleTimer();
    c.state = 4;
    return 0;
}

} // namespace

int MMSConnection::SendHello()
{
    static const BYTE body[] = {0xF0, 0xF0, 0xF0, 0xF0, 0x0B, 0x00, 0x04, 0x00, 0x1C, 0x00, 0x03, 0x00};
    char text[600];
    std::snprintf(text, sizeof(text), "NSPlayer/9.0.0.2980; {%s}; Host: %s", ClientGuid().c_str(),
                  url && url->serverName ? url->serverName : "");
    return Queued(*this, SendCommand(0x01, body, sizeof(body), text), kMmsStageHello);
}

int MMSConnection::SendCommand18()
{
    static const BYTE body[] = {0xEF, 0xF0, 0xF0, 0xF0, 0x0B, 0x00, 0x04, 0x00};
    return Queued(*this, SendCommand(0x18, body, sizeof(body), NULL), kMmsStageCommand18);
}

int MMSConnection::SendTransport()
{
    static const BYTE body[] = {0xEF, 0xF0, 0xF0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0xA0, 0x00, 0x02, 0x00, 0x00, 0x00};
    sockaddr_in local;
    std::memset(&local, 0, sizeof(local));
    int length = sizeof(local);
    if (getsockname(sock, (sockaddr*)&local, &length) != 0)
        return WSAGetLastError();
    const BYTE* a = reinterpret_cast<const BYTE*>(&local.sin_addr);
    char text[96];
    std::snprintf(text, sizeof(text), "\\\\%d.%d.%d.%d\\%s\\%ld", a[0], a[1], a[2], a[3], "TCP",
                  (long)ntohs(local.sin_port));
    return Queued(*this, SendCommand(0x02, body, sizeof(body), text), kMmsStageTransport);
}

int MMSConnection::SendOpenFile()
{
    static const BYTE body[] = {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    const char* path = url && url->serverPath && *url->serverPath ? url->serverPath : "/";
    size_t n = std::strlen(path);
    std::string text = std::string(path) + (n && path[n - 1] != '/' ? "/" : "") +
                       (url && url->fileName ? url->fileName : "");
    return Queued(*this, SendCommand(0x05, body, sizeof(body), text.c_str()), kMmsStageOpenFile);
}

int MMSConnection::SendHeaderRequest()
{
    static const BYTE body[44] = {0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x80, 0x00,
                                  0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x64, 0x00, 0x96, 0x00, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xAC, 0x40};
    BYTE full[48];
    std::memcpy(full, body, 44);
    Put32(full + 44, 2);
    return Queued(*this, SendCommand(0x15, full, sizeof(full), NULL), kMmsStageHeader);
}

int MMSConnection::SendStartPlaying(DWORD packet)
{
    BYTE body[32] = {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00};
    double seconds = packetCount && packet ? duration * packet / packetCount : 0;
    if (seconds == 0)
        packet = 0;
    std::memcpy(body + 8, &seconds, 8);
    Put32(body + 16, 0xFFFFFFFF);
    Put32(body + 20, packet);
    body[24] = 0x00;
    body[25] = 0x00;
    body[26] = 0x00;
    body[27] = 0x04;
    int r = Queued(*this, SendCommand(0x07, body, sizeof(body), NULL), kMmsStageStartPlaying);
    if (r == 0) {
        started = 0;
        char line[64];
        std::snprintf(line, sizeof(line), "Starting from packet %ld\n", (long)packet);
        Log(line);
    }
    return r;
}

namespace {

// The packages a server may ask for; any other never gets a token.
bool IsAllowedPackage(const char* name)
{
    return name && (_stricmp(name, "NTLM") == 0 || _stricmp(name, "Negotiate") == 0);
}

bool HasLogin(const URL* url)
{
    return url && url->userName && *url->userName && std::strcmp(url->userName, "anonymous") != 0;
}

} // namespace

int MMSConnection::SendSecurityResponse()
{
    try {
        if (!url || !url->LoadSecurityFunctions())
            return 10;
        challengeReceived = 0;
        if (!IsAllowedPackage(url->authScheme)) {
            char line[320];
            std::snprintf(line, sizeof(line), "The server asks for the authentication package \"%.255s\": not used.\n",
                          url->authScheme);
            Log(line);
            return 30040;
        }
        sspi.url = url;
        // The logged-on user's credentials only for a host the user named for them.
        sspi.AllowLogonCredentials(url->serverName, false);
        const bool login = HasLogin(url);
        CString token;
        int needMore = 0;
        if (!sspi.BuildAuthHeader(url->authScheme, sspi.challenge, login ? url->userName : NULL,
                                  login && url->password ? url->password : NULL, &needMore, token, "%.0s%s")) {
            char line[96];
            std::snprintf(line, sizeof(line), "No answer to the security challenge, error %lu\n",
                          (unsigned long)GetLastError());
            Log(line);
            return 30040;
        }
        BYTE body[12];
        Put32(body, 1);
        Put32(body + 4, challengeValue);
        Put32(body + 8, (DWORD)token.GetLength() + 1);
        return Queued(*this, SendCommand(0x1A, body, sizeof(body), token.GetString()), kMmsStageOpenFile);
    } catch (...) {
        Log("Unknown error during MMSConnection::SendSecurityResponse()\n");
        return -1;
    }
}

int MMSConnection::SendPong()
{
    static const BYTE body[] = {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00};
    return SendCommand(0x1B, body, sizeof(body), NULL);
}

int MMSConnection::SendStopPlaying()
{
    static const BYTE body[] = {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00};
    return SendCommand(0x09, body, sizeof(body), NULL);
}

void MMSConnection::Disconnect()
{
    try {
        if ((connected || state == 1) && sock != INVALID_SOCKET) {
            closesocket(sock);
            sock = INVALID_SOCKET;
            ShowText(20084);
        }
        connected = 0;
        state = 0;
        ResetIdleTimer();
        if (reconnectDelay < kReconnectDelayCap)
            ++reconnectDelay;
        sspi.Release();
        challengeReceived = 0;
        challengeValue = 0;
    } catch (...) {
        Log("Unk err in MMSCn:Dscn\n");
    }
    if (sock != INVALID_SOCKET) {
        closesocket(sock);
        sock = INVALID_SOCKET;
    }
}

int MMSConnection::Reconnect()
{
    ClearMessageState();
    // Every connect is an attempt; a packet cut off at a drop and fetched again is nothing new.
    if (!attempts.Begin(partFile.BytesWritten() - cutBytes)) {
        char line[120];
        std::snprintf(line, sizeof(line), "%d connections in a row brought no new byte: the range fails.\n",
                      (int)attempts.Empty());
        Log(line);
        const int code = session && session->resultStored && session->savedError ? session->savedError : 30002;
        FailRange(code);
        return code;
    }
    int r = Connection::Connect(&sock);
    if (r) {
        SetResult(r);
        if (r == 30057 && session)
            session->Stop();
    }
    return r;
}

void MMSConnection::ClearMessageState()
{
    prefixCount = 0;
    commandInData = 0;
    replyHeaderCount = replyBodyCount = 0;
    replyMessage.clear();
    packetReceived = 0;
}
