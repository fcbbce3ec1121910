// engine/HTTPReplyChecks.cpp
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/RedirectKeeper.h"
#include "engine/SitePageRules.h"
#include "foundation/FixedText.h"
#include "urlmodel/HostingServices.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlReencode.h"
#include "urlmodel/UrlScheme.h"
#include <wininet.h>
#include <cstdio>
#include <cstring>

namespace {

enum { kConnectRetries = 5, kReplyWaitSeconds = 60, kLineWaits = 4096 };

bool StartsWithNoCase(const char* text, const char* prefix)
{
    return text && _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

bool StopSet(const HTTPSession* s)
{
    return s && s->stop;
}

} // namespace

int HTTPConnection::WaitForReply(int seconds)
{
    return SelectForRead(socket, seconds);
}

// Runs a reading step again while its line is not complete, waiting for more data in between.
// The waits are bounded: a peer that trickles a line byte by byte for ever does not hold the run.
int HTTPConnection::ReadLineBlocking(int mode)
{
    for (int round = 0; round < kLineWaits; ++round) {
        int result = mode == 0   ? RecvState()
                     : mode == 2 ? SkipAllHeaders(0)
                     : mode == 3 ? RecvAllHeaders(0)
                                 : RecvAllHeaders(1);
        if (result != 30003 && result != WSAEWOULDBLOCK)
            return result;
        if (StopSet(session))
            return 30016;
        result = WaitForReply(kReplyWaitSeconds);
        if (result)
            return result;
    }
    return 30002;
}

int HTTPConnection::GetState(int head)
{
    try {
        int result = WaitForReply(kReplyWaitSeconds);
        if (result)
            return result;
        if (StopSet(session))
            return 30016;
        result = ReadLineBlocking(0);
        if (result)
            return result;
        result = ProcessState(head);
        // A redirect or repeat inside ProcessState has read its own reply's headers already.
        if ((result == 0 || result == 30067) && requestPending) {
            int read = ReadLineBlocking(1);
            if (read)
                return read;
        }
        if (result == 30067)
            TakeCachedHeaders();
        return result;
    } catch (...) {
        Log("Error during HTTPConnection::GetState()\n");
        return -1;
    }
}

// The browser's copy is current (304): the headers its cache entry kept are read as the reply's,
// so that type, name and size come from the cached copy.
void HTTPConnection::TakeCachedHeaders()
{
    const INTERNET_CACHE_ENTRY_INFOA* entry =
        session ? static_cast<const INTERNET_CACHE_ENTRY_INFOA*>(session->cacheEntry) : NULL;
    if (!entry || !entry->lpHeaderInfo || !entry->dwHeaderInfoSize)
        return;
    const std::string text(entry->lpHeaderInfo, strnlen(entry->lpHeaderInfo, entry->dwHeaderInfoSize));
    const int status = statusCode;
    statusCode = 200;  // the cached reply's headers, name and type included
    size_t at = 0;
    std::string header;
    for (int lines = 0; at < text.size() && lines < kMaxReplyHeaders; ++lines) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.compare(0, 5, "HTTP/") == 0 || line.find_first_not_of("\r\n") == std::string::npos)
            continue;
        if (FoldHeaderLine(header, line)) {
            if (header.size() > kMaxReplyLine)
                header.clear();  // no header is that long
            continue;
        }
        if (!header.empty()) {
            replyLine = header;
            ProcessHeader(1);
        }
        header = line;
    }
    if (!header.empty()) {
        replyLine = header;
        ProcessHeader(1);
    }
    statusCode = status;
    if (fileSize == 0 && contentLength > 0)
        fileSize = contentLength;
}

