// tests/urlmodel/TextCodePagesTest.cpp
#include "urlmodel/TextCodePages.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

TEST(TextCodePagesTest, IsUtf8Text)
{
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"", false},
        {"plain ascii.zip", false},
        {"\xD0\xB0.txt", true},                 // 2-byte sequence
        {"\xE2\x82\xAC", true},                 // 3-byte sequence
        {"x\xF0\x9F\x98\x80y", true},           // 4-byte sequence
        {"caf\xE9", false},                     // Latin-1 byte where a lead is expected
        {"\x80" "abc", false},                  // continuation byte as lead
        {"\xF8\x88\x80\x80\x80", false},        // 5-byte lead
        {"\xC3(", false},                       // missing continuation
        {"ab\xE2\x82", false},                  // text ends inside a sequence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, IsUtf8Text(c.text));
    }
    EXPECT_FALSE(IsUtf8Text(NULL));
}

TEST(TextCodePagesTest, ConvertUtf8ToCodePage)
{
    struct Case {
        const char* text;
        UINT codePage;
        const char* expected;
    } cases[] = {
        {"caf\xC3\xA9.txt", 1252, "caf\xE9.txt"},
        {"\xD0\xB0\xD0\xB1", 1251, "\xE0\xE1"},
        {"\xD0\xB0\xD0\xB1", 1252, "\xD0\xB0\xD0\xB1"},   // not in the code page: kept
        {"caf\xE9", 1252, "caf\xE9"},                   // not UTF-8: kept
        {"plain", 1251, "plain"},
        {"caf\xC3\xA9", CP_UTF7, "caf\xC3\xA9"},        // the converted form would be longer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[64];
        std::strcpy(buffer, c.text);
        ConvertUtf8ToCodePage(buffer, c.codePage);
        EXPECT_STREQ(c.expected, buffer);
    }
}

TEST(TextCodePagesTest, ConvertSkipsTextsOf2000UnitsOrMore)
{
    std::string text(2000, 'a');
    text += "\xC3\xA9";
    std::string copy = text;
    ConvertUtf8ToCodePage(&copy[0], 1252);
    EXPECT_EQ(text, copy);
}

} // namespace
