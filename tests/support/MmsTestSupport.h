// tests/support/MmsTestSupport.h
#pragma once
#include "protocols/MMSConnection.h"
#include "protocols/MMSSession.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <memory>
#include <string>
#include <vector>

namespace orxtest {

// ASF files made by ffmpeg for the MMS tests.
enum AsfKind {
    kAsfVideoAudio,      // one video and one audio stream, with a title, author and description
    kAsfAudioOnly,       // no video stream, no texts
    kAsfTwoVideos,       // two video streams and one audio stream
    kAsfLongVideoAudio,  // several MB: enough for many ranges
};
// Makes the file (a Windows path) unless it exists; false with the reason.
bool MakeAsf(const std::string& path, AsfKind kind, std::string* error);

// The parts of an ASF file as an MMS server sends it.
struct AsfParts {
    std::string header;                // the header object and the data object's 50 bytes
    std::vector<std::string> packets;  // each of the packet size
    unsigned packetSize = 0;
    int videoStreams = 0;
};
bool SplitAsf(const std::string& path, AsfParts* parts);

// What ffprobe says of a file: "video,audio" and the duration in seconds (-1 when none).
struct ProbeResult {
    std::string streams;
    double duration = -1;
    bool ok = false;
    std::string error;
};
ProbeResult Probe(const std::string& path);

// One MMS run as the MMS driver builds it: sixteen connections, the session bound to a record,
// quiet, its log in a file.
struct MmsRun {
    MmsRun(long id, int port, const char* file, const std::string& work, const std::string& logPath,
           int maxConnections, const char* user = "anonymous", const char* password = "DaZodi@");
    // The run's result; with stopAfter >= 0 another thread stops it once that many bytes came.
    int Go(__int64 stopAfter = -1);
    std::string LogText() const;
    std::string Exit() const { return log.GetExitMessage() ? log.GetExitMessage() : ""; }

    URL url;
    QvErrorHandler log;
    std::unique_ptr<MMSConnection[]> conns;
    std::unique_ptr<MMSSession> session;

private:
    std::string m_logPath;
};

} // namespace orxtest
