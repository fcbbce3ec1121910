// tests/urlmodel/URLTextTest.cpp
#include "urlmodel/URL.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

struct AddressCase {
    DWORD scheme;
    const char* user;
    const char* password;
    const char* host;
    DWORD port;
    const char* path;
    const char* file;
};

void Fill(URL& url, const AddressCase& c)
{
    url.scheme = c.scheme;
    url.set_userName(c.user);
    url.set_password(c.password);
    url.set_serverName(c.host);
    url.port = c.port;
    url.set_serverPath(c.path);
    url.set_fileName(c.file);
}

TEST(URLTextTest, ToString)
{
    struct Case {
        AddressCase a;
        BOOL withLogin;
        const char* expected;
    } cases[] = {
        {{kUrlSchemeHttp, NULL, NULL, "host", 80, "/dir/", "f.zip"}, TRUE, "http://host/dir/f.zip"},
        {{kUrlSchemeHttp, NULL, NULL, "host", 8080, "/dir/", "f.zip"}, FALSE, "http://host:8080/dir/f.zip"},
        {{kUrlSchemeHttps, "bob", "p@ss", "host", 443, "/", "f?x=1"}, TRUE, "https://bob:p@ss@host/f?x=1"},
        {{kUrlSchemeHttps, "bob", "p@ss", "host", 443, "/", "f?x=1"}, FALSE, "https://host/f?x=1"},
        {{kUrlSchemeFtp, "AnonyMous", "me@x", "ftp.host", 21, "/pub/", "a.txt"}, TRUE, "ftp://ftp.host/pub/a.txt"},
        {{kUrlSchemeFtp, "", "pw", "ftp.host", 2121, NULL, "a.txt"}, TRUE, "ftp://ftp.host:2121/a.txt"},
        {{kUrlSchemeFtp, "u", NULL, "ftp.host", 21, "pub/", "a.txt"}, TRUE, "ftp://u:@ftp.host/pub/a.txt"},
        {{kUrlSchemeMms, NULL, NULL, "media", 1755, "/live/", "s"}, FALSE, "mms://media/live/s"},
        {{kUrlSchemeRtmp, NULL, NULL, "fms", 1935, "app", "clip"}, FALSE, "rtmp://fms/app/clip"},
        {{kUrlSchemeRtmp, NULL, NULL, "fms", 1936, "app/inst/", "clip"}, FALSE, "rtmp://fms:1936/app/inst/clip"},
        {{kUrlSchemeRtmp, NULL, NULL, "fms", 1935, NULL, NULL}, FALSE, "rtmp://fms/"},
        {{9, NULL, NULL, "odd", 1755, "/", "x"}, FALSE, "mms://odd/x"},  // unknown codes read as MMS
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        URL url;
        Fill(url, c.a);
        CString out = "stale";
        EXPECT_STREQ(c.expected, url.ToString(out, c.withLogin));
        EXPECT_STREQ(c.expected, out);
    }
}

