// engine/ConnectionNet.cpp
#include "engine/Connection.h"
#include "engine/DialUpGate.h"
#include "engine/EngineServices.h"
#include "engine/HTTPConnection.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Formatted(const char* format, const char* host, long port)
{
    char text[600];
    std::snprintf(text, sizeof(text), format, host ? host : "", port);
    return text;
}

void AddToSet(fd_set& set, SOCKET s)
{
    if (s != INVALID_SOCKET)
        FD_SET(s, &set);
}

} // namespace

const char* Connection::ConnectHost() const
{
    if (newLocation)
        return newLocation->server.c_str();
    return url && url->serverName ? url->serverName : "";
}

int Connection::ConnectPort() const
{
    if (newLocation)
        return newLocation->port;
    return url ? (int)url->port : 0;
}

int Connection::Connect(SOCKET* s)
{
    try {
        if (dialUp && !dialUp->iCntd(1)) {
            int dialed = DialUpGate().EnsureConnected(dialUp);
            if (dialed)
                return dialed;
        }
        std::string host = ConnectHost();
        hostent* entry = gethostbyname(host.c_str());
        if (!entry && !newLocation && url && host.find('?') != std::string::npos) {
            // "host?query" typed without a path: the query belongs in front of the path.
            size_t q = host.find('?');
            std::string path = "/" + host.substr(q) + (url->serverPath ? url->serverPath : "");
            if (url->set_serverPath(path.c_str()) == 0) {
                host = host.substr(0, q);
                url->set_serverName(host.c_str());
                entry = gethostbyname(host.c_str());
            }
        }
        in_addr address;
        address.s_addr = INADDR_NONE;
        if (entry && entry->h_addrtype == AF_INET && entry->h_addr_list[0])
            std::memcpy(&address, entry->h_addr_list[0], sizeof(address));
        else {
            int error = WSAGetLastError();
            address.s_addr = inet_addr(host.c_str());
            if (address.s_addr == INADDR_NONE) {
                char text[600];
                std::snprintf(text, sizeof(text), GetFixedText(20034), host.c_str());
                ShowMessage(text, 1);
                if (log)
                    log->SetExitMessage(text);
                std::snprintf(text, sizeof(text), "Error code = %ld\n", (long)error);
                Log(text);
                Sleep(300);
                return error ? error : WSAHOST_NOT_FOUND;
            }
        }
        sockaddr_in peer;
        std::memset(&peer, 0, sizeof(peer));
        peer.sin_family = AF_INET;
        peer.sin_port = htons((u_short)ConnectPort());
        peer.sin_addr = address;
        if (*s != INVALID_SOCKET) {
            closesocket(*s);
            *s = INVALID_SOCKET;
        }
        *s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (*s == INVALID_SOCKET) {
            int error = WSAGetLastError();
            char text[64];
            std::snprintf(text, sizeof(text), "Error code = %ld", (long)error);
            Log(text);
            ShowMessage(GetFixedText(20063), 1);
            if (log)
                log->SetExitMessage(GetFixedText(20063));
            return error;
        }
        u_long nonBlocking = 1;
        ioctlsocket(*s, FIONBIO, &nonBlocking);
        ShowMessage(GetFixedText(20078), 1);
        connect(*s, (sockaddr*)&peer, sizeof(peer));  // completion is CheckConnect's
        prereadPos = prereadLen = 0;
        ResetIdleTimer();
        state = 1;
        sizeParsed = expectCRLF = framingBroken = 0;
        chunkLine.clear();
        return 0;
    } catch (...) {
        Log("Unknown error during Connection::Connect()\n");
        if (log)
            log->SetExitMessage(GetFixedText(20048));
        return -1;
    }
}

