// tests/engine/SetQvProxyTest.cpp
#include <gtest/gtest.h>
#include <string>
#include "engine/SessionManager.h"
#include "engine/SetQvProxy.h"
#include "foundation/SettingsKey.h"
#include "tests/support/ScratchRegistry.h"
#include "urlmodel/EncRegValue.h"
#include "urlmodel/UrlScheme.h"

namespace {

const char* const kValues[] = {"UseFtpProxy", "FtpProxy", "FtpPort", "FtpUserName", "FtpPasword", "FtpEncPassword",
                               "UseHttpProxy", "HttpProxy", "HttpPort", "HttpUserName", "HttpPasword",
                               "HttpEncPassword", "UseHttpsProxy", "HttpsProxy", "HttpsPort", "HttpsUserName",
                               "HttpsPasword", "HttpsEncPassword", "ExceptionProxyServers"};

class SetQvProxyTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        Clean();
    }
    void TearDown() override { Clean(); }
    void Clean()
    {
        for (const char* name : kValues)
            RegDeleteValueA(g_orxRegKey, name);
    }
    // Proxy of one scheme switched on with host and port.
    void Configure(const char* prefix, const char* host, const char* port)
    {
        std::string p(prefix);
        WriteSettingDword(("Use" + p + "Proxy").c_str(), 1);
        WriteSettingString((p + "Proxy").c_str(), host);
        WriteSettingString((p + "Port").c_str(), port);
    }
    static std::string Text(const char* text) { return text ? text : "(none)"; }

    SessionManager download;
};

TEST_F(SetQvProxyTest, EachSchemeTakesItsOwnRow)
{
    Configure("Ftp", "ftp-proxy.test", "2121");
    Configure("Http", "http-proxy.test", "3128");
    Configure("Https", "https-proxy.test", "8443");
    struct Case {
        DWORD scheme;
        const char* host;
        int port;
    } cases[] = {
        {kUrlSchemeFtp, "ftp-proxy.test", 2121},
        {kUrlSchemeHttp, "http-proxy.test", 3128},
        {kUrlSchemeHttps, "https-proxy.test", 8443},
        {kUrlSchemeMms, NULL, 0},
        {kUrlSchemeRtmp, NULL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        ASSERT_EQ(0, download.SetURL(c.scheme, "files.test", "/", "a.bin", -1));
        SetQvProxy(download);
        EXPECT_EQ(Text(c.host), Text(download.proxy.host));
        EXPECT_EQ(c.port, download.proxy.port);
    }
}

TEST_F(SetQvProxyTest, SettingsThatGiveNoProxy)
{
    struct Case {
        const char* why;
        DWORD use;
        const char* host;
        const char* port;
    } cases[] = {
        {"switched off", 0, "proxy.test", "3128"},
        {"no host", 1, "", "3128"},
        {"port 0", 1, "proxy.test", "0"},
        {"port not a number", 1, "proxy.test", "http"},
        {"negative port", 1, "proxy.test", "-5"},
        {"no port", 1, "proxy.test", ""},
        {"port above 65535", 1, "proxy.test", "65616"},  // would wrap to port 80
        {"port 65536", 1, "proxy.test", "65536"},
        {"port of nine digits, cut from a longer text", 1, "proxy.test", "31280000000"},
    };
    ASSERT_EQ(0, download.SetURL(kUrlSchemeHttp, "files.test", "/", "a.bin", -1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        download.SetProxy("stale.test", 1, "u", "p");
        WriteSettingDword("UseHttpProxy", c.use);
        WriteSettingString("HttpProxy", c.host);
        WriteSettingString("HttpPort", c.port);
        SetQvProxy(download);
        EXPECT_EQ("(none)", Text(download.proxy.host));
        EXPECT_EQ("(none)", Text(download.proxy.user));
    }
}

TEST_F(SetQvProxyTest, HostsOfTheBypassListGoDirect)
{
    Configure("Http", "proxy.test", "3128");
    WriteSettingString("ExceptionProxyServers", "intranet.test *.local.test 10.1.*");
    struct Case {
        const char* host;
        bool direct;
    } cases[] = {
        {"intranet.test", true}, {"INTRANET.test", true}, {"a.local.test", true}, {"10.1.2.3", true},
        {"local.test", false},   {"files.test", false},   {"intranet.test.evil", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        ASSERT_EQ(0, download.SetURL(kUrlSchemeHttp, c.host, "/", "a.bin", -1));
        SetQvProxy(download);
        EXPECT_EQ(c.direct ? "(none)" : "proxy.test", Text(download.proxy.host));
    }
}

TEST_F(SetQvProxyTest, LoginFromTheProtectedPassword)
{
    Configure("Http", "proxy.test", "3128");
    WriteSettingString("HttpUserName", "CORP\\alice");
    ASSERT_TRUE(WriteEncRegValue(g_orxRegKey, "HttpPasword", "HttpEncPassword", "s3cret", FALSE));
    ASSERT_EQ(0, download.SetURL(kUrlSchemeHttp, "files.test", "/", "a.bin", -1));
    SetQvProxy(download);
    EXPECT_EQ("proxy.test", Text(download.proxy.host));
    EXPECT_EQ("CORP\\alice", Text(download.proxy.user));
    EXPECT_EQ("s3cret", Text(download.proxy.password));
}

TEST_F(SetQvProxyTest, OldPlainPasswordIsUsedThenStoredProtected)
{
    Configure("Https", "proxy.test", "8080");
    WriteSettingString("HttpsUserName", "bob");
    WriteSettingString("HttpsPasword", "plain-pw");
    ASSERT_EQ(0, download.SetURL(kUrlSchemeHttps, "files.test", "/", "a.bin", -1));
    SetQvProxy(download);
    EXPECT_EQ("plain-pw", Text(download.proxy.password));
    DWORD type = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(g_orxRegKey, "HttpsPasword", NULL, &type, NULL, NULL));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(g_orxRegKey, "HttpsEncPassword", NULL, &type, NULL, NULL));
    EXPECT_EQ((DWORD)REG_NONE, type);
}

TEST_F(SetQvProxyTest, UserWithoutPasswordUsesTheProxyWithoutLogin)
{
    Configure("Http", "proxy.test", "3128");
    WriteSettingString("HttpUserName", "carol");
    ASSERT_EQ(0, download.SetURL(kUrlSchemeHttp, "files.test", "/", "a.bin", -1));
    download.SetProxy("old.test", 1, "old-user", "old-pw");
    download.proxy.authKind = 1;
    SetQvProxy(download);
    EXPECT_EQ("proxy.test", Text(download.proxy.host));
    EXPECT_EQ("(none)", Text(download.proxy.user));
    EXPECT_EQ("(none)", Text(download.proxy.password));
    EXPECT_EQ(0, download.proxy.authKind);
}

TEST_F(SetQvProxyTest, OverlongValuesAreCutToTheirStoredSize)
{
    std::string longHost(400, 'h');
    Configure("Http", longHost.c_str(), "65535abc");
    ASSERT_EQ(0, download.SetURL(kUrlSchemeHttp, "files.test", "/", "a.bin", -1));
    SetQvProxy(download);
    EXPECT_EQ(std::string(255, 'h'), Text(download.proxy.host));
    EXPECT_EQ(65535, download.proxy.port);  // the largest port, read as the number it starts with
}

} // namespace
