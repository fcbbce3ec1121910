// tests/dialogs/AddressTextTest.cpp
// The narrow form of a wide address, the clipboard's address (filled by xclip, another X client)
// and the scheme codes of the site logins.
#include "dialogs/AddressText.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XclipClipboard.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>

namespace {

TEST(WideUrlToAnsiTest, SystemCodePageWhenItHoldsTheTextElseEscapedUtf8)
{
    ASSERT_EQ(1252u, GetACP()) << "the cases are written for Windows-1252";
    const struct {
        const wchar_t* address;
        int size;
        const char* expected;  // null: the buffer stays as it was
    } cases[] = {
        {L"http://h.example/a b.zip", 100, "http://h.example/a b.zip"},
        // In the code page: kept as its byte, not escaped.
        {L"http://h.example/caf\x00e9.zip", 100, "http://h.example/caf\xe9.zip"},
        // Cyrillic is not: UTF-8 with its bytes written %XX (and the blank too).
        {L"http://h.example/\x0444 1.zip", 100, "http://h.example/%D1%84%201.zip"},
        // A best-fit mapping (a to a) is no round trip either.
        {L"http://h.example/\x0101.zip", 100, "http://h.example/%C4%81.zip"},
        // Exactly the room for the text and its terminator, and one byte less.
        {L"http://h.example/x", 19, "http://h.example/x"},
        {L"http://h.example/x", 18, nullptr},
        {L"http://h.example/\x0444", 22, nullptr},
        {L"", 10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected ? c.expected : "(unchanged)");
        char buffer[128];
        std::memset(buffer, '#', sizeof(buffer));
        buffer[sizeof(buffer) - 1] = 0;
        WideUrlToAnsi(c.address, buffer, c.size);
        if (c.expected)
            EXPECT_STREQ(c.expected, buffer);
        else
            EXPECT_EQ('#', buffer[0]) << "written although it did not fit";
    }
}

TEST(AddressTextTest, TheFirstLineCountsWhenItBeginsWithAScheme)
{
    const struct {
        const wchar_t* text;
        const wchar_t* line;
        bool address;
    } cases[] = {
        {L"rtmp://media.example/live/stream\r\nmore\r\nlines", L"rtmp://media.example/live/stream", true},
        {L"HTTPS://Files.Example/a.zip\nsecond", L"HTTPS://Files.Example/a.zip", true},
        {L"ftp://x.example/f\rtail", L"ftp://x.example/f", true},
        {L"mms://s.example/v", L"mms://s.example/v", true},
        {L"http://", L"http://", true},
        {L"ftp://", L"ftp://", false},  // six characters: too short
        {L"see http://files.example/a.zip", L"see http://files.example/a.zip", false},
        {L"gopher://old.example/1", L"gopher://old.example/1", false},
        {L"\r\nhttp://files.example/a.zip", L"", false},
        {L"", L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (const char*)std::string(c.line, c.line + wcslen(c.line)).c_str());
        std::wstring line = FirstLineOf(c.text);
        EXPECT_EQ(std::wstring(c.line), line);
        EXPECT_EQ(c.address, IsAddressText(line.c_str()));
    }
}

TEST(AddressTextTest, LoginSchemeCodesAreTheDownloadsOwn)
{
    EXPECT_EQ((DWORD)kUrlSchemeFtp, LoginSchemeCode("FTP"));
    EXPECT_EQ((DWORD)kUrlSchemeHttp, LoginSchemeCode("http"));
    EXPECT_EQ((DWORD)kUrlSchemeHttps, LoginSchemeCode("https"));
    EXPECT_EQ((DWORD)kUrlSchemeMms, LoginSchemeCode("mms"));
    // rtmp logins are rtmp's, not http's.
    EXPECT_EQ((DWORD)kUrlSchemeRtmp, LoginSchemeCode("rtmp"));
}

TEST(AddressTextTest, TheClipboardsFirstLineFromAnotherXClient)
{
    orxtest::ScratchFolder folder("clip");
    // A window of the process: Wine then follows the X clipboard for it.
    HWND window = CreateWindowExA(0, "STATIC", "clipboard", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(window != NULL);
    const struct {
        std::string copied;  // UTF-8, as xclip offers it
        std::wstring line;
        const char* narrow;
        bool address;
    } cases[] = {
        {"rtmp://media.example/live/stream\r\nsecond line\r\n", L"rtmp://media.example/live/stream",
         "rtmp://media.example/live/stream", true},
        {"http://files.example/caf\xc3\xa9.zip\nnext", L"http://files.example/caf\x00e9.zip",
         "http://files.example/caf\xe9.zip", true},
        {"look at http://files.example/a.zip", L"look at http://files.example/a.zip",
         "look at http://files.example/a.zip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.narrow);
        if (!orxtest::CopyWithXclip(folder.Path(), c.copied, "UTF8_STRING"))
            GTEST_SKIP() << "no xclip";
        ASSERT_TRUE(orxtest::WaitForClipboardLine(c.line)) << "the clipboard never held the copied text";
        WideString wide;
        EXPECT_EQ(c.address, GetUrlFromClipboardW(wide));
        EXPECT_EQ(c.line, std::wstring(wide.GetText()));
        CString narrow;
        EXPECT_EQ(c.address, GetUrlFromClipboard(narrow));
        EXPECT_STREQ(c.narrow, narrow);
    }
    DestroyWindow(window);
}

} // namespace
