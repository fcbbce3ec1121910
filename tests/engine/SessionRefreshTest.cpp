// tests/engine/SessionRefreshTest.cpp
// When a refresh of an expired address is not even tried, and how a new address text enters the URL.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>

namespace {

struct Fixture {
    URL url;
    QvErrorHandler log;
    HTTPConnection conns[16];
    std::unique_ptr<HTTPSession> session;
    std::string logPath;

    explicit Fixture(const std::string& path) : logPath(path)
    {
        url.scheme = kUrlSchemeHttp;
        url.port = 80;
        url.set_serverName("dl.video.example");
        url.set_serverPath("/files/");
        url.set_fileName("old.zip");
        url.codePage = CP_ACP;
        log.SetLogPath(logPath.c_str());
        session.reset(new HTTPSession(conns, &url, &log));
        session->quiet = 1;
    }
    std::string Log() const
    {
        std::string text;
        orxtest::ReadWholeFile(logPath, &text);
        return text;
    }
};

TEST(SessionRefreshTest, NoPageIsFetchedWhenTheRulesSayNo)
{
    ResetFixedTextsToEnglish();
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    WriteSettingString("VideoSiteHost", "video.example");
    WriteSettingString("NoRefreshHosts", "hosting.example");
    orxtest::ScratchFolder folder("refreshrules");
    // Port 1 on loopback: a page fetch would be tried and logged, never answered.
    const char* page = "http://127.0.0.1:1/page.html";
    struct Case {
        const char* name;
        __int64 firstSize;
        DWORD flags;
        const char* host;
        const char* ownerPage;
        const char* referer;
    } cases[] = {
        {"no first size", 0, 0, "dl.video.example", page, ""},
        {"a flagged link of another site", 1000, 0x40, "dl.other.example", page, ""},
        {"a flagged video link whose page is not the site's", 1000, 0x100, "dl.video.example", page, ""},
        {"a file-hosting host", 1000, 0, "www.hosting.example", page, ""},
        {"neither owner page nor referer", 1000, 0, "dl.other.example", "", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        Fixture f(folder.File(("r" + std::to_string(++n) + ".log").c_str()));
        f.url.FRFileSize = c.firstSize;
        f.url.cFlags = c.flags;
        f.url.set_serverName(c.host);
        f.url.owWPage = c.ownerPage;
        if (*c.referer)
            f.url.set_Referer(c.referer);
        EXPECT_EQ(0, f.session->RefreshExpiredLink()) << c.name;
        EXPECT_EQ(std::string::npos, f.Log().find("Downloading owner web page")) << c.name;
        EXPECT_STREQ("old.zip", f.url.fileName) << c.name;
    }
    RegDeleteValueA(g_orxRegKey, "VideoSiteHost");
    RegDeleteValueA(g_orxRegKey, "NoRefreshHosts");
}

TEST(SessionRefreshTest, AnAddressTextSetsTheWholeAddress)
{
    orxtest::ScratchFolder folder("refreshtext");
    struct Case {
        const char* text;
        DWORD scheme;
        DWORD port;
        const char* host;
        const char* path;
        const char* file;
        BYTE highEscapes;
    } cases[] = {
        {"https://cdn.example.com:8443/a/b/new.zip?sig=1", kUrlSchemeHttps, 8443, "cdn.example.com", "/a/b/",
         "new.zip?sig=1", 0},
        {"http://cdn.example.com/new%E9.zip", kUrlSchemeHttp, 80, "cdn.example.com", "/", "new%E9.zip", 1},
    };
    for (const Case& c : cases) {
        Fixture f(folder.File("t.log"));
        ASSERT_TRUE(f.session->SetUrlFromText(c.text)) << c.text;
        EXPECT_EQ(c.scheme, f.url.scheme) << c.text;
        EXPECT_EQ(c.port, f.url.port) << c.text;
        EXPECT_STREQ(c.host, f.url.serverName) << c.text;
        EXPECT_STREQ(c.path, f.url.serverPath) << c.text;
        EXPECT_STREQ(c.file, f.url.fileName) << c.text;
        EXPECT_EQ(c.highEscapes, f.url.hasHighEscapes) << c.text;
    }
    const char* broken[] = {"", "not an address", "http:///x", "http://host:99999/x"};
    for (const char* text : broken) {
        Fixture f(folder.File("b.log"));
        EXPECT_FALSE(f.session->SetUrlFromText(text)) << text;
        EXPECT_STREQ("dl.video.example", f.url.serverName) << text;
        EXPECT_STREQ("old.zip", f.url.fileName) << text;
    }
}

} // namespace
