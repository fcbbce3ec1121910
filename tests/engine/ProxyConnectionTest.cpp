// tests/engine/ProxyConnectionTest.cpp
#include <gtest/gtest.h>
#include <string>
#include "engine/PROXY.h"
#include "engine/ProxyConnection.h"
#include "urlmodel/UrlScheme.h"

namespace {

TEST(ProxyRequestAddressTest, SchemeLoginPortAndPath)
{
    struct Case {
        DWORD scheme;
        const char* host;
        long port;
        const char* path;
        const char* file;
        const char* user;
        const char* password;
        bool encoded;
        const char* address;
    } cases[] = {
        {kUrlSchemeHttp, "h.test", 80, "/d/", "a.zip", NULL, NULL, false, "http://h.test/d/a.zip"},
        {kUrlSchemeHttp, "h.test", 8080, "/d/", "a.zip", NULL, NULL, false, "http://h.test:8080/d/a.zip"},
        {kUrlSchemeHttps, "h.test", 443, "/", "a", NULL, NULL, false, "http://h.test:443/a"},
        {kUrlSchemeFtp, "f.test", 21, "/pub/", "a.iso", "anonymous", "x@y", false, "ftp://f.test/pub/a.iso"},
        {kUrlSchemeFtp, "f.test", 80, "/pub/", "a.iso", "anonymous", "", false, "ftp://f.test:80/pub/a.iso"},
        {kUrlSchemeFtp, "f.test", 21, "/", "a", "bob", "", false, "ftp://bob@f.test/a"},
        {kUrlSchemeFtp, "f.test", 21, "/", "a", "bob", "pw", false, "ftp://bob:pw@f.test/a"},
        // A password with "@", ":", "/" and "%" cannot move the request to another host.
        {kUrlSchemeFtp, "f.test", 21, "/", "a", "b:o@b", "p@evil.test/x:%", false,
         "ftp://b%3Ao%40b:p%40evil.test%2Fx%3A%25@f.test/a"},
        {kUrlSchemeFtp, "f.test", 21, "/", "a", "Anonymous", "", false, "ftp://Anonymous@f.test/a"},
        {kUrlSchemeHttp, "h.test", 80, "d", "a b.zip", NULL, NULL, false, "http://h.test/da%20b.zip"},
        {kUrlSchemeHttp, "h.test", 80, NULL, "a b.zip", NULL, NULL, true, "http://h.test/a b.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        CString out;
        EXPECT_EQ(0, MakeProxyRequestAddress(c.scheme, c.host, c.port, c.path, c.file, c.user, c.password, c.encoded,
                                             out));
        EXPECT_EQ(std::string(c.address), (const char*)out);
    }
}

TEST(ProxyBasicLineTest, LineOnlyWithAUser)
{
    PROXY proxy;
    CString line = "old";
    MakeProxyBasicLine(proxy, line);
    EXPECT_EQ("", std::string(line));
    proxy.user = _strdup("Aladdin");
    MakeProxyBasicLine(proxy, line);
    EXPECT_EQ("Proxy-Authorization: Basic QWxhZGRpbjo=\r\n", std::string(line));
    proxy.password = _strdup("open sesame");
    MakeProxyBasicLine(proxy, line);
    EXPECT_EQ("Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n", std::string(line));
}

} // namespace
