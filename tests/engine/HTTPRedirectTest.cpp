// tests/engine/HTTPRedirectTest.cpp
// Redirects followed by a whole run against nginx: the address moves, cookies go where they belong.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>

using namespace orxtest;

namespace {

class HTTPRedirectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        body = std::string(300000, 'r');
        for (size_t i = 0; i < body.size(); i += 997)
            body[i] = (char)('a' + i % 26);
        ASSERT_TRUE(nginx.PutFile("file.bin", body));
        nginx.At("= /moved").Redirect(302, "/file.bin").SetCookie("hop=2; path=/");
        nginx.At("= /away").Redirect(307, NginxPeer::OtherPortUrl("/file.bin"));
        nginx.At("= /othersite").Redirect(302, "http://localhost:{{PORT1}}/file.bin");
        nginx.At("= /loop").Redirect(302, "/loop");
        nginx.At("= /relative/go").Redirect(301, "../file.bin");
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
    }

    int Fetch(const char* path, const char* file, long id)
    {
        work = folder.File(("w" + std::to_string(id) + ".bin").c_str());
        WriteDownloadValues(id, work, 0);
        url.reset(new URL);
        url->scheme = kUrlSchemeHttp;
        url->port = nginx.Port();
        url->set_serverName("127.0.0.1");
        url->set_serverPath(path);
        url->set_fileName(file);
        url->set_userName("anonymous");
        url->set_Cookie("t=1");
        url->userAgent = "Orvex-test";
        url->set_localFileName(work.c_str());
        log.SetLogPath(folder.File("r.log").c_str());
        HTTPSession session(conns, url.get(), &log);
        session.quiet = 1;
        EXPECT_EQ(0, session.SetDownlID(id, 0, 0, 0, 0, NULL));
        int r = session.getFile();
        session.chunks.CloseAllFiles();
        return r;
    }
    std::string Got() const
    {
        std::string data;
        ReadWholeFile(work, &data);
        return data;
    }

    ScratchFolder folder{"redir"};
    NginxPeer nginx{folder.Path()};
    QvErrorHandler log;
    HTTPConnection conns[16];
    std::unique_ptr<URL> url;
    std::string body, work;
};

TEST_F(HTTPRedirectTest, TheAddressMovesAndTheRedirectsCookieGoesWithTheNextRequest)
{
    ASSERT_EQ(0, Fetch("/", "moved", 5301));
    EXPECT_EQ(body, Got());
    EXPECT_STREQ("file.bin", url->fileName);
    // The first request after the redirect carried the download's cookie and the one set on the way.
    EXPECT_NE(std::string::npos, nginx.AccessLog().find("GET /file.bin HTTP/1.1 200 \"-\" 300000 \"t=1; hop=2\""))
        << nginx.AccessLog();
}

TEST_F(HTTPRedirectTest, OtherPortAndRelativeTargets)
{
    ASSERT_EQ(0, Fetch("/", "away", 5302));
    EXPECT_EQ(body, Got());
    EXPECT_EQ((DWORD)nginx.OtherPort(), url->port);
    ASSERT_EQ(0, Fetch("/relative/", "go", 5303));
    EXPECT_EQ(body, Got());
    EXPECT_STREQ("/", url->serverPath);
}

TEST_F(HTTPRedirectTest, TheBrowsersCookieStaysBehindOnAnotherSite)
{
    ASSERT_EQ(0, Fetch("/", "othersite", 5304));
    EXPECT_EQ(body, Got());
    EXPECT_STREQ("localhost", url->serverName);
    EXPECT_EQ(nullptr, url->cookie);
    const std::string access = nginx.AccessLog();
    EXPECT_NE(std::string::npos, access.find("GET /othersite HTTP/1.1 302 \"-\"")) << access;
    EXPECT_NE(std::string::npos, access.find("GET /file.bin HTTP/1.1 200 \"-\" 300000 \"-\"")) << access;
}

TEST_F(HTTPRedirectTest, ALoopEndsAtTheKeepersLimits)
{
    int r = Fetch("/", "loop", 5305);
    EXPECT_TRUE(r == 30046 || r == 30023) << r;
}

} // namespace
