// tests/foundation/SizeTextTest.cpp
#include "foundation/SizeText.h"
#include "foundation/FixedText.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

const __int64 KB = 1024;
const __int64 MB = 1024 * KB;
const __int64 GB = 1024 * MB;

class SizeTextTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }
    void TearDown() override { ResetFixedTextsToEnglish(); }
};

std::string Size(__int64 value, const char* separator = ",")
{
    CString out("old");
    FormatSizeTextWith(value, separator, out);
    return std::string(out);
}

std::string TimeLeft(__int64 seconds)
{
    CString out("old");
    FormatTimeLeftText(seconds, out);
    return std::string(out);
}

// Each unit from its first count, the 1000-1023 counts shown as "0," of the next unit, and the
// hundredths truncated.
TEST_F(SizeTextTest, SizesAtTheBoundariesOfEachUnit)
{
    const struct {
        __int64 value;
        const char* text;
    } cases[] = {
        {0, "0  Bytes"},
        {1, "1  Bytes"},
        {1023, "1023  Bytes"},
        {KB, "1,00  KB"},
        {KB + 1, "1,00  KB"},
        {KB + 511, "1,49  KB"},
        {KB + 512, "1,50  KB"},
        {999 * KB + 1023, "999,99  KB"},
        {1000 * KB, "0,97  MB"},
        {MB - 1, "0,99  MB"},
        {MB, "1,00  MB"},
        {1500000, "1,42  MB"},
        {999 * MB + 1023 * KB + 1023, "999,99  MB"},
        {1000 * MB, "0,97  GB"},
        {GB - 1, "0,99  GB"},
        {GB, "1,00  GB"},
        {4 * GB - 1, "3,99  GB"},
        {4 * GB, "4,00  GB"},
        {4 * GB + 1, "4,00  GB"},
        {5 * GB + 512 * MB, "5,50  GB"},
        {1000 * GB + 10 * MB, "1000,00  GB"},
        {(__int64)1 << 62, "4294967296,00  GB"},
        {INT64_MAX, "8589934591,99  GB"},
        {-1, "-1  Bytes"},
        {-(KB + 512), "-1,50  KB"},
        {INT64_MIN, "-8589934592,00  GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.text, Size(c.value));
    }
}

TEST_F(SizeTextTest, SeparatorAndUnitWordsAreTheUsers)
{
    EXPECT_EQ("1.42  MB", Size(1500000, "."));
    EXPECT_EQ("1' 50  KB", Size(KB + 512, "' "));
    SetFixedText(20577, "Mo");
    SetFixedText(20579, "octets");
    EXPECT_EQ("1,42  Mo", Size(1500000));
    EXPECT_EQ("0  octets", Size(0));

    CString separator = UserDecimalSeparator();
    EXPECT_GE(separator.GetLength(), 1);
    EXPECT_LE(separator.GetLength(), 2);
    char expected[8];
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, expected, 3) > 0) {
        EXPECT_EQ(std::string(expected), std::string(separator));
    }
    CString viaLocale;
    FormatSizeText(1500000, viaLocale);
    EXPECT_EQ(Size(1500000, separator), std::string(viaLocale));
}

TEST_F(SizeTextTest, TimesLeft)
{
    const struct {
        __int64 seconds;
        const char* text;
    } cases[] = {
        {-1, "Unknown"},
        {INT64_MIN, "Unknown"},
        {0, "0 sec"},
        {59, "59 sec"},
        {60, "1 min 0 sec"},
        {61, "1 min 1 sec"},
        {3599, "59 min 59 sec"},
        {3600, "1 hour(s) 0 min"},
        {3600 + 61, "1 hour(s) 1 min"},
        {86400 * 3 + 7 * 60 + 5, "72 hour(s) 7 min"},
        {36000001, "10000 hour(s) 0 min"},  // 10,000 hours still show; only more do not
        {10001LL * 3600, " "},
        {INT64_MAX, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(c.text, TimeLeft(c.seconds));
    }
    SetFixedText(20422, "%d Min. %d Sek.");
    EXPECT_EQ("2 Min. 5 Sek.", TimeLeft(125));
}

TEST_F(SizeTextTest, CallersBuffersAreNeverOverrun)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    FormatTimeLeftText(125, buffer, 4);
    EXPECT_STREQ("2 m", buffer);
    EXPECT_EQ('x', buffer[4]);

    SetFixedText(20579, "a very long unit word from a language file");
    FormatSizeText(5, buffer, sizeof(buffer));
    EXPECT_STREQ("5  a ve", buffer);

    buffer[0] = 'y';
    FormatSizeText(5, buffer, 0);
    EXPECT_EQ('y', buffer[0]);
    FormatTimeLeftText(5, NULL, 10);
}

} // namespace
