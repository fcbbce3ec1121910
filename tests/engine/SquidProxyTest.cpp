// tests/engine/SquidProxyTest.cpp
// Whole downloads through Debian's squid with its Basic login (basic_ncsa_auth): an ftp address
// fetched by squid from pyftpdlib, and https through squid's CONNECT tunnel to nginx; each checked
// byte for byte and in squid's own request log.
#include "engine/HttpDriver.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificates.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <string>

namespace {

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

class SquidProxyTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("TempPath", m_temp.Path().c_str());
        WriteSettingString("LocalPath", m_target.Path().c_str());
        WriteSettingDword("ComplDlgShowing", 0);
        std::string error;
        ASSERT_TRUE(m_squid.Start(&error)) << error;
    }
    void TearDown() override
    {
        for (const char* name : {"TempPath", "LocalPath", "ComplDlgShowing"})
            RegDeleteValueA(g_orxRegKey, name);
    }
    int Download(SessionManager& d, const char* name)
    {
        d.SetProxy("127.0.0.1", m_squid.Port(), "alice", "s3cret");
        d.url.set_localFileNameW(WideString(m_target.File(name).c_str()).GetText());
        d.unattended = 1;
        return d.DoDownload(0);
    }

    orxtest::ScratchFolder m_temp{"tmp"};
    orxtest::ScratchFolder m_target{"dst"};
    orxtest::ScratchFolder m_server{"srv"};
    orxtest::ScriptedUi m_ui;
    orxtest::SquidPeer m_squid{m_server.Path(), "alice", "s3cret"};
};

TEST_F(SquidProxyTest, AnFtpFileComesThroughSquidWithBothLogins)
{
    orxtest::FtpPeer ftp(m_server.Path(), "bob", "p@ss:w/rd");
    const __int64 size = 300 * 1024 + 7;
    ASSERT_TRUE(orxtest::WritePatternFile(ftp.Root() + "f.bin", size));
    std::string error;
    ASSERT_TRUE(ftp.Start(&error)) << error;
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeFtp, "127.0.0.1", "/", "f.bin", ftp.Port()));
    ASSERT_EQ(0, d.SetLogin("bob", "p@ss:w/rd"));
    ASSERT_EQ(0, Download(d, "f.bin"));
    __int64 firstBad = -1;
    EXPECT_TRUE(orxtest::CheckPatternFile(m_target.File("f.bin"), size, &firstBad)) << firstBad;
    const std::string log = m_squid.Log();
    // Asked for the proxy's login first, then served; the FTP login reached the FTP server whole.
    const std::string address = "GET ftp://bob:p%40ss:w%2Frd@127.0.0.1:" + std::to_string(ftp.Port()) + "/f.bin ";
    EXPECT_EQ(1, Count(log, address + "407")) << log;
    EXPECT_GE(Count(log, address + "200"), 1) << log;
}

TEST_F(SquidProxyTest, HttpsComesThroughSquidsTunnel)
{
    ASSERT_TRUE(orxtest::TestCertificates::Get().Ready()) << orxtest::TestCertificates::Get().Error();
    const std::string& certs = orxtest::TestCertificates::Get().Folder();
    orxtest::NginxPeer nginx(m_server.Path());
    nginx.UseTls(certs + "server.pem", certs + "server.key");
    const __int64 size = 2 * 1024 * 1024 + 11;
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "s.bin", size));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttps, "localhost", "/", "s.bin", nginx.Port()));
    ASSERT_EQ(0, Download(d, "s.bin"));
    __int64 firstBad = -1;
    EXPECT_TRUE(orxtest::CheckPatternFile(m_target.File("s.bin"), size, &firstBad)) << firstBad;
    const std::string log = m_squid.Log();
    const std::string tunnel = "CONNECT localhost:" + std::to_string(nginx.Port()) + " ";
    EXPECT_EQ(1, Count(log, tunnel + "407")) << log;
    EXPECT_GE(Count(log, tunnel + "200"), 1) << log;
    EXPECT_EQ(Count(log, tunnel + "200"), Count(nginx.AccessLog(), "GET /s.bin")) << nginx.AccessLog();
}

} // namespace
