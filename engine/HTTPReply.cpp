// engine/HTTPReply.cpp
#include "engine/HTTPConnection.h"
#include "engine/CookieList.h"
#include "engine/CookieTable.h"
#include "engine/HTTPSession.h"
#include "engine/DownloadUi.h"
#include "engine/EngineServices.h"
#include "engine/LocalFileName.h"
#include "engine/SspiContext.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <wininet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// The value up to CR LF, LF or the end.
std::string ValueToLineEnd(const char* p)
{
    p = SkipBlanks(p);
    size_t n = std::strcspn(p, "\r\n");
    return std::string(p, n);
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    return _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

// A decimal number of at most 18 digits (so never negative by overflow); -1 when there is none.
__int64 ParseCount(const char* p)
{
    p = SkipBlanks(p);
    if (*p < '0' || *p > '9')
        return -1;
    __int64 v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 18)
            return -1;
        v = v * 10 + (*p++ - '0');
    }
    return v;
}

// A Content-Length value: digits only (at most 18, so never negative by overflow), blanks after
// them; false when the value is anything else.
bool ReadLengthValue(const char* p, __int64* n)
{
    p = SkipBlanks(p);
    __int64 v = ParseCount(p);
    if (v < 0)
        return false;
    while (*p >= '0' && *p <= '9')
        ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p && *p != '\r' && *p != '\n')
        return false;
    *n = v;
    return true;
}

// A count that stands alone in [from, to): digits only (at most 18, so never negative by
// overflow) with blanks around them; -1 for anything else.
__int64 StandaloneCount(const char* from, const char* to)
{
    while (from < to && (*from == ' ' || *from == '\t'))
        ++from;
    while (to > from && (to[-1] == ' ' || to[-1] == '\t'))
        --to;
    if (from == to || to - from > 18)
        return -1;
    __int64 v = 0;
    for (const char* p = from; p < to; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        v = v * 10 + (*p - '0');
    }
    return v;
}

// "bytes first-last/total" of Content-Range; each part -1 unless it is a number standing alone.
void ParseContentRange(const char* value, __int64& first, __int64& last, __int64& total)
{
    first = last = total = -1;
    const char* p = SkipBlanks(value);
    if (StartsWithNoCase(p, "bytes"))
        p = SkipBlanks(p + 5);
    if (*p == '(')
        ++p;
    const char* lineEnd = p + std::strcspn(p, "\r\n");
    const char* dash = (const char*)std::memchr(p, '-', lineEnd - p);
    const char* slash = (const char*)std::memchr(p, '/', lineEnd - p);
    if (dash && (!slash || dash < slash)) {
        first = StandaloneCount(p, dash);
        last = StandaloneCount(dash + 1, slash ? slash : lineEnd);
    }
    if (slash)
        total = StandaloneCount(slash + 1, lineEnd);
}

bool HasChunkedToken(const char* value, bool firstOnly)
{
    std::string v = ValueToLineEnd(value);
    size_t pos = 0;
    while (pos <= v.size()) {
        size_t comma = v.find(',', pos);
        std::string token = v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t s = token.find_first_not_of(" \t");
        if (s != std::string::npos && _strnicmp(token.c_str() + s, "chunked", 7) == 0)
            return true;
        if (firstOnly || comma == std::string::npos)
            return false;
        pos = comma + 1;
    }
    return false;
}

