// tests/support/RtmpTestSupport.cpp
#include "tests/support/RtmpTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace orxtest {

namespace {

const DWORD kRunDeadlineMs = 200000;

DWORD Be24(const unsigned char* p)
{
    return ((DWORD)p[0] << 16) | ((DWORD)p[1] << 8) | p[2];
}

DWORD Be32(const unsigned char* p)
{
    return ((DWORD)p[0] << 24) | Be24(p + 1);
}

} // namespace

bool MakeFlvClip(const std::string& folder, const std::string& name, int seconds, std::string* error,
                 const std::string& plainName)
{
    const std::string raw = folder + name + ".raw.flv";
    int code = -1;
    std::string output;
    if (!RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=22050", "-t", std::to_string(seconds), "-c:v", "flv1", "-g", "25",
                    "-b:v", "200k", "-c:a", "libmp3lame", "-ar", "22050", "-b:a", "32k", "-f", "flv", UnixPathOf(raw)},
                   error))
        return false;
    if (!RunPeerTool("flvmeta", {"-U", UnixPathOf(raw), UnixPathOf(folder + name)}, folder, &code, &output, error))
        return false;
    if (code != 0) {
        *error = "flvmeta: " + output;
        return false;
    }
    if (!plainName.empty() &&
        (!RunPeerTool("flvmeta", {"-U", UnixPathOf(raw), UnixPathOf(folder + plainName)}, folder, &code, &output,
                      error) ||
         code != 0)) {
        *error += "flvmeta: " + output;
        return false;
    }
    std::string data;
    if (!ReadWholeFile(folder + name, &data)) {
        *error = "cannot read " + name;
        return false;
    }
    const std::string key("\x00\x0cmetadatadate", 14);
    const size_t at = data.find(key);
    if (at == std::string::npos || at + 14 + 11 > data.size() || data[at + 14] != 0x0B) {
        *error = "no metadatadate in " + name;
        return false;
    }
    data.replace(at + 14, 11, std::string("\x02\x00\x08", 3) + "20260101");
    DeleteFileA(raw.c_str());
    return WriteWholeFile(folder + name, data);
}

bool ReadFlvTags(const std::string& path, std::vector<FlvTag>* tags, bool* hasHeader, std::string* problem)
{
    tags->clear();
    std::string data;
    if (!ReadWholeFile(path, &data)) {
        *problem = "cannot read " + path;
        return false;
    }
    const unsigned char* p = (const unsigned char*)data.data();
    size_t pos = 0;
    *hasHeader = data.size() >= 13 && data.compare(0, 3, "FLV") == 0;
    if (*hasHeader)
        pos = 13;
    while (pos < data.size()) {
        if (data.size() - pos < 15) {
            *problem = "a torn tag at " + std::to_string(pos);
            return false;
        }
        const DWORD size = Be24(p + pos + 1);
        if (data.size() - pos < 15 + (size_t)size) {
            *problem = "a tag runs past the end at " + std::to_string(pos);
            return false;
        }
        if (Be32(p + pos + 11 + size) != size + 11) {
            *problem = "a wrong previous tag size at " + std::to_string(pos);
            return false;
        }
        FlvTag t;
        t.type = p[pos];
        t.timestamp = Be24(p + pos + 4) | ((DWORD)p[pos + 7] << 24);
        t.data = data.substr(pos + 11, size);
        t.offset = (__int64)pos;
        tags->push_back(t);
        pos += 15 + size;
    }
    return true;
}

bool Ffprobe(const std::string& path, FlvProbe* result, std::string* error)
{
    std::string output;
    if (!RunFfprobe({"-count_packets", "-show_entries", "format=duration:stream=codec_type,nb_read_packets", "-of",
                     "compact", UnixPathOf(path)},
                    &output, error))
        return false;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t d = line.find("duration=");
        if (line.compare(0, 6, "format") == 0 && d != std::string::npos)
            result->duration = std::atof(line.c_str() + d + 9);
        const size_t n = line.find("nb_read_packets=");
        if (n == std::string::npos)
            continue;
        const int count = std::atoi(line.c_str() + n + 16);
        if (line.find("codec_type=audio") != std::string::npos)
            result->audioPackets = count;
        else if (line.find("codec_type=video") != std::string::npos)
            result->videoPackets = count;
    }
    return true;
}

std::vector<std::string> FlvTagLines(const std::string& path, bool mediaOnly)
{
    std::vector<FlvTag> tags;
    bool header = false;
    std::string problem;
    EXPECT_TRUE(ReadFlvTags(path, &tags, &header, &problem)) << path << ": " << problem;
    std::vector<std::string> out;
    for (const FlvTag& t : tags) {
        if (mediaOnly && t.type != 8 && t.type != 9)
            continue;
        unsigned sum = 0;
        for (unsigned char c : t.data)
            sum = sum * 131 + c;
        out.push_back(std::to_string(t.type) + " " + std::to_string(t.timestamp) + " " +
                      std::to_string(t.data.size()) + " " + std::to_string(sum));
    }
    return out;
}

