// tests/engine/HTTPRedirectTest.cpp
// Redirects followed by a whole run against nginx: the address moves, cookies go where they belong.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/HostingServices.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <cstdlib>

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
        nginx.At("= /getzip").Redirect(302, "/data.zip");
        nginx.At("= /getq").Redirect(302, "/data.zip?x=1");
        // The archive starts as one, so the page-in-place-of-the-file check leaves it alone.
        ASSERT_TRUE(nginx.PutFile("data.zip", "PK\x03\x04" + body.substr(4)));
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

// What the windows hear of a redirect, and when the chosen local name follows the new file.
TEST_F(HTTPRedirectTest, TheLocalNameFollowsANewTypeAndTheWindowsHearOfTheNewAddress)
{
    orxtest::CommandRecorder owner, progress, dialog;
    HWND ownerWnd = owner.Handle(), progressWnd = progress.Handle(), dialogWnd = dialog.Handle();
    const struct {
        const char* name;
        const char* file;
        const char* chosen;
        const char* working;  // name of the working file
        const char* after;
        bool renamed;
    } cases[] = {
        {"another type", "getzip", "getzip.html", "w.bin", "data.zip", true},
        {"a query in the new address", "getq", "getq.html", "w.bin", "getq.html", false},
        {"the working file's own name", "getzip", "getzip.html", "data.zip", "getzip.html", false},
    };
    long id = 5320;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ++id;
        work = folder.File((std::to_string(id) + k.working).c_str());
        const std::string dir = folder.File(std::to_string(id).c_str()) + "\\";
        CreateDirectoryA(dir.c_str(), NULL);
        work = dir + k.working;
        WriteDownloadValues(id, work, 0);
        url.reset(new URL);
        url->scheme = kUrlSchemeHttp;
        url->port = nginx.Port();
        url->set_serverName("127.0.0.1");
        url->set_serverPath("/");
        url->set_fileName(k.file);
        url->set_userName("anonymous");
        url->userAgent = "Orvex-test";
        url->syntheticReferer = 1;
        url->set_localFileName(work.c_str());
        url->set_localFileNameW(WideString((dir + k.chosen).c_str()).GetText());
        log.SetLogPath(folder.File("n.log").c_str());
        owner.Clear();
        progress.Clear();
        dialog.Clear();
        {
            HTTPSession session(conns, url.get(), &log);
            session.quiet = 1;
            session.ownerWnd = &ownerWnd;
            session.progressWnd = &progressWnd;
            session.infoWnd = &dialogWnd;
            ASSERT_EQ(0, session.SetDownlID(id, 0, 0, 0, 0, NULL));
            ASSERT_EQ(0, session.getFile());
            session.chunks.CloseAllFiles();
        }
        owner.PumpPending();
        EXPECT_EQ(dir + k.after, orxtest::Narrow(url->localFileNameW.GetText()));
        auto count = [](const orxtest::CommandRecorder& r, WPARAM idWanted, LPARAM lp) {
            int n = 0;
            for (const auto& m : r.Messages())
                if (m.message == WM_COMMAND && LOWORD(m.wParam) == idWanted && m.lParam == lp)
                    ++n;
            return n;
        };
        EXPECT_EQ(k.renamed ? 1 : 0, count(owner, 5065, id));
        EXPECT_EQ(1, count(owner, 5070, id));  // the referer it made follows the redirect
        EXPECT_EQ(1, count(owner, 5013, id));
        EXPECT_EQ(1, count(dialog, 5013, id));
        EXPECT_EQ(1, count(progress, 5008, 0));
        EXPECT_EQ("http://127.0.0.1:" + std::to_string(nginx.Port()) + "/" + k.file, std::string(url->referer));
        std::string text;
        ReadWholeFile(folder.File("n.log"), &text);
        EXPECT_EQ(strcmp(k.working, "data.zip") != 0, text.find("The server sent new location and new filename") !=
                                                        std::string::npos);
        DeleteFileA(folder.File("n.log").c_str());
    }
}

