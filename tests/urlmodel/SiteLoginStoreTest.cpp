// tests/urlmodel/SiteLoginStoreTest.cpp
#include "urlmodel/SiteLoginStore.h"
#include "foundation/FixedText.h"
#include "urlmodel/EncRegValue.h"
#include "urlmodel/URL.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kPasswords[] = "Software\\OrvexData\\Passwords";

std::string Found(const SiteLoginStore& store, DWORD scheme, const char* server, DWORD port, const char* path,
                  bool groups)
{
    SiteLogin login;
    if (!store.FindLogin(scheme, server, port, path, login, groups))
        return "-";
    return std::string(login.user) + "/" + static_cast<const char*>(login.password);
}

class SiteLoginStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        ResetFixedTextsToEnglish();
    }
};

TEST_F(SiteLoginStoreTest, PatternsGiveTheirLoginOnlyToTheirOwnSchemeHostPortAndPath)
{
    SiteLoginStore store;
    const struct {
        const char* pattern;
        const char* user;
        int saved;
    } patterns[] = {
        {"http://site.example/", "u1", kLoginSaved},
        {"http://site.example/files/", "u2", kLoginSaved},
        {"http://bare.example", "u3", kLoginSaved},
        {"http://dir.example/docs", "u4", kLoginSaved},
        {"http://*.wild.example/", "u5", kLoginSaved},
        {"http://Case.example/", "u6", kLoginSaved},
        {"http://port.example:8080/", "u7", kLoginSaved},
        {"https://secure.example/", "u8", kLoginSaved},
        {"ftp://ftp.example/pub/", "u9", kLoginSaved},
        {"http://mixed.example/", "u10", kLoginSaved},
        {"http://mixed.example/a*/deep/", "u10w", kLoginSaved},
        {"http://http://doubled.example/", "u11", kLoginSaved},
        {"http://dl*.spread.example/", "u12", kLoginSaved},
        {"http://star.example/*.zip", "u13", kLoginSaved},
        {"http://a.*.deep.example/", "u21", kLoginSaved},
        {"http://*.shop.example.co.uk/", "u22", kLoginSaved},
        // a "*" must stand left of a fixed suffix of two whole labels that is not a public suffix:
        // anything else reaches other owners' hosts
        {"http://nohost.example*", "u14", kLoginPatternUnbounded},
        {"http://*/", "u15", kLoginPatternUnbounded},
        {"http://unbounded.*/", "u16", kLoginPatternUnbounded},
        {"http://*tail.example/", "u17", kLoginPatternUnbounded},
        {"http://example*.com/", "u23", kLoginPatternUnbounded},
        {"http://*.com/", "u24", kLoginPatternUnbounded},
        {"http://*.*.com/", "u25", kLoginPatternUnbounded},
        {"http://*.co.uk/", "u26", kLoginPatternUnbounded},
        {"http://*.0.0.1/", "u27", kLoginPatternUnbounded},
        {"http://[*::1]/", "u28", kLoginPatternUnbounded},
        // no scheme, or nothing an address can have: never given out
        {"noscheme.example/", "u18", kLoginPatternNeverMatches},
        {"*.noscheme.example/", "u19", kLoginPatternNeverMatches},
        // a doubled prefix of another scheme than HTTP was never looked up
        {"http://https://twice.example/", "u20", kLoginPatternNeverMatches},
        {"gopher://site.example/", "u29", kLoginPatternNeverMatches},
        {"x*://site.example/", "u30", kLoginPatternNeverMatches},
        {"http://site.example:0/", "u31", kLoginPatternNeverMatches},
        {"http://site.example:65536/", "u32", kLoginPatternNeverMatches},
        {"http://site.example:8x/", "u33", kLoginPatternNeverMatches},
        {"http:///path/", "u34", kLoginPatternNeverMatches},
        {"http://*..example.com/", "u35", kLoginPatternNeverMatches},
    };
    for (const auto& p : patterns) {
        SCOPED_TRACE(p.pattern);
        ASSERT_EQ(p.saved, store.SaveLogin(p.pattern, p.user, "pw"));
        SiteLogin login;
        EXPECT_EQ(p.saved == kLoginSaved, store.Lookup(p.pattern, login));
    }

    const struct {
        DWORD scheme;
        const char* server;
        DWORD port;
        const char* path;
        const char* expected;
    } cases[] = {
        {kUrlSchemeHttp, "site.example", 0, "/files/a.zip", "u2/pw"},
        {kUrlSchemeHttp, "site.example", 80, "/a.zip", "u1/pw"},
        {kUrlSchemeHttp, "site.example", 0, "a.zip", "u1/pw"},
        {kUrlSchemeHttps, "site.example", 0, "/a.zip", "-"},
        {kUrlSchemeHttp, "site.example", 8080, "/a.zip", "-"},
        {kUrlSchemeHttp, "bare.example", 0, "/x", "u3/pw"},
        // a pattern without its final "/" does not reach a longer host
        {kUrlSchemeHttp, "bare.example.attacker.test", 0, "/x", "-"},
        {kUrlSchemeHttp, "bare.examplex", 0, "/x", "-"},
        {kUrlSchemeHttp, "dir.example", 0, "/docs/a.pdf", "u4/pw"},
        {kUrlSchemeHttp, "dir.example", 0, "/docs", "u4/pw"},
        {kUrlSchemeHttp, "dir.example", 0, "/docs?id=1", "u4/pw"},
        {kUrlSchemeHttp, "dir.example", 0, "/docsX/a", "-"},
        {kUrlSchemeHttp, "dl.wild.example", 0, "/x", "u5/pw"},
        {kUrlSchemeHttp, "a.b.wild.example", 0, "/x", "u5/pw"},
        {kUrlSchemeHttps, "dl.wild.example", 0, "/x", "-"},
        {kUrlSchemeHttp, "wild.example", 0, "/x", "-"},
        // a wildcard never reaches from the host into the path
        {kUrlSchemeHttp, "attacker.test", 0, "/x.wild.example/f", "-"},
        {kUrlSchemeHttp, "dl.wild.example.attacker.test", 0, "/", "-"},
        {kUrlSchemeHttp, "case.example", 0, "/a", "-"},
        {kUrlSchemeHttp, "Case.example", 0, "/a", "u6/pw"},
        {kUrlSchemeHttp, "port.example", 8080, "/", "u7/pw"},
        {kUrlSchemeHttp, "port.example", 0, "/", "-"},
        {kUrlSchemeHttps, "secure.example", 443, "/x", "u8/pw"},
        {kUrlSchemeFtp, "ftp.example", 0, "/pub/file", "u9/pw"},
        {kUrlSchemeFtp, "ftp.example", 0, "/public/file", "-"},
        // a plain pattern wins over a longer wildcard one
        {kUrlSchemeHttp, "mixed.example", 0, "/abc/deep/x", "u10/pw"},
        {kUrlSchemeHttp, "doubled.example", 0, "/x", "u11/pw"},
        {kUrlSchemeFtp, "doubled.example", 0, "/x", "-"},
        {kUrlSchemeHttp, "dl1.spread.example", 0, "/x", "u12/pw"},
        {kUrlSchemeHttp, "dl1.evil.spread.example", 0, "/x", "-"},
        {kUrlSchemeHttp, "star.example", 0, "/a/b.zip", "u13/pw"},
        {kUrlSchemeHttp, "star.example", 0, "/a/b.rar", "-"},
        {kUrlSchemeHttp, "nohost.example", 0, "/x", "-"},
        {kUrlSchemeHttp, "nohost.examplefoo", 0, "/x", "-"},
        {kUrlSchemeHttp, "nohost.example.attacker.test", 0, "/x", "-"},
        {kUrlSchemeHttp, "any.test", 0, "/x", "-"},
        {kUrlSchemeHttp, "unbounded.attacker", 0, "/x", "-"},
        {kUrlSchemeHttp, "eviltail.example", 0, "/x", "-"},
        {kUrlSchemeHttp, "noscheme.example", 0, "/x", "-"},
        {kUrlSchemeHttp, "a.noscheme.example", 0, "/x", "-"},
        {kUrlSchemeHttps, "twice.example", 0, "/x", "-"},
        {kUrlSchemeHttp, "twice.example", 0, "/x", "-"},
        {kUrlSchemeHttp, "a.x.deep.example", 0, "/x", "u21/pw"},
        {kUrlSchemeHttp, "A.x.deep.example", 0, "/x", "u21/pw"},
        {kUrlSchemeHttp, "a.x.y.deep.example", 0, "/x", "-"},
        {kUrlSchemeHttp, "b.x.deep.example", 0, "/x", "-"},
        {kUrlSchemeHttp, "dl.shop.example.co.uk", 0, "/x", "u22/pw"},
        {kUrlSchemeHttp, "example-evil.com", 0, "/x", "-"},
        {kUrlSchemeHttp, "evil.com", 0, "/x", "-"},
        {kUrlSchemeHttp, "a.evil.com", 0, "/x", "-"},
        {kUrlSchemeHttp, "alice.co.uk", 0, "/x", "-"},
        {kUrlSchemeHttp, "127.0.0.1", 0, "/x", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + c.path);
        EXPECT_EQ(c.expected, Found(store, c.scheme, c.server, c.port, c.path, true));
    }
}