int HTTPConnection::ProcessState(int head)
{
    try {
        for (int continues = 0; statusCode == 100; ++continues) {
            // "100 Continue" replies come before the real one; a peer that sends nothing else is cut off.
            if (continues >= kMaxContinueReplies) {
                if (log)
                    log->SetExitMessage("Too many \"100 Continue\" replies.");
                return 30049;
            }
            int result = ReadLineBlocking(1);
            if (result)
                return result;
            requestPending = 1;  // the reply that counts is still to come
            if (prereadLen == 0 && (result = WaitForReply(kReplyWaitSeconds)) != 0)
                return result;
            result = ReadLineBlocking(0);
            if (result)
                return result;
        }
        if (log && statusCode != 200 && statusCode != 206)
            log->SetExitMessage(CleanHeaderValue(replyLine.c_str()).c_str());
        switch (statusCode) {
        case 200:
        case 206:
            redirectFallbackDone = 0;
            return 0;
        case 300:
            if (url && url->typeProbe)
                return 30073;
            statusCode = 200;
            if (url) {
                url->set_contentType("text/html");
                url->typeChecked = url->isHtml = 1;
            }
            return 0;
        case 301:
        case 302:
        case 303:
        case 307:
            originalTried = 0;
            return RedirectSteps(head, false);
        case 304:
            return 30067;
        case 401:
            return OnServerChallenge(head);
        case 402:
            return 30062;
        case 403:
            return 30054;
        case 404:
            return 30053;
        case 407:
            return UsesProxy() && !TunnelsTls() ? OnProxyChallenge(head, false) : 30041;
        case 416:
            if (fileSize > 0 || start > 0) {
                if (start == end && session)
                    session->extraRangeByte = 1;
                if (session)
                    session->savedError = 30072;
                return 30018;
            }
            if (repeatDone)
                return 30018;  // asked again once already: the server refuses the whole file
            return RedirectSteps(head, true);
        case 508:
            return 30046;
        default:
            return 30018;
        }
    } catch (...) {
        Log("Error during HTTPConnection::ProcessState()\n");
        return -1;
    }
}

int HTTPConnection::RedirectSteps(int head, bool is416)
{
    int result = ReadLineBlocking(1);
    if (result)
        return result;
    if (url) {
        url->set_contentType(NULL);
        url->dispositionName = "";
        url->dispositionNameUtf8 = 0;
    }
    chunked = 0;
    contentLength = skipLength = rangeTotal = dispositionSize = 0;
    if (session)
        session->zeroLengthSeen = 0;
    if (!is416) {
        result = setNewLocation();
        if (result)
            return result;
        if (url)
            url->set_contentType(NULL);
    }
    Disconnect();
    result = Connect(&socket);
    if (result == 0)
        result = CheckConnect(socket, 30);
    result = FinishConnect(result);
    if (result)
        return result;
    if (is416)
        repeatDone = 1;
    result = SendGet(head);
    if (result)
        return result;
    return GetState(head);
}

int HTTPConnection::ReconnectAndAsk(int head)
{
    Disconnect();
    int result = Connect(&socket);
    if (result)
        return result;
    return GetInfo(head);
}

__int64 HTTPConnection::StatedFileSize() const
{
    __int64 size = 0;
    if (statusCode == 200)
        size = contentLength;
    else if (statusCode == 206) {
        if (start <= 0 && contentLength > 0 && rangeTotal == 0)
            size = contentLength;
        else if (start > 0)
            size = rangeTotal;
        else if (rangeTotal > 0)
            size = rangeTotal > contentLength ? rangeTotal : contentLength;
    }
    if ((statusCode == 200 || statusCode == 206) && size == 0 && dispositionSize > 0)
        size = dispositionSize;
    return size;
}

int HTTPConnection::LearnFileSize()
{
    if (fileSize == 0)
        fileSize = StatedFileSize();
    return 0;
}

bool HTTPConnection::EndsWhereAsked() const
{
    if (!closedRangeSent || rangeLast <= 0)
        return true;
    if (rangeLast == requestedLast)
        return true;
    // Asked past the file's last byte (the extra byte some servers need): the reply ends at it.
    const __int64 total = rangeTotal > 0 ? rangeTotal : fileSize;
    return total > 0 && requestedLast >= total - 1 && rangeLast == total - 1;
}

int HTTPConnection::RefuseFirstRange()
{
    Log("The reply's range is not the one asked for.\n");
    Disconnect();
    if (log)
        log->SetExitMessage(GetFixedText(20073));
    if (session)
        session->savedError = 30071;
    return 30018;
}

