// tests/engine/Mp3FileTypeTest.cpp
// Runs from a folder of its own with the stand-in file-type library beside it
// (tests/engine/CMakeLists.txt), which fills the MP3 fields of the information record.
#include "engine/CContentTypeChecker.h"
#include "foundation/FixedText.h"
#include "urlmodel/ContentSniffing.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <string>

namespace {

typedef void (*ScriptFunction)(int result, const char* mime, const char* extension, const char* fittingMime,
                               const wchar_t* title, const wchar_t* artist, const wchar_t* track, int length,
                               int bitRate, int sampleRate);
typedef __int64 (*LastTotalFunction)();
typedef DWORD (*LastCountFunction)();

class Mp3FileTypeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        LoadFileTypeLibrary();
        HMODULE library = GetModuleHandleA("orxftype.dll");
        ASSERT_NE(nullptr, library);
        m_script = reinterpret_cast<ScriptFunction>(GetProcAddress(library, "FakeMp3Script"));
        m_lastTotal = reinterpret_cast<LastTotalFunction>(GetProcAddress(library, "FakeMp3LastTotal"));
        m_lastCount = reinterpret_cast<LastCountFunction>(GetProcAddress(library, "FakeMp3LastCount"));
        ASSERT_TRUE(m_script && m_lastTotal && m_lastCount);
    }
    int Check(size_t bytes, int complete = 0, __int64 total = 0, const char* extension = ".mp3")
    {
        std::string path = m_folder.File("song.mp3");
        orxtest::WriteWholeFile(path, std::string(bytes, '\x55'));
        m_text = "untouched";
        m_utf8 = 0;
        return m_checker.Check(extension, path.c_str(), m_text, m_utf8, total, complete);
    }

    orxtest::ScratchFolder m_folder{"mp3"};
    CContentTypeChecker m_checker;
    CString m_text;
    BYTE m_utf8 = 0;
    ScriptFunction m_script = NULL;
    LastTotalFunction m_lastTotal = NULL;
    LastCountFunction m_lastCount = NULL;
};

TEST_F(Mp3FileTypeTest, DetailsAndTagsFromTheLibrary)
{
    const std::wstring longTitle(100, L'x');
    const struct {
        const wchar_t* title;
        const wchar_t* artist;
        const wchar_t* track;
        int length;
        int expected;
        BYTE utf8;
        std::string text;
    } cases[] = {
        {L"Song", L"Band", L"", 185, 5, 1, "MP3: 128kbs, 44Hz, Length: 3 min 5 sec, Title: Song, Artist: Band"},
        // The title already names the artist: it stands alone.
        {L"Band - Song", L"Band", L"", 0, 5, 1, "MP3: 128kbs, 44Hz, Band - Song"},
        {L"Band Song", L"Band", L"", 0, 5, 1, "MP3: 128kbs, 44Hz, Title: Band Song, Artist: Band"},
        {L"", L"Band", L"7", 3725, 5, 1, "MP3: 128kbs, 44Hz, Length: 1 hour(s) 2 min, Artist: Band, Track 7"},
        {L"Song", L"", L"7", 0, 5, 1, "MP3: 128kbs, 44Hz, Title: Song"},
        {L"", L"", L"7", 59, 0, 0, "MP3: 128kbs, 44Hz, Length: 59 sec"},
        {L"L\u00e4uft \u65e5\u672c", L"", L"", 0, 5, 1, "MP3: 128kbs, 44Hz, Title: L\xc3\xa4uft \xe6\x97\xa5\xe6\x9c\xac"},
        // A title filling its field has no end mark: it ends with the field.
        {longTitle.c_str(), L"", L"", 0, 5, 1, "MP3: 128kbs, 44Hz, Title: " + std::string(100, 'x')},
        {L"a\x01\x0a" L"b", L"", L"", 0, 5, 1, "MP3: 128kbs, 44Hz, Title: a  b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m_script(1, "audio/mpeg", "mp3", "", c.title, c.artist, c.track, c.length, 128000, 44100);
        EXPECT_EQ(c.expected, Check(20000));
        EXPECT_EQ(c.utf8, m_utf8);
        EXPECT_STREQ(c.text.c_str(), m_text);
    }
}

TEST_F(Mp3FileTypeTest, LibraryResults)
{
    const struct {
        int result;
        const char* mime;
        const char* extension;
        const char* fitting;
        int bitRate, sampleRate;
        size_t bytes;
        int complete;
        int expected;
        const char* what;
    } cases[] = {
        {2, "audio/mpeg", "MP3", "", 128000, 44100, 20000, 0, 0, "result 2"},
        {3, "audio/mpeg", "mp3", "", 128000, 44100, 4000, 0, 3, "more data wanted and fewer than 5,000 bytes"},
        {3, "audio/mpeg", "mp3", "", 128000, 44100, 4000, 1, 0, "more data wanted of a complete file"},
        {3, "audio/mpeg", "mp3", "", 128000, 44100, 6000, 0, 0, "more data wanted of 5,000 bytes"},
        {0, "audio/mpeg", "mp3", "", 128000, 44100, 20000, 0, 1, "result 0"},
        {4, "audio/mpeg", "mp3", "", 128000, 44100, 20000, 0, 1, "result 4"},
        {-1, "audio/mpeg", "mp3", "", 128000, 44100, 20000, 0, 1, "result -1"},
        {1, "audio/mpeg", "", "", 128000, 44100, 20000, 0, 1, "no extension"},
        {1, "audio/x-mpg", "mpga", "audio/x-mpg", 128000, 44100, 20000, 0, 0, "another extension of MP3's type"},
        {1, "audio/ogg", "ogg", "audio/x-mpg", 128000, 44100, 20000, 0, 1, "another type"},
        {1, "audio/mpeg", "mp3", "", 0, 44100, 20000, 0, 3, "bit rate 0"},
        {1, "audio/mpeg", "mp3", "", 128000, 0, 20000, 0, 3, "sample rate 0"},
        {1, "audio/mpeg", "mp3", "", 128000, 0, 20000, 1, 1, "sample rate 0 of a complete file"},
        {1, "audio/mpeg", "mp3", "", 128000, 44100, 19, 0, 3, "shorter than 20 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_script(c.result, c.mime, c.extension, c.fitting, L"", L"", L"", 0, c.bitRate, c.sampleRate);
        EXPECT_EQ(c.expected, Check(c.bytes, c.complete));
        if (c.expected == 0) {
            EXPECT_STREQ("MP3: 128kbs, 44Hz", m_text);
        }
    }
}

TEST_F(Mp3FileTypeTest, SampleAndTotalSizeHandedOver)
{
    m_script(1, "audio/mpeg", "mp3", "", L"", L"", L"", 0, 320000, 48000);
    EXPECT_EQ(0, Check(20000, 0, 12345678901LL));
    EXPECT_STREQ("MP3: 320kbs, 48Hz", m_text);
    EXPECT_EQ(5000u, m_lastCount());
    EXPECT_EQ(12345678901LL, m_lastTotal());
    EXPECT_EQ(0, Check(300, 1));
    EXPECT_EQ(300u, m_lastCount());
    EXPECT_EQ(0, m_lastTotal());
}

} // namespace