TEST_F(SiteLoginStoreTest, DoubledSchemePatternsAreTheLastResortOfHttpLookups)
{
    SiteLoginStore store;
    store.SaveLogin("http://http://site.example/", "doubled", "pw");
    EXPECT_EQ(1, store.hasDoubledScheme);
    const struct {
        DWORD scheme;
        const char* server;
        const char* path;
        bool groups;
        const char* expected;
    } cases[] = {
        {kUrlSchemeHttp, "site.example", "/files/a.zip", true, "doubled/pw"},
        {kUrlSchemeHttp, "site.example", "/files/a.zip", false, "-"},
        {kUrlSchemeFtp, "site.example", "/files/a.zip", true, "-"},
        {kUrlSchemeHttps, "site.example", "/files/a.zip", true, "-"},
        {kUrlSchemeHttp, "site.example.attacker.test", "/", true, "-"},
        {kUrlSchemeHttp, "http://site.example", "/", true, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + (c.groups ? " with groups" : ""));
        EXPECT_EQ(c.expected, Found(store, c.scheme, c.server, 0, c.path, c.groups));
    }

    // Any ordinary pattern that covers the address comes first, however long the doubled one is.
    store.SaveLogin("http://site.example/files/", "plain", "pw");
    EXPECT_EQ("plain/pw", Found(store, kUrlSchemeHttp, "site.example", 0, "/files/a.zip", true));
    store.SaveLogin("http://site.example/o*", "wild", "pw");
    EXPECT_EQ("wild/pw", Found(store, kUrlSchemeHttp, "site.example", 0, "/other/a.zip", true));
    EXPECT_EQ("doubled/pw", Found(store, kUrlSchemeHttp, "site.example", 0, "/third/a.zip", true));

    // The flag comes from the stored patterns when the store is loaded.
    SiteLoginStore plain;
    plain.DeleteLogin("http://http://site.example/");
    SiteLoginStore reloaded;
    EXPECT_EQ(0, reloaded.hasDoubledScheme);
    // The editor refuses such a pattern now; older versions stored it.
    orxtest::SetStringValue((std::string(kPasswords) + "\\noscheme.example/").c_str(), "User", "u");
    orxtest::SetStringValue((std::string(kPasswords) + "\\noscheme.example/").c_str(), "Password", "pw");
    SiteLoginStore withSchemeless;
    EXPECT_EQ(1, withSchemeless.hasDoubledScheme);
}