// The login of a download stays with a redirect only on its own host and port (from http to https
// too, never back), or within one of the two file-hosting services on the same scheme and port.
TEST(RedirectLoginTest, TheLoginStaysOnItsHostOrItsHostingService)
{
    const struct {
        const char* from;  // scheme://host:port of the download
        const char* location;
        bool kept;
    } cases[] = {
        {"http://a.example.com:80", "http://A.EXAMPLE.COM/f.zip", true},
        {"http://a.example.com:80", "http://b.example.com/f.zip", false},
        {"http://a.example.com:80", "https://a.example.com/f.zip", true},
        {"http://a.example.com:80", "http://a.example.com:8080/f.zip", false},
        {"https://a.example.com:443", "http://a.example.com/f.zip", false},
        {"https://a.example.com:443", "https://a.example.com:8443/f.zip", false},
        {"http://dl1.rapidshare.example:80", "http://dl2.rapidshare.example/f.zip", true},
        {"http://dl1.rapidshare.example:80", "http://rapidshare.example/f.zip", true},
        {"http://www.boxfile.example:80", "http://cdn.boxfile.example/f.zip", true},
        {"http://dl1.rapidshare.example:80", "http://cdn.boxfile.example/f.zip", false},
        {"http://dl1.rapidshare.example:80", "http://rapidshare.example.evil.net/f.zip", false},
        {"http://dl1.rapidshare.example:80", "http://evilrapidshare.example/f.zip", false},
        {"http://dl1.rapidshare.example:80", "https://dl2.rapidshare.example/f.zip", false},
        {"http://dl1.rapidshare.example:80", "http://dl2.rapidshare.example:81/f.zip", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.from) + " -> " + k.location);
        const std::string from = k.from;
        const size_t hostAt = from.find("://") + 3, colon = from.rfind(':');
        URL url;
        QvErrorHandler log;
        url.scheme = from.compare(0, 5, "https") == 0 ? kUrlSchemeHttps : kUrlSchemeHttp;
        url.port = std::atoi(from.c_str() + colon + 1);
        url.set_serverName(from.substr(hostAt, colon - hostAt).c_str());
        url.set_serverPath("/");
        url.set_fileName("f.zip");
        url.set_userName("user");
        url.set_password("secret");
        HTTPConnection c;
        c.url = &url;
        c.log = &log;
        c.quiet = 1;
        c.location = k.location;
        ASSERT_EQ(0, c.setNewLocation());
        EXPECT_STREQ(k.kept ? "user" : "anonymous", url.userName);
        EXPECT_EQ(k.kept, c.basicAuth.find("Authorization: Basic") == 0) << c.basicAuth;
    }
}

// The local name a redirected file gets: only for another type, never a page for a finished
// download's choice, and always within its folder.
TEST(RedirectLoginTest, TheRedirectedNameFollowsTheTypeAndStaysInItsFolder)
{
    const struct {
        const char* file;
        bool query;
        BYTE finishedChoice;  // bGICompl
        const wchar_t* chosen;
        const wchar_t* after;
    } cases[] = {
        {"b.zip", false, 0, L"C:\\dl\\a.html", L"C:\\dl\\b.zip"},
        {"b.zip", true, 0, L"C:\\dl\\a.html", L"C:\\dl\\a.html"},
        {"b.html", false, 1, L"C:\\dl\\a.zip", L"C:\\dl\\a.zip"},
        {"b.html", false, 0, L"C:\\dl\\a.zip", L"C:\\dl\\b.html"},
        {"b.zip", false, 0, L"C:\\dl\\a.zip", L"C:\\dl\\a.zip"},
        {"b.zip", false, 0, L"C:\\dl\\noext", L"C:\\dl\\b.zip"},
        {"..%5C..%5Cevil.exe", false, 0, L"C:\\dl\\a.zip", L"C:\\dl\\..-..-evil.exe"},
        {"..\\..\\evil.exe", false, 0, L"C:\\dl\\a.zip", L"C:\\dl\\..-..-evil.exe"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        URL url;
        url.codePage = CP_ACP;
        url.bGICompl = k.finishedChoice;
        url.set_localFileNameW(k.chosen);
        HTTPConnection c;
        c.url = &url;
        c.quiet = 1;
        c.FollowRedirectedName(k.file, k.query);
        EXPECT_STREQ(k.after, url.localFileNameW.GetText());
    }
    // A long name from the redirect is cut to fit the path limit with its folder, keeping its end.
    URL url;
    url.codePage = CP_ACP;
    url.set_localFileNameW(L"C:\\dl\\a.html");
    HTTPConnection c;
    c.url = &url;
    c.quiet = 1;
    c.FollowRedirectedName(std::string(300, 'r') + ".zip", false);
    const std::wstring got = url.localFileNameW.GetText();
    EXPECT_EQ(259u, got.size());
    EXPECT_EQ(0u, got.find(L"C:\\dl\\rrr"));
    EXPECT_EQ(L".zip", got.substr(got.size() - 4));
}

} // namespace
