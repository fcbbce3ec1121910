// tests/dialogs/ProgressTextsTest.cpp
#include "dialogs/ProgressTexts.h"
#include "foundation/FixedText.h"
#include "foundation/SizeText.h"
#include <gtest/gtest.h>
#include <string>

namespace {

class ProgressTextsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }
    void TearDown() override { ResetFixedTextsToEnglish(); }
};

std::string Narrow(const WideString& text)
{
    std::string out;
    for (const wchar_t* p = text.GetText(); p && *p; ++p)
        out += static_cast<char>(*p);
    return out;
}

TEST_F(ProgressTextsTest, SizesInThousandthsWithTwoBlanksBeforeTheUnit)
{
    const struct {
        __int64 bytes;
        const char* text;
    } cases[] = {
        {0, "0  Bytes"},
        {1023, "1023  Bytes"},
        {1024, "1.000  KB"},
        {1536, "1.500  KB"},
        {1023 * 1024, "0.999  MB"},  // 1000 KB or more: the next unit
        {1024000, "0.976  MB"},
        {1048576, "1.000  MB"},
        {1048576 + 512 * 1024, "1.500  MB"},
        {1000LL * 1048576, "0.976  GB"},
        {1073741824LL, "1.000  GB"},
        {5LL * 1073741824 + 1048576 * 512, "5.500  GB"},  // past 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        CString out;
        FormatProgressSizeWith(c.bytes, ".", out);
        EXPECT_EQ(std::string(c.text), std::string(out));
    }
}

TEST_F(ProgressTextsTest, DurationsAsTheWindowShowsThem)
{
    const struct {
        __int64 seconds;
        const char* text;
    } cases[] = {
        {0, "0 sec"},
        {59, "59 sec"},
        {60, "1 min 0 sec"},
        {3600, "1 hour(s) 0 min"},
        {36000000, "10000 hour(s) 0 min"},
        {36003600, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        CString out;
        FormatTimeLeftText(c.seconds, out);
        EXPECT_EQ(std::string(c.text), std::string(out));
    }
}

TEST_F(ProgressTextsTest, LongNamesKeepTheirStartAndExtension)
{
    const std::wstring forty(40, L'n');
    const std::wstring fifty = std::wstring(46, L'a') + L".iso";
    const struct {
        std::wstring name;
        std::string shown;
    } cases[] = {
        {forty, std::string(40, 'n')},
        {fifty, std::string(36, 'a') + "...iso"},
        {std::wstring(41, L'b'), std::string(36, 'b') + "..."},           // no dot
        {std::wstring(40, L'c') + L".", std::string(36, 'c') + "..."},   // nothing after the dot
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        WideString out;
        ShortenDisplayName(c.name.c_str(), out);
        EXPECT_EQ(c.shown, Narrow(out));
    }
}

TEST_F(ProgressTextsTest, TitleCarriesThePercentFromOne)
{
    WideString title;
    FormatProgressTitle(0, L"file.zip", title);
    EXPECT_EQ("file.zip", Narrow(title));
    FormatProgressTitle(42, L"file.zip", title);
    EXPECT_EQ("42% file.zip", Narrow(title));
}

TEST_F(ProgressTextsTest, DownloadedLineWithTwoTruncatedDecimals)
{
    CString out;
    FormatDownloadedLine("1.500  KB", 12.349f, ",", out);
    EXPECT_EQ("1.500  KB  ( 12,34 % )", std::string(out));
    FormatDownloadedLine("0  Bytes", 0.0f, ".", out);
    EXPECT_EQ("0  Bytes  ( 0.00 % )", std::string(out));
}

// An unknown extent or total never divides: the picture gets -1, the bar is left alone.
TEST_F(ProgressTextsTest, PositionsAndBarWithoutDivisionByZero)
{
    const struct {
        int width;
        __int64 position, extent;
        int pixel;
    } pixels[] = {
        {300, 0, 0, -1},
        {300, 10, 0, -1},
        {300, 0, 1000, 0},
        {300, 500, 1000, 150},
        {300, 999, 1000, 299},
        {300, 1000, 1000, 300},
        {640, 3LL << 32, 6LL << 32, 320},  // products past 32 bits
    };
    for (const auto& c : pixels) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(c.pixel, PositionToPixel(c.width, c.position, c.extent));
    }
    EXPECT_EQ(-1, ProgressBarPosition(500, 0));
    EXPECT_EQ(512, ProgressBarPosition(500, 1000));
    EXPECT_EQ(1024, ProgressBarPosition(6LL << 32, 6LL << 32));
}

TEST_F(ProgressTextsTest, TimeLeftOnlyAboveTenBytesPerSecond)
{
    EXPECT_EQ(-1, SecondsLeft(1000, 0, 10));
    EXPECT_EQ(90, SecondsLeft(1000, 10, 11));
    EXPECT_EQ(-1, SecondsLeft(0, 10, 100));       // size not known
    EXPECT_EQ(-1, SecondsLeft(100, 200, 100));    // more than the size
    EXPECT_EQ(-1, SecondsLeftByDuration(60, 0, 1000, 100));  // no position yet
    EXPECT_EQ(10, SecondsLeftByDuration(60, 30, 1000, 100));
}

} // namespace