TEST_F(SiteLoginStoreTest, WildcardMatchOfAddressText)
{
    const struct {
        const char* address;
        const char* pattern;
        bool expected;
    } cases[] = {
        {"http://dl.example.com/x", "http://*.example.com/", true},
        {"https://dl.example.com/x", "http://*.example.com/", false},
        {"http://attacker.test/x.example.com/f", "http://*.example.com/", false},
        {"http://dl.example.com/x", "http://dl.example.com/", false},  // no "*": never here
        {"http://DL.Example.com/dir/x", "http://dl.example.com/dir*", true},
        {"ftp://files.example/pub/x", "*://files.example/pub/", true},
        {"ftp://FILES.example/pub/x", "*://files.example/pub/", false},
        {"http://files.example:81/x", "http://files.example:*/", true},
        {"http://files.example/x", "http://files.example:81/*", false},
        {"http://a.b.example.com/x", "http://*.example.com/", true},
        {"http://example.com/x", "http://*.example.com/", false},
        {"http://example-evil.com/x", "http://example*.com/", false},
        {"http://evil.com/x", "http://*.com/", false},
        {"http://a.evil.com/x", "http://*.*.com/", false},
        {"http://alice.co.uk/x", "http://*.co.uk/", false},
        {"http://10.0.0.1/x", "http://*.0.0.1/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " ~ " + c.pattern);
        EXPECT_EQ(c.expected, SiteLoginStore::WildcardMatch(c.address, c.pattern));
    }
}

// Older versions stored patterns whose "*" reaches other owners' hosts: loaded, they give nothing.
TEST_F(SiteLoginStoreTest, UnboundedPatternsLoadedFromTheRegistryGiveNothing)
{
    for (const char* pattern : {"http://example*.com/", "http://*.com/", "http://*.*.com/", "http://*.co.uk/"}) {
        const std::string key = std::string(kPasswords) + "\\" + pattern;
        orxtest::SetStringValue(key.c_str(), "User", "old");
        orxtest::SetStringValue(key.c_str(), "Password", "pw");
    }
    SiteLoginStore store;
    CStringArray patterns;
    store.GetPatterns(patterns);
    EXPECT_EQ(4, patterns.GetSize());
    for (const char* host : {"example-evil.com", "evil.com", "a.evil.com", "www.evil.com", "alice.co.uk"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ("-", Found(store, kUrlSchemeHttp, host, 0, "/f.zip", true));
    }
}

TEST_F(SiteLoginStoreTest, FileHostingGroupsShareTheLoginOfTheService)
{
    SiteLoginStore store;
    store.SaveLogin("http://www.boxfile.example/", "member", "pw");
    EXPECT_EQ("member/pw", Found(store, kUrlSchemeHttp, "dl5.boxfile.example", 0, "/file/1", true));
    EXPECT_EQ("member/pw", Found(store, kUrlSchemeHttps, "dl5.bxf.example", 0, "/file/1", true));
    EXPECT_EQ("-", Found(store, kUrlSchemeHttp, "dl5.boxfile.example", 0, "/file/1", false));
    EXPECT_EQ("-", Found(store, kUrlSchemeHttp, "dl5.unrelated.example", 0, "/file/1", true));
    EXPECT_EQ("-", Found(store, kUrlSchemeHttp, "localhost", 0, "/file/1", true));

    // The bare domain is tried before its www. form, and HTTP before HTTPS.
    store.SaveLogin("https://boxfile.example/", "secure", "pw");
    EXPECT_EQ("member/pw", Found(store, kUrlSchemeHttp, "dl5.boxfile.example", 0, "/", true));
    store.SaveLogin("http://boxfile.example/", "bare", "pw");
    EXPECT_EQ("bare/pw", Found(store, kUrlSchemeHttp, "dl5.boxfile.example", 0, "/", true));

    store.SaveLogin("http://.fileriver-dl.example/", "dot", "pw");
    EXPECT_EQ("dot/pw", Found(store, kUrlSchemeHttp, "x9.fileriver.example", 0, "/", true));

    SiteLoginStore other;
    for (const char* pattern : {"http://www.boxfile.example/", "https://boxfile.example/", "http://boxfile.example/",
                                "http://.fileriver-dl.example/"})
        other.DeleteLogin(pattern);
    other.SaveLogin("https://ssl.rapidshare-de.example/", "ssl", "pw");
    EXPECT_EQ("ssl/pw", Found(other, kUrlSchemeHttps, "rs12.rapidshare.example", 0, "/", true));
    other.SaveLogin("https://ssl.boxfile-cdn.example/", "nossl", "pw");
    EXPECT_EQ("-", Found(other, kUrlSchemeHttps, "dl.bxf.example", 0, "/", true));
}

// Within a group a login goes only to its own scheme, or from http to https, on the scheme's port.
TEST_F(SiteLoginStoreTest, FileHostingGroupsKeepTheSchemeOfTheLogin)
{
    SiteLoginStore store;
    store.SaveLogin("http://www.boxfile.example/", "plain", "pw");
    store.SaveLogin("https://ssl.rapidshare-de.example/", "secure", "pw");
    store.SaveLogin("ftp://www.fileriver.example/", "ftp", "pw");
    const struct {
        DWORD scheme;
        const char* server;
        DWORD port;
        const char* expected;
    } cases[] = {
        {kUrlSchemeHttp, "dl5.boxfile.example", 0, "plain/pw"},
        {kUrlSchemeHttps, "dl5.boxfile.example", 0, "plain/pw"},
        {kUrlSchemeHttps, "dl5.boxfile.example", 443, "plain/pw"},
        {kUrlSchemeFtp, "dl5.boxfile.example", 0, "-"},
        {kUrlSchemeRtmp, "dl5.boxfile.example", 0, "-"},
        {kUrlSchemeMms, "dl5.boxfile.example", 0, "-"},
        {kUrlSchemeHttp, "dl5.boxfile.example", 8080, "-"},
        {kUrlSchemeHttps, "dl5.boxfile.example", 8443, "-"},
        {kUrlSchemeHttps, "rs12.rapidshare.example", 0, "secure/pw"},
        {kUrlSchemeHttp, "rs12.rapidshare.example", 0, "-"},
        {kUrlSchemeFtp, "x9.fileriver.example", 0, "-"},
        {kUrlSchemeHttp, "x9.fileriver.example", 0, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(UrlSchemePrefix(c.scheme)) + c.server + ":" + std::to_string(c.port));
        EXPECT_EQ(c.expected, Found(store, c.scheme, c.server, c.port, "/file/1", true));
    }
}

TEST_F(SiteLoginStoreTest, SavedLoginsAreStoredProtectedAndReadBack)
{
    {
        SiteLoginStore store;
        EXPECT_EQ(kLoginSaved, store.SaveLogin("http://site.example/", "user", "secret"));
    }
    const std::string key = std::string(kPasswords) + "\\http://site.example/";
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, key.c_str(), "User", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), type);
    EXPECT_EQ(std::string("user", 5), data);
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, key.c_str(), "EncPassword", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), type);
    EXPECT_TRUE(IsProtectedBlob(reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())));
    EXPECT_EQ(std::string::npos, data.find("secret"));
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, key.c_str(), "Password", &type, &data));

    SiteLoginStore reloaded;
    SiteLogin login;
    ASSERT_TRUE(reloaded.Lookup("http://site.example/", login));
    EXPECT_STREQ("user", login.user);
    EXPECT_STREQ("secret", login.password);

    reloaded.DeleteLogin("http://site.example/");
    EXPECT_FALSE(reloaded.Lookup("http://site.example/", login));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, key.c_str()));
}