int Connection::CheckConnect(SOCKET s, int timeout)
{
    try {
        char text[700];
        std::snprintf(text, sizeof(text), "Checking connect, socket = %d \n", (int)s);
        Log(text);
        const SOCKET stopS = StopSocketOf(*this);
        fd_set readSet, writeSet, exceptSet;
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&exceptSet);
        AddToSet(readSet, stopS);
        AddToSet(writeSet, s);
        AddToSet(exceptSet, s);
        AddToSet(exceptSet, stopS);
        timeval wait = {timeout, 0};
        int n = select(0, stopS != INVALID_SOCKET ? &readSet : NULL, &writeSet, &exceptSet, &wait);
        const std::string cannot = Formatted(GetFixedText(20036), ConnectHost(), ConnectPort());
        if (n == SOCKET_ERROR) {
            int error = WSAGetLastError();
            std::snprintf(text, sizeof(text), "Select error code = %d, socket = %d\n", error, (int)s);
            ShowMessage(GetFixedText(20079), 1);
            Log(text);
            if (log)
                log->SetExitMessage(cannot.c_str());
            HWND wnd = ProgressWindow();
            if (!IsFatalError(error) && wnd)
                SendRecordCommand(wnd, ID_PRG_INFO_TEXT, kRecordInfoText, GetFixedText(20054));
            return error;
        }
        if (n == 0) {
            if (timeout == 0)
                return 30002;
            if (log)
                log->SetExitMessage(Formatted(GetFixedText(20038), ConnectHost(), ConnectPort()).c_str());
            ShowMessage(GetFixedText(20052), 1);
            HWND wnd = ProgressWindow();
            if (wnd)
                SendRecordCommand(wnd, ID_PRG_INFO_TEXT, kRecordInfoText, GetFixedText(20053));
            return 30002;
        }
        if (stopS != INVALID_SOCKET && (FD_ISSET(stopS, &exceptSet) || FD_ISSET(stopS, &readSet)))
            return 30016;
        if (FD_ISSET(s, &exceptSet)) {
            Sleep(100);
            int error = 0;
            int length = sizeof(error);
            getsockopt(s, SOL_SOCKET, SO_ERROR, (char*)&error, &length);
            std::snprintf(text, sizeof(text), "Except fds set. Error code = %ld\n", (long)error);
            Log(text);
            if (error != 0 && error != WSAENOTCONN) {
                if (log)
                    log->SetExitMessage(cannot.c_str());
                return error;
            }
            if (url)
                url->connectFailed = 1;
            if (log)
                log->SetExitMessage((cannot + "\r\n\r\n" + GetFixedText(20586)).c_str());
            return 30045;
        }
        ShowMessage(GetFixedText(20080), 1);
        ResetIdleTimer();
        state = 2;
        return 0;
    } catch (...) {
        Log("Unknown error during Connection::CheckConnect()\n");
        if (log)
            log->SetExitMessage(GetFixedText(20050));
        return -1;
    }
}

int Connection::SelectForRead(SOCKET s, int timeout)
{
    try {
        const SOCKET stopS = StopSocketOf(*this);
        fd_set readSet, exceptSet;
        FD_ZERO(&readSet);
        FD_ZERO(&exceptSet);
        AddToSet(readSet, s);
        AddToSet(readSet, stopS);
        AddToSet(exceptSet, stopS);
        timeval wait = {timeout, 0};
        int n = select(0, &readSet, NULL, stopS != INVALID_SOCKET ? &exceptSet : NULL, &wait);
        if (n == SOCKET_ERROR) {
            int error = WSAGetLastError();
            char text[96];
            std::snprintf(text, sizeof(text), "Select failed, err code = %d, socket = %d\n", error, (int)s);
            Log(text);
            if (log)
                log->SetExitMessage(GetFixedText(20049));
            return error;
        }
        if (n > 0) {
            if (stopS != INVALID_SOCKET && (FD_ISSET(stopS, &readSet) || FD_ISSET(stopS, &exceptSet)))
                return 30016;
            return 0;
        }
        if (timeout) {
            if (log)
                log->SetExitMessage(GetFixedText(20051));
            ShowMessage(GetFixedText(20051), 1);
        }
        return 30002;
    } catch (...) {
        Log("Unknown error during Connection::SelectForRead()\n");
        if (log)
            log->SetExitMessage(GetFixedText(20049));
        return -1;
    }
}

int Connection::SendAll(SOCKET s, const char* data, size_t n, const char* operation)
{
    size_t sent = 0;
    int stalls = 0;
    while (sent < n) {
        int chunk = (int)((n - sent) > 0x10000 ? 0x10000 : (n - sent));
        int result = send(s, data + sent, chunk, 0);
        if (result > 0) {
            sent += (size_t)result;
            stalls = 0;
            continue;
        }
        int code = CheckSocketResult(result, operation);
        if (code != WSAEWOULDBLOCK)
            return code ? code : 30009;
        // No room in the send buffer: wait for it, or for the stop.
        const SOCKET stopS = StopSocketOf(*this);
        fd_set writeSet, readSet;
        FD_ZERO(&writeSet);
        FD_ZERO(&readSet);
        FD_SET(s, &writeSet);
        AddToSet(readSet, stopS);
        timeval wait = {60, 0};
        int ready = select(0, stopS != INVALID_SOCKET ? &readSet : NULL, &writeSet, NULL, &wait);
        if (ready == SOCKET_ERROR)
            return WSAGetLastError();
        if (stopS != INVALID_SOCKET && FD_ISSET(stopS, &readSet))
            return 30016;
        if (ready == 0 && ++stalls >= 2)
            return 30002;
    }
    return 0;
}
