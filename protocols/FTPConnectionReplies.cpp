// protocols/FTPConnectionReplies.cpp
// The reply reader and the check of every reply against the command it answers.
#include "protocols/FTPConnection.h"
#include "protocols/FTPSession.h"
#include "engine/EngineClock.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstring>

namespace {

const int kReplyWaitRounds = 64;
const int kMaxSizeDigits = 18;  // every such number fits in 64 bits

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool HasCode(const char* p, int n)
{
    return n >= 3 && IsDigit(p[0]) && IsDigit(p[1]) && IsDigit(p[2]);
}

// A final line: three digits, then a space (or the line's end, which some servers send).
bool IsFinalLine(const char* p, int n)
{
    return HasCode(p, n) && (n == 3 || p[3] == ' ' || p[3] == '\r' || p[3] == '\n');
}

bool HasHighByte(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p)
        if (*p >= 128)
            return true;
    return false;
}

} // namespace

int FTPConnection::GetReply(const char* recvName)
{
    std::memset(replyLine, 0, sizeof(replyLine));
    if (pendingLen == 0) {
        std::memset(pending, 0, sizeof(pending));
        int got = recv(controlSocket, pending, kFtpReplyBytes, 0);
        if (got <= 0) {
            int r = CheckSocketResult(got, recvName);
            if (r == WSAEWOULDBLOCK)
                return 10035;
            return ResultOf(r);
        }
        pendingLen = got;
    }
    for (;;) {
        // The format is judged at the reply's start only: where TCP cut the reply never matters.
        if (replyBytes == 0 && HasCode(pending, pendingLen) && pendingLen >= 4 && !IsFinalLine(pending, pendingLen) &&
            pending[3] != '-') {
            Log("Error during GetReply(), bad format, replyBuffer:\n");
            Log(std::string(pending, pendingLen).c_str());
            if (log)
                log->SetExitMessage(GetFixedText(20061));
            pendingLen = 0;
            return ResultOf(30030);
        }
        int lineStart = 0;
        for (int i = 0; i < pendingLen; ++i) {
            if (pending[i] != '\n')
                continue;
            const int n = i - lineStart + 1;
            if (IsFinalLine(pending + lineStart, n - 1)) {
                std::memcpy(replyLine, pending + lineStart, n);
                for (int k = 0; k < n; ++k)
                    if (replyLine[k] == 0)
                        replyLine[k] = ' ';
                replyLine[n] = 0;
                std::memmove(pending, pending + i + 1, pendingLen - i - 1);
                pendingLen -= i + 1;
                std::memset(pending + pendingLen, 0, sizeof(pending) - pendingLen);
                replyBytes = 0;
                return 0;
            }
            lineStart = i + 1;
        }
        // No final line yet: the complete lines of a multi-line reply go, the unfinished tail stays.
        if (lineStart == 0 && pendingLen >= kFtpReplyBytes) {
            Show(20095);
            if (log)
                log->SetExitMessage(GetFixedText(20096));
            pendingLen = 0;
            replyBytes = 0;
            return ResultOf(30043);
        }
        replyBytes += lineStart;
        if (replyBytes > kFtpMaxReplyBytes) {
            Log("The reply has no final line.\n");
            if (log)
                log->SetExitMessage(GetFixedText(20096));
            pendingLen = 0;
            replyBytes = 0;
            return ResultOf(30043);
        }
        std::memmove(pending, pending + lineStart, pendingLen - lineStart);
        pendingLen -= lineStart;
        std::memset(pending + pendingLen, 0, sizeof(pending) - pendingLen);
        int got = recv(controlSocket, pending + pendingLen, kFtpReplyBytes - pendingLen, 0);
        if (got <= 0) {
            int r = CheckSocketResult(got, recvName);
            if (r == WSAEWOULDBLOCK)
                return 10035;
            return ResultOf(r);
        }
        pendingLen += got;
    }
}