TEST_F(SiteLoginStoreTest, LoadingConvertsPlainPasswordsAndSkipsIncompleteEntries)
{
    const std::string legacy = std::string(kPasswords) + "\\ftp://old.example/";
    orxtest::SetStringValue(legacy.c_str(), "User", "olduser");
    orxtest::SetStringValue(legacy.c_str(), "Password", "oldpw");
    orxtest::SetStringValue((std::string(kPasswords) + "\\http://nouser.example/").c_str(), "Password", "x");
    orxtest::SetStringValue((std::string(kPasswords) + "\\http://nopassword.example/").c_str(), "User", "u");
    const std::string empty = std::string(kPasswords) + "\\http://empty.example/";
    orxtest::SetStringValue(empty.c_str(), "User", "u");
    orxtest::SetStringValue(empty.c_str(), "Password", "");
    // A user text longer than the store reads, without a terminator.
    const std::string longUser = std::string(kPasswords) + "\\http://long.example/";
    {
        HKEY key = NULL;
        RegCreateKeyExA(HKEY_CURRENT_USER, longUser.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
        std::string text(300, 'n');
        RegSetValueExA(key, "User", 0, REG_NONE, reinterpret_cast<const BYTE*>(text.data()), 300);
        RegCloseKey(key);
        orxtest::SetStringValue(longUser.c_str(), "Password", "pw");
    }

    SiteLoginStore store;
    CStringArray patterns;
    store.GetPatterns(patterns);
    EXPECT_EQ(2, patterns.GetSize());
    SiteLogin login;
    ASSERT_TRUE(store.Lookup("ftp://old.example/", login));
    EXPECT_STREQ("olduser", login.user);
    EXPECT_STREQ("oldpw", login.password);
    EXPECT_EQ("olduser/oldpw", Found(store, kUrlSchemeFtp, "old.example", 21, "/pub/a", false));
    ASSERT_TRUE(store.Lookup("http://long.example/", login));
    EXPECT_EQ(259, login.user.GetLength());

    DWORD type = 0;
    std::string data;
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, legacy.c_str(), "Password", &type, &data));
    EXPECT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, legacy.c_str(), "EncPassword", &type, &data));
}