TEST(URLTextTest, GetDisplayUrl)
{
    struct Case {
        AddressCase a;
        const wchar_t* expected;
    } cases[] = {
        {{kUrlSchemeHttp, "bob", "secret", "xn--bcher-kva.example", 80, "/d/", "f.zip"},
         L"http://b\x00FC" L"cher.example/d/f.zip"},
        {{kUrlSchemeHttp, NULL, NULL, "www.xn--e1afmkfd.xn--80akhbyknj4f", 8080, "/", "a"},
         L"http://www.\x043F\x0440\x0438\x043C\x0435\x0440.\x0438\x0441\x043F\x044B\x0442\x0430\x043D\x0438\x0435:8080/a"},
        {{kUrlSchemeHttps, NULL, NULL, "xn--mnchen-3ya.de", 443, "/", ""}, L"https://m\x00FCnchen.de/"},
        {{kUrlSchemeHttp, NULL, NULL, "xn--a.example", 80, "/", "x"}, L"http://xn--a.example/x"},  // no decode
        {{kUrlSchemeHttp, NULL, NULL, "plain.xn.example", 80, "/", "x"}, L"http://plain.xn.example/x"},
        {{kUrlSchemeRtmp, NULL, NULL, "fms", 1935, "app", "clip"}, L"rtmp://fms/app/clip"},
        {{kUrlSchemeFtp, "u", "pw", "ftp.host", 21, NULL, "a b.txt"}, L"ftp://ftp.host/a b.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.expected)));
        URL url;
        Fill(url, c.a);
        WideString out;
        url.GetDisplayUrl(out);
        EXPECT_STREQ(c.expected, out.GetText());
        EXPECT_EQ(nullptr, wcsstr(out.GetText(), L"secret"));
    }
}

TEST(URLTextTest, ParseExtraHeaders)
{
    struct Case {
        const char* text;
        BYTE isPost;
        const char* cookie2;
        const char* acceptLanguage;
        const char* postDataType;
    } cases[] = {
        {"Cookie2: $Version=1\r\nAccept-Language: de-DE,de\r\nContent-Type: text/plain\r\n", 1, "$Version=1",
         "de-DE,de", "text/plain"},
        {"Content-Type: application/x-www-form-urlencoded\r\n", 0, "", "", ""},  // not a POST
        {" \t accept-language:\t en\r\n\r\nCookie2: after-empty-line\r\n", 0, "", "en", ""},
        {"X-Other: 1\nCONTENT-TYPE:  multipart/form-data; b=1\n", 1, "", "", "multipart/form-data; b=1"},
        {"Accept-Language: fr\r\nCookie2: no line end", 0, "", "fr", ""},
        // A lone CR ends a value: what follows it never becomes a header line of our request.
        {"Accept-Language: fr\rX-Injected: 1\r\nCookie2: a=1\rSet: 2\n", 0, "a=1", "fr", ""},
        {"Content-Type: text/plain\r\r\nAccept-Language: de\r\n", 1, "", "de", "text/plain"},
        // Another control character (tab aside) makes the value unusable: it is not taken.
        {"Accept-Language: de\x01\r\nCookie2: a\tb\r\n", 0, "a\tb", "", ""},
        {"Accept-Language: de\x7F\r\n", 0, "", "", ""},
        {"", 1, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        URL url;
        url.isPost = c.isPost;
        url.ParseExtraHeaders(c.text);
        EXPECT_STREQ(c.cookie2, url.cookie2);
        EXPECT_STREQ(c.acceptLanguage, url.acceptLanguage);
        EXPECT_STREQ(c.postDataType, url.postDataType);
    }
    URL url;
    url.ParseExtraHeaders(NULL);
    EXPECT_TRUE(url.cookie2.IsEmpty());
}

TEST(URLTextTest, ParseRtmpParams)
{
    struct Case {
        const char* text;
        double capabilities, audioCodecs, videoCodecs, videoFunction;
        __int64 duration;
        const char* userArgs;
        DWORD userArgsLength;
        const char* rtmpApp;
    } cases[] = {
        {"capabilities=15.000000&audioCodecs=3191.000000&videoCodecs=252.000000&videoFunction=1.000000"
         "&duration=12",
         15, 3191, 252, 1, 12, "", 0, ""},
        {"duration=12.9", -1, -1, -1, -1, 12, "", 0, ""},
        // Values a float cannot hold come back whole.
        {"capabilities=16777217.000000&audioCodecs=0.1&videoCodecs=-2&videoFunction=x&duration=123456789012345",
         16777217, 0.1, -2, -1, 123456789012345LL, "", 0, ""},
        {"capabilities=1&audioCodecs=2&videoCodecs=3&videoFunction=4&duration=5&userArgs=AAECAw==&tcUrl="
         "cnRtcDovL2Ztcy5leGFtcGxlL2FwcA==",
         1, 2, 3, 4, 5, "AAECAw==", 4, "rtmp://fms.example/app"},
        {"duration=1e3&userArgs=***", -1, -1, -1, -1, 1000, "***", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        URL url;
        url.capabilities = url.audioCodecs = url.videoCodecs = url.videoFunction = -1;
        url.ParseRtmpParams(c.text);
        EXPECT_EQ(1, url.rtmpParamsParsed);
        EXPECT_DOUBLE_EQ(c.capabilities, url.capabilities);
        EXPECT_DOUBLE_EQ(c.audioCodecs, url.audioCodecs);
        EXPECT_DOUBLE_EQ(c.videoCodecs, url.videoCodecs);
        EXPECT_DOUBLE_EQ(c.videoFunction, url.videoFunction);
        EXPECT_EQ(c.duration, url.duration);
        EXPECT_STREQ(c.userArgs, url.userArgs);
        EXPECT_EQ(c.userArgsLength, url.userArgsLength);
        EXPECT_STREQ(c.rtmpApp, url.rtmpApp);
    }
    URL url;
    url.ParseRtmpParams(NULL);
    EXPECT_EQ(0, url.rtmpParamsParsed);
}

TEST(URLTextTest, RtmpParamsWrittenAreReadBackUnchanged)
{
    URL a;
    a.capabilities = 239;
    a.audioCodecs = 3575;
    a.videoCodecs = 16777217;
    a.videoFunction = 1;
    a.duration = 98765432109LL;
    a.ParseRtmpParams("userArgs=AAECAw==&tcUrl=cnRtcDovL2Ztcy5leGFtcGxlL2FwcA==");
    CString text = a.BuildRtmpParams();
    EXPECT_STREQ("capabilities=239.000000&audioCodecs=3575.000000&videoCodecs=16777217.000000"
                 "&videoFunction=1.000000&duration=98765432109&userArgs=AAECAw==&tcUrl="
                 "cnRtcDovL2Ztcy5leGFtcGxlL2FwcA==",
                 text);
    URL b;
    b.ParseRtmpParams(text);
    EXPECT_EQ(a.capabilities, b.capabilities);
    EXPECT_EQ(a.audioCodecs, b.audioCodecs);
    EXPECT_EQ(a.videoCodecs, b.videoCodecs);
    EXPECT_EQ(a.videoFunction, b.videoFunction);
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(4u, b.userArgsLength);
    EXPECT_EQ(0, std::memcmp(a.userArgsData, b.userArgsData, 4));
    EXPECT_STREQ("rtmp://fms.example/app", b.rtmpApp);

    URL bare;
    EXPECT_STREQ("capabilities=0.000000&audioCodecs=0.000000&videoCodecs=0.000000&videoFunction=0.000000"
                 "&duration=0",
                 bare.BuildRtmpParams());
}

} // namespace
