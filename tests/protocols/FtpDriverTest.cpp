// tests/protocols/FtpDriverTest.cpp
// ftp addresses through the controller and the FTP driver: straight to vsftpd, through squid as an
// HTTP proxy, through squid's FTP relay (the proxy that is no HTTP proxy), and reached by an http
// address that nginx redirects to ftp.
#include "protocols/FtpDriver.h"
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

class FtpDriverTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("TempPath", m_temp.Path().c_str());
        WriteSettingString("LocalPath", m_target.Path().c_str());
        WriteSettingDword("ComplDlgShowing", 0);
        InstallFtpDriver();
        std::string error;
        ASSERT_TRUE(orxtest::WritePatternFile(m_ftp.Root() + "f.bin", kSize));
        ASSERT_TRUE(m_ftp.Start(&error)) << error;
    }
    void TearDown() override
    {
        SetProtocolDriver(kUrlSchemeFtp, nullptr);
        for (const char* name : {"TempPath", "LocalPath", "ComplDlgShowing"})
            RegDeleteValueA(g_orxRegKey, name);
    }
    // The download ends complete under its target name, byte-exact.
    void ExpectComplete(SessionManager& d, const char* name)
    {
        EXPECT_EQ(kStatusComplete, d.status);
        EXPECT_EQ(0, d.result);
        EXPECT_EQ(kSize, d.fileSize);
        __int64 firstBad = -1;
        EXPECT_TRUE(orxtest::CheckPatternFile(m_target.File(name), kSize, &firstBad)) << firstBad;
    }
    void Prepare(SessionManager& d, const char* name)
    {
        ASSERT_EQ(0, d.SetURL(kUrlSchemeFtp, "127.0.0.1", "/", "f.bin", m_ftp.Port()));
        ASSERT_EQ(0, d.SetLogin("anonymous", "DaZodi@"));
        d.url.set_localFileNameW(WideString(m_target.File(name).c_str()).GetText());
        d.unattended = 1;
    }

    static const __int64 kSize = 3 * 1024 * 1024 + 17;
    orxtest::ScratchFolder m_temp{"tmp"};
    orxtest::ScratchFolder m_target{"dst"};
    orxtest::ScratchFolder m_server{"srv"};
    orxtest::FtpServerPeer m_ftp{orxtest::FtpServerPeer::kVsftpd, m_server.Path()};
    orxtest::ScriptedUi m_ui;
};

TEST_F(FtpDriverTest, AnFtpAddressEndsInItsTargetByteExact)
{
    EXPECT_EQ(&GetFtpDriver(), GetProtocolDriver(kUrlSchemeFtp));
    SessionManager d;
    Prepare(d, "direct.bin");
    ASSERT_EQ(0, d.DoDownload(1));
    ASSERT_TRUE(orxtest::PumpUntilDone([&d] { return !d.IsBusy(); }, 60000));
    ExpectComplete(d, "direct.bin");
    EXPECT_NE(std::string::npos, m_ftp.CommandLog().find("\"RETR f.bin\"")) << m_ftp.CommandLog();
}

// squid as an HTTP proxy fetches the ftp address for the download.
TEST_F(FtpDriverTest, ThroughAnHttpProxyTheProxyFetchesIt)
{
    orxtest::SquidPeer squid(m_server.Path(), "", "");
    std::string error;
    ASSERT_TRUE(squid.Start(&error)) << error;
    SessionManager d;
    Prepare(d, "http.bin");
    ASSERT_EQ(0, d.SetProxy("127.0.0.1", squid.Port()));
    EXPECT_EQ(0, d.DoDownload(0));
    ExpectComplete(d, "http.bin");
    const std::string address = "GET ftp://127.0.0.1:" + std::to_string(m_ftp.Port()) + "/f.bin ";
    EXPECT_GE(orxtest::CountOf(squid.Log(), address + "200"), 1) << squid.Log();
}

// squid's native FTP relay answers no HTTP: the driver asks it again in FTP, naming the server in
// USER, and the data connections go to the relay.
TEST_F(FtpDriverTest, AProxyThatIsNoHttpProxyIsAskedInFtp)
{
    orxtest::SquidPeer squid(m_server.Path(), "", "");
    std::string error;
    ASSERT_TRUE(squid.StartWithFtpRelay(&error)) << error;
    SessionManager d;
    Prepare(d, "relay.bin");
    ASSERT_EQ(0, d.SetProxy("127.0.0.1", squid.FtpPort()));
    EXPECT_EQ(0, d.DoDownload(0));
    ExpectComplete(d, "relay.bin");
    // The relay took the server from USER: its log names it.
    EXPECT_GE(orxtest::CountOf(squid.Log(), "ftp://127.0.0.1:" + std::to_string(m_ftp.Port()) + "/"), 1)
        << squid.Log();
    // vsftpd saw the relay's commands for the file.
    EXPECT_NE(std::string::npos, m_ftp.CommandLog().find("\"RETR f.bin\"")) << m_ftp.CommandLog();
}

// An http address redirected to ftp is fetched by the FTP driver, and the login of the http site
// does not go to the FTP server.
TEST_F(FtpDriverTest, AnHttpAddressRedirectedToFtpGetsNoHttpLogin)
{
    orxtest::NginxPeer nginx(m_server.Path());
    nginx.At("= /moved").Redirect(302, "ftp://127.0.0.1:" + std::to_string(m_ftp.Port()) + "/f.bin");
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/", "moved", nginx.Port()));
    ASSERT_EQ(0, d.SetLogin("alice", "s3cret-http"));
    d.url.set_localFileNameW(WideString(m_target.File("moved.bin").c_str()).GetText());
    d.unattended = 1;
    EXPECT_EQ(0, d.DoDownload(0));
    ExpectComplete(d, "moved.bin");
    const std::string commands = m_ftp.CommandLog();
    EXPECT_NE(std::string::npos, commands.find("\"USER anonymous\"")) << commands;
    EXPECT_EQ(std::string::npos, commands.find("alice")) << commands;
    EXPECT_EQ(std::string::npos, commands.find("s3cret")) << commands;
}

} // namespace
