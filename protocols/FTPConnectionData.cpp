// protocols/FTPConnectionData.cpp
// The data channel: PASV (to the control connection's peer, whatever address the reply names),
// PORT with its listener (taking only the server's connection), and the listing.
#include "protocols/FTPConnection.h"
#include "protocols/FTPSession.h"
#include "protocols/FtpListing.h"
#include "engine/EngineClock.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

const int kAcceptSeconds = 30;
const int kListingLogBytes = 4096;
const char kListingTooLong[] = "The server's listing is too long for the listing of one file.";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

void LogError(FTPConnection& c, long error)
{
    char line[48];
    std::snprintf(line, sizeof(line), "Error code = %ld\n", error);
    c.Log(line);
}

bool PeerAddress(SOCKET s, sockaddr_in* out)
{
    int length = sizeof(*out);
    std::memset(out, 0, sizeof(*out));
    return getpeername(s, (sockaddr*)out, &length) == 0 && out->sin_family == AF_INET;
}

} // namespace

int FTPConnection::ProcessPasvReply()
{
    try {
        int r = GetReply("recv() PASV");
        if (r)
            return r;
        Log("Reply on PASV:\n");
        Log(replyLine);
        if (replyLine[0] != '2') {
            Show(20107);
            if (session && session->ftpPassive) {
                RollBack();
                state = 14;
                if (log)
                    log->SetExitMessage(GetFixedText(20071));
                return ResultOf(30042);
            }
            if (pasvCapability == kPasvUnknown && session)
                session->set_pasv_cpbl(kPasvUsePort);
            pasvCapability = kPasvUsePort;
            int sent = SendPort();
            return sent ? sent : 30010;
        }
        if (pasvCapability == kPasvUnknown) {
            if (session)
                session->set_pasv_cpbl(kPasvWorks);
            pasvCapability = kPasvWorks;
        }
        Show(20108);
        unsigned h[6] = {};
        bool found = false;
        for (const char* p = std::strlen(replyLine) > 4 ? replyLine + 4 : ""; *p && !found; ++p)
            found = IsDigit(*p) && std::sscanf(p, "%u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]) == 6;
        const unsigned port = h[4] * 256 + h[5];
        sockaddr_in peer;
        if (!found || h[4] > 255 || h[5] > 255 || port == 0 || !PeerAddress(controlSocket, &peer)) {
            ShowAndExit(20062);
            return ResultOf(30031);
        }
        Log("Extracting address OK\n");
        const unsigned long named = (h[0] << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
        if (h[0] > 255 || h[1] > 255 || h[2] > 255 || h[3] > 255 || htonl(named) != peer.sin_addr.s_addr) {
            char line[160];
            std::snprintf(line, sizeof(line),
                          "The PASV reply names %u.%u.%u.%u: the data connection goes to the server's own address.\n",
                          h[0], h[1], h[2], h[3]);
            Log(line);
        }
        if (dataSocket != INVALID_SOCKET) {
            closesocket(dataSocket);
            dataSocket = INVALID_SOCKET;
            dataOpen = 0;
        }
        dataSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (dataSocket == INVALID_SOCKET) {
            int error = WSAGetLastError();
            LogError(*this, error);
            ShowAndExit(20064);
            return ResultOf(error);
        }
        u_long nonBlocking = 1;
        ioctlsocket(dataSocket, FIONBIO, &nonBlocking);
        peer.sin_port = htons((u_short)port);
        connect(dataSocket, (sockaddr*)&peer, sizeof(peer));  // completion is seen in state 8
        Show(20089);
        ResetIdleTimer();
        state = 8;
        return 0;
    } catch (...) {
        Log("Unknown error during FTPConnection::ProcessPasvReply().\n");
        return ResultOf(-1);
    }
}

// The listener goes on the control connection's own address: the server connects there and
// nowhere else.
int FTPConnection::BindSocket()
{
    Log("Trying to bind socket...\n");
    acceptTimedOut = 0;  // a new listener: its accept has its own time
    if (boundSocket != INVALID_SOCKET) {
        closesocket(boundSocket);
        boundSocket = INVALID_SOCKET;
    }
    sockaddr_in local;
    int length = sizeof(local);
    if (getsockname(controlSocket, (sockaddr*)&local, &length) != 0) {
        int error = WSAGetLastError();
        LogError(*this, error);
        ShowAndExit(20068);
        return ResultOf(error);
    }
    boundSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (boundSocket == INVALID_SOCKET) {
        int error = WSAGetLastError();
        LogError(*this, error);
        ShowAndExit(20063);
        return ResultOf(error);
    }
    local.sin_port = 0;
    if (bind(boundSocket, (sockaddr*)&local, sizeof(local)) != 0) {
        int error = WSAGetLastError();
        closesocket(boundSocket);
        boundSocket = INVALID_SOCKET;
        LogError(*this, error);
        ShowAndExit(20065);
        return ResultOf(error);
    }
    Show(20109);
    if (listen(boundSocket, 1) != 0) {
        int error = WSAGetLastError();
        closesocket(boundSocket);
        boundSocket = INVALID_SOCKET;
        LogError(*this, error);
        ShowAndExit(20066);
        return ResultOf(error);
    }
    return 0;
}

int FTPConnection::SendPort()
{
    try {
        if (session && session->ftpPassive) {
            if (log)
                log->SetExitMessage(GetFixedText(20071));
            return ResultOf(30042);
        }
        int r = BindSocket();
        if (r)
            return r;
        sockaddr_in bound, local;
        int length = sizeof(bound);
        int localLength = sizeof(local);
        if (getsockname(boundSocket, (sockaddr*)&bound, &length) != 0 ||
            getsockname(controlSocket, (sockaddr*)&local, &localLength) != 0) {
            int error = WSAGetLastError();
            closesocket(boundSocket);
            boundSocket = INVALID_SOCKET;
            LogError(*this, error);
            ShowAndExit(20068);
            return ResultOf(error);
        }
        const unsigned char* a = reinterpret_cast<const unsigned char*>(&local.sin_addr);
        const unsigned port = ntohs(bound.sin_port);
        char line[64];
        std::snprintf(line, sizeof(line), "PORT %d,%d,%d,%d,%d,%d\r\n", a[0], a[1], a[2], a[3], port >> 8, port & 255);
        return SendCommand(line, kFtpPort, 20112, "send() PORT", false);
    } catch (...) {
        Log("Unknown error during FTPConnection::SendPort().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::Accept()
{
    try {
        sockaddr_in from;
        int length = sizeof(from);
        SOCKET s = accept(listenSocket, (sockaddr*)&from, &length);
        if (s == INVALID_SOCKET) {
            int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK) {
                UpdateIdleTime();
                if (idleSeconds > kAcceptSeconds) {
                    acceptTimedOut = 1;
                    return ResultOf(30003);
                }
                return 10035;
            }
            closesocket(listenSocket);
            listenSocket = INVALID_SOCKET;
            listenOpen = 0;
            LogError(*this, error);
            ShowAndExit(20067);
            return ResultOf(error);
        }
        sockaddr_in server;
        if (!PeerAddress(controlSocket, &server) || server.sin_addr.s_addr != from.sin_addr.s_addr) {
            // Only the server may bring the file: anyone else's connection is closed unread.
            char line[96];
            std::snprintf(line, sizeof(line), "A data connection from %s was refused: it is not the server's.\n",
                          inet_ntoa(from.sin_addr));
            Log(line);
            closesocket(s);
            return 10035;
        }
        Show(20111);
        closesocket(listenSocket);
        listenSocket = INVALID_SOCKET;
        listenOpen = 0;
        dataSocket = s;
        dataOpen = 1;
        u_long nonBlocking = 1;
        ioctlsocket(dataSocket, FIONBIO, &nonBlocking);
        return 0;
    } catch (...) {
        Log("Unknown error during FTPConnection::Accept().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::DataConnectStatus()
{
    if (dataSocket == INVALID_SOCKET)
        return WSAENOTCONN;
    fd_set writeSet, exceptSet;
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    FD_SET(dataSocket, &writeSet);
    FD_SET(dataSocket, &exceptSet);
    timeval none = {0, 0};
    int n = select(0, NULL, &writeSet, &exceptSet, &none);
    if (n == SOCKET_ERROR)
        return WSAGetLastError();
    if (n == 0)
        return 10035;
    if (FD_ISSET(dataSocket, &exceptSet)) {
        int error = 0;
        int length = sizeof(error);
        getsockopt(dataSocket, SOL_SOCKET, SO_ERROR, (char*)&error, &length);
        return error ? error : WSAECONNREFUSED;
    }
    return 0;
}

int FTPConnection::OpenDataConnection()
{
    try {
        if (dataOpen || (pasvCapability == kPasvUsePort && listenOpen))
            return 0;
        if (!controlOpen) {
            Show(20133);
            return ResultOf(30050);
        }
        if (pasvCapability == kPasvUsePort) {
            int r = SendPort();
            return r ? r : WaitReplies();
        }
        int r = SendPasv();
        if (r)
            return r;
        r = WaitReplies();
        if (r == 30010)
            return WaitReplies();
        if (r)
            return r;
        if (listenOpen)
            return 0;
        // Up to 30 seconds for the data connection, the stop seen at once.
        const SOCKET stopS = StopSocketOf(*this);
        for (int waited = 0;; ++waited) {
            if (session && session->stop)
                return 30016;
            int status = DataConnectStatus();
            if (status == 0)
                break;
            if (status != 10035)
                return ResultOf(status);
            if (waited >= 30)
                return ResultOf(30002);
            fd_set writeSet, exceptSet, readSet;
            FD_ZERO(&writeSet);
            FD_ZERO(&exceptSet);
            FD_ZERO(&readSet);
            FD_SET(dataSocket, &writeSet);
            FD_SET(dataSocket, &exceptSet);
            if (stopS != INVALID_SOCKET)
                FD_SET(stopS, &readSet);
            timeval second = {1, 0};
            select(0, &readSet, &writeSet, &exceptSet, &second);
        }
        Show(20090);
        dataOpen = 1;
        return 0;
    } catch (...) {
        Log("Unknown error during FTPConnection::OpenDataConnection().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::RecvListData(bool blocking)
{
    try {
        char block[kRecvBlockSize];
        for (;;) {
            if (session && session->stop)
                return 30016;
            if (GetEngineClock().NowMs() - listingStartMs > (__int64)kFtpMaxListingSeconds * 1000) {
                Log("The listing did not end in time.\n");
                CloseDataConnection();
                return ResultOf(30003);
            }
            if (blocking) {
                int w = SelectForRead(dataSocket, 30);
                if (w == 30016)
                    return w;
                if (w) {
                    CloseDataConnection();
                    return ResultOf(30003);
                }
            }
            int got = recv(dataSocket, block, sizeof(block), 0);
            if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
                return 0;
            if (got > 0) {
                if (listing.size() + got > (size_t)kFtpMaxListingBytes) {
                    Log("The listing is longer than any listing of one file.\n");
                    CloseDataConnection();
                    // The server's doing, not a lack of memory here: the user is told so.
                    ShowMessage(kListingTooLong, 1);
                    if (log)
                        log->SetExitMessage(kListingTooLong);
                    return ResultOf(30037);
                }
                listing.append(block, got);
                ResetIdleTimer();
                continue;
            }
            break;  // closed by the server, or a failed read: the listing ends here
        }
        CloseDataConnection();
        Log("Data on LIST:\n");
        Log((listing.size() > kListingLogBytes ? listing.substr(0, kListingLogBytes) : listing).c_str());
        Log("\n");
        replyQueue.Push(kFtpTransferEnd);
        ResetIdleTimer();
        state = 4;
        ParseListing();
        listing.clear();
        return 1;
    } catch (...) {
        Log("Unknown error during FTPConnection::RecvListData().\n");
        return ResultOf(-1);
    }
}

void FTPConnection::ParseListing()
{
    const char* name = url && url->fileName ? url->fileName : "";
    const int nameLength = (int)std::strlen(name);
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = at;
        while (end < listing.size() && listing[end] != '\r' && listing[end] != '\n')
            ++end;
        const int length = (int)(end - at);
        if (length > 0) {
            ListingEntry entry;
            if (ParseListLine(&entry, listing.data() + at, length) && entry.namelen == nameLength &&
                nameLength > 0 && _strnicmp(entry.name, name, nameLength) == 0) {
                if (TakeListingLine(listing.data() + at, length))
                    return;
            }
        }
        at = end + 1;
    }
    if (session && session->sizeState != kFtpSizeKnown)
        session->sizeState = kFtpSizeNotListed;
}

bool FTPConnection::TakeListingLine(const char* line, int length)
{
    ListingEntry entry;
    if (!ParseListLine(&entry, line, length) || !session)
        return false;
    session->fileFoundInListing = 1;
    sizeFromList = entry.sizetype ? entry.size : 0;
    bool dateChanged = false;
    char stamp[64] = "";
    if (entry.timetype) {
        __time64_t t = (__time64_t)entry.time;
        const struct tm* when = _gmtime64(&t);
        if (when && asctime(when)) {
            std::snprintf(stamp, sizeof(stamp), "%s", asctime(when));
            stamp[std::strcspn(stamp, "\r\n")] = 0;
        }
    }
    if (stamp[0]) {
        if (url->lastModified && _strnicmp(url->lastModified, stamp, std::strlen(stamp)) != 0) {
            dateChanged = true;
            OnNewLastModified(stamp, false);
        } else if (!url->lastModified) {
            url->set_LastModified(stamp, session->downloadId);
        }
        session->dateKnown = 1;
    }
    char text[400];
    Log("Parse result:\n");
    const std::string name(entry.name, entry.namelen > 200 ? 200 : entry.namelen);
    std::snprintf(text, sizeof(text), "time %s, sizetype %d, ", stamp, entry.sizetype);
    std::string parsed = text;
    std::snprintf(text, sizeof(text), "size %I64d, ", entry.size);
    parsed += text;
    std::snprintf(text, sizeof(text), "name %s, namelen %d, flagtryretr %d\n", name.c_str(), entry.namelen,
                  entry.flagtryretr);
    Log((parsed + text).c_str());
    if (sizeFromList > 0) {
        if (session->Resuming() && session->recordedSize > 0 && session->recordedSize != sizeFromList &&
            !dateChanged)
            session->AskRestartFromBeginning(0);
        if (session->fileSize == 0)
            session->OnSizeKnown(sizeFromList);
    } else {
        session->sizeState = kFtpSizeNotListed;
    }
    return true;
}

void FTPConnection::OnNewLastModified(const char* text, bool fromMdtm)
{
    try {
        const long id = session ? session->downloadId : 0;
        if (fromMdtm)
            url->set_MDTM(text, id);
        else
            url->set_LastModified(text, id);
        if (session && session->chunks.resumedBytes > 0 && ReadSettingDword("bIgnMTCh", 0) == 0)
            session->AskRestartFromBeginning(0);
    } catch (...) {
        Log("Error during FTPConnection::OnNewLastModified()\n");
    }
}