TEST_F(SiteLoginStoreTest, PatternsThatCannotBeKeyNamesAreRefusedNotLostLater)
{
    SiteLoginStore store;
    const std::string prefix = "http://long.example/";
    const std::string fits = prefix + std::string(255 - prefix.size(), 'p');
    const std::string tooLong = fits + "q";
    EXPECT_EQ(kLoginPatternRefused, store.SaveLogin("http://site.example/a\\b", "u", "p"));
    EXPECT_EQ(kLoginPatternRefused, store.SaveLogin(tooLong.c_str(), "u", "p"));
    EXPECT_EQ(kLoginPatternRefused, store.SaveLogin("", "u", "p"));
    EXPECT_EQ(kLoginSaved, store.SaveLogin(fits.c_str(), "u", "p"));
    EXPECT_EQ(kLoginSaved, store.SaveLogin("http://site.example/Files/", "u", "p"));
    // The registry would keep one key for both: refused rather than lost at the next start.
    EXPECT_EQ(kLoginPatternRefused, store.SaveLogin("http://site.example/files/", "v", "q"));
    SiteLogin login;
    EXPECT_FALSE(store.Lookup("http://site.example/a\\b", login));
    EXPECT_FALSE(store.Lookup(tooLong.c_str(), login));
    EXPECT_FALSE(store.Lookup("http://site.example/files/", login));

    SiteLoginStore reloaded;
    EXPECT_TRUE(reloaded.Lookup(fits.c_str(), login));
    EXPECT_TRUE(reloaded.Lookup("http://site.example/Files/", login));
    CStringArray patterns;
    reloaded.GetPatterns(patterns);
    EXPECT_EQ(2, patterns.GetSize());
}

