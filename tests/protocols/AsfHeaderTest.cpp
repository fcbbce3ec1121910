// tests/protocols/AsfHeaderTest.cpp
// The ASF header walk on files made by ffmpeg and on headers built to break it, the index object's
// bytes, and the repair of a header checked with ffprobe.
#include "protocols/AsfHeader.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MmsTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <cstring>

using namespace orxtest;

namespace {

std::string Le(unsigned __int64 v, int bytes)
{
    std::string s(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        s[i] = (char)(v >> (8 * i));
    return s;
}

std::string Guid(const char* hex)
{
    std::string s;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        s += (char)std::stoi(std::string(hex + i, 2), nullptr, 16);
    return s;
}

const std::string kHeader = Guid("3026b2758e66cf11a6d900aa0062ce6c");
const std::string kFileProperties = Guid("a1dcab8c47a9cf118ee400c00c205365");
const std::string kStreamProperties = Guid("9107dcb7b7a9cf118ee600c00c205365");
const std::string kVideo = Guid("c0ef19bc4d5bcf11a8fd00805f5c442b");
const std::string kContent = Guid("3326b2758e66cf11a6d900aa0062ce6c");
const std::string kExtension = Guid("b503bf5f2ea9cf118ee300c00c205365");
const std::string kExtendedStream = Guid("cba5e61472c632438399a96952065b5a");
const std::string kData = Guid("3626b2758e66cf11a6d900aa0062ce6c");

std::string Object(const std::string& guid, const std::string& body)
{
    return guid + Le(24 + body.size(), 8) + body;
}

std::string Utf16(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += std::string(1, c) + '\0';
    return out;
}

std::string FileProperties(unsigned __int64 size, DWORD packets, unsigned __int64 duration100ns, DWORD flags)
{
    return Object(kFileProperties, std::string(16, '\0') + Le(size, 8) + Le(0, 8) + Le(packets, 8) +
                                       Le(duration100ns, 8) + Le(0, 8) + Le(0, 8) + Le(flags, 4) + Le(3200, 4) +
                                       Le(3200, 4) + Le(0, 4));
}

std::string VideoStream()
{
    return Object(kStreamProperties, kVideo + std::string(40, '\0'));
}

std::string Content(const std::string& title, const std::string& author, const std::string& description)
{
    std::string t = Utf16(title), a = Utf16(author), d = Utf16(description);
    return Object(kContent, Le(t.size(), 2) + Le(a.size(), 2) + Le(0, 2) + Le(d.size(), 2) + Le(0, 2) + t + a + d);
}

// An extended stream properties object with one name, one payload extension system whose info is
// longer than 65535 bytes would allow in 16 bits, and an embedded video stream properties object.
std::string ExtendedStream(DWORD infoLength)
{
    std::string body = std::string(60, '\0') + Le(1, 2) + Le(1, 2);
    body += Le(0, 2) + Le(4, 2) + std::string("n\0a\0", 4);
    body += std::string(16, 'g') + Le(0, 2) + Le(infoLength, 4) + std::string(infoLength, 'i');
    body += VideoStream();
    return Object(kExtendedStream, body);
}

std::string Extension(const std::string& objects)
{
    return Object(kExtension, std::string(16, '\0') + Le(6, 2) + Le(objects.size(), 4) + objects);
}

std::string Header(const std::vector<std::string>& objects)
{
    std::string all;
    for (const std::string& o : objects)
        all += o;
    return kHeader + Le(30 + all.size(), 8) + Le(objects.size(), 4) + "\x01\x02" + all;
}

TEST(AsfHeaderTest, FilesMadeByFfmpegAreRead)
{
    ScratchFolder folder("asfhdr");
    const struct {
        AsfKind kind;
        const char* name;
        int videos;
        double seconds;
        const char* title;
        const char* author;
    } cases[] = {
        {kAsfVideoAudio, "av.asf", 1, 4.0, "Test pattern", "Orvex tests"},
        {kAsfAudioOnly, "a.asf", 0, 5.0, "", ""},
        {kAsfTwoVideos, "v2.asf", 2, 3.0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error, data;
        ASSERT_TRUE(MakeAsf(folder.File(c.name), c.kind, &error)) << error;
        ASSERT_TRUE(ReadWholeFile(folder.File(c.name), &data));
        AsfParts parts;
        ASSERT_TRUE(SplitAsf(folder.File(c.name), &parts));
        AsfHeaderInfo info = ParseAsfHeaderBytes((const BYTE*)parts.header.data(), parts.header.size());
        EXPECT_TRUE(info.isHeader);
        EXPECT_FALSE(info.stoppedAtBadObject);
        EXPECT_EQ(c.videos, info.videoStreams);
        EXPECT_EQ(parts.packets.size(), info.packetCount);
        EXPECT_EQ((__int64)data.size(), info.fileSize);
        EXPECT_FALSE(info.broadcast);
        EXPECT_NEAR(c.seconds, info.duration, 0.5);
        EXPECT_EQ(c.title, info.title);
        EXPECT_EQ(c.author, info.author);
    }
}

TEST(AsfHeaderTest, TheWalkStopsAtTheFirstBadObject)
{
    const std::string good = FileProperties(5000, 7, 30000000, 2);
    const std::string bigSize = kStreamProperties + Le(0xFFFFFFFFFFull, 8) + kVideo;
    const std::string zeroSize = kStreamProperties + Le(0, 8) + kVideo;
    const std::string tooSmall = kStreamProperties + Le(23, 8) + kVideo;
    std::string badContent = Object(kContent, Le(0xFFFF, 2) + Le(2, 2) + Le(0, 2) + Le(0, 2) + Le(0, 2) + std::string("T\0", 2));
    const struct {
        const char* what;
        std::string header;
        bool stopped;
        int videos;
        DWORD packets;
        const char* title;
        const char* author;
        const char* description;
    } cases[] = {
        {"the objects in order", Header({good, VideoStream(), Content("T", "A", "D")}), false, 1, 7, "T", "A", "D"},
        {"no title and no author", Header({good, Content("", "", "Only")}), false, 0, 7, "", "", "Only"},
        {"an object of 0 bytes stops the walk", Header({good, zeroSize, VideoStream()}), true, 0, 7, "", "", ""},
        {"an object smaller than its head", Header({good, tooSmall, VideoStream()}), true, 0, 7, "", "", ""},
        {"an object past the bytes", Header({good, bigSize}), true, 0, 7, "", "", ""},
        {"a title length past its object: no text taken", Header({good, badContent}), false, 0, 7, "", "", ""},
        {"a video stream inside the header extension, past 32-bit info lengths",
         Header({good, Extension(ExtendedStream(70000))}), false, 1, 7, "", "", ""},
        {"an extension object past the extension", Header({good, Extension(kExtendedStream + Le(5000, 8))}), true, 0, 7,
         "", "", ""},
        {"no packet count in the properties: the data object's", Header({FileProperties(0, 0, 0, 0)}) +
         kData + Le(50, 8) + std::string(16, '\0') + Le(42, 8) + "\x01\x01", false, 0, 42, "", "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        AsfHeaderInfo info = ParseAsfHeaderBytes((const BYTE*)k.header.data(), k.header.size());
        EXPECT_TRUE(info.isHeader);
        EXPECT_EQ(k.stopped, info.stoppedAtBadObject);
        EXPECT_EQ(k.videos, info.videoStreams);
        EXPECT_EQ(k.packets, info.packetCount);
        EXPECT_EQ(k.title, info.title);
        EXPECT_EQ(k.author, info.author);
        EXPECT_EQ(k.description, info.description);
    }
    // A preroll above the duration is not taken off; below, it is.
    const std::string withPreroll = Object(kFileProperties, std::string(16, '\0') + Le(1, 8) + Le(0, 8) + Le(1, 8) +
                                                                Le(100000000, 8) + Le(0, 8) + Le(3000, 8) + Le(0, 4) +
                                                                Le(0, 12));
    std::string h = Header({withPreroll});
    EXPECT_DOUBLE_EQ(7.0, ParseAsfHeaderBytes((const BYTE*)h.data(), h.size()).duration);
    EXPECT_FALSE(ParseAsfHeaderBytes((const BYTE*)"not an ASF file at all, no.....", 31).isHeader);
}

TEST(AsfHeaderTest, TheIndexObjectIs62BytesOfOneEntry)
{
    BYTE index[kAsfIndexObjectSize];
    BuildAsfIndexObject(index);
    const std::string expected = Guid("90080033b1e5cf1189f400a0c90349cb") + Le(62, 8) + std::string(16, '\0') +
                                 Le(10000000, 8) + Le(1, 4) + Le(1, 4) + Le(0, 4) + Le(1, 2);
    ASSERT_EQ(62u, expected.size());
    EXPECT_EQ(0, std::memcmp(expected.data(), index, 62));
}

// A header marked as a broadcast without size or count gets them, loses the broadcast flag and
// becomes seekable; ffprobe then reads the file.
TEST(AsfHeaderTest, TheRepairedHeaderDescribesTheFile)
{
    ScratchFolder folder("asffix");
    std::string error, data;
    ASSERT_TRUE(MakeAsf(folder.File("av.asf"), kAsfVideoAudio, &error)) << error;
    AsfParts parts;
    ASSERT_TRUE(SplitAsf(folder.File("av.asf"), &parts));
    std::string header = parts.header;
    // As a live server sends it: broadcast, no size, no count, a data object of unknown size.
    const size_t fp = header.find(kFileProperties);
    ASSERT_NE(std::string::npos, fp);
    header.replace(fp + 40, 8, Le(0, 8));
    header.replace(fp + 56, 8, Le(0, 8));
    header.replace(fp + 88, 4, Le(1, 4));
    header.replace(header.size() - 50 + 16, 8, Le(0, 8));
    header.replace(header.size() - 50 + 40, 8, Le(0, 8));
    const int dropped = 3;  // the file keeps all but the last three packets
    std::string file = header;
    for (size_t i = 0; i + dropped < parts.packets.size(); ++i)
        file += parts.packets[i];
    const std::string path = folder.File("fixed.asf");
    ASSERT_TRUE(WriteWholeFile(path, file));
    const DWORD count = (DWORD)parts.packets.size() - dropped;
    EXPECT_EQ(0, FixAsfHeader(path.c_str(), (DWORD)header.size(), (__int64)file.size(), count, parts.packetSize));
    ASSERT_TRUE(ReadWholeFile(path, &data));
    ASSERT_EQ(file.size(), data.size());
    AsfHeaderInfo info = ParseAsfHeaderBytes((const BYTE*)data.data(), header.size());
    EXPECT_EQ((__int64)file.size(), info.fileSize);
    EXPECT_EQ(count, info.packetCount);
    EXPECT_FALSE(info.broadcast);
    EXPECT_EQ(2u, (BYTE)data[fp + 88] & 3u);
    const size_t dataObject = header.size() - 50;
    EXPECT_EQ(Le((unsigned __int64)count * parts.packetSize + 50, 8), data.substr(dataObject + 16, 8));
    EXPECT_EQ(Le(count, 8), data.substr(dataObject + 40, 8));
    EXPECT_EQ(file.substr(header.size()), data.substr(header.size()));  // the packets untouched
    ProbeResult p = Probe(path);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ("video,audio", p.streams);
    EXPECT_GT(p.duration, 2.0);
    // Files it cannot repair.
    ASSERT_TRUE(WriteWholeFile(folder.File("text.asf"), std::string(200, 'x')));
    EXPECT_EQ(5, FixAsfHeader(folder.File("text.asf").c_str(), 100, 200, 1, 100));
    EXPECT_EQ(1, FixAsfHeader(folder.File("missing.asf").c_str(), 100, 200, 1, 100));
}

} // namespace
