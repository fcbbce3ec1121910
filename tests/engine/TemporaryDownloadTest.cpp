// tests/engine/TemporaryDownloadTest.cpp
// A download of its own run inside another download's thread, as the owner-page refresh runs it.
#include "engine/SessionManager.h"
#include "engine/TemporaryDownload.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/URL.h"
#include <gtest/gtest.h>

namespace {

TEST(TemporaryDownloadTest, ANestedRunGivesTheOuterRunItsStopEventBack)
{
    ResetFixedTextsToEnglish();
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    orxtest::ScratchFolder temp("tmpdl");
    WriteSettingString("TempPath", temp.Path().c_str());
    orxtest::ScriptedUi ui;
    HANDLE outer = CreateEventA(NULL, TRUE, FALSE, NULL);
    SetElevationStopEvent(outer);
    {
        URL owner;
        owner.userAgent = "Orvex-test";
        TemporaryDownload fetch(owner, NULL);
        // Nobody listens on port 1: the run fails at once.
        ASSERT_TRUE(fetch.SetAddress("http://127.0.0.1:1/page.html"));
        EXPECT_NE(0, fetch.Run());
        EXPECT_FALSE(fetch.Complete());
        EXPECT_TRUE(ui.asks.empty());  // a temporary download asks nothing
        EXPECT_STREQ("Orvex-test", fetch.Download().url.userAgent);
        EXPECT_EQ(0, fetch.Download().id);  // and has no record
    }
    EXPECT_EQ(outer, SetElevationStopEvent(NULL));
    CloseHandle(outer);
    RegDeleteValueA(g_orxRegKey, "TempPath");
}

TEST(TemporaryDownloadTest, AddressesWithoutAHostAreRefused)
{
    URL owner;
    for (const char* text : {"", "no address", "http:///x"}) {
        TemporaryDownload fetch(owner, NULL);
        EXPECT_FALSE(fetch.SetAddress(text)) << text;
    }
    TemporaryDownload none(owner, NULL);
    EXPECT_FALSE(none.SetAddress(nullptr));
}

// A link that carries a login ("user:password@") is fetched with it; one without takes the
// anonymous login, which only FTP sends.
TEST(TemporaryDownloadTest, TheAddressKeepsTheLoginItCarries)
{
    ResetFixedTextsToEnglish();
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    const std::string anonymous = (const char*)GetAnonymousPassword();
    URL owner;
    const struct {
        const char* address;
        const char* withoutLogin;
        const char* user;
        std::string password;
    } cases[] = {
        {"http://bob:s3cret@127.0.0.1:1/auth/f.bin", "http://127.0.0.1:1/auth/f.bin", "bob", "s3cret"},
        {"ftp://alice:pw@ftp.example/pub/a.zip", "ftp://ftp.example/pub/a.zip", "alice", "pw"},
        {"http://127.0.0.1:1/f.bin", "http://127.0.0.1:1/f.bin", "anonymous", anonymous},
        {"ftp://ftp.example/pub/a.zip", "ftp://ftp.example/pub/a.zip", "anonymous", anonymous},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        TemporaryDownload fetch(owner, NULL);
        ASSERT_TRUE(fetch.SetAddress(c.address));
        const URL& url = fetch.Download().url;
        EXPECT_STREQ(c.user, url.userName);
        EXPECT_EQ(c.password, url.password ? url.password : "");
        CString text;
        EXPECT_STREQ(c.withoutLogin, url.ToString(text, FALSE));
    }
}

} // namespace