// What the registry cannot give back as it was saved is refused, not changed at the next start.
TEST_F(SiteLoginStoreTest, LoginsAreStoredWholeOrRefused)
{
    const std::string longest(259, 'x');
    const std::string tooLong(260, 'y');
    const struct {
        const char* pattern;
        std::string user;
        std::string password;
        int saved;
    } cases[] = {
        {"http://a.example/", "u", longest, kLoginSaved},
        {"http://b.example/", longest, "pw", kLoginSaved},
        {"http://c.example/", "", "pw", kLoginSaved},
        {"http://d.example/", "u", tooLong, kLoginTextRefused},
        {"http://e.example/", tooLong, "pw", kLoginTextRefused},
        {"http://f.example/", "u", "", kLoginTextRefused},
    };
    {
        SiteLoginStore store;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.pattern);
            EXPECT_EQ(c.saved, store.SaveLogin(c.pattern, c.user.c_str(), c.password.c_str()));
        }
        // A refused change leaves the login that was there.
        ASSERT_EQ(kLoginSaved, store.SaveLogin("http://g.example/", "kept", "pw"));
        EXPECT_EQ(kLoginTextRefused, store.SaveLogin("http://g.example/", "kept", ""));
        SiteLogin login;
        ASSERT_TRUE(store.Lookup("http://g.example/", login));
        EXPECT_STREQ("pw", login.password);
    }
    SiteLoginStore reloaded;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        SiteLogin login;
        ASSERT_EQ(c.saved == kLoginSaved, reloaded.Lookup(c.pattern, login));
        if (c.saved == kLoginSaved) {
            EXPECT_EQ(c.user, static_cast<const char*>(login.user));
            EXPECT_EQ(c.password, static_cast<const char*>(login.password));
        }
        EXPECT_EQ(c.saved == kLoginSaved,
                  orxtest::KeyExists(HKEY_CURRENT_USER, (std::string(kPasswords) + "\\" + c.pattern).c_str()));
    }
}

// A listed download: a controller with its address and login.
class FakeDownload {
public:
    FakeDownload(DWORD scheme, const char* server, const char* path, const char* file, const char* user = "anonymous",
                 const char* password = "DaZodi@")
    {
        manager.SetURL(scheme, server, path, file, -1);
        manager.SetLogin(user, password);
    }
    int SetLogin(const char* user, const char* password) { return manager.SetLogin(user, password); }
    URL& GetUrl() { return manager.url; }
    std::string Login() const { return std::string(manager.url.userName) + "/" + manager.url.password; }
    SessionManager manager;
};

// The downloads array over the fakes it lists.
class FakeDownloads : public CSessionsArray {
public:
    void Add(FakeDownload* download, long id = 0)
    {
        items.emplace_back(download);
        download->manager.id = id;
        CSessionsArray::Add(&download->manager);
    }
    void Insert(int index, FakeDownload* download, long id)
    {
        items.emplace(items.begin() + index, download);
        download->manager.id = id;
        CSessionsArray::InsertAt(index, &download->manager);
    }
    // A removed download stays alive here, so that a test can see whether it was touched.
    FakeDownload* Remove(int index)
    {
        removed.push_back(std::move(items[index]));
        items.erase(items.begin() + index);
        CSessionsArray::RemoveAt(index);
        return removed.back().get();
    }
    std::vector<std::unique_ptr<FakeDownload>> items;
    std::vector<std::unique_ptr<FakeDownload>> removed;
};

class ApplyToDownloadsTest : public SiteLoginStoreTest {
protected:
    void SetUp() override
    {
        SiteLoginStoreTest::SetUp();
        m_store.SaveLogin("http://site.example/", "u1", "p1");
        m_store.SaveLogin("http://site.example/files/", "u2", "p2");
        m_list.Add(new FakeDownload(kUrlSchemeHttp, "site.example", "/files/", "a.zip"), 12);
        m_list.Add(new FakeDownload(kUrlSchemeHttp, "site.example", "/", "b.zip"));
        m_list.Add(new FakeDownload(kUrlSchemeHttp, "site.example", "/files/", "c.zip"));
        m_list.Add(new FakeDownload(kUrlSchemeHttps, "site.example", "/files/", "d.zip"));
        m_list.Add(new FakeDownload(kUrlSchemeHttp, "site.example", "/files/", "e.zip"));
        m_list.Add(new FakeDownload(kUrlSchemeHttp, "site.example.attacker.test", "/files/", "f.zip"));
        m_store.SetDownloads(&m_list);
        m_store.SetQuestion(&m_question);
    }
    std::string Login(int index) { return m_list.items[index]->Login(); }