void ExpectSameStream(const std::string& expected, const std::string& got)
{
    const std::vector<std::string> want = FlvTagLines(expected, false), have = FlvTagLines(got, false);
    EXPECT_EQ(want.size(), have.size()) << "tags";
    size_t at = 0;
    while (at < want.size() && at < have.size() && want[at] == have[at])
        ++at;
    EXPECT_TRUE(want == have) << "first different tag " << at << ": " << (at < have.size() ? have[at] : "(none)")
                              << " against " << (at < want.size() ? want[at] : "(none)");
    FlvProbe a, b;
    std::string error;
    ASSERT_TRUE(Ffprobe(expected, &a, &error)) << error;
    ASSERT_TRUE(Ffprobe(got, &b, &error)) << error;
    EXPECT_EQ(a.audioPackets, b.audioPackets);
    EXPECT_EQ(a.videoPackets, b.videoPackets);
    EXPECT_NEAR(a.duration, b.duration, 0.001);
    std::string x, y;
    ASSERT_TRUE(ReadWholeFile(expected, &x));
    ASSERT_TRUE(ReadWholeFile(got, &y));
    EXPECT_TRUE(x == y) << "the bytes differ: " << x.size() << " expected, " << y.size() << " got";
}

__int64 PartBytesOnDisk(const std::string& work)
{
    __int64 total = 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((work + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    do
        total += ((__int64)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return total;
}

bool FlvmetaCheck(const std::string& path, std::string* report)
{
    int code = -1;
    std::string error;
    std::string folder = path.substr(0, path.find_last_of('\\') + 1);
    if (!RunPeerTool("flvmeta", {"--check", UnixPathOf(path)}, folder, &code, report, &error)) {
        *report = error;
        return false;
    }
    return code == 0;
}

RtmpRun::RtmpRun(long id, int port, const char* app, const char* stream, const std::string& work,
                 const std::string& logPath, int maxConnections)
    : conns(new RTMPConnection[kRtmpConnections]), m_logPath(logPath)
{
    url.scheme = kUrlSchemeRtmp;
    url.port = port;
    url.set_serverName("127.0.0.1");
    url.set_serverPath(app);
    url.set_fileName(stream);
    url.set_userName("anonymous");
    url.userAgent = "LNX 9,0,124,2";
    url.set_localFileName(work.c_str());
    log.SetLogPath(logPath.c_str());
    url.log = &log;
    RTMPConnection* p[kRtmpConnections];
    for (int i = 0; i < kRtmpConnections; ++i)
        p[i] = &conns[i];
    session.reset(new RTMPSession(nullptr, p, &url, &log, nullptr));
    session->quiet = 1;
    session->SetMaxConnections(maxConnections);
    EXPECT_EQ(0, session->SetDownlID(id, 0, 0, 0, 0, NULL));
}

int RtmpRun::Go(const std::function<bool(RTMPSession&)>& stopWhen, DWORD deadlineMs)
{
    std::atomic<bool> done(false);
    std::thread stopper;
    if (stopWhen || deadlineMs) {
        stopper = std::thread([this, &stopWhen, &done, deadlineMs] {
            const DWORD deadline = GetTickCount() + (deadlineMs ? deadlineMs : kRunDeadlineMs);
            while (!done && !(stopWhen && stopWhen(*session)) && (LONG)(deadline - GetTickCount()) > 0)
                Sleep(1);  // polled with a deadline: the run has no event for what the test waits for
            if (!done)
                session->Stop();
        });
    }
    const int r = session->getFile();
    done = true;
    if (stopper.joinable())
        stopper.join();
    session->chunks.CloseAllFiles();
    return r;
}

std::string RtmpRun::LogText() const
{
    std::string text;
    ReadWholeFile(m_logPath, &text);
    return text.size() > 12000 ? text.substr(text.size() - 12000) : text;
}

bool RtmpRun::Logged(const char* wanted) const
{
    std::string text;
    ReadWholeFile(m_logPath, &text);
    return text.find(wanted) != std::string::npos;
}

std::string RtmpRun::Exit() const
{
    return log.GetExitMessage() ? log.GetExitMessage() : "";
}

void ExpectKeyframeRecordsAtKeyframes(long id, const std::string& workFile)
{
    ChListKey key(id);
    HKEY h = key.Key();
    for (DWORD i = 0;; ++i) {
        char name[64];
        DWORD nameLength = sizeof(name), type = 0, size = 0;
        BYTE value[32];
        size = sizeof(value);
        if (RegEnumValueA(h, i, name, &nameLength, NULL, &type, value, &size) != ERROR_SUCCESS)
            break;
        const size_t n = std::strlen(name);
        if (n < 3 || std::strcmp(name + n - 2, "kf") != 0)
            continue;
        SCOPED_TRACE(name);
        ASSERT_EQ(16u, size);
        KeyframeRecord record;
        std::memcpy(&record, value, 16);
        const int part = std::atoi(name);
        const std::string path = part ? workFile + std::to_string(part) : workFile;
        std::string data;
        ASSERT_TRUE(ReadWholeFile(path, &data)) << path;
        ASSERT_GE(record.offset, 0);
        ASSERT_LE(record.offset + record.dataSize + 15, (__int64)data.size());
        if (record.timestamp == kRtmpEndOfStream) {
            // A range at the stream's end: the record names where its part ends.
            EXPECT_EQ(0u, record.dataSize);
            EXPECT_EQ(record.offset + 15, (__int64)data.size());
            continue;
        }
        const unsigned char* tag = (const unsigned char*)data.data() + record.offset;
        EXPECT_TRUE(tag[0] == 9 && (tag[11] >> 4) == 1) << "no keyframe tag at " << record.offset;
        EXPECT_EQ(record.dataSize, Be24(tag + 1));
        EXPECT_EQ(record.timestamp, Be24(tag + 4) | ((DWORD)tag[7] << 24));
        EXPECT_EQ(record.dataSize + 11, Be32(tag + 11 + record.dataSize));
    }
}

std::unique_ptr<ScratchFolder> RtmpClipFixture::s_clips;

void RtmpClipFixture::SetUpClips(const std::vector<std::pair<const char*, int>>& clips)
{
    s_clips.reset(new ScratchFolder("rtmpclips"));
    for (const auto& clip : clips) {
        std::string error;
        ASSERT_TRUE(MakeFlvClip(s_clips->Path(), clip.first, clip.second, &error)) << error;
    }
}

void RtmpClipFixture::TearDownClips()
{
    s_clips.reset();
}

std::string RtmpClipFixture::Clip(const char* name)
{
    return s_clips->File(name);
}

void RtmpClipFixture::ExpectSameFile(const std::string& expected, const std::string& got)
{
    std::string a, b;
    ASSERT_TRUE(ReadWholeFile(expected, &a));
    ASSERT_TRUE(ReadWholeFile(got, &b)) << got;
    EXPECT_EQ(a.size(), b.size());
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    EXPECT_TRUE(a == b) << "first difference at byte " << at;
}

std::unique_ptr<ScratchFolder> RtmpStreamFixture::s_place;
std::unique_ptr<RtmpNginxPeer> RtmpStreamFixture::s_nginx;
FlvProbe RtmpStreamFixture::s_source;
std::vector<std::string> RtmpStreamFixture::s_rtmpdumpTags;
int RtmpStreamFixture::s_seconds = 0;

std::vector<std::string> RtmpStreamFixture::MediaTags(const std::string& path)
{
    return FlvTagLines(path, true);
}

void RtmpStreamFixture::SetUpStream(int seconds)
{
    s_seconds = seconds;
    s_place.reset(new ScratchFolder("rtmpnginx"));
    s_nginx.reset(new RtmpNginxPeer(s_place->Path()));
    std::string error;
    ASSERT_TRUE(MakeFlvClip(s_nginx->Root(), "clip.flv", seconds, &error, "plain.flv")) << error;
    ASSERT_TRUE(s_nginx->Start(&error)) << error;
    ASSERT_TRUE(Ffprobe(s_nginx->Root() + "clip.flv", &s_source, &error)) << error;
    int code = -1;
    std::string output;
    const std::string dump = s_place->File("rtmpdump.flv");
    ASSERT_TRUE(RunPeerTool("rtmpdump",
                            {"-q", "-r", "rtmp://127.0.0.1:" + std::to_string(s_nginx->Port()) + "/vod/clip.flv",
                             "-o", UnixPathOf(dump)},
                            s_place->Path(), &code, &output, &error))
        << error;
    s_rtmpdumpTags = MediaTags(dump);
    ASSERT_FALSE(s_rtmpdumpTags.empty()) << output;
}

void RtmpStreamFixture::TearDownStream()
{
    s_nginx.reset();
    s_place.reset();
}

int RtmpStreamFixture::Port()
{
    return s_nginx->Port();
}

void RtmpStreamFixture::ExpectWholeStream(const std::string& path)
{
    std::string report;
    EXPECT_TRUE(FlvmetaCheck(path, &report)) << report;
    FlvProbe probe;
    std::string error;
    ASSERT_TRUE(Ffprobe(path, &probe, &error)) << error;
    EXPECT_NEAR(s_source.duration, probe.duration, 0.001);
    EXPECT_EQ(s_source.audioPackets, probe.audioPackets);
    EXPECT_EQ(s_source.videoPackets, probe.videoPackets);
    const std::vector<std::string> tags = MediaTags(path);
    EXPECT_EQ(s_rtmpdumpTags.size(), tags.size());
    size_t at = 0;
    while (at < tags.size() && at < s_rtmpdumpTags.size() && tags[at] == s_rtmpdumpTags[at])
        ++at;
    EXPECT_TRUE(tags == s_rtmpdumpTags) << "first different tag " << at << ": "
                                        << (at < tags.size() ? tags[at] : "(none)") << " against "
                                        << (at < s_rtmpdumpTags.size() ? s_rtmpdumpTags[at] : "(none)");
}

} // namespace orxtest
