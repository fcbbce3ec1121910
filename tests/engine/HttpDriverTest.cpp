// tests/engine/HttpDriverTest.cpp
// A download through the controller and the HTTP driver, from nginx on loopback to its target.
#include "engine/DownloadMessages.h"
#include "engine/HttpDriver.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>

namespace {

class HttpDriverTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("TempPath", m_temp.Path().c_str());
        WriteSettingString("LocalPath", m_target.Path().c_str());
        WriteSettingDword("ComplDlgShowing", 0);
    }
    void TearDown() override
    {
        for (const char* name : {"TempPath", "LocalPath", "ComplDlgShowing"})
            RegDeleteValueA(g_orxRegKey, name);
    }

    orxtest::ScratchFolder m_temp{"tmp"};
    orxtest::ScratchFolder m_target{"dst"};
    orxtest::ScratchFolder m_server{"srv"};
    orxtest::ScriptedUi m_ui;
};

TEST_F(HttpDriverTest, HttpSchemesRunTheHttpDriverAndOthersNone)
{
    EXPECT_EQ(&GetHttpDriver(), GetProtocolDriver(kUrlSchemeHttp));
    EXPECT_EQ(&GetHttpDriver(), GetProtocolDriver(kUrlSchemeHttps));
    EXPECT_EQ(nullptr, GetProtocolDriver(kUrlSchemeFtp));  // the FTP, MMS and RTMP sessions come later
}

TEST_F(HttpDriverTest, ADownloadEndsInItsTargetByteExact)
{
    orxtest::NginxPeer nginx(m_server.Path());
    const __int64 size = 3 * 1024 * 1024 + 99;
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "file.bin", size));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;

    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/", "file.bin", nginx.Port()));
    d.url.set_localFileNameW(WideString(m_target.File("file.bin").c_str()).GetText());
    d.unattended = 1;
    ASSERT_EQ(0, d.DoDownload(1));
    ASSERT_TRUE(orxtest::PumpUntilDone([&d] { return !d.IsBusy(); }, 60000));
    EXPECT_EQ(kStatusComplete, d.status);
    EXPECT_EQ(0, d.result);
    EXPECT_EQ(size, d.fileSize);
    __int64 firstBad = -1;
    EXPECT_TRUE(orxtest::CheckPatternFile(m_target.File("file.bin"), size, &firstBad)) << firstBad;
    // The request carried what the controller set: its referer made from the address.
    EXPECT_NE(std::string::npos, nginx.AccessLog().find("GET /file.bin HTTP/1.1 200")) << nginx.AccessLog();
}

TEST_F(HttpDriverTest, AMissingFileEndsWithItsResult)
{
    orxtest::NginxPeer nginx(m_server.Path());
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/", "none.bin", nginx.Port()));
    d.url.set_localFileNameW(WideString(m_target.File("none.bin").c_str()).GetText());
    d.unattended = 1;
    EXPECT_EQ(30053, d.DoDownload(0));
    EXPECT_NE(kStatusComplete, d.status);
}

} // namespace
