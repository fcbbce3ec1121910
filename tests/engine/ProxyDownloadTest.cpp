// tests/engine/ProxyDownloadTest.cpp
// Downloads through Debian's tinyproxy: absolute addresses, the proxy's Basic login, a refused
// login, the bypass list of the proxy settings, and https through CONNECT tunnels to nginx, each
// checked in the proxy's own log.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/PROXY.h"
#include "engine/ProxyConnection.h"
#include "engine/SessionManager.h"
#include "engine/SetQvProxy.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SessionRun.h"
#include "tests/support/TestCertificates.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace orxtest;

namespace {

// The download's address is nginx's p.bin, over up to four connections.
struct ProxiedRun : SessionRun {
    ProxiedRun(long id, int port, const std::string& work, const std::string& logPath, PROXY* proxy)
        : SessionRun(id, kUrlSchemeHttp, "127.0.0.1", port, "p.bin", work, logPath, proxy, 4)
    {
    }
};

class ProxyDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        bool (*writePattern)(const std::string&, __int64) = WritePatternFile;
        ASSERT_TRUE(writePattern(nginx.Root() + "p.bin", kSize));
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
        ASSERT_TRUE(OpenGlobalOrxRegKey());
    }
    void TearDown() override
    {
        for (const char* name : {"UseHttpProxy", "HttpProxy", "HttpPort", "HttpUserName", "HttpEncPassword",
                                 "ExceptionProxyServers"})
            RegDeleteValueA(g_orxRegKey, name);
    }
    std::string Target() const { return "GET http://127.0.0.1:" + std::to_string(nginx.Port()) + "/p.bin HTTP/1.1"; }

    static const __int64 kSize = 3 * 1024 * 1024 + 17;
    ScratchFolder folder{"proxydl"};
    NginxPeer nginx{folder.Path()};
};

TEST_F(ProxyDownloadTest, FileComesThroughTheProxyWithItsLogin)
{
    TinyproxyPeer proxy(folder.Path(), "alice", "s3cret");
    std::string error;
    ASSERT_TRUE(proxy.Start(&error)) << error;
    SessionManager d;
    d.SetProxy("127.0.0.1", proxy.Port(), "alice", "s3cret");
    std::string work = folder.File("p.bin");
    WriteDownloadValues(8100, work, 0);
    ProxiedRun run(8100, nginx.Port(), work, folder.File("p.log"), &d.proxy);
    ASSERT_EQ(0, run.Go()) << run.LogText();
    __int64 firstBad = -1;
    EXPECT_TRUE(CheckPatternFile(work, kSize, &firstBad)) << firstBad;
    std::string log = proxy.Log();
    EXPECT_GE(CountOf(log, Target()), 1) << log;
    // Every request nginx saw came through the proxy; the first went without the login, which goes
    // only once the proxy has asked for it.
    EXPECT_EQ(CountOf(nginx.AccessLog(), "GET /p.bin") + 1, CountOf(log, Target())) << nginx.AccessLog();
}

// tinyproxy 1.11 asks for a missing login with 407 and refuses a wrong one with 401.
TEST_F(ProxyDownloadTest, RefusedProxyLoginEndsWithALoginResult)
{
    TinyproxyPeer proxy(folder.Path(), "alice", "s3cret");
    std::string error;
    ASSERT_TRUE(proxy.Start(&error)) << error;
    struct Case {
        const char* user;
        const char* password;
        int result;
    } cases[] = {{NULL, NULL, 30041}, {"alice", "wrong", 30040}};
    long id = 8101;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user ? c.user : "no login");
        SessionManager d;
        if (c.user)
            d.SetProxy("127.0.0.1", proxy.Port(), c.user, c.password);
        else
            d.SetProxy("127.0.0.1", proxy.Port());
        std::string work = folder.File(("q" + std::to_string(id) + ".bin").c_str());
        WriteDownloadValues(id, work, 0);
        ProxiedRun run(id, nginx.Port(), work, folder.File("q.log"), &d.proxy);
        EXPECT_EQ(c.result, run.Go());
        ++id;
    }
    EXPECT_EQ(std::string::npos, nginx.AccessLog().find("GET /p.bin"));
}

TEST_F(ProxyDownloadTest, HostsOfTheBypassListGoDirect)
{
    TinyproxyPeer proxy(folder.Path(), "", "");
    std::string error;
    ASSERT_TRUE(proxy.Start(&error)) << error;
    WriteSettingDword("UseHttpProxy", 1);
    WriteSettingString("HttpProxy", "127.0.0.1");
    WriteSettingString("HttpPort", std::to_string(proxy.Port()).c_str());
    // The listed host first: a proxy log that only grows late cannot make it count.
    for (int bypass = 1; bypass >= 0; --bypass) {
        SCOPED_TRACE(bypass ? "listed" : "not listed");
        WriteSettingString("ExceptionProxyServers", bypass ? "localhost 127.0.0.1" : "localhost");
        SessionManager d;
        ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/", "p.bin", nginx.Port()));
        SetQvProxy(d);
        const int before = CountOf(proxy.Log(), Target());
        std::string work = folder.File(bypass ? "b1.bin" : "b0.bin");
        WriteDownloadValues(8102 + bypass, work, 0);
        ProxiedRun run(8102 + bypass, nginx.Port(), work, folder.File("b.log"), &d.proxy);
        ASSERT_EQ(0, run.Go());
        __int64 firstBad = -1;
        EXPECT_TRUE(CheckPatternFile(work, kSize, &firstBad)) << firstBad;
        const int through = CountOf(proxy.Log(), Target()) - before;
        if (bypass)
            EXPECT_EQ(0, through) << proxy.Log();
        else
            EXPECT_GE(through, 1) << proxy.Log();
    }
}

} // namespace

