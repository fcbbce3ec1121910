// tests/options/UpdateSettingsTest.cpp
// The update service's settings and its reading of the version file: which dates count, which
// text becomes the notes, which addresses, folders and logins are taken.
#include "options/UpdateSettings.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <string>

namespace {

class UpdateSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        CloseGlobalOrxRegKeyForTests();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
    }
    void TearDown() override { CloseGlobalOrxRegKeyForTests(); }
    orxtest::ScratchRegistry registry;
};

TEST(ReleaseDateTest, OnlyWholeDatesOfTheFormCount)
{
    const struct {
        const char* text;
        long date;
    } cases[] = {
        {"12/28/26", 20261228}, {"01/01/00", 20000101}, {"12/31/69", 20691231}, {"01/01/70", 19700101},
        {"02/29/24", 20240229}, {"02/29/00", 20000229},  // leap years, 2000 among them
        {"02/29/25", 0},        {"02/30/24", 0},        {"04/31/26", 0},        {"13/01/26", 0},
        {"00/10/26", 0},        {"10/00/26", 0},        {"1/2/2026", 0},        {"12-28-26", 0},
        {"12/28/2", 0},         {"ab/cd/ef", 0},        {"12/28/2x", 0},        {" 2/28/26", 0},
        {"", 0},                {"+1/28/26", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.date, ParseReleaseDate(c.text));
    }
    EXPECT_EQ(0, ParseReleaseDate(nullptr));
}

