// tests/dialogs/BatchSeriesTest.cpp
// The batch download's arithmetic: the pattern guessed from an address, the series and its
// preview, and the local names.
#include "dialogs/BatchSeries.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(BatchSeriesTest, ThePatternGuessedFromAnAddress)
{
    const struct {
        const char* address;
        bool guessed, made;
        const char* pattern;
        int width;
        long to;
    } cases[] = {
        // The first digit past position 10: its run becomes '*', the zeros give the width.
        {"http://host.example/img007.jpg", true, true, "http://host.example/img*.jpg", 3, 1000},
        {"http://host.example/img15.jpg", true, true, "http://host.example/img*.jpg", 1, 100},
        {"http://host.example/img0.jpg", true, true, "http://host.example/img*.jpg", 2, 100},
        {"http://host.example/x0007.jpg", true, true, "http://host.example/x*.jpg", 4, 9999},
        {"http://host.example/img150.jpg", true, true, "http://host.example/img*.jpg", 1, 1000},
        {"http://host.example/img5000.jpg", true, true, "http://host.example/img*.jpg", 1, 10},
        {"http://host.example/a00", true, true, "http://host.example/a*", 3, 1000},
        // Five digits or more, or a '/' after the first digit: unchanged, width 1, to 10.
        {"http://host.example/img12345.jpg", true, false, "http://host.example/img12345.jpg", 1, 10},
        {"http://host.example/2024/photo.jpg", true, false, "http://host.example/2024/photo.jpg", 1, 10},
        // 66 characters or more after a digit that is not near the end: refused; 65 are made.
        {"http://host.example/7aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true, false,
         "http://host.example/7aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 1, 10},
        {"http://host.example/7aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true, true,
         "http://host.example/*aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 1, 10},
        // A digit at position 10 or earlier, or none: no guess at all.
        {"http://h1.example/img7.jpg", false, false, "http://h1.example/img7.jpg", 1, 10},
        {"http://host.example/file.zip", false, false, "http://host.example/file.zip", 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        BatchPatternGuess g = GuessBatchPattern(c.address);
        EXPECT_EQ(c.guessed, g.guessed);
        EXPECT_EQ(c.made, g.made);
        EXPECT_EQ(c.pattern, g.address);
        if (c.guessed) {
            EXPECT_EQ(c.width, g.width);
            EXPECT_EQ(c.to, g.to);
        }
    }
}

TEST(BatchSeriesTest, SeriesRunBetweenTheirBoundsBothIncluded)
{
    const struct {
        long from, to;
        int width;
        std::vector<std::string> values;
    } numbers[] = {
        {5, 5, 1, {"5"}},
        {9, 7, 1, {"9", "8", "7"}},
        {0, 2, 3, {"000", "001", "002"}},
        {98, 101, 0, {"98", "99", "100", "101"}},
        {7, 8, 12, {"0000000007", "0000000008"}},  // at most ten digits
    };
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(c.values, BatchNumberSeries(c.from, c.to, c.width));
    }
    EXPECT_EQ(1002u, BatchNumberSeries(0, 1001, 1).size());
    EXPECT_FALSE(BatchSeriesTooLong(0, 1001));
    EXPECT_FALSE(BatchSeriesTooLong(1001, 0));
    EXPECT_TRUE(BatchSeriesTooLong(0, 1002));
    EXPECT_TRUE(BatchSeriesTooLong(9999, 0));

    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), BatchLetterSeries('a', 'c'));
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), BatchLetterSeries('c', 'a'));
    // Letters are unsigned codes: from 'y' up to e-acute the series counts up, never through the
    // control characters below 'y'.
    std::vector<std::string> wide = BatchLetterSeries('y', 0xE9);
    ASSERT_EQ((size_t)(0xE9 - 'y' + 1), wide.size());
    EXPECT_EQ("y", wide.front());
    EXPECT_EQ("\xe9", wide.back());
    for (const std::string& v : wide)
        EXPECT_GE((unsigned char)v[0], (unsigned char)'y');
}

TEST(BatchSeriesTest, ThePreviewShowsWhatTheSeriesWillBe)
{
    EXPECT_EQ((std::vector<std::string>{"000", "001", "1000"}), BatchNumberPreview(0, 1000, 3));
    EXPECT_EQ((std::vector<std::string>{"9", "8", "7"}), BatchNumberPreview(9, 7, 1));
    EXPECT_EQ((std::vector<std::string>{"5", "5", "5"}), BatchNumberPreview(5, 5, 0));
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), BatchLetterPreview('c', 'a'));
    EXPECT_EQ("http://h.example/img007.jpg", ReplaceAsterisks(std::string("http://h.example/img*.jpg"), "007"));
    EXPECT_EQ(L"a1b1", ReplaceAsterisks(std::wstring(L"a*b*"), std::wstring(L"1")));
    // Boxes: empty is 0, more than the up-down's range is its end.
    EXPECT_EQ(0, ReadBatchNumber("", kBatchMaxNumber));
    EXPECT_EQ(42, ReadBatchNumber("42", kBatchMaxNumber));
    EXPECT_EQ(9999, ReadBatchNumber("4294967297", kBatchMaxNumber));
}

TEST(BatchSeriesTest, LocalNamesTakeTheSeriesBeforeTheFirstDot)
{
    const struct {
        const wchar_t* defaultPath;
        const wchar_t* templatePath;
        const wchar_t* fileName;
    } cases[] = {
        {L"C:\\Down\\img*.jpg", L"C:\\Down\\img*.jpg", L"img*.jpg"},
        {L"C:\\Down\\archive.tar.gz", L"C:\\Down\\archive*.tar.gz", L"archive*.tar.gz"},
        {L"C:\\Down\\README", L"C:\\Down\\README*", L"README*"},
        {L"C:\\Down\\", L"", L""},
    };
    for (const auto& c : cases) {
        std::wstring path, name;
        EXPECT_EQ(*c.fileName != 0, BatchNameTemplate(c.defaultPath, path, name));
        EXPECT_EQ(std::wstring(c.templatePath), path);
        EXPECT_EQ(std::wstring(c.fileName), name);
    }
}

} // namespace