    // The question as the user answers it, with what the user interface thread may do while the
    // question's modal loop runs.
    class ScriptedQuestion : public YesToAllQuestion {
    public:
        explicit ScriptedQuestion(ApplyToDownloadsTest& test) : m_test(test) {}
        int Ask(HWND owner, const char* text, const char* caption) override
        {
            m_test.texts.push_back(text);
            m_test.captions.push_back(caption);
            m_test.owners.push_back(owner);
            if (m_test.duringQuestion) {
                std::function<void()> action = m_test.duringQuestion;
                m_test.duringQuestion = nullptr;
                action();
            }
            int answer = m_test.answers.empty() ? kClosed : m_test.answers.front();
            if (!m_test.answers.empty())
                m_test.answers.erase(m_test.answers.begin());
            return answer;
        }

    private:
        ApplyToDownloadsTest& m_test;
    };

    SiteLoginStore m_store;
    FakeDownloads m_list;
    ScriptedQuestion m_question{*this};
    std::vector<int> answers;
    std::vector<std::string> texts;
    std::vector<std::string> captions;
    std::vector<HWND> owners;
    std::function<void()> duringQuestion;
};

TEST_F(ApplyToDownloadsTest, AsksForEachDownloadWhoseBestPatternItIs)
{
    answers = {YesToAllQuestion::kYes, YesToAllQuestion::kNo, YesToAllQuestion::kYesToAll};
    m_store.ApplyLoginToDownloads("http://site.example/files/");
    ASSERT_EQ(3u, texts.size());
    EXPECT_EQ("Your download list has the file that will be downloaded from the http://site.example/files/a.zip.\n"
              "Apply these username and password to this download?",
              texts[0]);
    EXPECT_EQ("http://site.example/files/", captions[0]);
    EXPECT_EQ("u2/p2", Login(0));
    EXPECT_EQ("anonymous/DaZodi@", Login(1));
    EXPECT_EQ("anonymous/DaZodi@", Login(2));
    EXPECT_EQ("anonymous/DaZodi@", Login(3));
    EXPECT_EQ("u2/p2", Login(4));
    EXPECT_EQ("anonymous/DaZodi@", Login(5));

    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\12", "User", &type, &data));
    EXPECT_EQ(std::string("u2", 2), data.substr(0, 2));
}

TEST_F(ApplyToDownloadsTest, NoToAllStopsAndAClosedDialogCountsAsNo)
{
    answers = {YesToAllQuestion::kClosed, YesToAllQuestion::kNoToAll};
    m_store.ApplyLoginToDownloads("http://site.example/files/");
    EXPECT_EQ(2u, texts.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ("anonymous/DaZodi@", Login(i)) << i;
    texts.clear();
    m_store.ApplyLoginToDownloads("http://unknown.example/");
    EXPECT_TRUE(texts.empty());
}

TEST_F(ApplyToDownloadsTest, WithoutAQuestionNothingIsApplied)
{
    m_store.SetQuestion(nullptr);
    m_store.ApplyLoginToDownloads("http://site.example/files/");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ("anonymous/DaZodi@", Login(i)) << i;
}

TEST_F(ApplyToDownloadsTest, ResetLeavesLoginsChangedByHand)
{
    answers = {YesToAllQuestion::kYesToAll};
    m_store.ApplyLoginToDownloads("http://site.example/files/");
    m_list.items[2]->SetLogin("typed", "by hand");
    texts.clear();
    answers = {YesToAllQuestion::kYes, YesToAllQuestion::kYes};
    m_store.ResetLoginOfDownloads("http://site.example/files/");
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ("Your download list has the file that will be downloaded from the http://site.example/files/a.zip.\n"
              "Change username and password of this download to \"anonymous\" ?",
              texts[0]);
    EXPECT_EQ("anonymous/DaZodi@", Login(0));
    EXPECT_EQ("typed/by hand", Login(2));
    EXPECT_EQ("anonymous/DaZodi@", Login(4));
}

// The question runs a modal loop: the list may change before the answer comes back.
TEST_F(ApplyToDownloadsTest, DownloadsRemovedOrMovedDuringTheQuestionAreNotTouched)
{
    FakeDownload* first = m_list.items[0].get();
    FakeDownload* third = m_list.items[2].get();
    duringQuestion = [this] {
        m_list.Remove(2);
        m_list.Remove(0);
    };
    answers = {YesToAllQuestion::kYesToAll};
    m_store.ApplyLoginToDownloads("http://site.example/files/");
    EXPECT_EQ(1u, texts.size());
    EXPECT_EQ("anonymous/DaZodi@", first->Login());
    EXPECT_EQ("anonymous/DaZodi@", third->Login());
    // e.zip, now at index 2
    EXPECT_EQ("u2/p2", Login(2));
}

TEST_F(ApplyToDownloadsTest, TheRecordSavedIsTheOneOfTheDownloadAnswered)
{
    duringQuestion = [this] { m_list.Insert(0, new FakeDownload(kUrlSchemeHttp, "other.example", "/", "o.zip"), 99); };
    answers = {YesToAllQuestion::kYes, YesToAllQuestion::kNoToAll};
    m_store.ApplyLoginToDownloads("http://site.example/files/");
    EXPECT_EQ("u2/p2", Login(1));
    EXPECT_EQ("anonymous/DaZodi@", Login(0));
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\OrvexData\\12"));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\OrvexData\\99"));
}

