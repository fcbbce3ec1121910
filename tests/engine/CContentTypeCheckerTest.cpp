// tests/engine/CContentTypeCheckerTest.cpp
// WAV files come from Python's wave module and MP3 files from lame (tests/engine/make_fixtures.py);
// AVI and MPEG bytes and further MP3 tags are laid out here, field by field.  This program runs without the file-type library.
#include "engine/CContentTypeChecker.h"
#include "engine/CMp3Format.h"
#include "foundation/FixedText.h"
#include "tests/engine/FixtureBytes.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orxtest::Fixture;
using orxtest::Le16;
using orxtest::Le32;

std::string Chunk(const char* id, const std::string& data)
{
    return std::string(id, 4) + Le32((DWORD)data.size()) + data;
}

struct AviFields {
    DWORD width = 320, height = 240, frames = 250, scale = 1, rate = 25;
};

// RIFF "AVI ", the "hdrl" list with "avih" and one "strl" list, then what follows it.
std::string Avi(const AviFields& f, const std::string& following)
{
    std::string avih = Le32(40000) + Le32(0) + Le32(0) + Le32(0) + Le32(f.frames) + Le32(0) + Le32(1) + Le32(0) +
                       Le32(f.width) + Le32(f.height) + std::string(16, '\0');
    std::string strh = std::string("vidsMJPG", 8) + Le32(0) + Le16(0) + Le16(0) + Le32(0) + Le32(f.scale) +
                       Le32(f.rate) + Le32(0) + Le32(f.frames) + Le32(0) + Le32(0) + Le32(0) + std::string(8, '\0');
    std::string strl = "strl" + Chunk("strh", strh) + Chunk("strf", std::string(40, '\0'));
    std::string hdrl = "hdrl" + Chunk("avih", avih) + Chunk("LIST", strl);
    std::string body = "AVI " + Chunk("LIST", hdrl) + following;
    return "RIFF" + Le32((DWORD)body.size()) + body;
}

// An MPEG-1 sequence header: start code and its eight bytes.
std::string SequenceHeader(int width, int height, int aspect, int rateCode, int bitRate, int buffer)
{
    std::string s("\0\0\x01\xB3", 4);
    s += (char)(width >> 4);
    s += (char)(((width & 0x0F) << 4) | (height >> 8));
    s += (char)(height & 0xFF);
    s += (char)((aspect << 4) | rateCode);
    s += (char)(bitRate >> 10);
    s += (char)((bitRate >> 2) & 0xFF);
    s += (char)(((bitRate & 3) << 6) | 0x20 | (buffer >> 5));
    s += (char)((buffer & 0x1F) << 3);
    return s;
}

const std::string kPackHeader("\0\0\x01\xBA\x21\x00\x01\x00\x01\x80\x00\x01", 12);

std::string Id3(const std::string& title, const std::string& artist, const std::string& album,
                const std::string& year, int genre)
{
    auto field = [](const std::string& s, size_t n) { return (s + std::string(n, '\0')).substr(0, n); };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + std::string(30, '\0') +
           std::string(1, (char)genre);
}

// MPEG-1 layer III frame headers (128 kbit/s, 44.1 kHz) with empty frames.
std::string Mp3Frames(int count)
{
    std::string frame = std::string("\xFF\xFB\x90\x64", 4) + std::string(413, '\0');
    std::string s;
    for (int i = 0; i < count; ++i)
        s += frame;
    return s;
}