int HTTPConnection::AgreeWithStoredParts(int head)
{
    if (!session || restartFromZero)
        return -2;
    const __int64 known = session->chunks.fileSize;
    if (known > 0 && session->chunks.resumedBytes > 0) {
        if (statusCode == 206 && rangeTotal == known - 1 && rangeLast == 0)
            rangeLast = rangeTotal;
        const __int64 stated = StatedFileSize();
        // A size one byte off is taken from a reply that ends at the known last byte.
        const bool agrees = stated <= 0 || stated == known ||
                            (rangeLast == known - 1 && (stated == known - 1 || stated == known + 1));
        if (!agrees) {
            if (session->quiet && url && (url->checkCachedCopy || url->bPHSBU)) {
                restartFromZero = 1;
                return -2;
            }
            if (start > 0 || repeatDone) {
                Log("The reply is not of the file the stored parts hold.\n");
                Disconnect();
                return 30074;
            }
            repeatDone = 1;
            if (url && url->suppressReferer1)
                url->suppressReferer2 = 1;
            return ReconnectAndAsk(head);
        }
        if (stated > 0 && stated != known)
            fileSize = known;
    }
    // Its bytes are written up to the end asked: a reply that ends elsewhere is another range.
    if (statusCode == 206 && !EndsWhereAsked())
        return RefuseFirstRange();
    return -2;
}

int HTTPConnection::AcceptedReply()
{
    state = 6;
    disconnectCount = 0;
    ShowMessage(GetFixedText(20087), 1);
    return 0;
}

// Whether one more try of the first request can help after this error (and prepares it).
bool HTTPConnection::RepeatHelps(int head, int result)
{
    CString address;
    url->ToString(address, FALSE);
    if ((result == 30053 || result == 30018) && !url->reencodeTarget && UrlHasUnsafeChars(address)) {
        url->reencodeTarget = 1;
        return true;
    }
    if (result == 30018 && !head && start > 0 && url->needER) {
        url->set_needER(0, session ? session->downloadId : 0);
        return true;
    }
    if (start <= 0 && !repeatDone &&
        (result == 30053 || result == 30054 || result == 30018 || result == 30062 || result == 30046)) {
        repeatDone = 1;
        if (url->suppressReferer1)
            url->suppressReferer2 = 1;
        return true;
    }
    return false;
}

// After a connect: a stop wins over its result, and an https target shakes hands before any request.
int HTTPConnection::FinishConnect(int connectResult)
{
    if (StopSet(session)) {
        session->chunks.CloseAllFiles();
        return 30016;
    }
    if (connectResult)
        return connectResult;
    connected = 1;
    return OpenTunnelAndTls();
}

int HTTPConnection::GetInfo(int head)
{
    try {
        int result = CheckConnect(socket, 30);
        for (int retry = 0; result && !StopSet(session) && !IsFatalError(result) && retry < kConnectRetries; ++retry) {
            result = Connect(&socket);
            if (result == 0)
                result = CheckConnect(socket, 30);
        }
        result = FinishConnect(result);
        if (result)
            return result;
        result = SendGet(head);
        if (result == 0)
            result = GetState(head);
        // The multipart site's ranges come as parts: it is asked once more, as a site without resume.
        if (result == 0 && statusCode == 206 && !boundary.empty() && acceptRanges != 2 && session &&
            SitePageRules::FromSettings().IsMultipartHost(TargetHost())) {
            session->set_rest_cpbl(kResumeNotSupported);
            acceptRanges = 2;
            Log("Multipart ranges: asking again without resume.\n");
            return ReconnectAndAsk(head);
        }
        if (result == 0 && !head && (statusCode == 200 || statusCode == 206))
            result = CheckFirstReply();
        if (result == 0 && statusCode == 200 && fileSize == 0 && start <= 0 && !repeatDone && rangeTotal != 0 &&
            rangeTotal + 1 == contentLength)
            result = 30018;
        if (result == 30051 || result == 30016)
            return result;
        if (result && url && RepeatHelps(head, result))
            return ReconnectAndAsk(head);
        if (ReturnApplies(result)) {
            int back = ReturnToFirstAddress(head);
            if (back != -2)
                return back;
        }
        if (result)
            return result;
        LearnFileSize();
        const int agreed = AgreeWithStoredParts(head);
        if (agreed != -2)
            return agreed;
        if (!pendingLastModified.empty() && !restartFromZero) {
            OnNewLastModified(pendingLastModified.c_str());
            pendingLastModified.clear();
        }
        if (restartFromZero && session) {
            restartFromZero = 0;
            const bool hadItems = session->chunks.head != NULL;
            partFile.Close();
            session->chunks.Erase();
            session->chunks.resumedBytes = 0;
            session->chunks.fileSize = 0;
            session->downloaded = 0;
            start = end = received = totalReceived = fileSize = 0;
            contentLength = rangeTotal = rangeLast = rangeFirst = dispositionSize = 0;
            pendingLastModified.clear();
            lpListItem = NULL;
            session->zeroLengthSeen = 0;
            result = ReconnectAndAsk(head);
            if (result == 0 && hadItems && url)
                result = session->chunks.InitFirst(this, url->localFileName);
            OnChangeBounds();
            return result;
        }
        return AcceptedReply();
    } catch (...) {
        Log("Error during HTTPConnection::GetInfo()\n");
        return -1;
    }
}

