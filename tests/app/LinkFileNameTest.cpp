// tests/app/LinkFileNameTest.cpp
#include "app/LinkFileName.h"
#include <gtest/gtest.h>

namespace {

TEST(LinkFileNameTest, DecodedFormsAndReplacements)
{
    const struct {
        const char* name;
        const char* address;
        const wchar_t* expected;
    } cases[] = {
        // Escaped UTF-8 of a Chinese character.
        {"UTF-8''%E4%B8%AD.txt", "http://h/", L"\x4E2D.txt"},
        {"utf-8''%E4%B8%AD", "http://h/", L"\x4E2D"},
        // Plain ASCII with an escaped space keeps the escape, whose percent sign becomes '-'.
        {"utf-8''my%20file.zip", "http://h/", L"my-20file.zip"},
        // Raw UTF-8 bytes without '?'.
        {"UTF-8''\xC3\xA9t\xC3\xA9.pdf", "http://h/", L"\x00E9t\x00E9.pdf"},
        // A prefix in another case is no prefix: its apostrophes become underscores.
        {"Utf-8''a.zip", "http://h/", L"Utf-8__a.zip"},
        {"ISO-8859''plain.txt", "http://h/", L"plain.txt"},
        {"ISO-8859-1''plain.txt", "http://h/", L"plain.txt"},
        {"iso-8859-1''plain.txt", "http://h/", L"iso-8859-1__plain.txt"},
        // Nothing after the two apostrophes: the name stays.
        {"ISO-8859-1''", "http://h/", L"ISO-8859-1__"},
        // Without a prefix, escapes are decoded.
        {"a%20b.zip", "http://h/", L"a b.zip"},
        {"a:b/c.zip", "http://h/", L"a-b_c.zip"},
        {"x*?|<>\"\\.bin", "http://h/", L"x-------.bin"},
        {"k=v,w;x'y.txt", "http://h/", L"k_v_w_x_y.txt"},
        {"clip.mp4", "rtmp://h/app/", L"clip.mp4.flv"},
        {"clip.mp4", "RTMP://h/app/", L"clip.mp4.flv"},
        {"clip.FLV", "rtmp://h/app/", L"clip.FLV"},
        {"clip", "rtmp://h/app/", L"clip"},
        {"clip.mp4", "http://h/", L"clip.mp4"},
        // The one sanitiser last: a decoded separator or device name never survives.
        {"..%5C..%5Cevil.exe", "http://h/", L"..-..-evil.exe"},
        {"UTF-8''..%2F..%2Fevil.exe", "http://h/", L"..-2F..-2Fevil.exe"},
        {"%2e%2e", "http://h/", L""},
        {"CON.txt", "http://h/", L"_CON.txt"},
        {"name. . ", "http://h/", L"name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WideString out;
        DecodeLinkFileName(c.name, c.address, out);
        EXPECT_STREQ(c.expected, out.GetText());
    }
}

} // namespace