// Seconds since the command went out, into the download's statistics of reply waits.
void FTPConnection::AddReplyTime()
{
    if (!url)
        return;
    UpdateIdleTime();
    const double x = idleSeconds;
    if (x == 0)
        return;
    const int n = url->replyDelayCount;
    if (n == 0) {
        url->replyDelayMean = x;
    } else {
        const double mean = (n * url->replyDelayMean + x) / (n + 1);
        url->replyDelayVariance = (x - mean) * (x - mean) / (n + 1) + n * url->replyDelayVariance / (n + 1);
        url->replyDelayMean = mean;
    }
    if (x > url->replyDelayMax)
        url->replyDelayMax = x;
    url->replyDelayCount = n + 1;
}

int FTPConnection::ProcessReply()
{
    int code = 0;
    if (replyQueue.Front(&code))
        return ResultOf(1);
    int r = CheckReply(code);
    if (r != 10035) {
        AddReplyTime();
        replyQueue.Pop();
        ResetIdleTimer();
    }
    if (r != 0 && r != 10035 && r != 30010)
        SetResult(r);
    return r;
}

int FTPConnection::CheckReply(int code)
{
    switch (code) {
    case kFtpGreeting: return CheckConnectReply();
    case kFtpUser:
    case kFtpProxyUser: return CheckUserReply(code);
    case kFtpPass:
    case kFtpProxyPass: return CheckPasswordReply(code);
    case kFtpPasv: return ProcessPasvReply();
    case kFtpPort: return CheckPortReply();
    case kFtpTypeI:
    case kFtpTypeA: return CheckTypeReply();
    case kFtpTransferEnd:
    case kFtpFileEnd: return CheckTransferEndReply();
    case kFtpCwd: return CheckCWDReply();
    case kFtpRest: return CheckRestReply();
    case kFtpRetr: return CheckRetrReply();
    case kFtpSize: return CheckSizeReply();
    case kFtpList: return CheckListReply();
    case kFtpMdtm: return CheckMdtmReply();
    default: return 1;
    }
}

int FTPConnection::ProcessReplyQueue(int seconds)
{
    bool first = true;
    __int64 restUntil = -1;  // a blocking wait for the rest of a reply ends here
    while (!replyQueue.IsEmpty()) {
        if (session && session->stop) {
            SendQuit();
            return 30016;
        }
        // Blocking, the wait covers an unfinished line too: only a whole line can be judged.
        const bool lineThere = pendingLen > 0 && std::memchr(pending, '\n', pendingLen) != nullptr;
        if (seconds > 0 ? !lineThere : pendingLen == 0) {
            int wait = first ? seconds / 2 : seconds;
            if (restUntil >= 0) {
                const __int64 left = restUntil - GetEngineClock().NowMs();
                if (left <= 0)
                    return ReplyTimedOut();
                wait = (int)((left + 999) / 1000);
            }
            int w = SelectForRead(controlSocket, wait);
            first = false;
            if (w == 30016 || (session && session->stop)) {
                SendQuit();
                return 30016;
            }
            if (w) {
                // Nothing readable yet is no failure in the select loop: the connection waits on.
                return seconds ? ReplyTimedOut() : 30003;
            }
        }
        int r = ProcessReply();
        if (r == 10035 && seconds > 0) {
            if (restUntil < 0)
                restUntil = GetEngineClock().NowMs() + (__int64)seconds * 1000;
            continue;
        }
        if (r)
            return r;
        restUntil = -1;
    }
    return 0;
}

int FTPConnection::ReplyTimedOut()
{
    Log("The server did not answer in time.\n");
    if (log)
        log->SetExitMessage("The FTP server did not answer in time.");
    return ResultOf(30003);
}

int FTPConnection::WaitReplies()
{
    int r = ProcessReplyQueue(30);
    for (int round = 0; r == 10035 && round < kReplyWaitRounds; ++round)
        r = ProcessReplyQueue(15);
    return r == 10035 ? ReplyTimedOut() : r;
}

