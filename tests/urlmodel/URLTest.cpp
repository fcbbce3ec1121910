// tests/urlmodel/URLTest.cpp
#include "urlmodel/URL.h"
#include "urlmodel/URLTextAllocator.h"
#include "urlmodel/QvErrorHandler.h"
#include "foundation/WindowsVersion.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void* FailingAlloc(size_t)
{
    return NULL;
}

// A record with its own download log in a scratch folder.
class URLTest : public testing::Test {
protected:
    void SetUp() override
    {
        log.SetLogFileName(folder.Path().c_str(), "file.zip", 3);
        url.log = &log;
    }
    void TearDown() override { SetUrlTextAllocator(NULL); }
    std::string LogText()
    {
        std::string text;
        orxtest::ReadWholeFile(folder.File("file_3.log"), &text);
        return text;
    }

    orxtest::ScratchFolder folder{"url"};
    QvErrorHandler log;
    URL url;
};

TEST_F(URLTest, CreationValues)
{
    EXPECT_EQ(NULL, url.serverName);
    EXPECT_EQ(NULL, url.password);
    EXPECT_EQ(0u, url.port);
    EXPECT_EQ((DWORD)kUrlSchemeFtp, url.scheme);
    EXPECT_EQ(1u, url.needER);
    EXPECT_EQ(1, url.useBasicAuth);
    EXPECT_EQ(1, url.earlySecondConnection);
    EXPECT_EQ(url.authScheme, url.authSchemeText);
    EXPECT_EQ(0, url.lastTryDate[0]);
    EXPECT_TRUE(url.extension.IsEmpty());
    EXPECT_TRUE(url.localFileNameW.IsEmpty());
    const char* agents[] = {"Mozilla/4.0 (compatible; MSIE 7.0; Windows 98)",
                            "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)",
                            "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.0)"};
    bool known = false;
    for (const char* a : agents)
        known = known || url.userAgent == a;
    EXPECT_TRUE(known) << (const char*)url.userAgent;
}

TEST(URLUserAgentTest, ChosenByTheWindowsVersion)
{
    const struct {
        DWORD platform, major, minor;
        const char* agent;
    } cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, "Mozilla/4.0 (compatible; MSIE 7.0; Windows 98)"},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, "Mozilla/4.0 (compatible; MSIE 7.0; Windows 98)"},
        {VER_PLATFORM_WIN32_NT, 4, 0, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)"},
        {VER_PLATFORM_WIN32_NT, 5, 2, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)"},
        {VER_PLATFORM_WIN32_NT, 6, 0, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.0)"},
        {VER_PLATFORM_WIN32_NT, 6, 1, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.0)"},
        {VER_PLATFORM_WIN32_NT, 10, 0, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agent);
        ApplyWindowsVersion(c.platform, c.major, c.minor);
        URL url;
        EXPECT_STREQ(c.agent, url.userAgent);
    }
    InitWindowsVersionFlags();
}

struct SetterCase {
    const char* name;
    int (URL::*set)(const char*);
    char* URL::*field;
    const char* failureText;
};

const SetterCase kSetters[] = {
    {"serverName", &URL::set_serverName, &URL::serverName, "URL::set_serverName(): Not enough memory!\n"},
    {"serverPath", &URL::set_serverPath, &URL::serverPath, "URL::set_serverPath(): Not enough memory!\n"},
    {"fileName", &URL::set_fileName, &URL::fileName, "URL::set_fileName(): Not enough memory!\n"},
    {"userName", &URL::set_userName, &URL::userName, "URL::set_userName: Not enough memory!\n"},
    {"password", &URL::set_password, &URL::password, "URL::set_password: Not enough memory!\n"},
    {"referer", &URL::set_Referer, &URL::referer, "URL::set_Referer(): Not enough memory!\n"},
    {"cookie", &URL::set_Cookie, &URL::cookie, "URL::set_Cookie(): Not enough memory!\n"},
    {"localPath", &URL::set_localPath, &URL::localPath, "URL::set_localPath(): Not enough memory!\n"},
    {"description", &URL::set_description, &URL::description, "URL::set_description(): Not enough memory!\n"},
    {"localFileName", &URL::set_localFileName, &URL::localFileName,
     "URL::set_localFileName(): Not enough memory!\n"},
    {"contentType", &URL::set_contentType, &URL::contentType, "URL::set_contentType(): Not enough memory!\n"},
};

TEST_F(URLTest, SettersCopyReplaceAndClear)
{
    for (const SetterCase& c : kSetters) {
        SCOPED_TRACE(c.name);
        char text[] = "/some/value";
        ASSERT_EQ(0, (url.*c.set)(text));
        text[1] = 'X';
        EXPECT_STREQ("/some/value", url.*c.field);
        // The new text may be a part of the current one.
        ASSERT_EQ(0, (url.*c.set)(url.*c.field + 6));
        EXPECT_STREQ("value", url.*c.field);
        ASSERT_EQ(0, (url.*c.set)(NULL));
        EXPECT_EQ(NULL, url.*c.field);
    }
    ASSERT_EQ(0, url.set_serverPath(""));
    EXPECT_EQ(NULL, url.serverPath);
}

