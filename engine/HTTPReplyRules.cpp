// engine/HTTPReplyRules.cpp
// A site rule of later range replies: the music shop answers a range request with 302 and the
// range itself as the body.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "urlmodel/HostingServices.h"
#include <cstdio>

int HTTPConnection::SkipAllHeaders2(__int64* length, __int64* first, __int64* last, __int64* total)
{
    try {
        contentLength = 0;
        rangeFirst = -1;
        rangeLast = rangeTotal = 0;
        // The Location is kept too: when the reply is no range after all it is an ordinary redirect.
        int result = SkipAllHeaders(1);
        for (int round = 0; (result == 30003 || result == WSAEWOULDBLOCK) && round < 4096; ++round) {
            if (session && session->stop)
                return 30016;
            result = WaitForReply(60);
            if (result == 0)
                result = SkipAllHeaders(1);
        }
        *length = contentLength;
        *first = rangeFirst;
        *last = rangeLast;
        *total = rangeTotal;
        return result;
    } catch (...) {
        Log("Error during HTTPConnection::SkipAllHeaders2()\n");
        return -1;
    }
}

// 0 when the 302 carries the range asked for and is taken as data; -2 when the ordinary rules of
// the status go on (its headers are read); else the read error.
int HTTPConnection::TakeRedirectCarryingRange()
{
    __int64 length = 0, first = -1, last = 0, total = 0;
    int result = SkipAllHeaders2(&length, &first, &last, &total);
    if (result) {
        Log("s0\n");
        Disconnect();
        return result;
    }
    char line[160];
    std::snprintf(line, sizeof(line), "cl=%I64d, st=%I64d, e=%I64d, s=%I64d\n", length, first, last, total);
    Log(line);
    // The data are written where the request asked them to start, never elsewhere.
    if (total == fileSize && first == requestedFirst && last - first == length) {
        Log("s1\n");
        state = 6;
        disconnectCount = 0;
        ShowMessage(GetFixedText(20087), 1);
        return 0;
    }
    Log("s2\n");
    return -2;
}