int FTPConnection::CheckConnectReply()
{
    try {
        int r = GetReply("recv() initial response\n");
        if (r == 10035)
            return r;
        if (r) {
            closesocket(controlSocket);
            controlSocket = INVALID_SOCKET;
            controlOpen = 0;
            return r;
        }
        Log("Initial response from FTP server:\n");
        Log(replyLine);
        if (std::strncmp(replyLine, "220", 3) == 0) {
            Show(20099);
            controlOpen = 1;
            return 0;
        }
        Show(20098);
        closesocket(controlSocket);
        controlSocket = INVALID_SOCKET;
        controlOpen = 0;
        ExitWithReply();
        return ResultOf(30029);
    } catch (...) {
        Log("Unknown error during FTPConnection::CheckConnectReply().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::CheckUserReply(int code)
{
    try {
        int r = GetReply("recv() USER\n");
        if (r)
            return r;
        Log("Reply on user name:\n");
        Log(replyLine);
        if (replyLine[0] == '2' || replyLine[0] == '3') {
            if (code == kFtpUser && passwordNeeded == 0 && session)
                session->SetPasswordNeeded(replyLine[0] == '3' ? 1 : 2);
            Show(20103);
            return 0;
        }
        Show(20102);
        ExitWithReply();
        if (std::strncmp(replyLine, "530", 3) == 0 && totalReceived == 0 && loginState == 0)
            loginState = 2;
        return ResultOf(30026);
    } catch (...) {
        Log("Unknown error during FTPConnection::CheckUserReply().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::CheckPasswordReply(int code)
{
    try {
        int r = GetReply("recv() PASS\n");
        if (r)
            return r;
        Log("Reply on password:\n");
        Log(replyLine);
        if (replyLine[0] == '2') {
            loginState = 1;
            Show(20105);
            return 0;
        }
        Show(20104);
        ExitWithReply();
        if (std::strncmp(replyLine, "530", 3) == 0) {
            if (totalReceived == 0 && loginState == 0)
                loginState = 2;
            return ResultOf(code == kFtpProxyPass ? 30063 : 30027);
        }
        return ResultOf(30040);
    } catch (...) {
        Log("Unknown error during FTPConnection::CheckPasswordReply().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::CheckPortReply()
{
    try {
        int r = GetReply("recv() PORT");
        if (r)
            return r;
        Log("Reply on PORT:\n");
        Log(replyLine);
        if (replyLine[0] == '2') {
            Show(20113);
            listenSocket = boundSocket;
            boundSocket = INVALID_SOCKET;
            u_long nonBlocking = 1;
            ioctlsocket(listenSocket, FIONBIO, &nonBlocking);
            listenOpen = 1;
            ResetIdleTimer();
            return 0;
        }
        Show(20069);
        if (boundSocket != INVALID_SOCKET) {
            closesocket(boundSocket);
            boundSocket = INVALID_SOCKET;
        }
        ExitWithReply();
        return ResultOf(30032);
    } catch (...) {
        Log("Unknown error during FTPConnection::CheckPortReply().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::CheckTypeReply()
{
    try {
        int r = GetReply("recv() TYPE");
        if (r)
            return r;
        Log("reply on TYPE:\n");
        Log(replyLine);
        if (replyLine[0] == '2') {
            Show(20120);
            return 0;
        }
        Show(20119);
        ExitWithReply();
        return ResultOf(30034);
    } catch (...) {
        Log("Unknown error during FTPConnection::CheckTypeReply().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::CheckTransferEndReply()
{
    try {
        int r = GetReply("recv() transfer end");
        if (r)
            return r;
        Log("Reply on transfer end:\n");
        Log(replyLine);
        if (replyLine[0] == '2') {
            Log("Transfer OK.\n");
            return 0;
        }
        if (replyLine[0] == '4') {
            Log("Transfer aborted.\n");
            return ResultOf(30038);
        }
        Log("Transfer failed\n");
        return ResultOf(30039);
    } catch (...) {
        Log("Unknown error during FTPConnection::CheckTransferEndReply().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::CheckCWDReply()
{
    try {
        int r = GetReply("recv() CWD");
        if (r)
            return r;
        Log("Reply on CWD:\n");
        Log(replyLine);
        if (replyLine[0] == '2') {
            Show(20116);
            return 0;
        }
        if (url->ftpFullPaths)
            return 0;
        const char* path = url->serverPath ? url->serverPath : "";
        bool again = false;
        if (!cwdUtf8 && HasHighByte(path)) {
            url->ftpCwdUtf8 = 1;
            again = true;
        } else if (cwdAsGiven && path[0] == '/' && std::strlen(path) >= 2) {
            if (cwdUtf8)
                url->ftpCwdUtf8 = 0;
            url->ftpAbsolutePath = 0;
            again = true;
        }
        if (again) {
            int sent = SendCWD();
            if (sent)
                return sent;
            replyQueue.Pop();  // the reply to the first CWD; the new one is awaited
            return 10035;
        }
        Show(20115);
        url->ftpFullPaths = 1;
        return 0;
    } catch (...) {
        Log("Unknown error during FTPConnection::CheckCWDReply().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::CheckRestReply()
{
    try {
        int r = GetReply("recv() REST");
        if (r)
            return r;
        Log("Reply on REST:\n");
        Log(replyLine);
        if (replyLine[0] == '3') {
            Show(20123);
            restAccepted = 1;
            if (session && session->resumeCapability == kResumeUnknown)
                session->set_rest_cpbl(kResumeSupported);
            return 0;
        }
        Show(20122);
        if (session && session->resumeCapability == kResumeUnknown)
            session->set_rest_cpbl(kResumeNotSupported);
        return ResultOf(30035);
    } catch (...) {
        Log("Unknown error during FTPConnection::CheckRestReply().\n");
        return ResultOf(-1);
    }
}

__int64 FindStatedByteCount(const char* text)
{
    for (const char* s = text ? text : ""; *s; ++s) {
        if (!IsDigit(*s))
            continue;
        int n = 0;
        while (IsDigit(s[n]))
            ++n;
        const char before = s == text ? ' ' : s[-1];
        const char* after = s + n;
        if (n <= kMaxSizeDigits && (IsBlank(before) || before == '(') && IsBlank(*after)) {
            while (IsBlank(*after))
                ++after;
            if (_strnicmp(after, "bytes", 5) == 0 && !IsLetter(after[5])) {
                __int64 number = 0;
                for (int i = 0; i < n; ++i)
                    number = number * 10 + (s[i] - '0');
                if (number > 0)
                    return number;
            }
        }
        s += n - 1;  // digits inside a longer number ("1,048,576") never stand alone
    }
    return 0;
}

void FTPConnection::FindSizeInRetrReply()
{
    Log("Trying to find file size in reply on RETR...\n");
    const char* name = url && url->fileName ? url->fileName : "";
    const size_t nameLength = std::strlen(name);
    const char* p = nullptr;
    if (nameLength)
        for (const char* s = replyLine; *s; ++s)
            if (_strnicmp(s, name, nameLength) == 0) {
                p = s + nameLength;
                break;
            }
    while (p && IsDigit(*p))
        ++p;  // digits run on from the name: they stand not alone
    const __int64 number = p ? FindStatedByteCount(p) : 0;
    if (number <= 0) {
        Log("Size not found.\n");
        return;
    }
    sizeFromRetr = number;
    char line[64];
    std::snprintf(line, sizeof(line), "Size %I64d Bytes.\n", number);
    Log(line);
}

int FTPConnection::CheckRetrReply()
{
    try {
        int r = GetReply("recv() RETR");
        if (r)
            return r;
        Log("Reply on RETR:\n");
        Log(replyLine);
        if (replyLine[0] == '1') {
            if (acceptTimedOut)
                return ResultOf(30003);
            Log("RETR OK\n");
            ResetIdleTimer();
            state = 6;
            atFileEnd = 0;
            endReply = 0;
            // After REST the reply counts what is left, not the file: only a transfer from byte 0
            // tells the size.
            if (session && session->fileSize == 0 && start == 0 && !probe48) {
                FindSizeInRetrReply();
                if (sizeFromRetr > 0) {
                    Log("SIZE OK\n");
                    session->OnSizeKnown(sizeFromRetr);
                }
            }
            Show(20087);
            needsRange = 0;
            return 0;
        }
        if (!retrUtf8 && !url->ftpRetrUtf8 && HasHighByte(url->fileName)) {
            url->ftpRetrUtf8 = 1;
            int sent = SendRetr();
            if (sent)
                return sent;
            replyQueue.Pop();
            return 10035;
        }
        Show(20125);
        ExitWithReply();
        if (replyLine[0] == '5')
            return ResultOf(std::strstr(replyLine, "ermission") && std::strstr(replyLine, "enied") ? 30054 : 30015);
        return ResultOf(30036);
    } catch (...) {
        Log("Unknown error during FTPConnection::CheckRetrReply().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::CheckSizeReply()
{
    try {
        int r = GetReply("recv() SIZE");
        if (r)
            return r;
        Log("Reply on SIZE:\n");
        Log(replyLine);
        if (replyLine[0] == '2') {
            __int64 number = -1;
            const char* p = replyLine + 3;
            while (*p == ' ')
                ++p;
            // A number standing alone: a size of another form is no size.
            int digits = 0;
            while (IsDigit(p[digits]))
                ++digits;
            const char* rest = p + digits;
            while (*rest == ' ' || *rest == '\r' || *rest == '\n')
                ++rest;
            if (digits > 0 && digits <= kMaxSizeDigits && *rest == 0 && std::sscanf(p, "%I64d", &number) == 1 &&
                number >= 0) {
                Show(20132);
                sizeFromSize = number;
                if (session && session->fileSize == 0 && number != 0) {
                    if (session->Resuming() && session->recordedSize > 0 && session->recordedSize != number)
                        session->AskRestartFromBeginning(0);
                    session->OnSizeKnown(number);
                }
            } else {
                Show(20131);
                if (session)
                    session->sizeState = kFtpSizeFailed;
            }
            return 0;
        }
        if (!sizeUtf8 && !url->ftpSizeUtf8 && HasHighByte(url->fileName)) {
            url->ftpSizeUtf8 = 1;
            int sent = SendSize();
            if (sent)
                return 0;
            replyQueue.Pop();
            return 10035;
        }
        Show(20130);
        if (session) {
            session->sizeState = kFtpSizeFailed;
            session->sizeSupported = 0;
        }
        return 0;
    } catch (...) {
        Log("Unknown error during FTPConnection::CheckSizeReply().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::CheckListReply()
{
    try {
        int r = GetReply("recv() LIST");
        if (r)
            return r;
        Log("Reply on LIST:\n");
        Log(replyLine);
        if (replyLine[0] == '1') {
            if (acceptTimedOut)
                return ResultOf(30003);
            Show(20129);
            state = 13;
            listing.clear();
            listingStartMs = GetEngineClock().NowMs();
            ResetIdleTimer();
            return 0;
        }
        ExitWithReply();
        Show(20128);
        return ResultOf(30037);
    } catch (...) {
        Log("Unknown error during FTPConnection::CheckListReply().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::CheckMdtmReply()
{
    try {
        int r = GetReply("recv() MDTM");
        if (r)
            return r;
        Log("Reply on MDTM:\n");
        Log(replyLine);
        if (replyLine[0] != '2') {
            if (session) {
                session->mdtmSupported = 0;
                session->dateKnown = 0;
            }
            return 0;
        }
        char word[64] = "";
        if (std::strlen(replyLine) < 5 || std::sscanf(replyLine + 4, "%63s", word) != 1 || !IsCommandSafe(word)) {
            if (session)
                session->dateKnown = 0;
            return 0;
        }
        if (session)
            session->dateKnown = 1;
        if (url->mdtm.IsEmpty())
            url->set_MDTM(word, session ? session->downloadId : 0);
        else if (url->mdtm.CompareNoCase(word) != 0)
            OnNewLastModified(word, true);
        return 0;
    } catch (...) {
        Log("Unk err in FTPC::CMDTMR\n");
        return ResultOf(-1);
    }
}

int FTPConnection::CheckOthersReplies(bool afterQuit)
{
    try {
        int r = GetReply("recv() reply");
        if (r == 10035)
            return 0;
        if (r)
            return r;
        Log("Reply from server:\n");
        Log(replyLine);
        const bool wasNoop = noopSent != 0;
        noopSent = 0;
        if (replyLine[0] == '1' || replyLine[0] == '2') {
            Log("Reply OK\n");
            if (wasNoop && url && url->ftpNoopMark == 0)
                url->ftpNoopMark = 1;
            return 0;
        }
        if (wasNoop && url && url->ftpNoopMark == 0)
            url->ftpNoopMark = 2;
        if (afterQuit)
            return 0;  // the end of a transfer this side broke off: no failure of the run
        Show(20117);
        ExitWithReply();
        return ResultOf(30033);
    } catch (...) {
        Log("Unknown error during FTPConnection::CheckOthersReplies().\n");
        return ResultOf(-1);
    }
}