TEST_F(ApplyToDownloadsTest, ADownloadChangedDuringTheQuestionIsLeftAsItIs)
{
    // The user typed another login into the download before answering the reset question.
    m_list.items[0]->SetLogin("u2", "p2");
    duringQuestion = [this] { m_list.items[0]->SetLogin("typed", "by hand"); };
    answers = {YesToAllQuestion::kYes};
    m_store.ResetLoginOfDownloads("http://site.example/files/");
    EXPECT_EQ(1u, texts.size());
    EXPECT_EQ("typed/by hand", Login(0));
}

TEST_F(ApplyToDownloadsTest, TheQuestionBelongsToTheEditorWindow)
{
    HWND editor = CreateWindowExA(0, "STATIC", "editor", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(editor != NULL);
    answers = {YesToAllQuestion::kNo, YesToAllQuestion::kNo, YesToAllQuestion::kNo};
    m_store.ApplyLoginToDownloads("http://site.example/files/", editor);
    ASSERT_EQ(3u, owners.size());
    for (HWND owner : owners)
        EXPECT_EQ(editor, owner);
    DestroyWindow(editor);
}

TEST_F(ApplyToDownloadsTest, BestPatternWithFinalSlashCoversTheFolderItself)
{
    m_store.SaveLogin("http://dir.example/docs/", "d", "p");
    FakeDownload folder(kUrlSchemeHttp, "dir.example", "/", "docs");
    FakeDownload other(kUrlSchemeHttp, "dir.example", "/", "docsX");
    EXPECT_TRUE(m_store.IsBestLoginFor("http://dir.example/docs/", folder.GetUrl()));
    EXPECT_FALSE(m_store.IsBestLoginFor("http://dir.example/docs/", other.GetUrl()));
    EXPECT_FALSE(m_store.IsBestLoginFor("http://site.example/", m_list.items[0]->GetUrl()));
    EXPECT_TRUE(m_store.IsBestLoginFor("http://site.example/", m_list.items[1]->GetUrl()));
}

TEST_F(SiteLoginStoreTest, StoredLoginGoesToTheRecordAndTheDownload)
{
    SiteLoginStore store;
    store.SaveLogin("http://site.example/", "user", "secret");
    SiteLoginsPtr = &store;
    URL url;
    url.scheme = kUrlSchemeHttp;
    url.port = 80;
    url.set_serverName("site.example");
    url.set_serverPath("/a/");
    url.set_fileName("f.zip");
    ApplyStoredLoginToUrl(url);
    EXPECT_STREQ("user", url.userName);
    EXPECT_STREQ("secret", url.password);
    SiteLoginsPtr = NULL;

    FakeDownload download(kUrlSchemeHttp, "site.example", "/", "x.zip");
    store.ApplyLogin(download.manager);
    EXPECT_EQ("user/secret", download.Login());
    FakeDownload elsewhere(kUrlSchemeHttp, "other.example", "/", "x.zip", "kept", "as is");
    store.ApplyLogin(elsewhere.manager);
    EXPECT_EQ("kept/as is", elsewhere.Login());
}

TEST_F(SiteLoginStoreTest, LookupsRunWhileTheEditorChangesTheStore)
{
    SiteLoginStore store;
    store.SaveLogin("http://site.example/", "base", "pw");
    std::thread reader([&store] {
        for (int i = 0; i < 3000; ++i) {
            SiteLogin login;
            ASSERT_TRUE(store.FindLogin(kUrlSchemeHttp, "site.example", 0, "/dir7/file", login, false));
            ASSERT_TRUE(login.user == "base" || login.user == "dir7") << static_cast<const char*>(login.user);
        }
    });
    for (int round = 0; round < 10; ++round) {
        for (int d = 0; d < 10; ++d) {
            CString pattern, user;
            pattern.Format("http://site.example/dir%d/", d);
            user.Format("dir%d", d);
            store.SaveLogin(pattern, user, "pw");
        }
        for (int d = 0; d < 10; ++d) {
            CString pattern;
            pattern.Format("http://site.example/dir%d/", d);
            store.DeleteLogin(pattern);
        }
    }
    reader.join();
}

} // namespace
