// engine/HeaderProbe.cpp
#include "engine/HeaderProbe.h"
#include <cstring>

namespace {

const char* Blanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

bool Starts(const char* text, const char* prefix)
{
    return _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

// A decimal count of at most 18 digits, else -1.
__int64 Count(const char*& p)
{
    __int64 n = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 18)
            return -1;
        n = n * 10 + (*p - '0');
    }
    return digits ? n : -1;
}

// Nothing but blanks and the line's end after a value.
bool AtLineEnd(const char* p)
{
    p = Blanks(p);
    return *p == 0 || *p == '\r' || *p == '\n';
}

std::string Token(const char* p)
{
    p = Blanks(p);
    std::string value(p, std::strcspn(p, ";\r\n"));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.pop_back();
    return value;
}

// "bytes first-last/total"; a part that does not parse stays -1.
void TakeContentRange(HeaderProbeReply& reply, const char* p)
{
    p = Blanks(p);
    if (!Starts(p, "bytes"))
        return;
    p = Blanks(p + 5);
    const __int64 first = Count(p);
    if (first < 0 || *p++ != '-')
        return;
    const __int64 last = Count(p);
    if (last < 0 || *p++ != '/')
        return;
    const __int64 total = Count(p);
    if (total < 0 || !AtLineEnd(p))
        return;
    reply.rangeFirst = first;
    reply.rangeLast = last;
    reply.rangeTotal = total;
}

bool TypeAgrees(const std::string& probe, const char* first)
{
    if (!first || !*first)
        return probe.empty();
    return _stricmp(probe.c_str(), first) == 0;
}

} // namespace

void TakeHeaderProbeLine(HeaderProbeReply& reply, const char* line)
{
    if (!line)
        return;
    ++reply.headerLines;
    if (*line == ' ' || *line == '\t') {
        reply.folded = true;
        return;
    }
    const char* p = line;
    if (Starts(p, "Content-Length:")) {
        const char* v = Blanks(p + 15);
        const __int64 n = Count(v);
        reply.contentLength = n >= 0 && AtLineEnd(v) ? n : -2;  // -2: a length that is no number
    } else if (Starts(p, "Content-Range:")) {
        TakeContentRange(reply, p + 14);
    } else if (Starts(p, "Content-Type:")) {
        reply.type = Token(p + 13);
    } else if (Starts(p, "Content-Encoding:")) {
        reply.encoding = Token(p + 17);
    } else if (Starts(p, "Transfer-Encoding:")) {
        reply.chunked = reply.chunked || std::strstr(p + 18, "chunked") != NULL;
    }
}

__int64 AgreedProbeSize(const HeaderProbeReply& reply, const ProbeComparison& known)
{
    if (reply.status != 206 || reply.rangeFirst != 0 || reply.rangeTotal <= 0 ||
        reply.rangeLast != reply.rangeTotal - 1)
        return 0;
    const __int64 size = reply.rangeTotal;
    if (reply.folded || reply.contentLength == -2 || (reply.contentLength >= 0 && reply.contentLength != size))
        return 0;
    if (!TypeAgrees(reply.type, known.firstType))
        return 0;
    // An encoded body's size is not the file's.
    if (known.firstGzip || (!reply.encoding.empty() && _stricmp(reply.encoding.c_str(), "identity") != 0))
        return 0;
    if (known.receivedSoFar > size)
        return 0;
    if (known.rememberedSize > 0 && known.rememberedSize != size)
        return 0;
    return size;
}
