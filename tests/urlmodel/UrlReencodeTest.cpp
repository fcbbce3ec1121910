// tests/urlmodel/UrlReencodeTest.cpp
#include "urlmodel/UrlReencode.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

struct ReencodeCase {
    const char* input;
    const char* reencoded;
    bool unsafe;
};

const ReencodeCase kCases[] = {
    {"http://host/a/b.zip?x=1&y=2#f", "http://host/a/b.zip?x=1&y=2#f", false},
    {"http://host/my file.zip", "http://host/my%20file.zip", true},
    {"http://host/caf\xC3\xA9.zip", "http://host/caf%C3%A9.zip", true},
    {"http://host/a\"<>\\^`{|}b", "http://host/a%22%3C%3E%5C%5E%60%7B%7C%7Db", true},
    {"http://host/t\tn\x01\x7F", "http://host/t%09n%01%7F", true},
    // Needless escapes of safe characters are decoded, in either case of hex digits.
    {"http://host/%41%62%2d%2E%5F%30", "http://host/Ab-._0", false},
    {"http://host/%21%24%27%28%29%2a%2C", "http://host/!$'()*,", false},
    // Escapes of sub-delimiters, delimiters or unsafe characters keep their meaning and spelling.
    {"http://host/a%2Fb%3f%20%25%c3%a9", "http://host/a%2Fb%3f%20%25%c3%a9", false},
    {"http://host/%26%2B%3B%3D%23%3A%40%5B%5D", "http://host/%26%2B%3B%3D%23%3A%40%5B%5D", false},
    {"http://host/%7e%7E%00", "http://host/%7e%7E%00", false},
    // '~' is unsafe in the table; the delimiters and sub-delimiters stand as they are.
    {"http://host/~user/a~b", "http://host/%7Euser/a%7Eb", true},
    {"http://[::1]:80/a;b=c&d+e?f@g#h!$'()*,", "http://[::1]:80/a;b=c&d+e?f@g#h!$'()*,", false},
    // A '%' that starts no escape is itself escaped.
    {"http://host/100%", "http://host/100%25", true},
    {"http://host/%zz%4", "http://host/%25zz%254", true},
    {"", "", false},
};

TEST(UrlReencodeTest, Table)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.input);
        char* out = UrlReencode(c.input);
        ASSERT_NE(nullptr, out);
        EXPECT_STREQ(c.reencoded, out);
        EXPECT_EQ(c.unsafe, UrlHasUnsafeChars(c.input));
        // The re-encoded form never needs another pass.
        EXPECT_FALSE(UrlHasUnsafeChars(out));
        char* again = UrlReencode(out);
        EXPECT_STREQ(out, again);
        std::free(again);
        std::free(out);
    }
}

TEST(UrlReencodeTest, NullText)
{
    EXPECT_EQ(nullptr, UrlReencode(nullptr));
    EXPECT_FALSE(UrlHasUnsafeChars(nullptr));
    UnescapeUrlInPlace(nullptr);
}

TEST(UrlReencodeTest, UnescapeInPlace)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"my%20file%2Ezip", "my file.zip"},
        {"caf%C3%a9", "caf\xC3\xA9"},
        {"a%2Fb%3F", "a/b?"},
        {"100%", "100%"},
        {"%4g%%41", "%4g%A"},
        {"%252F", "%2F"},  // one pass only
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::string buffer = c.input;
        UnescapeUrlInPlace(&buffer[0]);
        EXPECT_STREQ(c.expected, buffer.c_str());
    }
}

} // namespace
