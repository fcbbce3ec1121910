// tests/grabber/engine/GrHlpCommandLineTest.cpp
// The helper's three command lines byte for byte, and what CommandLineToArgvW makes of them.
#include "grabber/engine/GrHlpCommandLine.h"
#include <shellapi.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

const HWND kWindow = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x1234AB));  // 1193131

std::vector<std::wstring> Split(const std::wstring& line)
{
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> split;
    for (int i = 0; args && i < count; ++i)
        split.push_back(args[i]);
    LocalFree(args);
    return split;
}

TEST(GrHlpCommandLineTest, PageLineByteForByte)
{
    std::wstring line;
    ASSERT_TRUE(GrHlpPageCommandLine(L"C:\\Prog Files\\OrxGrHlp.exe", kWindow, 3, 17, "C:\\t\\17c.html",
                                     "text/html; charset=utf-8", "http://h/a b.html", line));
    EXPECT_EQ(L"\"C:\\Prog Files\\OrxGrHlp.exe\" /a 2 /w 1193131 /fl 3 /i 17 /fn \"C:\\t\\17c.html\" "
              L"/ct \"text/html; charset=utf-8\" /u \"http://h/a b.html\"",
              line);
}

TEST(GrHlpCommandLineTest, LoginLinesByteForByte)
{
    std::wstring line;
    ASSERT_TRUE(GrHlpLoginCommandLine(L"C:\\P\\OrxGrHlp.exe", kWindow, "C:\\t\\manuallogin.html", "text/html",
                                      "http://h/login", NULL, line));
    EXPECT_EQ(L"\"C:\\P\\OrxGrHlp.exe\" /a 1 /w 1193131 /i 2000000000 /fn \"C:\\t\\manuallogin.html\" "
              L"/ct \"text/html\" /u \"http://h/login\"",
              line);
    const GrHlpLoginTexts texts = {"Login", "Press the OK button when login process completes", "OK", "Cancel"};
    ASSERT_TRUE(GrHlpLoginCommandLine(L"C:\\P\\OrxGrHlp.exe", kWindow, "C:\\t\\manuallogin.html", "text/html",
                                      "http://h/login", &texts, line));
    EXPECT_EQ(L"\"C:\\P\\OrxGrHlp.exe\" /a 1 /w 1193131 /i 2000000000 /fn \"C:\\t\\manuallogin.html\" "
              L"/ct \"text/html\" /u \"http://h/login\" /cp \"Login\" "
              L"/lb \"Press the OK button when login process completes\" /ok \"OK\" /cb \"Cancel\"",
              line);
}

// Paths and texts with quotes and backslashes come back whole, each one argument.
TEST(GrHlpCommandLineTest, QuotedValuesSplitBackWhole)
{
    const std::wstring values[] = {L"plain", L"", L"C:\\folder\\", L"C:\\a\\\\", L"say \"hi\"", L"a\\\"b",
                                   L"x\\\\\" /a 1 /fn \"C:\\evil", L"\\", L"\"", L"trailing \\\\\\"};
    for (const std::wstring& value : values) {
        SCOPED_TRACE(testing::Message() << std::string(value.begin(), value.end()));
        const std::vector<std::wstring> split = Split(L"p.exe " + GrHlpQuoted(value) + L" /a 2");
        ASSERT_EQ(4u, split.size());
        EXPECT_EQ(value, split[1]);
        EXPECT_EQ(L"/a", split[2]);
    }
    const GrHlpLoginTexts texts = {"a \"/a 2\" b", "c:\\", "\\\"", "x"};
    std::wstring line;
    ASSERT_TRUE(GrHlpLoginCommandLine(L"C:\\P Q\\OrxGrHlp.exe", kWindow, "C:\\t\\p.html", "text/html", "http://h/",
                                      &texts, line));
    const std::vector<std::wstring> expected = {L"C:\\P Q\\OrxGrHlp.exe", L"/a", L"1", L"/w", L"1193131", L"/i",
                                                L"2000000000", L"/fn", L"C:\\t\\p.html", L"/ct", L"text/html",
                                                L"/u", L"http://h/", L"/cp", L"a \"/a 2\" b", L"/lb", L"c:\\",
                                                L"/ok", L"\\\"", L"/cb", L"x"};
    EXPECT_EQ(expected, Split(line));
}

// The server's content type and address never carry a quote or a control character into the line.
TEST(GrHlpCommandLineTest, ServerValuesWithQuotesOrControlsRefused)
{
    struct Case {
        const char* type;
        const char* url;
        bool built;
    } cases[] = {
        {"text/html", "http://h/x", true},
        {"text/html\" /fn \"C:\\other.html", "http://h/x", false},
        {"text/html", "http://h/\"x", false},
        {"text/html\r\n", "http://h/x", false},
        {"text/html", "http://h/\tx", false},
        {"text/html", "http://h/\x7Fx", false},
        {"text/html", "http://h/\x01", false},
        {"", "http://h/x", true},
        {"text/html", NULL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << (c.url ? c.url : "(null)"));
        std::wstring line = L"untouched";
        EXPECT_EQ(c.built, GrHlpPageCommandLine(L"p.exe", kWindow, 0, 1, "C:\\f.html", c.type, c.url, line));
        EXPECT_EQ(c.built, GrHlpLoginCommandLine(L"p.exe", kWindow, "C:\\f.html", c.type, c.url, NULL, line));
        if (!c.built) {
            EXPECT_EQ(L"untouched", line);
        }
    }
}

} // namespace