// The first reply of a run, fresh or resumed, against its request: its lengths, and for a 206
// where its bytes start and end.  A range that starts elsewhere is never written at the byte asked.
int HTTPConnection::CheckFirstReply()
{
    int result = CheckLengthHeaders();
    if (result)
        return result;
    if (statusCode != 206)
        return 0;
    bool refused = false;
    if (rangeFirst < 0)
        refused = requestedFirst > 0;  // no readable start: only a request from byte 0 can take it
    else if (rangeFirst != requestedFirst)
        refused = true;
    if (!refused && rangeFirst >= 0 && rangeLast > 0) {
        if (rangeLast < rangeFirst || (rangeTotal > 0 && rangeLast >= rangeTotal))
            refused = true;
        else if (!chunked && lengthSeen && boundary.empty() && rangeLast - rangeFirst + 1 != contentLength)
            refused = true;
    }
    return refused ? RefuseFirstRange() : 0;
}

int HTTPConnection::CheckRangeReply()
{
    const bool ownTarget = newLocation != NULL;
    if (start > 0 && rangeFirst < 0 && statusCode == 206) {
        if (url && !url->needER && !closedRangeSent) {
            Disconnect();
            if (log)
                log->SetExitMessage(GetFixedText(20073));
            if (session)
                session->savedError = 30071;
            return 30018;
        }
        if (url && url->needER)
            url->set_needER(0, session ? session->downloadId : 0);
        return 30065;
    }
    int lengths = CheckLengthHeaders();
    if (lengths) {
        Disconnect();
        return lengths;
    }
    bool refused = false;
    // Data go to the offset that was asked for: a range that starts elsewhere is never written.
    if (start > 0 && statusCode == 206 && rangeFirst != requestedFirst)
        refused = true;
    // Its end and length agree with its start and with the file.
    if (statusCode == 206 && rangeFirst >= 0 && rangeLast > 0 &&
        (rangeLast < rangeFirst || (rangeTotal > 0 && rangeLast >= rangeTotal) ||
         (!chunked && lengthSeen && boundary.empty() && rangeLast - rangeFirst + 1 != contentLength)))
        refused = true;
    const bool videoSite = SitePageRules::FromSettings().IsVideoHost(TargetHost());
    // Another total is another file, whatever its ETag says: only a byte either way is taken.
    if (start > 0 && rangeTotal > 0 && fileSize > 0 && rangeTotal != fileSize &&
        (videoSite || rangeTotal > fileSize + 1 || rangeTotal < fileSize - 1))
        refused = true;
    // A closed range ends where it was asked; the video site's open ones at the file's end.
    if (statusCode == 206 && !EndsWhereAsked())
        refused = true;
    if (videoSite && start > 0 && rangeTotal > 0 && rangeTotal == fileSize && rangeLast > 0 && !closedRangeSent &&
        rangeLast != fileSize - 1)
        refused = true;
    if (ownTarget && fileSize > 0 && rangeTotal > 0 && rangeTotal != fileSize)
        refused = true;
    if (refused) {
        Disconnect();
        if (log)
            log->SetExitMessage(GetFixedText(20073));
        if (session) {
            session->savedError = 30071;
            if (session->resumeCapability == kResumeUnknown)
                session->set_rest_cpbl(kResumeNotSupported);
        }
        return 30018;
    }
    if (ownTarget && targetFromRedirect)
        originalTried = 0;
    return 0;
}

// The status line of a later reply, "100 Continue" replies passed over; 30003 while a line is not
// complete (the next readable pass goes on where this one stopped).
int HTTPConnection::ReadRangeStatus()
{
    for (;;) {
        if (rangeReplyPhase == kReplyContinueHeaders) {
            int result = RecvAllHeaders(1);
            if (result)
                return result;
            requestPending = 1;  // the reply that counts is still to come
            rangeReplyPhase = kReplyStatus;
        }
        int result = RecvState();
        if (result)
            return result;
        if (statusCode != 100)
            return 0;
        if (++continueReplies > kMaxContinueReplies)
            return 30049;
        rangeReplyPhase = kReplyContinueHeaders;
    }
}

