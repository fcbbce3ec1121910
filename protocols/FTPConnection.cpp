// protocols/FTPConnection.cpp
// The connection's data, its commands with their exact lines, and closing.
#include "protocols/FTPConnection.h"
#include "protocols/FTPSession.h"
#include "engine/ChunksList.h"
#include "engine/EngineClock.h"
#include "engine/PROXY.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int kReconnectDelayStart = 2;
const int kReconnectDelayCap = 20;

// The text in UTF-8 from the ANSI code page; false when it cannot be converted.
bool ToUtf8(const std::string& text, std::string* out)
{
    if (text.empty()) {
        out->clear();
        return true;
    }
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), NULL, 0);
    if (n <= 0)
        return false;
    std::vector<wchar_t> wide(n);
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), wide.data(), n);
    int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, NULL, 0, NULL, NULL);
    if (m <= 0)
        return false;
    out->assign(m, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, &(*out)[0], m, NULL, NULL);
    return true;
}

void CloseHeld(SOCKET& s)
{
    if (s != INVALID_SOCKET) {
        closesocket(s);
        s = INVALID_SOCKET;
    }
}

} // namespace

bool IsCommandSafe(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return false;
    return true;
}

FTPConnection::FTPConnection()
    : controlSocket(INVALID_SOCKET), dataSocket(INVALID_SOCKET), needsRange(1), sequenceCapability(0),
      session(nullptr), loginState(0), noopSent(0), cwdAsGiven(0), cwdUtf8(0), retrUtf8(0), sizeUtf8(0),
      pasvCapability(kPasvUnknown), passwordNeeded(0), listenSocket(INVALID_SOCKET), controlOpen(0), dataOpen(0),
      listenOpen(0), pendingLen(0), boundSocket(INVALID_SOCKET), sizeFromSize(0), sizeFromList(0), sizeFromRetr(0),
      lastCommandMs(0), reconnectDelay(kReconnectDelayStart), proxy(nullptr), listingStartMs(0), replyBytes(0),
      acceptTimedOut(0), restAccepted(0), atFileEnd(0), lastByte(0), endReply(0), shortEndAt(-1)
{
    std::memset(pending, 0, sizeof(pending));
    std::memset(replyLine, 0, sizeof(replyLine));
}

FTPConnection::~FTPConnection()
{
    try {
        Disconnect();
        replyQueue.Erase();
    } catch (...) {
    }
}

void FTPConnection::SetResult(int code)
{
    if (session)
        session->savedError = code;
}

int FTPConnection::ResultOf(int code)
{
    SetResult(code);
    return code;
}

void FTPConnection::Show(int textId)
{
    ShowMessage(GetFixedText(textId), 1);
}

void FTPConnection::ShowAndExit(int textId)
{
    Show(textId);
    if (log)
        log->SetExitMessage(GetFixedText(textId));
}

// The server's own words are what the user sees when it refused a command.
void FTPConnection::ExitWithReply()
{
    if (!log)
        return;
    std::string text(replyLine);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    for (char& c : text)
        if ((unsigned char)c < 0x20)
            c = ' ';
    log->SetExitMessage(text.c_str());
}

bool FTPConnection::HasPath() const
{
    return url && url->serverPath && url->serverPath[0];
}

bool FTPConnection::ProxyHasUser() const
{
    return proxy && proxy->host && *proxy->host && proxy->user && *proxy->user;
}

// One command line: its status text, one send, its code queued, the idle timer and state 4.
int FTPConnection::SendCommand(const std::string& line, int code, int textId, const char* sendName, bool logLine)
{
    if (textId)
        Show(textId);
    if (logLine)
        Log(line.c_str());
    int r = SendAll(controlSocket, line.data(), line.size(), sendName);
    if (r)
        return ResultOf(r);
    replyQueue.Push(code);
    ResetIdleTimer();
    state = 4;
    return 0;
}

int FTPConnection::SendUnqueued(const std::string& line, const char* sendName)
{
    int r = SendAll(controlSocket, line.data(), line.size(), sendName);
    return r ? ResultOf(r) : 0;
}

