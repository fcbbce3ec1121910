// tests/engine/HttpAuthorizationTest.cpp
#include <gtest/gtest.h>
#include <string>
#include "engine/HTTPConnection.h"
#include "engine/HttpAuthorization.h"
#include "engine/PROXY.h"
#include "engine/SspiContext.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"

namespace {

TEST(HttpAuthorizationTest, BasicChallengeKeepsBasicAndTakesTheRealm)
{
    struct Case {
        const char* value;
        const char* realm;
    } cases[] = {
        {" Basic realm=\"Files here\"\r\n", "Files here"},
        {"\tbasic charset=\"UTF-8\", realm = plain\r\n", "plain"},
        {"Basic realm=\"\"\r\n", "before"},
        {"Basic\r\n", "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        URL url;
        url.useBasicAuth = 1;
        url.authRealm = "before";
        SspiContext server(&url);
        ProcessWwwAuthenticate(c.value, url, server, 0);
        EXPECT_EQ(1, url.useBasicAuth);
        EXPECT_EQ(std::string(c.realm), (const char*)url.authRealm);
        EXPECT_EQ("", std::string(url.authScheme));
    }
}

TEST(HttpAuthorizationTest, SspiChallengeThenItsContinuation)
{
    URL url;
    url.useBasicAuth = 1;
    SspiContext server(&url);
    ProcessWwwAuthenticate(" NTLM\r\n", url, server, 2);
    EXPECT_EQ(0, url.useBasicAuth);
    EXPECT_EQ("NTLM", std::string(url.authScheme));
    EXPECT_TRUE(server.challenge == NULL);
    server.BeginConversation(server.conversation);  // the first leg went out
    ProcessWwwAuthenticate(" NTLM TlRMTVNTUAACAAAA\r\n", url, server, 2);
    ASSERT_TRUE(server.challenge != NULL);
    EXPECT_EQ("TlRMTVNTUAACAAAA", std::string(server.challenge));
    // An empty token: on connection 0 an empty challenge, elsewhere the end of the exchange.
    ProcessWwwAuthenticate(" NTLM\r\n", url, server, 0);
    ASSERT_TRUE(server.challenge != NULL);
    EXPECT_EQ("", std::string(server.challenge));
    EXPECT_EQ(1, server.conversationStarted);
    ProcessWwwAuthenticate(" NTLM\r\n", url, server, 3);
    EXPECT_TRUE(server.challenge == NULL);
    EXPECT_EQ(0, server.conversationStarted);
}

TEST(HttpAuthorizationTest, ProxyChallengeSetsTheKindAndKeepsNtlm)
{
    URL url;
    PROXY proxy;
    SspiContext side(&url);
    ProcessProxyAuthenticate(" Basic realm=\"proxy\"\r\n", proxy, side, 0);
    EXPECT_EQ(0, proxy.authKind);
    ProcessProxyAuthenticate(" NTLM\r\n", proxy, side, 0);
    EXPECT_EQ(2, proxy.authKind);
    EXPECT_EQ("NTLM", std::string(proxy.schemeText));
    ProcessProxyAuthenticate(" Negotiate\r\n", proxy, side, 0);
    EXPECT_EQ("NTLM", std::string(proxy.schemeText));  // NTLM once offered stays
    std::string longScheme(400, 'N');
    PROXY other;
    ProcessProxyAuthenticate(longScheme.c_str(), other, side, 0);
    EXPECT_EQ(std::string(255, 'N'), std::string(other.schemeText));
}

TEST(HttpAuthorizationTest, BasicGoesOnlyToTheHostItWasStoredFor)
{
    struct Case {
        const char* why;
        const char* host;
        DWORD scheme;
        long port;
        bool allowed;
    } cases[] = {
        {"same address", "files.test", kUrlSchemeHttp, 80, true},
        {"host case", "FILES.test", kUrlSchemeHttp, 80, true},
        {"another host over http", "evil.test", kUrlSchemeHttp, 80, false},
        {"redirect to another host over https", "evil.test", kUrlSchemeHttps, 443, false},
        {"another port", "files.test", kUrlSchemeHttp, 8080, false},
        {"up to https", "files.test", kUrlSchemeHttps, 443, true},
        {"ftp", "files.test", kUrlSchemeFtp, 21, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.allowed, BasicAllowedFor("files.test", kUrlSchemeHttp, 80, c.host, c.scheme, c.port));
    }
    EXPECT_FALSE(BasicAllowedFor("files.test", kUrlSchemeHttps, 443, "files.test", kUrlSchemeHttp, 80));
    EXPECT_FALSE(BasicAllowedFor(NULL, kUrlSchemeHttp, 80, "files.test", kUrlSchemeHttp, 80));
}

TEST(HttpAuthorizationTest, ProxyBasicHeaderCarriesTheProxyName)
{
    URL url;
    SspiContext side(&url);
    CString header;
    int more = 0;
    ASSERT_EQ(1, side.BuildAuthHeader("Basic", NULL, "u", "p", &more, header, "Proxy-Authorization: %s %s\r\n"));
    EXPECT_EQ("Proxy-Authorization: Basic dTpw\r\n", std::string(header));
}

TEST(HttpAuthorizationTest, ConnectionRedirectedToAnotherHostSendsNoBasicLogin)
{
    struct Case {
        const char* host;
        int port;
        int scheme;
        bool line;
    } cases[] = {
        {"files.test", 80, kUrlSchemeHttp, true},     // same host, another path
        {"files.test", 443, kUrlSchemeHttps, true},   // up to https
        {"evil.test", 80, kUrlSchemeHttp, false},
        {"evil.test", 443, kUrlSchemeHttps, false},
        {"files.test", 8080, kUrlSchemeHttp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + std::string(":") + std::to_string(c.port));
        URL url;
        url.scheme = kUrlSchemeHttp;
        url.port = 80;
        url.set_serverName("files.test");
        url.set_userName("alice");
        url.set_password("pw");
        HTTPConnection connection;
        connection.url = &url;
        connection.SetBasicAuthStr();
        EXPECT_EQ("Authorization: Basic YWxpY2U6cHc=\r\n", connection.basicAuth);
        connection.newLocation = new ConnectionTarget{c.host, "/", "a.bin", c.port, c.scheme};
        connection.SetBasicAuthStr();
        EXPECT_EQ(c.line, !connection.basicAuth.empty());
    }
}

} // namespace
