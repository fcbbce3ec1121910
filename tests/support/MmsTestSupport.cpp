// tests/support/MmsTestSupport.cpp
#include "tests/support/MmsTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace orxtest {

namespace {

const DWORD kRunDeadlineMs = 120000;

unsigned __int64 Le(const std::string& s, size_t at, int bytes)
{
    unsigned __int64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | (unsigned char)s[at + i];
    return v;
}

} // namespace

bool MakeAsf(const std::string& path, AsfKind kind, std::string* error)
{
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const std::string out = UnixPathOf(path);
    std::vector<std::string> args;
    switch (kind) {
    case kAsfVideoAudio:
        args = {"-f", "lavfi", "-i", "testsrc=duration=4:size=160x120:rate=10", "-f", "lavfi", "-i",
                "sine=duration=4:frequency=440", "-c:v", "wmv2", "-b:v", "200k", "-c:a", "wmav2", "-b:a", "64k",
                "-metadata", "title=Test pattern", "-metadata", "author=Orvex tests", "-metadata",
                "comment=Bars and a tone", "-packet_size", "3200", "-f", "asf", out};
        break;
    case kAsfAudioOnly:
        args = {"-f", "lavfi", "-i", "sine=duration=5:frequency=660", "-c:a", "wmav2", "-b:a", "64k", "-packet_size",
                "2000", "-f", "asf", out};
        break;
    case kAsfTwoVideos:
        args = {"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10", "-f", "lavfi", "-i",
                "testsrc2=duration=3:size=160x120:rate=10", "-f", "lavfi", "-i", "sine=duration=3", "-map", "0:v",
                "-map", "1:v", "-map", "2:a", "-c:v", "wmv2", "-b:v", "150k", "-c:a", "wmav2", "-packet_size",
                "3200", "-f", "asf", out};
        break;
    case kAsfLongVideoAudio:
        args = {"-f", "lavfi", "-i", "testsrc=duration=20:size=320x240:rate=25,noise=alls=60:allf=t", "-f", "lavfi", "-i",
                "sine=duration=20:frequency=500", "-c:v", "wmv2", "-b:v", "2500k", "-c:a", "wmav2", "-b:a", "128k",
                "-packet_size", "3200", "-f", "asf", out};
        break;
    }
    return RunFfmpeg(args, error);
}

bool SplitAsf(const std::string& path, AsfParts* parts)
{
    std::string data;
    if (!ReadWholeFile(path, &data) || data.size() < 30)
        return false;
    const size_t headerObject = (size_t)Le(data, 16, 8);
    if (headerObject + 50 > data.size())
        return false;
    const unsigned count = (unsigned)Le(data, headerObject + 40, 8);
    size_t at = 30;
    const unsigned objects = (unsigned)Le(data, 24, 4);
    static const unsigned char kFileProperties[] = {0xa1, 0xdc, 0xab, 0x8c, 0x47, 0xa9, 0xcf, 0x11};
    static const unsigned char kStreamProperties[] = {0x91, 0x07, 0xdc, 0xb7, 0xb7, 0xa9, 0xcf, 0x11};
    static const unsigned char kVideo[] = {0xc0, 0xef, 0x19, 0xbc, 0x4d, 0x5b, 0xcf, 0x11};
    parts->videoStreams = 0;
    for (unsigned i = 0; i < objects && at + 24 <= headerObject; ++i) {
        if (std::memcmp(data.data() + at, kFileProperties, 8) == 0)
            parts->packetSize = (unsigned)Le(data, at + 92, 4);
        if (std::memcmp(data.data() + at, kStreamProperties, 8) == 0 && std::memcmp(data.data() + at + 24, kVideo, 8) == 0)
            ++parts->videoStreams;
        at += (size_t)Le(data, at + 16, 8);
    }
    parts->header = data.substr(0, headerObject + 50);
    parts->packets.clear();
    for (unsigned i = 0; i < count; ++i)
        parts->packets.push_back(data.substr(headerObject + 50 + (size_t)i * parts->packetSize, parts->packetSize));
    return parts->packetSize > 0 && parts->packets.size() == count &&
           (count == 0 || parts->packets.back().size() == parts->packetSize);
}

ProbeResult Probe(const std::string& path)
{
    ProbeResult r;
    std::string out;
    r.ok = RunFfprobe({"-show_entries", "stream=codec_type:format=duration", "-of", "csv=p=0", UnixPathOf(path)}, &out,
                      &r.error);
    // One line per stream ("video", "audio"), then the duration.
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ','))
            line.pop_back();
        if (line == "video" || line == "audio")
            r.streams += (r.streams.empty() ? "" : ",") + line;
        else if (!line.empty() && (line[0] >= '0' && line[0] <= '9'))
            r.duration = std::atof(line.c_str());
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return r;
}

MmsRun::MmsRun(long id, int port, const char* file, const std::string& work, const std::string& logPath,
               int maxConnections, const char* user, const char* password)
    : conns(new MMSConnection[kMmsConnections]), m_logPath(logPath)
{
    url.scheme = kUrlSchemeMms;
    url.port = port;
    url.set_serverName("127.0.0.1");
    url.set_serverPath("/");
    url.set_fileName(file);
    url.set_userName(user);
    url.set_password(password);
    url.set_localFileName(work.c_str());
    log.SetLogPath(logPath.c_str());
    url.log = &log;
    MMSConnection* p[kMmsConnections];
    for (int i = 0; i < kMmsConnections; ++i)
        p[i] = &conns[i];
    session.reset(new MMSSession(nullptr, p, &url, &log, nullptr));
    session->quiet = 1;
    session->SetMaxConnections(maxConnections);
    EXPECT_EQ(0, session->SetDownlID(id, 0, 0, 0, 0, NULL));
}

int MmsRun::Go(__int64 stopAfter)
{
    std::atomic<bool> done(false);
    std::thread stopper;
    if (stopAfter >= 0) {
        stopper = std::thread([this, stopAfter, &done] {
            const DWORD deadline = GetTickCount() + kRunDeadlineMs;
            while (!done && session->downloaded < stopAfter && (LONG)(deadline - GetTickCount()) > 0)
                Sleep(1);  // polled with a deadline: the run has no event for a byte count
            session->Stop();
        });
    }
    int r = session->getFile();
    done = true;
    if (stopper.joinable())
        stopper.join();
    session->chunks.CloseAllFiles();
    return r;
}

std::string MmsRun::LogText() const
{
    std::string text;
    ReadWholeFile(m_logPath, &text);
    return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
}

} // namespace orxtest