TEST(VersionFileTest, NewerOnlyFromAValidLaterDate)
{
    const std::string built = "06/15/26";
    const struct {
        const char* why;
        std::string text;
        VersionVerdict verdict;
        std::string notes;
    } cases[] = {
        {"the same date", "06/15/26\r\nfree\r\nnotes\r\n", kVersionCurrent, ""},
        {"an older date", "06/14/26\r\nfree\r\nnotes\r\n", kVersionCurrent, ""},
        {"an older year with a later month", "12/31/25\r\nx\r\ny", kVersionCurrent, ""},
        {"newer: notes after the second line break", "06/16/26\r\nfree text\r\nline one\r\nline two\r\n",
         kVersionNewer, "line one\r\nline two\r\n"},
        {"newer with LF line ends", "07/01/26\nfree\nA\nB", kVersionNewer, "A\r\nB"},
        {"one line break: the whole text", "07/01/26\nonly one", kVersionNewer, "07/01/26\r\nonly one"},
        {"no line break: the whole text", "07/01/26 and more", kVersionNewer, "07/01/26 and more"},
        {"notes that begin as rich text stay text", "07/01/26\r\n\r\n{\\rtf1 bold}", kVersionNewer,
         "{\\rtf1 bold}"},
        {"NUL characters dropped, lone CR made CR LF", std::string("07/01/26\n\nA\0B\rC", 15), kVersionNewer,
         "AB\r\nC"},
        {"the next century wraps round", "01/01/70\nx\ny", kVersionCurrent, ""},
        {"no date", "Welcome\r\nto our site\r\n", kVersionUnknown, ""},
        {"an error page", "<html><body>Not found</body></html>", kVersionUnknown, ""},
        {"an impossible date", "02/30/27\r\n\r\nx", kVersionUnknown, ""},
        {"empty", "", kVersionUnknown, ""},
        {"shorter than a date", "06/16/2", kVersionUnknown, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string notes = "untouched";
        EXPECT_EQ(c.verdict, JudgeVersionFile(c.text, built.c_str(), &notes));
        EXPECT_EQ(c.verdict == kVersionNewer ? c.notes : std::string("untouched"), notes);
    }
    // A build without a date of its own takes no release as newer.
    EXPECT_EQ(kVersionUnknown, JudgeVersionFile("07/01/26\n\nx", "", nullptr));
    EXPECT_NE(0, ParseReleaseDate(kBuildDate));
}

TEST(UpdaterNameTest, TheFolderDecidesTheName)
{
    EXPECT_STREQ("orxupdt2.exe", UpdaterServerName("/data/fv/"));
    EXPECT_STREQ("orxupdt2.exe", UpdaterServerName("/a/dc/"));
    EXPECT_STREQ("orxupdt.exe", UpdaterServerName("/a/svfs/2c/"));
    EXPECT_STREQ("orxupdt.exe", UpdaterServerName("/data/FV/"));
    EXPECT_STREQ("orxupdt.exe", UpdaterServerName(nullptr));
}

TEST(ServiceAddressTest, OnlyAPlainHostAndPort)
{
    const struct {
        const char* text;
        bool taken;
    } cases[] = {
        {"https://www.orvex.com", true}, {"http://127.0.0.1:8080", true}, {"HTTPS://Host-1.example:443", true},
        {"http://h:65535", true},        {"http://h:1", true},            {"ftp://host", false},
        {"http://", false},              {"http://:80", false},           {"http://h:0", false},
        {"http://h:65536", false},       {"http://h:123456", false},      {"http://h:", false},
        {"http://h:8x", false},          {"http://user@host", false},     {"http://user:pw@host", false},
        {"http://host/path", false},     {"http://host?q", false},        {"http://host\r\nX: y", false},
        {"http://ho st", false},         {"host", false},                 {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.taken, IsServiceServerAddress(c.text));
    }
    EXPECT_FALSE(IsServiceServerAddress(("http://" + std::string(300, 'a')).c_str()));
}

TEST(ServiceFolderTest, OnlyPlainFoldersBetweenSlashes)
{
    const struct {
        const char* text;
        bool taken;
    } cases[] = {
        {"/data/fv/", true}, {"/a/svfs/2c/", true}, {"/", true},        {"/languages/", true},
        {"data/fv/", false}, {"/data/fv", false},   {"/../fv/", false}, {"/data/../../x/", false},
        {"/a b/", false},    {"/a%2e%2e/", false},  {"/a?b/", false},   {"", false},
        {"\\data\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.taken, IsServiceFolder(c.text));
    }
}

TEST_F(UpdateSettingsTest, TheEndpointFallsBackOnWhatItDoesNotTake)
{
    UpdateEndpoint defaults = ReadUpdateEndpoint();
    EXPECT_STREQ("https://www.orvex.com", defaults.server);
    EXPECT_STREQ("/data/fv/", defaults.updaterFolder);
    EXPECT_TRUE(defaults.user.IsEmpty());

    WriteSettingString("UpdateServer", "http://127.0.0.1:8123/");
    WriteSettingString("UpdateFolder", "/a/dc/");
    UpdateEndpoint set = ReadUpdateEndpoint();
    EXPECT_STREQ("http://127.0.0.1:8123", set.server);
    EXPECT_STREQ("/a/dc/", set.updaterFolder);

    WriteSettingString("UpdateServer", "http://evil@127.0.0.1");
    WriteSettingString("UpdateFolder", "/../../");
    UpdateEndpoint refused = ReadUpdateEndpoint();
    EXPECT_STREQ("https://www.orvex.com", refused.server);
    EXPECT_STREQ("/data/fv/", refused.updaterFolder);
}

// The login is kept protected: neither part is in the registry as it is.
TEST_F(UpdateSettingsTest, TheLoginIsStoredProtected)
{
    ASSERT_TRUE(StoreUpdateLogin("abcde", "Secret0123456789"));
    UpdateEndpoint endpoint = ReadUpdateEndpoint();
    EXPECT_STREQ("abcde", endpoint.user);
    EXPECT_STREQ("Secret0123456789", endpoint.password);
    for (const char* value : {"UpdateEncUser", "UpdateEncPassword"}) {
        SCOPED_TRACE(value);
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", value, &type, &data));
        EXPECT_EQ(static_cast<DWORD>(REG_NONE), type);
        EXPECT_EQ(std::string::npos, data.find("abcde"));
        EXPECT_EQ(std::string::npos, data.find("Secret0123456789"));
    }
    // A user with a colon or a line end could not be sent as it is: no login then.
    ASSERT_TRUE(StoreUpdateLogin("ab:cd", "pw"));
    EXPECT_TRUE(ReadUpdateEndpoint().user.IsEmpty());
    ASSERT_TRUE(StoreUpdateLogin("abcde", "pw\r\nX-Other: 1"));
    EXPECT_TRUE(ReadUpdateEndpoint().user.IsEmpty());
    EXPECT_TRUE(ReadUpdateEndpoint().password.IsEmpty());
    ASSERT_TRUE(StoreUpdateLogin("", nullptr));
    DWORD type = 0;
    std::string data;
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "UpdateEncUser", &type, &data));
}

} // namespace
