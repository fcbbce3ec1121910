// tests/support/RtmpTestSupport.h
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "protocols/RTMPConnection.h"
#include "protocols/RTMPSession.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"

namespace orxtest {

// A clip made by ffmpeg (test picture and tone, a keyframe every second) and indexed by flvmeta,
// in folder (Windows path, ends with a backslash).  nginx's RTMP module reads no AMF dates, so
// the index's "metadatadate" is turned into a string of the same length in place.  With
// plainName the same media also go into that file as flvmeta leaves them: nginx cannot read
// its index ("flv: init index error") and plays it from its start whatever time is asked.
bool MakeFlvClip(const std::string& folder, const std::string& name, int seconds, std::string* error,
                 const std::string& plainName = "");

struct FlvTag {
    BYTE type;
    DWORD timestamp;
    std::string data;
    __int64 offset;
};
// The tags of an FLV file (after its 13-byte header when it has one); false when a tag runs past
// the end or a previous tag size is wrong.
bool ReadFlvTags(const std::string& path, std::vector<FlvTag>* tags, bool* hasHeader, std::string* problem);

struct FlvProbe {
    double duration = 0;
    int audioPackets = 0;
    int videoPackets = 0;
};
bool Ffprobe(const std::string& path, FlvProbe* result, std::string* error);
// The tags of an FLV file as "type time size checksum" lines; with mediaOnly its audio and video
// tags alone.
std::vector<std::string> FlvTagLines(const std::string& path, bool mediaOnly);
// The file got is the stream of the file expected: the same tags one by one (type, time, size and
// bytes), the same packets for ffprobe, and the same bytes.
void ExpectSameStream(const std::string& expected, const std::string& got);
// Bytes of the working file and of every part beside it (its name followed by a number).
__int64 PartBytesOnDisk(const std::string& work);
// flvmeta --check: true when it finds no error; its report either way.
bool FlvmetaCheck(const std::string& path, std::string* report);

// One rtmp run as the RTMP driver builds it: sixteen connections, the session bound to the
// record of id, quiet, every step in its log.
struct RtmpRun {
    RtmpRun(long id, int port, const char* app, const char* stream, const std::string& work,
            const std::string& logPath, int maxConnections);
    // The run's result; with stopWhen another thread stops it once stopWhen() holds, and once
    // deadlineMs passed (a bound for a run that would not end by itself).
    int Go(const std::function<bool(RTMPSession&)>& stopWhen = nullptr, DWORD deadlineMs = 0);
    // The log's tail, to show with a failure.
    std::string LogText() const;
    // Whether the whole log holds the text (a slow run writes more progress lines than the tail
    // keeps).
    bool Logged(const char* text) const;
    std::string Exit() const;

    URL url;
    QvErrorHandler log;
    std::unique_ptr<RTMPConnection[]> conns;
    std::unique_ptr<RTMPSession> session;

private:
    std::string m_logPath;
};

class ScratchFolder;
class RtmpNginxPeer;

// Every keyframe record ("%dkf") of the download points at a keyframe tag of its part file with
// the record's time and size, and its tag lies whole in the part.
void ExpectKeyframeRecordsAtKeyframes(long id, const std::string& workFile);

// Clips made once for a suite of tests against the scripted RTMP server.
class RtmpClipFixture : public ::testing::Test {
protected:
    // name and length in seconds of each clip.
    static void SetUpClips(const std::vector<std::pair<const char*, int>>& clips);
    static void TearDownClips();
    static std::string Clip(const char* name);
    // The two files are the same, byte for byte.
    static void ExpectSameFile(const std::string& expected, const std::string& got);

    static std::unique_ptr<ScratchFolder> s_clips;
};

// nginx's RTMP module serving one clip to every test of a suite, with what rtmpdump, an
// independent client, fetched of it and what ffprobe finds in the source.
class RtmpStreamFixture : public ::testing::Test {
protected:
    // The clip is "clip.flv"; "plain.flv" holds the same media, where nginx cannot seek.
    static void SetUpStream(int seconds);
    static void TearDownStream();
    // The joined file is a whole FLV: flvmeta finds no error, ffprobe the source's duration and
    // packets, and its audio and video tags are rtmpdump's.
    static void ExpectWholeStream(const std::string& path);
    static int Port();
    // The audio and video tags of a file, as "type time size checksum" lines.
    static std::vector<std::string> MediaTags(const std::string& path);

    static std::unique_ptr<ScratchFolder> s_place;
    static std::unique_ptr<RtmpNginxPeer> s_nginx;
    static FlvProbe s_source;
    static std::vector<std::string> s_rtmpdumpTags;
    static int s_seconds;
};

} // namespace orxtest
