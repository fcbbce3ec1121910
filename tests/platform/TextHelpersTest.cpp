// tests/platform/TextHelpersTest.cpp
#include "platform/TextHelpers.h"
#include "foundation/ShellFolders.h"
#include "foundation/WideString.h"
#include "platform/mfc/CString.h"
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(TextHelpers, CaseIsFoldedForAsciiLettersOnly)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"HTTP://Host", "http://host", 0},
        {"", "", 0},
        {NULL, "", 0},
        {"a", "", 1},
        {"", "b", -1},
        {"\xC4rger", "\xE4rger", -1},  // Latin-1 letters are not letters here
        {"[", "a", -1},               // folded to lower case: '[' (0x5B) sorts before 'a'
        {"_", "A", -1},
        {"\xE9", "z", 1},             // unsigned order
        {"abc", "abd", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.a ? c.a : "(null)") << " / " << c.b);
        int r = CompareNoCase(c.a, c.b);
        EXPECT_EQ(c.sign, r < 0 ? -1 : (r > 0 ? 1 : 0));
        EXPECT_EQ(c.sign == 0, EqualsNoCase(c.a, c.b));
        std::wstring wa = c.a ? std::wstring(c.a, c.a + strlen(c.a)) : std::wstring();
        std::wstring wb(c.b, c.b + strlen(c.b));
        for (wchar_t& ch : wa)
            ch = static_cast<unsigned char>(ch);
        for (wchar_t& ch : wb)
            ch = static_cast<unsigned char>(ch);
        r = CompareNoCase(wa.c_str(), wb.c_str());
        EXPECT_EQ(c.sign, r < 0 ? -1 : (r > 0 ? 1 : 0)) << "wide";
    }
    EXPECT_EQ(0, CString("Stra\xC4" "e").CompareNoCase("STRA\xC4" "E"));
    EXPECT_NE(0, CString("\xC4").CompareNoCase("\xE4"));
    EXPECT_STREQ("mixed \xC4", CString("MiXeD \xC4").MakeLower());
}

TEST(TextHelpers, PrefixesAndBoundedCompares)
{
    EXPECT_TRUE(StartsWithNoCase("HTTPS://x", "https://"));
    EXPECT_TRUE(StartsWithNoCase("abc", ""));
    EXPECT_FALSE(StartsWithNoCase("http", "http://"));
    EXPECT_FALSE(StartsWithNoCase(static_cast<const char*>(NULL), "a"));
    EXPECT_TRUE(StartsWithNoCase(L"C:\\PROGRAM FILES\\x", L"c:\\Program Files\\"));
    EXPECT_FALSE(StartsWithNoCase(L"C:\\Prog", L"C:\\Program Files\\"));
    EXPECT_TRUE(EqualsNoCase("WWW.host", "www.other", 4));
    EXPECT_FALSE(EqualsNoCase("ww", "www.", 4)) << "a text that ends early differs";
    EXPECT_FALSE(EqualsNoCase("www.", "ww", 4));
}

TEST(TextHelpers, FinalBackslashKeepsAnEmptyTextEmpty)
{
    struct Case {
        const char* text;
        const char* folder;
    } cases[] = {{"C:\\a", "C:\\a\\"}, {"C:\\a\\", "C:\\a\\"}, {"", ""}, {"\\", "\\"}, {"x/", "x/\\"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CString narrow(c.text);
        AddFinalBackslash(narrow);
        EXPECT_STREQ(c.folder, narrow);
        WideString wide(c.text);
        AddFinalBackslashW(wide);
        EXPECT_EQ(std::wstring(c.folder, c.folder + strlen(c.folder)), wide.GetText());
    }
}

TEST(TextHelpers, FullPaths)
{
    struct Case {
        const char* path;
        bool full;
    } cases[] = {
        {"C:\\", true},   {"z:\\a\\b", true}, {"\\\\server\\share", true}, {"C:", false},
        {"C:a", false},   {"\\a", false},     {"a\\b", false},              {"Orx\\", false},
        {"", false},      {NULL, false},       {"1:\\x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        EXPECT_EQ(c.full, IsFullPath(c.path));
        std::wstring wide = c.path ? std::wstring(c.path, c.path + strlen(c.path)) : std::wstring();
        EXPECT_EQ(c.full, IsFullPath(c.path ? wide.c_str() : static_cast<const wchar_t*>(NULL)));
    }
}

TEST(TextHelpers, DeviceNames)
{
    struct Case {
        const char* name;
        bool device;
    } cases[] = {
        {"CON", true},       {"con.txt", true},   {"Nul .chm", true}, {"aux", true},   {"PRN.x.y", true},
        {"COM1", true},      {"lpt9.chm", true},  {"COM\xB9", true},  {"LPT\xB3.txt", true},
        {"CONIN$", true},    {"conout$.log", true},
        {"COM0", false},     {"COM10", false},    {"CONSOLE", false}, {"xCON", false}, {"", false},
        {"help.chm", false}, {"LPT", false},      {"COM\xB4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.device, IsDeviceName(c.name, strlen(c.name)));
        std::wstring wide;
        for (const char* p = c.name; *p; ++p)
            wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
        EXPECT_EQ(c.device, IsDeviceName(wide.c_str(), wide.size()));
    }
}

} // namespace