std::string BoundaryOf(const char* value)
{
    const char* semi = std::strchr(value, ';');
    if (!semi)
        return "";
    const char* b = std::strstr(semi, "boundary");
    if (!b)
        return "";
    const char* eq = std::strchr(b, '=');
    if (!eq)
        return "";
    std::string text = ValueToLineEnd(eq + 1);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

// The attributes of a Set-Cookie header after its name=value, names without regard to case
// (RFC 6265): the first of each is kept.
struct CookieAttributes {
    bool hasDomain = false, hasPath = false, secure = false, httpOnly = false;
    std::string domain, path, expires, maxAge;
};

std::string Trimmed(const std::string& text)
{
    size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    size_t b = text.find_last_not_of(" \t");
    return text.substr(a, b - a + 1);
}

CookieAttributes ReadCookieAttributes(const char* afterValue)
{
    CookieAttributes a;
    std::string rest(afterValue, std::strcspn(afterValue, "\r\n"));
    size_t at = 0;
    while (at < rest.size()) {
        size_t semi = rest.find(';', at);
        std::string piece = rest.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
        at = semi == std::string::npos ? rest.size() : semi + 1;
        size_t eq = piece.find('=');
        const std::string name = Trimmed(piece.substr(0, eq));
        const std::string value = eq == std::string::npos ? std::string() : Trimmed(piece.substr(eq + 1));
        if (_stricmp(name.c_str(), "domain") == 0 && !a.hasDomain) {
            a.hasDomain = true;
            a.domain = value;
        } else if (_stricmp(name.c_str(), "path") == 0 && !a.hasPath) {
            a.hasPath = true;
            a.path = value;
        } else if (_stricmp(name.c_str(), "expires") == 0 && a.expires.empty()) {
            a.expires = value;
        } else if (_stricmp(name.c_str(), "max-age") == 0 && a.maxAge.empty()) {
            a.maxAge = value;
        } else if (_stricmp(name.c_str(), "secure") == 0) {
            a.secure = true;
        } else if (_stricmp(name.c_str(), "httponly") == 0) {
            a.httpOnly = true;
        }
    }
    return a;
}

// A cookie path the program passes on: "/" and what follows, with nothing that could move the
// address it is stored under to another host or part.
bool IsSafeCookiePath(const std::string& path)
{
    if (path.empty() || path[0] != '/' || path.size() > 1024 || (path.size() > 1 && path[1] == '/'))
        return false;
    for (unsigned char c : path)
        if (c <= ' ' || c == 0x7F || c == '@' || c == '\\' || c == '?' || c == '#' || c == ';' || c == ',' || c >= 0x80)
            return false;
    return true;
}

// A host name as a cookie domain: letters, digits, '-' and '.', nothing else.
bool IsHostText(const std::string& text)
{
    if (text.empty() || text.size() > 253)
        return false;
    for (unsigned char c : text)
        if (!(std::isalnum(c) || c == '-' || c == '.'))
            return false;
    return true;
}

// An expiry date or age passed on as the server wrote it, but only plain text of date characters.
bool IsPlainAttributeValue(const std::string& value)
{
    if (value.size() > 64)
        return false;
    for (unsigned char c : value)
        if (!(std::isalnum(c) || c == ' ' || c == ',' || c == '-' || c == ':' || c == '+'))
            return false;
    return true;
}

enum { ID_SET_FILE_NAME = 5052, ID_DOWNLOAD_CHANGED = 5065 };

std::wstring NamePart(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring ExtensionOf(const std::wstring& name)
{
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

// The name is the new one with "_<digits>" before its extension: one the program numbered itself.
bool IsNumberedForm(const std::wstring& name, const std::wstring& fresh)
{
    const std::wstring ext = ExtensionOf(fresh), base = fresh.substr(0, fresh.size() - ext.size());
    if (name.size() <= base.size() + ext.size() + 1 || _wcsnicmp(name.c_str(), base.c_str(), base.size()) != 0 ||
        name[base.size()] != L'_' || _wcsicmp(name.c_str() + name.size() - ext.size(), ext.c_str()) != 0)
        return false;
    for (size_t i = base.size() + 1; i < name.size() - ext.size(); ++i)
        if (name[i] < L'0' || name[i] > L'9')
            return false;
    return true;
}

} // namespace

// The server's file name for the local file: kept, asked about or taken, by the rules of the run.
void HTTPConnection::RenameFromDisposition()
{
    WideString fresh;
    const bool utf8 = url->dispositionNameUtf8 != 0;
    MakeLocalFileName(*url, url->dispositionName, utf8 ? CP_UTF8 : CP_ACP, fresh, true, true, utf8);
    SanitizeLocalFileName(fresh);  // never a folder separator: the name stays in its folder
    if (fresh.IsEmpty())
        return;
    HWND dialog = session && session->infoWnd ? *session->infoWnd : NULL;
    if (url->localFileNameW.IsEmpty()) {
        if (dialog)
            SendRecordCommand(dialog, ID_SET_FILE_NAME, kRecordFileNameText, fresh.GetText());
        return;
    }
    const std::wstring current = url->localFileNameW.GetText(), name = NamePart(current);
    const std::wstring newName = fresh.GetText();
    if (_wcsicmp(name.c_str(), newName.c_str()) == 0 || IsNumberedForm(name, newName))
        return;
    const std::wstring oldExt = ExtensionOf(name), newExt = ExtensionOf(newName);
    const bool sameExt = _wcsicmp(oldExt.c_str(), newExt.c_str()) == 0;
    if (session && session->quiet) {
        if (sameExt)
            return;
    } else {
        if (_wcsicmp(name.c_str(), L"manuallogin.html") == 0 &&
            (_wcsicmp(newExt.c_str(), L".htm") == 0 || _wcsicmp(newExt.c_str(), L".html") == 0))
            return;
        const std::wstring newBase = newName.substr(0, newName.size() - newExt.size());
        if (sameExt && (url->bRPCHK || (url->cFlags & 0x40) ||
                        (_wcsnicmp(name.c_str(), newBase.c_str(), newBase.size()) == 0 && name.size() > newBase.size() &&
                         name[newBase.size()] == L'_')))
            return;
        const std::wstring oldBase = name.substr(0, name.size() - oldExt.size());
        wchar_t text[2048];
        _snwprintf(text, 2047, WideString(GetFixedText(20219)).GetText(), oldBase.c_str(), oldExt.c_str(),
                   newName.c_str());
        text[2047] = 0;
        const int answer = GetDownloadUi().Ask(NULL, text, L"Orvex", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST | MB_SETFOREGROUND);
        if (session)
            session->StartProgressWatch();  // the time the question was up is no stall of the server
        if (answer != IDYES)
            return;
    }
    WideString path;
    const WideString folder(current.substr(0, current.size() - name.size()).c_str());
    if (FitNameInFolder(folder, fresh, path) || url->set_localFileNameW(path.GetText()))
        return;
    if (session && session->downloadId)
        url->SaveLocalNameW(session->downloadId);
    HWND owner = session && session->ownerWnd ? *session->ownerWnd : NULL;
    if (owner)
        SendMessageA(owner, WM_COMMAND, ID_DOWNLOAD_CHANGED, session->downloadId);
}

bool HTTPConnection::MoreDataWaiting()
{
    if (TlsPending())
        return true;
    if (socket == INVALID_SOCKET)
        return false;
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(socket, &readSet);
    timeval zero = {0, 0};
    return select(0, &readSet, NULL, NULL, &zero) > 0;
}

int HTTPConnection::GetReplyIntoStorage()
{
    try {
        bool refilled = false;
        for (;;) {
            if (prereadLen > 0) {
                const BYTE* from = preread + prereadPos;
                const BYTE* lf = (const BYTE*)std::memchr(from, '\n', prereadLen);
                int take = lf ? (int)(lf - from) + 1 : prereadLen;
                if (lineStore.size() + take > kMaxReplyLine) {
                    if (log)
                        log->SetExitMessage("Reply header line too long.");
                    Log("Reply header line too long.\n");
                    return 30049;
                }
                // A header line never holds NUL: what follows it would be read as another text.
                if (std::memchr(from, 0, take)) {
                    if (log)
                        log->SetExitMessage("The server's reply holds a NUL character in a header line.");
                    Log("Reply header line with a NUL character.\n");
                    return 30049;
                }
                lineStore.append((const char*)from, take);
                prereadPos += take;
                prereadLen -= take;
                if (lf)
                    return 0;
            }
            if (refilled && !MoreDataWaiting())
                return 30003;
            int got = ReceiveRaw(socket, (char*)preread, sizeof(preread));
            if (got == 0) {
                ShowMessage(GetFixedText(20056), 1);
                return 30009;
            }
            if (got == SOCKET_ERROR) {
                int e = WSAGetLastError();
                return e == WSAEWOULDBLOCK ? 30003 : e;
            }
            prereadPos = 0;
            prereadLen = got;
            refilled = true;
        }
    } catch (...) {
        Log("Error during HTTPConnection::GetReplyIntoStorage()\n");
        return -1;
    }
}

void HTTPConnection::LogReplyLine(const char* line)
{
    std::string masked = MaskedHeaderLine(line);
    if (masked.empty() || masked.back() != '\n')
        masked += "\n";
    Log(masked.c_str());
}

int HTTPConnection::GetNextReplyLine()
{
    try {
        int result = GetReplyIntoStorage();
        if (result)
            return result;
        replyLine.swap(lineStore);
        lineStore.clear();
        LogReplyLine(replyLine.c_str());
        return 0;
    } catch (...) {
        Log("Error during HTTPConnection::GetNextReplyLine()\n");
        return -1;
    }
}

int HTTPConnection::ParseStatusLine()
{
    const char* line = replyLine.c_str();
    if (replyLine.size() <= 9 || std::strncmp(line, "HTTP/", 5) != 0) {
        if (log)
            log->SetExitMessage(CleanHeaderValue(line).c_str());
        return 30049;
    }
    const char* p = line + 5;
    if (*p < '0' || *p > '9')
        return 30049;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (*p++ != '.' || *p < '0' || *p > '9')
        goto bad;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (*p++ != ' ')
        goto bad;
    // Three digits and no more: a longer number is no status.
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9' || p[2] < '0' || p[2] > '9' || (p[3] >= '0' && p[3] <= '9'))
        goto bad;
    statusCode = (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
    return 0;
bad:
    if (log)
        log->SetExitMessage(CleanHeaderValue(line).c_str());
    return 30049;
}

// A Content-Length of the reply: its value (0 when unreadable); an unreadable one, or a second
// one that differs, marks the reply's lengths as contradictory.
__int64 HTTPConnection::TakeLength(const char* value)
{
    __int64 n = 0;
    if (!ReadLengthValue(value, &n)) {
        badLength = 1;
        n = 0;
    } else if (lengthSeen && n != contentLength) {
        badLength = 1;
    }
    lengthSeen = 1;
    contentLength = n;
    return n;
}

int HTTPConnection::CheckLengthHeaders()
{
    if (!badLength && !(lengthSeen && chunked))
        return 0;
    Log("The reply's length headers contradict each other or cannot be read.\n");
    if (log)
        log->SetExitMessage("The server's reply gives a length that cannot be read or contradicts itself.");
    return 30049;
}

int HTTPConnection::RecvState()
{
    try {
        int result = GetNextReplyLine();
        if (result)
            return result;
        headerCount = 0;
        lengthSeen = badLength = 0;
        pendingHeader.clear();
        return ParseStatusLine();
    } catch (...) {
        Log("Error during HTTPConnection::RecvState()\n");
        return -1;
    }
}

// RFC 7230 3.2.4: a recipient replaces each obs-fold with a blank; a blank-led line before the first
// header is passed over.
bool FoldHeaderLine(std::string& header, const std::string& line)
{
    if (line.empty() || (line[0] != ' ' && line[0] != '\t'))
        return false;
    if (header.empty())
        return true;
    size_t end = header.find_last_not_of("\r\n");
    header.erase(end == std::string::npos ? 0 : end + 1);
    size_t from = line.find_first_not_of(" \t");
    header += ' ';
    header += line.substr(from == std::string::npos ? line.size() : from);
    return true;
}

void HTTPConnection::TakePendingHeader(int main, bool skip, int takeLocation)
{
    if (pendingHeader.empty())
        return;
    std::string current;
    current.swap(replyLine);
    replyLine.swap(pendingHeader);
    if (skip)
        ScanSkippedHeader(replyLine.c_str(), takeLocation);
    else
        ProcessHeader(main);
    replyLine.swap(current);
}

int HTTPConnection::ReadHeaders(int main, bool skip, int takeLocation)
{
    for (;;) {
        if (session && session->stop)
            return 30016;
        int result = GetNextReplyLine();
        if (result)
            return result;
        // Every line counts, blank and boundary lines too: a server that streams them holds no run.
        if (++headerCount > kMaxReplyHeaders) {
            if (log)
                log->SetExitMessage("Too many reply header lines.");
            return 30049;
        }
        const char* line = replyLine.c_str();
        if (std::strcmp(line, "\n") == 0 || std::strncmp(line, "\r\n", 2) == 0) {
            TakePendingHeader(main, skip, takeLocation);
            if (!inPartHeaders)
                break;
            continue;
        }
        if (inPartHeaders && !boundary.empty() && replyLine.find(boundary) != std::string::npos) {
            TakePendingHeader(main, skip, takeLocation);
            inPartHeaders = 0;
            continue;
        }
        if (FoldHeaderLine(pendingHeader, replyLine)) {
            if (pendingHeader.size() > kMaxReplyLine) {
                if (log)
                    log->SetExitMessage("Reply header line too long.");
                Log("Reply header line too long.\n");
                return 30049;
            }
            continue;
        }
        TakePendingHeader(main, skip, takeLocation);
        pendingHeader.swap(replyLine);
    }
    requestPending = 0;
    return 0;
}

int HTTPConnection::RecvAllHeaders(int main)
{
    try {
        int result = ReadHeaders(main, false, 0);
        if (result)
            return result;
        if (url && url->gzipEncoded) {
            std::string name = TargetFile();
            const char* dot = std::strrchr(name.c_str(), '.');
            if (name.find('?') == std::string::npos && dot && (_stricmp(dot, ".gz") == 0 || _stricmp(dot, ".tgz") == 0))
                url->keepCompressed = 1;
        }
        if (url) {
            UpdateIdleTime();
            double d = (double)idleSeconds;
            if (idleSeconds > 0) {
                int n = url->replyDelayCount;
                if (n == 0)
                    url->replyDelayMean = d;
                else {
                    double mean = (n * url->replyDelayMean + d) / (n + 1);
                    url->replyDelayVariance = (d - mean) * (d - mean) / (n + 1) + n * url->replyDelayVariance / (n + 1);
                    url->replyDelayMean = mean;
                }
                if (d > url->replyDelayMax)
                    url->replyDelayMax = d;
                url->replyDelayCount = n + 1;
            }
        }
        ResetIdleTimer();
        state = 5;
        return 0;
    } catch (...) {
        Log("Error during HTTPConnection::RecvAllHeaders()\n");
        return -1;
    }
}

int HTTPConnection::SkipAllHeaders(int takeLocation)
{
    try {
        int result = ReadHeaders(1, true, takeLocation);
        if (result)
            return result;
        ResetIdleTimer();
        state = 5;
        return 0;
    } catch (...) {
        Log("Error during HTTPConnection::SkipAllHeaders()\n");
        return -1;
    }
}

void HTTPConnection::ScanSkippedHeader(const char* line, int takeLocation)
{
    const char* p = line;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    if (StartsWithNoCase(p, "Content-Type:")) {
        const char* v = SkipBlanks(p + 13);
        if (StartsWithNoCase(v, "multipart/byteranges") || StartsWithNoCase(v, "multipart/x-byteranges")) {
            boundary = BoundaryOf(v);
            if (!boundary.empty())
                inPartHeaders = 1;
        }
    } else if (StartsWithNoCase(p, "Transfer-Encoding:")) {
        if (HasChunkedToken(p + 18, !takeLocation))
            chunked = 1;
    } else if (StartsWithNoCase(p, "ETag:")) {
        replyETag = ValueToLineEnd(p + 5);
    } else if (StartsWithNoCase(p, "Content-Range:")) {
        ParseContentRange(p + 14, rangeFirst, rangeLast, rangeTotal);
        if (rangeLast < 0)
            rangeLast = 0;
        if (rangeTotal < 0)
            rangeTotal = 0;
    } else if (StartsWithNoCase(p, "Content-Length:")) {
        TakeLength(p + 15);
    } else if (takeLocation && StartsWithNoCase(p, "Location:")) {
        location = ValueToLineEnd(p + 9);
    }
}

void HTTPConnection::ProcessHeader(int main)
{
    try {
        const char* p = replyLine.c_str();
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        if (StartsWithNoCase(p, "content-length:")) {
            const char* v = SkipBlanks(p + 15);
            __int64 n = 0;
            if (!main) {
                // A body of no readable length cannot be skipped: it counts as too long.
                skipLength = ReadLengthValue(v, &n) ? n : (__int64)1 << 62;
                return;
            }
            n = TakeLength(v);
            if (n == 0) {
                if (session && *v == '0')
                    session->zeroLengthSeen = 1;
                if (session && fileSize > 0 && start > 0 && start == end)
                    session->extraRangeByte = 1;
            }
        } else if (StartsWithNoCase(p, "accept-ranges:")) {
            if (!main || acceptRanges)
                return;
            if (std::strstr(p + 14, "none")) {
                if (session)
                    session->set_rest_cpbl(kResumeNotSupported);
                acceptRanges = 2;
            } else {
                acceptRanges = 1;
            }
        } else if (StartsWithNoCase(p, "Content-Range:")) {
            if (!main)
                return;
            __int64 first, last, total;
            ParseContentRange(p + 14, first, last, total);
            rangeFirst = first;
            if (total >= 0)
                rangeTotal = total;
            rangeLast = last >= 0 ? last : 0;
        } else if (StartsWithNoCase(p, "Transfer-Encoding:")) {
            if (main && HasChunkedToken(p + 18, false))
                chunked = 1;
        } else if (StartsWithNoCase(p, "Server: BestHop 2.4.4") || StartsWithNoCase(p, "Server: MediaFire-HTTP-lrbd")) {
            if (main && session)
                session->extraRangeByte = 1;
        } else if (StartsWithNoCase(p, "Content-Encoding:")) {
            if (main && url && StartsWithNoCase(SkipBlanks(p + 17), "gzip"))
                url->gzipEncoded = 1;
        } else if (StartsWithNoCase(p, "WWW-Authenticate:")) {
            TakeServerChallenge(p + 17);
        } else if (StartsWithNoCase(p, "Proxy-Authenticate:")) {
            TakeProxyChallenge(p + 19);
        } else if (StartsWithNoCase(p, "Location:")) {
            if (main)
                location = ValueToLineEnd(p + 9);
        } else if (StartsWithNoCase(p, "Content-Disposition:")) {
            if (main && (statusCode == 200 || statusCode == 206))
                TakeDisposition(p + 20);
        } else if (StartsWithNoCase(p, "Content-Type:")) {
            if (main && (statusCode == 200 || statusCode == 206 || statusCode == 304))
                TakeContentType(p + 13);
        } else if (StartsWithNoCase(p, "Set-Cookie:")) {
            if (main)
                ProcessSetCookieHeader(p + 11);
        } else if (StartsWithNoCase(p, "ETag:")) {
            if (url)
                url->eTag = ValueToLineEnd(p + 5).c_str();
        } else if (StartsWithNoCase(p, "P3P:")) {
            if (!portalPrefix.empty() && std::strncmp(SkipBlanks(p + 4), portalPrefix.c_str(), portalPrefix.size()) == 0)
                portalMarker = 1;
        } else if (StartsWithNoCase(p, "Last-Modified:")) {
            if (main)
                TakeLastModified(p + 14);
        }
    } catch (...) {
        Log("Error during HTTPConnection::ProcessHeader()\n");
    }
}

void HTTPConnection::TakeContentType(const char* value)
{
    if (!url)
        return;
    const char* v = SkipBlanks(value);
    std::string type(v, std::strcspn(v, ";\r\n"));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.pop_back();
    const bool html = StartsWithNoCase(type.c_str(), "text/html");
    if (html && (url->bChCnt || !url->dispositionName.IsEmpty())) {
        url->set_contentType(NULL);
        return;
    }
    url->set_contentType(type.empty() ? NULL : type.c_str());
    if (StartsWithNoCase(type.c_str(), "multipart/byteranges") || StartsWithNoCase(type.c_str(), "multipart/x-byteranges")) {
        boundary = BoundaryOf(v);
        if (!boundary.empty())
            inPartHeaders = 1;
    }
}

void HTTPConnection::TakeDisposition(const char* value)
{
    if (!url)
        return;
    std::string v = ValueToLineEnd(value);
    // The size parameter: the first "size" after a ";", quoted text skipped.
    bool quoted = false;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '"')
            quoted = !quoted;
        if (quoted || v[i] != ';')
            continue;
        size_t s = v.find_first_not_of(' ', i + 1);
        if (s != std::string::npos && _strnicmp(v.c_str() + s, "size", 4) == 0) {
            size_t eq = v.find('=', s);
            if (eq != std::string::npos) {
                const char* value = v.c_str() + eq + 1;
                __int64 n = StandaloneCount(value, value + std::strcspn(value, ";"));
                if (n > 0)
                    dispositionSize = n;
            }
            break;
        }
    }
    size_t at = v.find("filename");
    if (at == std::string::npos) {
        for (size_t i = 0; i + 8 <= v.size(); ++i)
            if (_strnicmp(v.c_str() + i, "filename", 8) == 0) {
                at = i;
                break;
            }
    }
    if (at == std::string::npos) {
        // An attachment without a name: an address with a query may need its name derived again.
        if (v.find("attachment") != std::string::npos)
            RecheckLocalName();
        return;
    }
    size_t eq = v.find('=', at + 8);
    if (eq == std::string::npos)
        return;
    size_t s = v.find_first_not_of(' ', eq + 1);
    if (s == std::string::npos)
        return;
    std::string name;
    if (v[s] == '"') {
        size_t close = v.find('"', s + 1);
        name = v.substr(s + 1, close == std::string::npos ? std::string::npos : close - s - 1);
    } else {
        name = v.substr(s);
        if (name.size() > 256)
            return;
        size_t semi = name.find(';');
        if (semi != std::string::npos)
            name.resize(semi);
    }
    if (name.empty())
        return;
    if (_strnicmp(name.c_str(), "=?UTF-8?", 8) == 0) {
        CString decoded;
        EncodedWordToRfc2231(name.c_str(), decoded);
        if (!decoded.IsEmpty())
            name = (const char*)decoded;
    }
    if (_strnicmp(name.c_str(), "ISO-8859''", 10) == 0)
        name = name.substr(10);
    else if (_strnicmp(name.c_str(), "ISO-8859-", 9) == 0) {
        size_t q = name.find("''");
        if (q != std::string::npos)
            name = name.substr(q + 2);
    }
    if (_strnicmp(name.c_str(), "utf-8''", 7) == 0) {
        url->dispositionName = name.substr(7).c_str();
        url->dispositionNameUtf8 = 1;
    } else {
        url->dispositionName = name.c_str();
        url->dispositionNameUtf8 = 0;
    }
    if (url->contentType && StartsWithNoCase(url->contentType, "text/html"))
        url->set_contentType(NULL);
    RenameFromDisposition();
}

void HTTPConnection::TakeLastModified(const char* value)
{
    if (!url)
        return;
    std::string stamp = ValueToLineEnd(value);
    if (!url->lastModified || !*url->lastModified) {
        url->set_LastModified(stamp.c_str(), session ? session->downloadId : 0);
        return;
    }
    if (_strnicmp(url->lastModified, stamp.c_str(), stamp.size()) != 0 && session && !session->lastModifiedChanged)
        pendingLastModified = stamp;
}

void HTTPConnection::OnNewLastModified(const char* text)
{
    try {
        if (!url || !session)
            return;
        url->set_LastModified(text, session->downloadId);
        session->lastModifiedChanged = 1;
        if (session->chunks.resumedBytes <= 0 || ReadSettingDword("bIgnMTCh", 0) != 0 || !url->fileName ||
            std::strchr(url->fileName, '?'))
            return;
        if (session->quiet) {
            restartFromZero = 1;
            return;
        }
        const int answer = GetDownloadUi().Ask(NULL, WideString(GetFixedText(20150)).GetText(),
                                               WideString(url->fileName).GetText(),
                                               MB_YESNO | MB_ICONINFORMATION | MB_TOPMOST | MB_SETFOREGROUND);
        session->StartProgressWatch();  // the time the question was up is no stall of the server
        if (answer == IDYES)
            restartFromZero = 1;
    } catch (...) {
        Log("Error during HTTPConnection::OnNewLastModified()\n");
    }
}

void HTTPConnection::ProcessSetCookieHeader(const char* value)
{
    try {
        const char* v = SkipBlanks(value);
        const char* eq = std::strchr(v, '=');
        const char* stop = v + std::strcspn(v, ";\r\n");
        if (!eq || eq > stop || eq - v > 1023 || eq == v)
            return;
        std::string name(v, eq - v);
        std::string cookieValue(eq + 1, stop - eq - 1);
        if (CookieList::HasUnsafeChar(name.c_str()) || CookieList::HasUnsafeChar(cookieValue.c_str()))
            return;
        CookieAttributes attributes = ReadCookieAttributes(*stop == ';' ? stop + 1 : stop);
        std::string domain = attributes.domain;
        const bool hasDomain = attributes.hasDomain && !domain.empty();
        if (hasDomain && domain[0] == '.')
            domain.erase(0, 1);
        const std::string host = TargetHost();
        // A server sets cookies for itself and its own parent domains, never for other sites or a
        // public suffix.
        if (hasDomain && (!IsHostText(domain) || !CookieTable::IsDomainAllowed(host.c_str(), domain.c_str())))
            return;
        const bool overTls = TargetScheme() == kUrlSchemeHttps;
        if (attributes.secure && !overTls)
            return;
        const bool kept = statusCode == 200 || statusCode == 206;
        std::string path = attributes.path;
        if (!attributes.hasPath || !IsSafeCookiePath(path)) {
            // The default path: the request's, up to its last "/".
            std::string reqPath = TargetPath();
            path = (reqPath.empty() || reqPath[0] != '/' ? "/" : "") + reqPath;
            if (!IsSafeCookiePath(path))
                path = "/";
        }
        if (!kept || (session && session->grabberWnd) || (hasDomain && _stricmp(domain.c_str(), host.c_str()) != 0)) {
            // The store gets only what was checked here: the pair, its domain and path, and plain
            // expiry and flags; its address is the request's host or a domain that host may set.
            std::string address = std::string(overTls ? "https" : "http") + "://" + (hasDomain ? domain : host) + path;
            std::string header = name + "=" + cookieValue + "; path=" + path;
            if (hasDomain)
                header += "; domain=" + domain;
            if (!attributes.expires.empty() && IsPlainAttributeValue(attributes.expires))
                header += "; expires=" + attributes.expires;
            if (!attributes.maxAge.empty() && IsPlainAttributeValue(attributes.maxAge))
                header += "; max-age=" + attributes.maxAge;
            if (attributes.secure)
                header += "; secure";
            if (attributes.httpOnly)
                header += "; httponly";
            InternetSetCookieA(address.c_str(), NULL, header.c_str());
        }
        if (!kept)
            cookies.Add((name + "=" + cookieValue).c_str(), hasDomain ? domain.c_str() : host.c_str(), path.c_str(),
                        attributes.secure);
    } catch (...) {
        Log("Error during HTTPConnection::ProcessSetCookieHeader()\n");
    }
}
