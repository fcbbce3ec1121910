// tests/engine/ChunkFileTest.cpp
#include "engine/ChunkFile.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <cstdlib>

using namespace orxtest;

namespace {

std::string BigEndian(DWORD v)
{
    return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

// An FLV tag: 11-byte header, data, then its PreviousTagSize.
std::string Tag(char type, const std::string& data)
{
    std::string header(11, '\0');
    header[0] = type;
    DWORD n = (DWORD)data.size();
    header[1] = (char)(n >> 16), header[2] = (char)(n >> 8), header[3] = (char)n;
    return header + data + BigEndian((DWORD)(11 + data.size()));
}

TEST(ChunkFileTest, CreateAppendCutAndSize)
{
    ScratchFolder folder("cf");
    std::string path = folder.File("p");
    WriteWholeFile(path, "old content");
    ChunkFile f;
    __int64 size = 7;
    EXPECT_EQ(0, f.GetSize(&size));  // nothing open
    ASSERT_EQ(0u, f.Create(path.c_str()));
    ASSERT_EQ(1, f.GetSize(&size));
    EXPECT_EQ(0, size);
    DWORD written = 0;
    EXPECT_TRUE(f.Write("abcdef", 6, &written));
    EXPECT_EQ(0u, f.CutEnd(0));
    f.GetSize(&size);
    EXPECT_EQ(6, size);
    EXPECT_EQ(0u, f.CutEnd(2));
    f.Close();
    EXPECT_FALSE(f.Write("x", 1, &written));
    std::string missing = folder.File("new");
    ASSERT_EQ(0u, f.OpenForAppend(missing.c_str()));
    f.Write("12", 2, &written);
    ASSERT_EQ(0u, f.OpenForAppend(path.c_str()));
    f.Write("XY", 2, &written);
    f.Close();
    std::string data;
    ReadWholeFile(path, &data);
    EXPECT_EQ("abcdXY", data);
    ReadWholeFile(missing, &data);
    EXPECT_EQ("12", data);
}

TEST(ChunkFileTest, BackwardScanFindsTheLastVideoKeyframeAndCutsAfterIt)
{
    ScratchFolder folder("flv");
    std::string path = folder.File("v.flv");
    std::string header = "FLV\x01\x05" + std::string("\0\0\0\x09", 4) + BigEndian(0);
    std::string keyframe = Tag(9, std::string("\x17") + "keyframe-data");
    std::string inter = Tag(9, std::string("\x27") + "inter");
    std::string audio = Tag(8, "audio-data");
    WriteWholeFile(path, header + keyframe + inter + audio);
    ChunkFile f;
    ASSERT_EQ(0u, f.OpenForAppend(path.c_str()));
    __int64 position = 0;
    f.GetSize(&position);
    BYTE* buffer = NULL;
    DWORD length = 0;
    BYTE read = 0;
    ASSERT_EQ(0, f.FindLastFlvKeyframe(0, &position, &buffer, &length, &read));
    EXPECT_EQ((__int64)header.size(), position);
    EXPECT_EQ(1, read);
    ASSERT_EQ(keyframe.size() - 4, length);
    EXPECT_EQ(keyframe.substr(0, length), std::string((const char*)buffer, length));
    std::free(buffer);
    f.Close();
    std::string data;
    ReadWholeFile(path, &data);
    EXPECT_EQ(header + keyframe, data);
}

TEST(ChunkFileTest, ZeroPreviousTagSizeEndsTheScan)
{
    ScratchFolder folder("flv0");
    std::string path = folder.File("v.flv");
    WriteWholeFile(path, std::string(20, 'x') + BigEndian(0));
    ChunkFile f;
    ASSERT_EQ(0u, f.OpenForAppend(path.c_str()));
    __int64 position = 24;
    BYTE* buffer = NULL;
    DWORD length = 0;
    BYTE read = 0;
    EXPECT_EQ(-1, f.FindLastFlvKeyframe(0, &position, &buffer, &length, &read));
    EXPECT_EQ(nullptr, buffer);
}

} // namespace