class CContentTypeCheckerTest : public testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }

    // Check of the bytes as a file named with the extension.
    int Check(const std::string& bytes, const char* extension, int complete, __int64 total = 0)
    {
        std::string path = m_folder.File((std::string("file") + extension).c_str());
        orxtest::WriteWholeFile(path, bytes);
        m_text = "untouched";
        m_utf8 = 0;
        return m_checker.Check(extension, path.c_str(), m_text, m_utf8, total, complete);
    }
    int CheckEnd(const std::string& bytes, const char* extension)
    {
        std::string path = m_folder.File("end.mp3");
        orxtest::WriteWholeFile(path, bytes);
        m_text = "untouched";
        return m_checker.CheckEnd(extension, path.c_str(), m_text);
    }

    orxtest::ScratchFolder m_folder{"ctc"};
    CContentTypeChecker m_checker;
    CString m_text;
    BYTE m_utf8 = 0;
};

TEST_F(CContentTypeCheckerTest, ExtensionClasses)
{
    const struct {
        const char* extension;
        bool binary, media, mp3zip;
    } cases[] = {
        {".mp3", true, true, true},   {".MP3", true, true, true},     {".zip", true, false, true},
        {".mpeg", true, true, false}, {".AVI", true, true, false},    {".wav", true, false, false},
        {".m4v", true, false, false}, {".gzip", true, false, false},  {".html", false, false, false},
        {"mp3", false, false, false}, {"", false, false, false},      {".mp3x", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(c.binary, CContentTypeChecker::IsBinaryExtension(c.extension));
        EXPECT_EQ(c.media, CContentTypeChecker::IsMediaExtension(c.extension));
        EXPECT_EQ(c.mp3zip, CContentTypeChecker::IsMp3OrZip(c.extension));
    }
    EXPECT_FALSE(CContentTypeChecker::IsBinaryExtension(NULL));
}

TEST_F(CContentTypeCheckerTest, LengthTexts)
{
    const struct {
        __int64 seconds;
        const char* text;
    } cases[] = {
        {3725, "1 hour(s) 2 min"}, {59, "59 sec"}, {61, "1 min 1 sec"}, {0, "0 sec"}, {-1, "Unknown"},
        {10000LL * 3600, "10000 hour(s) 0 min"}, {10001LL * 3600, " "}, {0x7FFFFFFFFFFFFFFFLL, " "},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.text, CFormatParsing::LengthText(c.seconds)) << c.seconds;
}

TEST_F(CContentTypeCheckerTest, AviDetails)
{
    const std::string junk = Chunk("JUNK", std::string(100, '\0'));
    AviFields noRate, noScale, hours;
    noRate.rate = 0;
    noScale.scale = 0;
    hours.frames = 25 * 3725;
    const struct {
        std::string bytes;
        int expected;
        const char* text;
    } cases[] = {
        {Avi(AviFields(), junk), 0, "AVI: Res. 320x240, 25 samp per sec, Length 10 sec"},
        {Avi(AviFields(), Chunk("LIST", "INFO" + Chunk("ISFT", "x"))), 0,
         "AVI: Res. 320x240, 25 samp per sec, Length 10 sec"},
        {Avi(hours, junk), 0, "AVI: Res. 320x240, 25 samp per sec, Length 1 hour(s) 2 min"},
        {Avi(noRate, junk), 0, "AVI: Res. 320x240, 0 samp per sec, Length Unknown"},
        {Avi(noScale, junk), 0, "AVI: Res. 320x240, 0 samp per sec, Length Unknown"},
        // A following list over 102,400 bytes.
        {Avi(AviFields(), "LIST" + Le32(102401) + "movi"), 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, Check(c.bytes, ".avi", 0));
        if (c.expected == 0) {
            EXPECT_STREQ(c.text, m_text);
        }
    }
}

TEST_F(CContentTypeCheckerTest, AviCutAndDamaged)
{
    const std::string junk = Chunk("JUNK", std::string(100, '\0'));
    const std::string whole = Avi(AviFields(), Chunk("LIST", "INFO" + std::string(40, 'i')) + junk);
    const size_t n = 192;  // the header list: "hdrl", avih chunk (64), strl list (8 + 4 + 64 + 48)
    const size_t m = 44;   // the following INFO list
    ASSERT_EQ(n, (size_t)(BYTE)whole[16] + ((BYTE)whole[17] << 8));
    // Cut at every boundary: not enough data while downloading, not recognised when complete.
    for (size_t keep : {(size_t)0, (size_t)19, (size_t)20, n + 19, n + 20, n + 27, n + 28, n + m + 27}) {
        SCOPED_TRACE(keep);
        EXPECT_EQ(3, Check(whole.substr(0, keep), ".avi", 0));
        EXPECT_EQ(1, Check(whole.substr(0, keep), ".avi", 1));
    }
    EXPECT_EQ(0, Check(whole.substr(0, n + m + 28), ".avi", 0));

    // Offsets: "avih" at 24 with its size at 28, the strl list at 88 with its size at 92.
    const struct {
        size_t at;
        std::string bytes;
        int expected;
        const char* what;
    } changes[] = {
        {0, "RIFX", 1, "RIFF tag"},
        {12, "LIS ", 1, "list tag"},
        {16, Le32(0), 1, "empty list"},
        {16, Le32(102401), 1, "list over the limit"},
        {16, Le32(0xFFFFFFFF), 1, "maximal list size"},
        {28, Le32(0xFFFFFFF8), 1, "avih size wrapping a 32-bit offset"},
        {28, Le32(0x7FFFFFFF), 1, "avih size past the list"},
        {92, Le32(0xFFFFFFFF), 0, "strl size past the list, its header inside"},
        {24, "avix", 1, "no main header"},
        {96, "strX", 1, "no stream list"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        std::string damaged = whole;
        damaged.replace(c.at, c.bytes.size(), c.bytes);
        EXPECT_EQ(c.expected, Check(damaged, ".avi", 1));
    }
    // A header list whose last chunk's data would run past the list: nothing is read beyond it.
    std::string shortList = "RIFF" + Le32(0) + "AVI " + "LIST" + Le32(4 + 8 + 20) + "hdrl" + "avih" + Le32(56) +
                            std::string(20, '\0');
    EXPECT_EQ(1, Check(shortList + junk, ".avi", 1));
}

TEST_F(CContentTypeCheckerTest, WavDetails)
{
    const std::string mono = Fixture("mono.wav");
    const std::string stereo = Fixture("stereo.wav");
    EXPECT_EQ(0, Check(mono, ".wav", 1, (__int64)mono.size()));
    EXPECT_STREQ("WAV: 8000 samp per sec, 16 bits per samp, Length: 3 sec", m_text);
    EXPECT_EQ(0, Check(stereo, ".WAV", 0, 0));
    EXPECT_STREQ("WAV: 44100 samp per sec, 16 bits per samp, Length: 1 sec", m_text);
    // The RIFF size must match the known size of the download.
    EXPECT_EQ(1, Check(mono, ".wav", 1, (__int64)mono.size() + 1));
    // The header arrived, the data not yet.
    EXPECT_EQ(0, Check(mono.substr(0, 44), ".wav", 0, (__int64)mono.size()));
    for (size_t keep : {(size_t)0, (size_t)11, (size_t)12, (size_t)19, (size_t)20, (size_t)35, (size_t)43}) {
        SCOPED_TRACE(keep);
        EXPECT_EQ(3, Check(mono.substr(0, keep), ".wav", 0, (__int64)mono.size()));
        EXPECT_EQ(1, Check(mono.substr(0, keep), ".wav", 1, (__int64)mono.size()));
    }
}

TEST_F(CContentTypeCheckerTest, WavDamaged)
{
    const std::string mono = Fixture("mono.wav");
    const std::string fmt = mono.substr(20, 16);
    auto wav = [](const std::string& chunks) { return "RIFF" + Le32((DWORD)chunks.size() + 4) + "WAVE" + chunks; };
    std::string zeroRate = fmt;
    zeroRate.replace(8, 4, Le32(0));
    const struct {
        std::string bytes;
        int expected;
        const char* text;
    } cases[] = {
        {wav(Chunk("fmt ", zeroRate) + Chunk("data", "abcd")), 0,
         "WAV: 8000 samp per sec, 16 bits per samp, Length: Unknown"},
        {wav(Chunk("LIST", "odd") + std::string(1, '\0') + Chunk("fmt ", fmt) + Chunk("data", "ab")), 0,
         "WAV: 8000 samp per sec, 16 bits per samp, Length: 0 sec"},
        {wav(Chunk("data", "abcd") + Chunk("fmt ", fmt)), 1, "data before the format"},
        {wav(Chunk("fmt ", fmt.substr(0, 14)) + Chunk("data", "ab")), 1, "format too short"},
        {wav("LIST" + Le32(0xFFFFFFF0) + Chunk("fmt ", fmt) + Chunk("data", "ab")), 1, "chunk size past the end"},
        {wav("fmt " + Le32(0xFFFFFFFF) + fmt + Chunk("data", "ab")), 1, "maximal format size"},
        {"RIFF" + Le32(4) + "WAVX", 1, "WAVE tag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, Check(c.bytes, ".wav", 1, 0));
        if (c.expected == 0) {
            EXPECT_STREQ(c.text, m_text);
        }
    }
}

TEST_F(CContentTypeCheckerTest, MpegDetails)
{
    const std::string header = SequenceHeader(352, 288, 1, 3, 2875, 20);
    const std::string fill(12000, '\xFF');
    const char* text = "MPEG: Res. 352x288, 25.0 samp per sec, 2875 bits per samp";
    const struct {
        std::string bytes;
        int complete;
        int expected;
        const char* what;
    } cases[] = {
        {kPackHeader + std::string(100, '\0') + header + fill, 0, 0, "after a pack header"},
        {kPackHeader + header, 1, 0, "a small complete file"},
        {kPackHeader + header, 0, 3, "a small file still downloading"},
        {kPackHeader + fill, 0, 1, "no sequence header"},
        {fill.substr(0, 9990) + header + fill, 0, 1, "header past the first 10,000 bytes"},
        {fill.substr(0, 9990) + header.substr(0, 10), 1, 1, "header cut at the end of a complete file"},
        {SequenceHeader(352, 288, 0, 3, 2875, 20) + fill, 0, 1, "aspect code 0"},
        {SequenceHeader(352, 288, 15, 3, 2875, 20) + fill, 0, 1, "aspect code 15"},
        {SequenceHeader(352, 288, 1, 0, 2875, 20) + fill, 0, 1, "frame rate code 0"},
        {SequenceHeader(352, 288, 1, 9, 2875, 20) + fill, 0, 1, "frame rate code 9"},
        {SequenceHeader(352, 288, 1, 3, 0, 20) + fill, 0, 1, "bit rate 0"},
        {SequenceHeader(352, 288, 1, 3, 2875, 0) + fill, 0, 1, "buffer size 0"},
        {std::string(), 1, 1, "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, Check(c.bytes, ".mpg", c.complete));
        if (c.expected == 0) {
            EXPECT_STREQ(text, m_text);
        }
    }
    EXPECT_EQ(0, Check(SequenceHeader(4095, 4095, 14, 8, 0x3FFFF, 1023) + fill, ".MPEG", 0));
    EXPECT_STREQ("MPEG: Res. 4095x4095, 60.0 samp per sec, 262143 bits per samp", m_text);
    EXPECT_EQ(0, Check(SequenceHeader(720, 480, 2, 4, 100, 1) + fill, ".mpeg", 0));
    EXPECT_STREQ("MPEG: Res. 720x480, 30.0 samp per sec, 100 bits per samp", m_text);
}

TEST_F(CContentTypeCheckerTest, OtherFilesAndMissingOnes)
{
    EXPECT_EQ(0, Check("anything", ".txt", 0));
    EXPECT_STREQ("", m_text);  // no reader for the type: found, with no details
    EXPECT_EQ(3, m_checker.Check(".avi", m_folder.File("missing.avi").c_str(), m_text, m_utf8, 0, 0));
    EXPECT_EQ(0, m_checker.CheckEnd(".mp3", m_folder.File("missing.mp3").c_str(), m_text));
    EXPECT_STREQ("", m_text);
}

// Without the file-type library the MP3 start check recognises nothing; the tag at the end is ours.
TEST_F(CContentTypeCheckerTest, Mp3WithoutTheFileTypeLibrary)
{
    const std::string mp3 = Mp3Frames(20) + Id3("Song", "Band", "", "", 0);
    EXPECT_EQ(1, Check(mp3, ".mp3", 0));
    EXPECT_EQ(1, Check(mp3.substr(0, 10), ".mp3", 0));
    EXPECT_EQ(0, CheckEnd(mp3, ".mp3"));
    EXPECT_STREQ(", Title: Song, Artist: Band", m_text);
}

TEST_F(CContentTypeCheckerTest, Mp3FilesOfLame)
{
    const std::string tagged = Fixture("tagged.mp3");
    EXPECT_EQ(1, Check(tagged, ".mp3", 1));
    const struct {
        const char* file;
        int expected;
        const char* text;
    } cases[] = {
        {"tagged.mp3", 0, ", Title: Real Title, Artist: Real Artist, Album: Real Album, 2004, Genre: Rock"},
        {"genre0.mp3", 0, ", Title: Blues Song"},
        {"untagged.mp3", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(c.expected, CheckEnd(Fixture(c.file), ".mp3"));
        EXPECT_STREQ(c.text, m_text);
    }
}

TEST_F(CContentTypeCheckerTest, Id3v1Tags)
{
    const struct {
        std::string tag;
        int expected;
        const char* text;
    } cases[] = {
        {Id3("Song Title", "The Artist", "An Album", "2003", 17), 0,
         ", Title: Song Title, Artist: The Artist, Album: An Album, 2003, Genre: Rock"},
        {Id3("Only", "", "", "", 0), 0, ", Title: Only"},                       // genre 0: none
        {Id3("", "", "", "", 125), 0, ", Genre: Dance Hall"},
        {Id3("", "", "", "", 126), 0, ""},
        {Id3("", "", "", "", 255), 0, ""},
        {Id3("Blank   \t", " ", "", "99  ", 1), 0, ", Title: Blank, 99, Genre: Classic Rock"},
        {Id3(std::string(30, 'T'), std::string(30, 'A'), std::string(30, 'L'), "1234", 2), 0, nullptr},
        {Id3("a\x01" "b\nc", "", "", "", 0), 0, ", Title: a b c"},
        {"TAX" + Id3("x", "", "", "", 0).substr(3), 1, ""},
        {Id3("x", "", "", "", 0).substr(1), 1, ""},  // 127 bytes: too short for a tag
    };
    const std::string full = ", Title: " + std::string(30, 'T') + ", Artist: " + std::string(30, 'A') +
                             ", Album: " + std::string(30, 'L') + ", 1234, Genre: Country";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "full fields");
        EXPECT_EQ(c.expected, CheckEnd(Mp3Frames(2) + c.tag, ".MP3"));
        if (c.expected == 0) {
            EXPECT_STREQ(c.text ? c.text : full.c_str(), m_text);
        }
    }
    EXPECT_EQ(1, CheckEnd(Id3("x", "", "", "", 0).substr(1), ".mp3"));
    EXPECT_EQ(0, CheckEnd(Mp3Frames(2) + Id3("x", "", "", "", 0), ".wav"));
    EXPECT_STREQ("", m_text);
    EXPECT_EQ(nullptr, CMp3Format::GenreName(0));
    EXPECT_STREQ("Rock", CMp3Format::GenreName(17));
}

} // namespace