namespace {

std::string TunnelTarget(int port)
{
    return "CONNECT localhost:" + std::to_string(port) + " HTTP/1.1";
}

class ProxyTunnelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        ASSERT_TRUE(TestCertificates::Get().Ready()) << TestCertificates::Get().Error();
        const std::string& certs = TestCertificates::Get().Folder();
        nginx.UseTls(certs + "server.pem", certs + "server.key");
        // What the server was told of the proxy's login, as the body of a page.
        nginx.At("= /told.txt").Directive("return 200 \"[$http_proxy_authorization]\";");
        nginx.At("= /proxyask.bin").Directive("add_header Proxy-Authenticate \"Basic realm=x\" always;")
            .Directive("return 407;");
        bool (*writePattern)(const std::string&, __int64) = WritePatternFile;
        ASSERT_TRUE(writePattern(nginx.Root() + "t.bin", kSize));
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
    }
    int Run(long id, const char* file, PROXY* proxy, const std::string& work)
    {
        WriteDownloadValues(id, work, 0);
        ProxiedRun run(id, nginx.Port(), work, folder.File("t.log"), proxy);
        run.url.scheme = kUrlSchemeHttps;
        run.url.set_serverName("localhost");  // the name the test certificate is for
        run.url.set_fileName(file);
        return run.Go();
    }
    static const __int64 kSize = 5 * 1024 * 1024 + 3;
    ScratchFolder folder{"proxytls"};
    NginxPeer nginx{folder.Path()};
};

// https through tinyproxy: CONNECT with the proxy's login once asked, TLS inside the tunnel, the
// file whole over several connections (later ones make their tunnels from the session's loop).
TEST_F(ProxyTunnelTest, HttpsComesWholeThroughTunnelsWithTheProxysLogin)
{
    TinyproxyPeer proxy(folder.Path(), "alice", "s3cret");
    std::string error;
    ASSERT_TRUE(proxy.Start(&error)) << error;
    SessionManager d;
    d.SetProxy("127.0.0.1", proxy.Port(), "alice", "s3cret");
    std::string work = folder.File("t.bin");
    ASSERT_EQ(0, Run(8120, "t.bin", &d.proxy, work)) << proxy.Log();
    __int64 firstBad = -1;
    EXPECT_TRUE(CheckPatternFile(work, kSize, &firstBad)) << firstBad;
    const int tunnels = CountOf(proxy.Log(), TunnelTarget(nginx.Port()));
    // One CONNECT was refused for want of the login; every request nginx saw came through a tunnel.
    EXPECT_GE(tunnels, 3) << proxy.Log();
    EXPECT_EQ(tunnels - 1, CountOf(nginx.AccessLog(), "GET /t.bin")) << nginx.AccessLog();
    EXPECT_GE(CountOf(nginx.AccessLog(), " 206 "), 1) << nginx.AccessLog();
}

// The proxy's login goes to the proxy only: the server inside the tunnel never sees it, and a
// server that asks for it is refused.
TEST_F(ProxyTunnelTest, TheProxysLoginNeverGoesIntoTheTunnel)
{
    TinyproxyPeer proxy(folder.Path(), "alice", "s3cret");
    std::string error;
    ASSERT_TRUE(proxy.Start(&error)) << error;
    SessionManager d;
    d.SetProxy("127.0.0.1", proxy.Port(), "alice", "s3cret");
    std::string work = folder.File("told.txt");
    ASSERT_EQ(0, Run(8121, "told.txt", &d.proxy, work)) << proxy.Log();
    std::string told;
    ASSERT_TRUE(ReadWholeFile(work, &told));
    EXPECT_EQ("[]", told);
    EXPECT_EQ(30041, Run(8122, "proxyask.bin", &d.proxy, folder.File("proxyask.bin")));
    EXPECT_EQ(1, CountOf(nginx.AccessLog(), "GET /proxyask.bin")) << nginx.AccessLog();
}

TEST_F(ProxyTunnelTest, AProxyThatRefusesTheTunnelEndsTheRun)
{
    TinyproxyPeer proxy(folder.Path(), "alice", "s3cret");
    std::string error;
    ASSERT_TRUE(proxy.Start(&error)) << error;
    SessionManager d;
    d.SetProxy("127.0.0.1", proxy.Port());  // no login to give when asked
    EXPECT_EQ(30041, Run(8123, "t.bin", &d.proxy, folder.File("r.bin")));
    EXPECT_EQ(1, CountOf(proxy.Log(), TunnelTarget(nginx.Port()))) << proxy.Log();
    EXPECT_EQ("", nginx.AccessLog());
}

} // namespace
