// tests/urlmodel/ServerConnectionLimitsTest.cpp
#include "urlmodel/ServerConnectionLimits.h"
#include "urlmodel/UrlScheme.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

const char kMcn[] = "Software\\OrvexData\\MCN";

class ServerConnectionLimitsTest : public testing::Test {
protected:
    void SetUp() override { orxtest::FreshSettingsKey(); }
    void StoreEntry(const char* keyName, DWORD number)
    {
        orxtest::SetDwordValue((std::string(kMcn) + "\\" + keyName).c_str(), "number", number);
    }
};

TEST_F(ServerConnectionLimitsTest, WithoutAnyValueEveryServerGetsEight)
{
    ServerConnectionLimits limits;
    EXPECT_EQ(8, limits.GetDefault());
    EXPECT_EQ(8, limits.Lookup(kUrlSchemeHttp, "files.example.com"));
    EXPECT_EQ(8, limits.Lookup(kUrlSchemeFtp, "ftp.example.com"));
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, kMcn));
}

TEST_F(ServerConnectionLimitsTest, LoadsEntriesAndMatchesBySchemeAndHost)
{
    orxtest::SetDwordValue("Software\\OrvexData", "MaxConnectionsNumber", 5);
    StoreEntry("http://files.example.com", 2);
    StoreEntry("HTTPS://secure.example.com", 3);
    StoreEntry("ftp://ftp.example.com", 4);
    StoreEntry("rtmp://*.stream.example", 6);
    StoreEntry("mms://media.example", 7);
    StoreEntry("gopher://old.example", 9);   // unknown prefix: counts as FTP
    StoreEntry("http://*.example.org", 10);
    StoreEntry("http://paths.example/dir", 11);
    StoreEntry("http://192.168.*", 14);
    StoreEntry("nohostname", 12);            // no "/": skipped
    StoreEntry("abc/", 13);                  // "/" among the last two characters: skipped
    StoreEntry("http://zero.example", 0);    // out of range: the default applies
    StoreEntry("http://minus.example", 0xFFFFFFFF);
    StoreEntry("http://many.example", 17);
    StoreEntry("ftp://twice.example", 15);   // the same entry as gopher://twice.example
    StoreEntry("gopher://twice.example", 1);
    orxtest::SetStringValue((std::string(kMcn) + "\\http://nonumber.example").c_str(), "number", "3");

    ServerConnectionLimits limits;
    const struct {
        DWORD scheme;
        const char* host;
        int expected;
    } cases[] = {
        {kUrlSchemeHttp, "files.example.com", 2},
        {kUrlSchemeHttps, "files.example.com", 5},
        {kUrlSchemeHttp, "files.example.com//", 2},
        {kUrlSchemeHttps, "secure.example.com", 3},
        {kUrlSchemeFtp, "ftp.example.com", 4},
        {kUrlSchemeRtmp, "live.stream.example", 6},
        {kUrlSchemeRtmp, "stream.example", 5},
        {kUrlSchemeMms, "media.example", 7},
        {kUrlSchemeFtp, "old.example", 9},
        {kUrlSchemeHttp, "a.example.org", 10},
        {kUrlSchemeHttp, "example.org", 5},
        {kUrlSchemeHttp, "a.example.org.attacker.net", 5},
        {kUrlSchemeHttp, "FILES.example.com", 5},    // plain patterns compare exactly
        {kUrlSchemeHttp, "paths.example", 5},        // a pattern with a path never matches a host
        {kUrlSchemeHttp, "192.168.0.7", 14},
        {kUrlSchemeHttp, "192.168.example.com", 5},
        {kUrlSchemeHttp, "nonumber.example", 5},
        {kUrlSchemeHttp, "a", 5},
        {kUrlSchemeHttp, "a/", 5},
        {kUrlSchemeHttp, "", 5},
        {kUrlSchemeHttp, "zero.example", 5},
        {kUrlSchemeHttp, "minus.example", 5},
        {kUrlSchemeHttp, "many.example", 5},
        {kUrlSchemeFtp, "twice.example", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(c.expected, limits.Lookup(c.scheme, c.host));
    }
    CArray<ConnectionLimitEntry> entries;
    limits.CopyEntries(entries);
    EXPECT_EQ(10, entries.GetSize());
}

TEST_F(ServerConnectionLimitsTest, TheFirstEntryInRegistryOrderWins)
{
    StoreEntry("http://files.example.com", 2);
    StoreEntry("http://*.example.com", 10);  // enumerated first: "*" sorts before letters
    ServerConnectionLimits limits;
    EXPECT_EQ(10, limits.Lookup(kUrlSchemeHttp, "files.example.com"));
    EXPECT_EQ(10, limits.Lookup(kUrlSchemeHttp, "a.example.com"));
}

// One key holds patterns that differ only in letter case, so they are one entry: what the
// program uses is what it finds after a restart.
TEST_F(ServerConnectionLimitsTest, SetReplacesTheEntryOfItsKeyDeleteRemovesIt)
{
    ServerConnectionLimits limits;
    EXPECT_TRUE(limits.Set(kUrlSchemeHttp, "files.example.com", 2));
    EXPECT_TRUE(limits.Set(kUrlSchemeHttp, "Files.Example.com", 3));
    EXPECT_TRUE(limits.Set(kUrlSchemeHttps, "files.example.com", 4));
    EXPECT_TRUE(limits.Set(kUrlSchemeHttp, "other.example.com", 6));
    EXPECT_TRUE(limits.Set(kUrlSchemeHttp, "other.example.com", 7));
    CArray<ConnectionLimitEntry> entries;
    limits.CopyEntries(entries);
    ASSERT_EQ(3, entries.GetSize());
    EXPECT_STREQ("Files.Example.com", entries[0].pattern);
    EXPECT_EQ(3, entries[0].maximum);
    EXPECT_EQ(7, limits.Lookup(kUrlSchemeHttp, "other.example.com"));
    EXPECT_EQ(4, limits.Lookup(kUrlSchemeHttps, "files.example.com"));

    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\MCN\\http://files.example.com",
                                      "number", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(std::string("\x03\0\0\0", 4), data);
    {
        ServerConnectionLimits reloaded;
        EXPECT_EQ(7, reloaded.Lookup(kUrlSchemeHttp, "other.example.com"));
        CArray<ConnectionLimitEntry> loaded;
        reloaded.CopyEntries(loaded);
        EXPECT_EQ(3, loaded.GetSize());
    }

    limits.Delete("http://FILES.example.com");
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\OrvexData\\MCN\\http://files.example.com"));
    limits.CopyEntries(entries);
    EXPECT_EQ(2, entries.GetSize());
    limits.Delete("x/");  // too short: nothing happens
    EXPECT_EQ(4, limits.Lookup(kUrlSchemeHttps, "files.example.com"));

    ServerConnectionLimits reloaded;
    reloaded.CopyEntries(entries);
    EXPECT_EQ(2, entries.GetSize());
    EXPECT_EQ(4, reloaded.Lookup(kUrlSchemeHttps, "files.example.com"));
}

// The options page offers 1 to 16; anything else never reaches a session.
TEST_F(ServerConnectionLimitsTest, MaximaOutOfRangeAreRefused)
{
    const struct {
        DWORD stored;
        int expected;
    } defaults[] = {{0, 8}, {0xFFFFFFFF, 8}, {17, 8}, {1, 1}, {16, 16}};
    for (const auto& c : defaults) {
        SCOPED_TRACE(c.stored);
        orxtest::SetDwordValue("Software\\OrvexData", "MaxConnectionsNumber", c.stored);
        ServerConnectionLimits limits;
        EXPECT_EQ(c.expected, limits.GetDefault());
        EXPECT_EQ(c.expected, limits.Lookup(kUrlSchemeHttp, "any.example"));
    }
    orxtest::SetDwordValue("Software\\OrvexData", "MaxConnectionsNumber", 4);
    ServerConnectionLimits limits;
    for (int maximum : {0, -1, 17, 1000}) {
        SCOPED_TRACE(maximum);
        EXPECT_FALSE(limits.Set(kUrlSchemeHttp, "files.example.com", maximum));
        EXPECT_FALSE(limits.SetDefault(maximum));
    }
    EXPECT_EQ(4, limits.GetDefault());
    EXPECT_EQ(4, limits.Lookup(kUrlSchemeHttp, "files.example.com"));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\OrvexData\\MCN\\http://files.example.com"));
    EXPECT_TRUE(limits.Set(kUrlSchemeHttp, "files.example.com", 16));
    EXPECT_TRUE(limits.SetDefault(1));
    EXPECT_EQ(16, limits.Lookup(kUrlSchemeHttp, "files.example.com"));
    EXPECT_EQ(1, limits.Lookup(kUrlSchemeHttp, "other.example.com"));
}

TEST_F(ServerConnectionLimitsTest, PatternsThatCannotNameAKeyAreRefused)
{
    ServerConnectionLimits limits;
    EXPECT_FALSE(limits.Set(kUrlSchemeHttp, "files.example.com\\sub", 2));
    EXPECT_FALSE(limits.Set(kUrlSchemeHttp, std::string(249, 'h').c_str(), 2));  // 256 with the prefix
    EXPECT_FALSE(limits.Set(kUrlSchemeHttp, "", 2));
    EXPECT_TRUE(limits.Set(kUrlSchemeHttp, std::string(248, 'h').c_str(), 2));
    EXPECT_EQ(8, limits.Lookup(kUrlSchemeHttp, "files.example.com\\sub"));
    ServerConnectionLimits reloaded;
    EXPECT_EQ(2, reloaded.Lookup(kUrlSchemeHttp, std::string(248, 'h').c_str()));
}

TEST_F(ServerConnectionLimitsTest, SetDefaultIsStored)
{
    {
        ServerConnectionLimits limits;
        limits.SetDefault(12);
        EXPECT_EQ(12, limits.Lookup(kUrlSchemeHttp, "any.example"));
    }
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "MaxConnectionsNumber", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(std::string("\x0c\0\0\0", 4), data);
    ServerConnectionLimits reloaded;
    EXPECT_EQ(12, reloaded.GetDefault());
}

TEST_F(ServerConnectionLimitsTest, LookupsRunWhileTheOptionsPageChangesTheEntries)
{
    ServerConnectionLimits limits;
    limits.Set(kUrlSchemeHttp, "files.example.com", 3);
    std::thread reader([&limits] {
        for (int i = 0; i < 3000; ++i) {
            ASSERT_EQ(3, limits.Lookup(kUrlSchemeHttp, "files.example.com"));
            int other = limits.Lookup(kUrlSchemeHttp, "host6.example.org");
            ASSERT_TRUE(other == 8 || other == 7) << other;
        }
    });
    for (int round = 0; round < 5; ++round) {
        for (int n = 0; n < 10; ++n) {
            CString host;
            host.Format("host%d.example.org", n);
            limits.Set(kUrlSchemeHttp, host, n + 1);
        }
        for (int n = 0; n < 10; ++n) {
            CString key;
            key.Format("http://host%d.example.org", n);
            limits.Delete(key);
        }
    }
    reader.join();
}

} // namespace
