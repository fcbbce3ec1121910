// engine/HeaderProbe.h
#pragma once
#include <windows.h>
#include <string>

// What the early second connection of a download without a size learns from its reply headers.
// It is kept apart from the connection's own reply fields: the probe must change nothing of the
// download (its type, name, cookies, gzip marks) that connection 0 found.
struct HeaderProbeReply {
    int status = 0;  // 0 until the status line is in
    __int64 contentLength = -1;
    __int64 rangeFirst = -1;
    __int64 rangeLast = -1;
    __int64 rangeTotal = -1;
    std::string type;      // without parameters
    std::string encoding;  // Content-Encoding as sent
    bool chunked = false;
    bool folded = false;  // a header line was folded: the probe does not guess what it said
    int headerLines = 0;
};

// One header line of the probe's reply into its fields.
void TakeHeaderProbeLine(HeaderProbeReply& reply, const char* line);

// What connection 0 already knows of the download when the probe's headers are in.
struct ProbeComparison {
    const char* firstType;     // connection 0's reply type ("" or null: none)
    bool firstGzip;            // connection 0's body is gzip-encoded
    __int64 rememberedSize;    // the size an earlier first request found, 0 unknown
    __int64 receivedSoFar;     // bytes connection 0 has stored
};

// The file's size when the reply agrees with the download: a 206 for the whole file from byte 0
// whose Content-Range and Content-Length agree, of connection 0's type and encoding, no smaller
// than what came already and of the remembered size when one is known; neither body encoded.
// 0 when it disagrees.
__int64 AgreedProbeSize(const HeaderProbeReply& reply, const ProbeComparison& known);