int FTPConnection::SendUser()
{
    try {
        const char* user = url && url->userName ? url->userName : "anonymous";
        std::string line = std::string("USER ") + user;
        if (proxy && proxy->host && *proxy->host) {
            // Through an FTP proxy the site's user names the server it is for.
            line += "@";
            line += url && url->serverName ? url->serverName : "";
            if (url && url->port != 21) {
                char port[16];
                std::snprintf(port, sizeof(port), ":%ld", (long)url->port);
                line += port;
            }
        }
        if (!IsCommandSafe(line.c_str() + 5)) {
            Log("The user name holds a control character: it is not sent.\n");
            return ResultOf(30026);
        }
        line += "\r\n";
        return SendCommand(line, kFtpUser, 20100, "send() USER\n", true);
    } catch (...) {
        Log("Unknown error during FTPConnection::SendUser().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::SendProxyUser()
{
    try {
        if (!ProxyHasUser())
            return ResultOf(-1);
        if (!IsCommandSafe(proxy->user))
            return ResultOf(30026);
        std::string line = std::string("USER ") + proxy->user + "\r\n";
        return SendCommand(line, kFtpProxyUser, 20100, "send() Proxy USER\n", true);
    } catch (...) {
        Log("Unknown error during FTPConnection::SendProxyUser().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::SendPassword()
{
    try {
        const char* password = url && url->password ? url->password : "";
        if (!IsCommandSafe(password)) {
            Log("The password holds a control character: it is not sent.\n");
            return ResultOf(30027);
        }
        std::string line = std::string("PASS ") + password + "\r\n";
        int r = SendCommand(line, kFtpPass, 20101, "send() PASS\n", false);
        SecureZeroMemory(&line[0], line.size());
        return r;
    } catch (...) {
        Log("Unknown error during FTPConnection::SendPassword().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::SendProxyPassword()
{
    try {
        if (!proxy || !proxy->host || !*proxy->host || !proxy->password)
            return ResultOf(-1);
        if (!IsCommandSafe(proxy->password))
            return ResultOf(30063);
        std::string line = std::string("PASS ") + proxy->password + "\r\n";
        int r = SendCommand(line, kFtpProxyPass, 20101, "send() proxy PASS\n", false);
        SecureZeroMemory(&line[0], line.size());
        return r;
    } catch (...) {
        Log("Unknown error during FTPConnection::SendProxyPassword().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::SendPasv()
{
    try {
        return SendCommand("PASV\r\n", kFtpPasv, 20106, "send() PASV", false);
    } catch (...) {
        Log("Unknown error during FTPConnection::SendPasv().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::SendDataChannelCommand()
{
    return pasvCapability == kPasvUsePort ? SendPort() : SendPasv();
}

int FTPConnection::SendCWD()
{
    try {
        if (!HasPath())
            return 0;
        std::string path = url->serverPath;
        if (!IsCommandSafe(path.c_str())) {
            Log("The path holds a control character: it is not sent.\n");
            return ResultOf(30028);
        }
        cwdUtf8 = 0;
        if (url->ftpCwdUtf8) {
            std::string converted;
            if (ToUtf8(path, &converted)) {
                path = converted;
                cwdUtf8 = 1;
            }
        }
        if (url->ftpAbsolutePath || path[0] != '/') {
            cwdAsGiven = 1;
        } else {
            cwdAsGiven = 0;
            path.erase(0, 1);
            if (path.empty())
                return 0;  // "/" itself: nothing to change to
        }
        return SendCommand("CWD " + path + "\r\n", kFtpCwd, 20114, "send() CWD", false);
    } catch (...) {
        Log("Unknown error during FTPConnection::SendCWD().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::SendType(int code)
{
    try {
        return SendCommand(code == kFtpTypeA ? "TYPE A N\r\n" : "TYPE I\r\n", code, 20118, "send() TYPE", false);
    } catch (...) {
        Log("Unknown error during FTPConnection::SendType().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::SendRest(__int64 position)
{
    try {
        char line[64];
        std::snprintf(line, sizeof(line), "REST %I64d\r\n", position + (probe48 ? 48 : 0));
        restAccepted = 0;
        return SendCommand(line, kFtpRest, 20121, "send() REST", true);
    } catch (...) {
        Log("Unknown error during FTPConnection::SendRest().\n");
        return ResultOf(-1);
    }
}

bool FTPConnection::NameLine(const char* command, bool utf8, std::string* line, BYTE* converted) const
{
    std::string prefix;
    if (url->ftpFullPaths && HasPath()) {
        prefix = url->serverPath;
        if (prefix.back() != '/')
            prefix += '/';
    }
    const char* file = url->fileName ? url->fileName : "";
    if (std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0) {
        // A folder's own name or its parent's is no file: nothing is asked for it.
        if (log)
            log->SetExitMessage("The address names a folder (\".\" or \"..\"), not a file.");
        return false;
    }
    const std::string name = prefix + file;
    if (!IsCommandSafe(name.c_str()))
        return false;
    *line = std::string(command) + " " + name;
    *converted = 0;
    if (utf8) {
        std::string text;
        if (ToUtf8(*line, &text)) {
            *line = text;
            *converted = 1;
        }
    }
    *line += "\r\n";
    return true;
}

int FTPConnection::SendRetr()
{
    try {
        std::string line;
        if (!NameLine("RETR", url->ftpRetrUtf8 != 0, &line, &retrUtf8))
            return ResultOf(30028);
        int r = SendCommand(line, kFtpRetr, 20124, "send() RETR", false);
        ResetNoopTimer();
        return r;
    } catch (...) {
        Log("Unknown error during FTPConnection::SendRetr().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::SendSize()
{
    try {
        std::string line;
        if (!NameLine("SIZE", url->ftpSizeUtf8 != 0, &line, &sizeUtf8))
            return ResultOf(30028);
        return SendCommand(line, kFtpSize, 20126, "send() SIZE", false);
    } catch (...) {
        Log("Unknown error during FTPConnection::SendSize().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::SendListFile()
{
    try {
        std::string line;
        const bool utf8 = url->ftpRetrUtf8 || (url->ftpSizeUtf8 && sizeFromSize > 0);
        if (!NameLine("LIST", utf8, &line, &retrUtf8))
            return ResultOf(30028);
        if (session)
            session->sizeState = kFtpSizeListSent;
        return SendCommand(line, kFtpList, 20127, "send() LIST", false);
    } catch (...) {
        Log("Unknown error during FTPConnection::SendListFile().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::SendMdtm()
{
    try {
        std::string line;
        BYTE converted = 0;
        if (!NameLine("MDTM", false, &line, &converted))
            return ResultOf(30028);
        Log("Get MDTM...\r\n");
        return SendCommand(line, kFtpMdtm, 0, "send() MDTM", false);
    } catch (...) {
        Log("Unk err in FTPC::SMDTM().\n");
        return ResultOf(-1);
    }
}

void FTPConnection::ResetNoopTimer()
{
    lastCommandMs = GetEngineClock().NowMs();
}

int FTPConnection::SendNoop()
{
    try {
        if (url && url->ftpNoopMark == 2)
            return 0;
        Log("Sending NOOP\n");
        int r = SendUnqueued("NOOP\r\n", "send() NOOP");
        ResetNoopTimer();
        if (r == 0)
            noopSent = 1;
        return r;
    } catch (...) {
        Log("Unknown error during FTPConnection::SendNoop().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::SendQuit()
{
    try {
        // A control connection that never connected takes no command.
        if (controlSocket == INVALID_SOCKET || !controlOpen)
            return -1;
        int last = 0;
        if (replyQueue.Back(&last) == 0 && last == kFtpQuit)
            return 0;
        Show(20097);
        int r = SendAll(controlSocket, "QUIT\r\n", 6, "send() QUIT");
        if (r)
            return ResultOf(r);
        replyQueue.Push(kFtpQuit);
        return 0;
    } catch (...) {
        Log("Unknown error during FTPConnection::SendQuit().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::SendTestSequences()
{
    try {
        std::string line;
        if (HasPath() && IsCommandSafe(url->serverPath))
            line = std::string("CWD ") + url->serverPath + "\r\nTYPE I\r\n";
        else
            line = "TYPE I\r\nNOOP\r\n";
        Show(20092);
        pending[0] = 0;
        pendingLen = 0;
        replyBytes = 0;
        int r = SendUnqueued(line, "send() test sequence");
        if (r)
            return r;
        ResetIdleTimer();
        state = 11;
        return 0;
    } catch (...) {
        Log("Unknown error during FTPConnection::SendTestSequences().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::TryConnect()
{
    try {
        int r = Connect(&controlSocket);
        if (r)
            return ResultOf(r);
        replyQueue.Erase();
        replyQueue.Push(kFtpGreeting);
        std::memset(pending, 0, sizeof(pending));
        pendingLen = 0;
        replyBytes = 0;
        controlOpen = 0;
        // A new attempt: an earlier accept's time-out, NOOP or transfer end is no longer this one's.
        acceptTimedOut = 0;
        noopSent = 0;
        endReply = 0;
        atFileEnd = 0;
        return 0;
    } catch (...) {
        Log("Unknown error during FTPConnection::TryConnect().\n");
        return ResultOf(-1);
    }
}

void FTPConnection::CloseDataConnection()
{
    if (dataSocket != INVALID_SOCKET && (dataOpen || state == 8 || state == 13 || state == 6)) {
        Log("data socket has closed.\n");
    }
    CloseHeld(dataSocket);
    dataOpen = 0;
    if (listenOpen)
        CloseHeld(listenSocket);
    listenOpen = 0;
}

void FTPConnection::Disconnect()
{
    try {
        if (state == 14)
            return;
        if (controlSocket != INVALID_SOCKET && (controlOpen || state == 1)) {
            SendQuit();
            Log("Control socket has closed.\n");
            CloseHeld(controlSocket);
            controlOpen = 0;
            Show(20084);
        }
        CloseDataConnection();
        state = 0;
        ResetIdleTimer();
        if (reconnectDelay < kReconnectDelayCap)
            ++reconnectDelay;
        CloseHeld(controlSocket);
        CloseHeld(dataSocket);
        CloseHeld(listenSocket);
        CloseHeld(boundSocket);
        controlOpen = dataOpen = listenOpen = 0;
        listing.clear();
    } catch (...) {
        Log("Unknown error during FTPConnection::Disconnect().\n");
    }
}