// The headers of an accepted range reply, read as they come: the loop's other connections do not
// wait for a server that trickles them.
int HTTPConnection::FinishRangeHeaders()
{
    int result = SkipAllHeaders(0);
    if (result == 30003 || result == WSAEWOULDBLOCK)
        return 30003;
    rangeReplyPhase = kReplyStatus;
    if (result) {
        Disconnect();
        return result;
    }
    result = CheckRangeReply();
    return result ? result : AcceptedReply();
}

// A later range redirected: this connection alone goes to the new address once the headers
// (with the Location) are in.
int HTTPConnection::FinishRangeRedirect()
{
    if (requestPending) {  // not read yet by a site rule
        int result = SkipAllHeaders(1);
        if (result == 30003 || result == WSAEWOULDBLOCK)
            return 30003;
    }
    rangeReplyPhase = kReplyStatus;
    Disconnect();
    if (location.empty() || !SetConnectionTarget(location.c_str()))
        return 30018;
    targetFromRedirect = 1;
    return 30065;
}

int HTTPConnection::GetRetrRangeReply()
{
    try {
        switch (rangeReplyPhase) {
        case kReplyRangeHeaders:
            return FinishRangeHeaders();
        case kReplyRedirectHeaders:
            return FinishRangeRedirect();
        case kReplyChallengeHeaders:
        case kReplyChallengeBody:
            return ContinueLaterChallenge();
        default:
            break;
        }
        int result = ReadRangeStatus();
        if (result) {
            if (result != 30003 && result != WSAEWOULDBLOCK)
                Disconnect();
            return result;
        }
        if ((statusCode == 200 && start <= 0) || statusCode == 206) {
            rangeReplyPhase = kReplyRangeHeaders;
            return FinishRangeHeaders();
        }
        if (statusCode == 401 || statusCode == 407)
            return ContinueLaterChallenge();
        if (start <= 0) {
            Disconnect();
            return 30018;
        }
        if (statusCode == 302 && fileSize > 0 && IsRangeRedirectHost(TargetHost())) {
            result = TakeRedirectCarryingRange();
            if (result != -2)
                return result;
        }
        if (statusCode == 200) {
            if (fileSize == 0)
                return 30018;
            if ((url && url->needER) || closedRangeSent) {
                if (url && url->needER)
                    url->set_needER(0, session ? session->downloadId : 0);
                return 30065;
            }
            // The server ignores ranges: the session decides (the reply rules of the event handler).
            return 0;
        }
        bool noResume = !(statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307);
        if (start == end && (statusCode == 416 || statusCode == 406)) {
            if (session)
                session->extraRangeByte = 1;
            noResume = false;
        }
        if (!noResume && statusCode != 416 && statusCode != 406) {
            rangeReplyPhase = kReplyRedirectHeaders;
            return FinishRangeRedirect();
        }
        Disconnect();
        if (log)
            log->SetExitMessage(GetFixedText(20073));
        if (session)
            session->savedError = 30071;
        if (statusCode == 403 && session && SitePageRules::FromSettings().IsVideoHost(TargetHost())) {
            if (session->resumeCapability == kResumeUnknown)
                session->set_rest_cpbl(kResumeNotSupported);
            noResume = false;
        }
        // The range asked of the first address instead, once: its login only where it may go.
        if (!originalTried && url && !url->Url0.IsEmpty()) {
            CString current;
            url->ToString(current, FALSE);
            if (url->Url0.CompareNoCase(current) != 0) {
                originalTried = 1;
                Log("Try original\r\n");
                if (!SetConnectionTarget(url->Url0))
                    return 30018;
                targetFromRedirect = 0;
                return 30065;
            }
        }
        if (newLocation) {
            Log("Delete personal\r\n");
            delete newLocation;
            newLocation = NULL;
        }
        if (url && url->needER && closedRangeSent && noResume)
            url->set_needER(0, session ? session->downloadId : 0);
        return 30018;
    } catch (...) {
        Log("Error during HTTPConnection::GetRetrRangeReply()\n");
        return -1;
    }
}