TEST_F(URLTest, SetterOutOfMemoryLogsItsTextAndLeavesTheFieldNull)
{
    std::string expected;
    for (const SetterCase& c : kSetters) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, (url.*c.set)("old"));
        SetUrlTextAllocator(FailingAlloc);
        EXPECT_EQ(30011, (url.*c.set)("new"));
        SetUrlTextAllocator(NULL);
        EXPECT_EQ(NULL, url.*c.field);
        expected += c.failureText;
    }
    SetUrlTextAllocator(FailingAlloc);
    EXPECT_EQ(30011, url.set_LastModified("Tue, 15 Nov 1994 08:12:31 GMT", 0));
    EXPECT_EQ(30011, url.set_newLastResult(0, "done", 0, FALSE));
    SetUrlTextAllocator(NULL);
    expected += "URL::set_LastModified(): Not enough memory!\n";
    expected += "URL::set_lastResult(): Not enough memory!\n";
    EXPECT_EQ(expected, LogText());
}

TEST_F(URLTest, ExtensionFollowsTheWideNameElseTheTemporaryName)
{
    url.scheme = kUrlSchemeHttp;
    ASSERT_EQ(0, url.set_localFileName("C:\\data\\song_3\\song.mp3"));
    EXPECT_STREQ(".mp3", url.extension);
    EXPECT_EQ(2, url.contentClassMedia);
    EXPECT_EQ(2, url.contentClassMp3Zip);
    EXPECT_EQ(0, url.contentClassBinary);  // only with a wide name

    ASSERT_EQ(0, url.set_localFileNameW(L"D:\\films.d\\movie.avi"));
    EXPECT_STREQ(".avi", url.extension);
    EXPECT_EQ(2, url.contentClassMedia);
    EXPECT_EQ(1, url.contentClassMp3Zip);
    EXPECT_EQ(2, url.contentClassBinary);

    ASSERT_EQ(0, url.set_localFileName("C:\\data\\x.zip"));
    EXPECT_STREQ(".avi", url.extension);

    // Same extension in another case: only the binary class is taken again, unless it was checked.
    url.contentClassBinary = 3;
    ASSERT_EQ(0, url.set_localFileNameW(L"D:\\films.d\\other.AVI"));
    EXPECT_EQ(3, url.contentClassBinary);
    url.contentClassBinary = 1;
    ASSERT_EQ(0, url.set_localFileNameW(url.localFileNameW.GetText()));
    EXPECT_STREQ(L"D:\\films.d\\other.AVI", url.localFileNameW.GetText());
    EXPECT_EQ(2, url.contentClassBinary);

    ASSERT_EQ(0, url.set_localFileNameW(L"D:\\films.d\\readme"));
    EXPECT_STREQ("", url.extension);
    EXPECT_EQ(1, url.contentClassMedia);
    EXPECT_EQ(1, url.contentClassBinary);
}

TEST_F(URLTest, PostDataIsCopiedWithATrailingZero)
{
    const char body[] = {'a', '=', '1', 0, 'b'};
    url.SetPostData(body, sizeof(body));
    ASSERT_NE(nullptr, url.postData);
    EXPECT_EQ(5u, url.postDataLength);
    EXPECT_EQ(1, url.hasPostData);
    EXPECT_EQ(0, std::memcmp(url.postData, body, 5));
    EXPECT_EQ(0, url.postData[5]);

    url.SetPostData(url.postData + 4, 1);
    EXPECT_EQ(1u, url.postDataLength);
    EXPECT_EQ('b', url.postData[0]);

    SetUrlTextAllocator(FailingAlloc);
    url.SetPostData("x=2", 3);
    SetUrlTextAllocator(NULL);
    EXPECT_EQ(nullptr, url.postData);
    EXPECT_EQ(0u, url.postDataLength);
    EXPECT_EQ(0, url.hasPostData);
}

size_t g_askedFor = 0;

void* RecordingAlloc(size_t size)
{
    g_askedFor = size;
    return std::malloc(size);
}

TEST_F(URLTest, PostDataLengthThatCannotBeHeldLeavesTheBodyUnset)
{
    // length + 1 wrapped to a 0-byte block, which the copy then overran by 4 GB.
    const char body[] = "a=1";
    const DWORD lengths[] = {0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u};
    for (DWORD length : lengths) {
        SCOPED_TRACE(length);
        url.SetPostData("x=1", 3);
        g_askedFor = 1;
        SetUrlTextAllocator(RecordingAlloc);
        url.SetPostData(body, length);
        SetUrlTextAllocator(NULL);
        EXPECT_EQ(1u, g_askedFor);  // no block asked for
        EXPECT_EQ(nullptr, url.postData);
        EXPECT_EQ(0u, url.postDataLength);
        EXPECT_EQ(0, url.hasPostData);
    }
    url.SetPostData(NULL, 0xFFFFFFFFu);  // no bytes: an empty body
    ASSERT_NE(nullptr, url.postData);
    EXPECT_EQ(0u, url.postDataLength);
    EXPECT_EQ(1, url.hasPostData);
}

} // namespace
