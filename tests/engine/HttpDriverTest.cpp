// tests/engine/HttpDriverTest.cpp
// A download through the controller and the HTTP driver, from nginx on loopback to its target.
#include "dialogs/MainWndPayloads.h"
#include "engine/DownloadMessages.h"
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
#include <zlib.h>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace {

// Text of the given length that compresses to about half.
std::string Text(size_t length)
{
    std::mt19937 random(7);
    std::string text;
    char line[16];
    while (text.size() < length) {
        std::snprintf(line, sizeof(line), "%08x\n", (unsigned)random());
        text += line;
    }
    text.resize(length);
    return text;
}

// A gzip member made by zlib's own encoder.
std::string Gzip(const std::string& data)
{
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, (uLong)data.size()) + 32, '\0');
    z.next_in = (Bytef*)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The bytes as a replay "send" line.
std::string SendLine(const std::string& bytes)
{
    std::string line = "send ";
    char hex[8];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof(hex), "\\x%02x", c);
        line += hex;
    }
    return line + "\n";
}

std::string Reply(const std::string& body, bool gzip)
{
    return "request\nline HTTP/1.1 200 OK\n" + std::string(gzip ? "line Content-Encoding: gzip\n" : "") +
           "line Content-Length: " + std::to_string(body.size()) + "\nline\n" + SendLine(body) + "close\n";
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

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
    EXPECT_EQ(nullptr, GetProtocolDriver(kUrlSchemeFtp));  // the program installs the FTP driver at its start
}

TEST_F(HttpDriverTest, ADownloadEndsInItsTargetByteExact)
{
    orxtest::NginxPeer nginx(m_server.Path());
    // The pattern is text: served as a generic type it would be sniffed as a page in place of the file.
    nginx.At("= /file.bin").Directive("types { } default_type application/x-orx-pattern;");
    const __int64 size = 3 * 1024 * 1024 + 99;
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "file.bin", size));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;

    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/", "file.bin", nginx.Port()));
    d.url.set_localFileNameW(WideString(m_target.File("file.bin").c_str()).GetText());
    d.unattended = 1;
    // Without a progress window the owner still hears of the join: the engine marks it itself.
    orxtest::CommandRecorder owner;
    std::vector<int> statuses;
    owner.OnMessage = [&](UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_COMMAND && LOWORD(wp) == ID_STATUS_CHANGED)
            statuses.push_back(((StatusChange*)PayloadTable::Peek(kPayloadStatusChange, lp))->status);
        return 0;
    };
    d.ownerWnd = owner.Handle();
    ASSERT_EQ(0, d.DoDownload(1));
    ASSERT_TRUE(orxtest::PumpUntilDone([&d] { return !d.IsBusy(); }, 60000));
    EXPECT_EQ((std::vector<int>{kStatusDownloading, kStatusDownloading, kStatusAssembling, kStatusComplete}), statuses);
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

// Compressed unasked, a page is decoded on one connection (ranges of the compressed bytes would not
// join into it); a file that is itself a gzip archive is kept as it came.
TEST_F(HttpDriverTest, AGzipEncodedBodyIsDecodedByteExactUnlessTheFileIsAnArchive)
{
    const std::string page = Text(3 * 1024 * 1024 + 13);
    const std::string packed = Gzip(page);
    ASSERT_GT(packed.size(), 1024u * 1024u);  // large enough for more connections
    orxtest::NginxPeer nginx(m_server.Path());
    nginx.At("/gz/").Directive("gzip_static always;");
    nginx.At("/kept/").Directive("add_header Content-Encoding gzip;");
    // The plain file differs: only the decoded compressed copy gives the page.
    ASSERT_TRUE(nginx.PutFile("gz/page.txt", "not this one"));
    ASSERT_TRUE(nginx.PutFile("gz/page.txt.gz", packed));
    ASSERT_TRUE(nginx.PutFile("kept/page.txt.gz", packed));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;

    struct {
        const char* folder;
        const char* name;
        const std::string& expected;
    } cases[] = {{"/gz/", "page.txt", page}, {"/kept/", "page.txt.gz", packed}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SessionManager d;
        ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", k.folder, k.name, nginx.Port()));
        d.url.set_localFileNameW(WideString(m_target.File(k.name).c_str()).GetText());
        d.unattended = 1;
        ASSERT_EQ(0, d.DoDownload(1));
        ASSERT_TRUE(orxtest::PumpUntilDone([&d] { return !d.IsBusy(); }, 60000));
        EXPECT_EQ(kStatusComplete, d.status);
        EXPECT_EQ(0, d.result);
        EXPECT_EQ((__int64)k.expected.size(), d.fileSize);
        EXPECT_TRUE(ReadAll(m_target.File(k.name)) == k.expected);
    }
    const std::string log = nginx.AccessLog();
    size_t requests = 0;
    for (size_t at = log.find("GET /gz/page.txt "); at != std::string::npos; at = log.find("GET /gz/page.txt ", at + 1))
        ++requests;
    EXPECT_EQ(1u, requests) << log;
}

TEST_F(HttpDriverTest, ADamagedGzipBodyIsFetchedAgainUncompressed)
{
    const std::string page = Text(50000);
    std::string damaged = Gzip(page);
    damaged[damaged.size() - 6] ^= 0x55;  // its CRC-32
    std::string truncated = Gzip(page);
    truncated.resize(truncated.size() / 2);
    for (const std::string& bad : {damaged, truncated}) {
        orxtest::ReplayPeer peer(m_server.Path(), Reply(bad, true) + "connection\n" + Reply(page, false));
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        SessionManager d;
        ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/", "page.txt", peer.Port()));
        const std::string target = m_target.File("page.txt");
        DeleteFileA(target.c_str());
        d.url.set_localFileNameW(WideString(target.c_str()).GetText());
        d.unattended = 1;
        ASSERT_EQ(0, d.DoDownload(1));
        ASSERT_TRUE(orxtest::PumpUntilDone([&d] { return !d.IsBusy(); }, 60000));
        EXPECT_EQ(kStatusComplete, d.status);
        EXPECT_EQ(0, d.result);
        EXPECT_EQ((__int64)page.size(), d.fileSize);
        EXPECT_TRUE(ReadAll(target) == page);
        std::string first, second;
        EXPECT_TRUE(peer.Request(1, &first));
        EXPECT_TRUE(peer.Request(2, &second));
        // The second request differs: it asks for the body without compression.
        EXPECT_EQ(std::string::npos, first.find("Accept-Encoding:")) << first;
        EXPECT_NE(std::string::npos, second.find("\r\nAccept-Encoding: identity\r\n")) << second;
    }
}

TEST_F(HttpDriverTest, AServerThatSendsOnlyDamagedGzipNeverCompletes)
{
    std::string damaged = Gzip(Text(50000));
    damaged[damaged.size() - 6] ^= 0x55;
    orxtest::ReplayPeer peer(m_server.Path(), Reply(damaged, true));
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/", "page.txt", peer.Port()));
    d.url.set_localFileNameW(WideString(m_target.File("page.txt").c_str()).GetText());
    d.unattended = 1;
    d.DoDownload(1);
    ASSERT_TRUE(orxtest::PumpUntilDone([&d] { return !d.IsBusy(); }, 60000));
    EXPECT_NE(kStatusComplete, d.status);
    EXPECT_NE(0, d.result);
}

namespace {

// Without an FTP session of its own, an ftp address through an HTTP proxy is a request to the
// proxy: the absolute ftp address, its login percent-encoded so that no character of it can
// change the host.
TEST_F(HttpDriverTest, AnFtpAddressGoesThroughTheHttpProxy)
{
    // Binary, so that the check for a page in place of the file leaves it alone.
    const std::string body("\x00\x01\x02the ftp file\xff", 16);
    orxtest::ReplayPeer proxy(m_server.Path(), Reply(body, false));
    std::string error;
    ASSERT_TRUE(proxy.Start(&error)) << error;
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeFtp, "ftp.test", "/pub/", "f.bin", 21));
    ASSERT_EQ(0, d.SetLogin("bob", "p@ss:w/rd"));
    ASSERT_EQ(0, d.SetProxy("127.0.0.1", proxy.Port()));
    d.url.set_localFileNameW(WideString(m_target.File("f.bin").c_str()).GetText());
    d.unattended = 1;
    EXPECT_EQ(0, d.DoDownload(0));
    EXPECT_EQ(body, ReadAll(m_target.File("f.bin")));
    std::string request;
    ASSERT_TRUE(proxy.Request(1, &request));
    // The download's login goes to the proxy as its Basic line too: squid logs in to the FTP server
    // with either.
    EXPECT_EQ("GET ftp://bob:p%40ss%3Aw%2Frd@ftp.test/pub/f.bin HTTP/1.1\r\nAccept: */*\r\nUser-Agent: " +
                  std::string(static_cast<const char*>(d.url.userAgent)) +
                  "\r\nHost: ftp.test:21\r\nAuthorization: Basic Ym9iOnBAc3M6dy9yZA==\r\n\r\n",
              request);
}

// Through Debian's squid with its Basic login (basic_ncsa_auth), checked in squid's own log: an ftp
// file squid fetches from pyftpdlib, and https through squid's CONNECT tunnel to nginx.
int ThroughSquid(orxtest::SquidPeer& squid, SessionManager& d, const char* name, const orxtest::ScratchFolder& target,
                 const char* password = "s3cret")
{
    std::string error;
    EXPECT_TRUE(squid.Start(&error)) << error;
    d.SetProxy("127.0.0.1", squid.Port(), "alice", password);
    d.url.set_localFileNameW(WideString(target.File(name).c_str()).GetText());
    d.unattended = 1;
    return d.DoDownload(0);
}

TEST_F(HttpDriverTest, AnFtpFileComesThroughSquidWithBothLogins)
{
    orxtest::SquidPeer squid(m_server.Path(), "alice", "s3cret");
    orxtest::FtpPeer ftp(m_server.Path(), "bob", "p@ss:w/rd");
    const __int64 size = 300 * 1024 + 7;
    ASSERT_TRUE(orxtest::WritePatternFile(ftp.Root() + "f.bin", size));
    std::string error;
    ASSERT_TRUE(ftp.Start(&error)) << error;
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeFtp, "127.0.0.1", "/", "f.bin", ftp.Port()));
    ASSERT_EQ(0, d.SetLogin("bob", "p@ss:w/rd"));
    ASSERT_EQ(0, ThroughSquid(squid, d, "f.bin", m_target));
    __int64 firstBad = -1;
    EXPECT_TRUE(orxtest::CheckPatternFile(m_target.File("f.bin"), size, &firstBad)) << firstBad;
    const std::string log = squid.Log();
    // Asked for the proxy's login first, then served; the FTP login reached the FTP server whole.
    const std::string address = "GET ftp://bob:p%40ss:w%2Frd@127.0.0.1:" + std::to_string(ftp.Port()) + "/f.bin ";
    EXPECT_EQ(1, orxtest::CountOf(log, address + "407")) << log;
    EXPECT_GE(orxtest::CountOf(log, address + "200"), 1) << log;
}

TEST_F(HttpDriverTest, HttpsComesThroughSquidsTunnel)
{
    orxtest::SquidPeer squid(m_server.Path(), "alice", "s3cret");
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
    ASSERT_EQ(0, ThroughSquid(squid, d, "s.txt", m_target));
    __int64 firstBad = -1;
    EXPECT_TRUE(orxtest::CheckPatternFile(m_target.File("s.txt"), size, &firstBad)) << firstBad;
    const std::string log = squid.Log();
    const std::string tunnel = "CONNECT localhost:" + std::to_string(nginx.Port()) + " ";
    EXPECT_EQ(1, orxtest::CountOf(log, tunnel + "407")) << log;
    EXPECT_GE(orxtest::CountOf(log, tunnel + "200"), 1) << log;
    // Every request came through a tunnel (squid writes a tunnel's line when it closes, so its log
    // may lag behind nginx's for a moment); a tunnel opened as the run ended may carry none.
    const int gets = orxtest::CountOf(nginx.AccessLog(), "GET /s.bin");
    orxtest::PumpUntilDone([&] { return orxtest::CountOf(squid.Log(), tunnel + "200") >= gets; }, 10000);
    EXPECT_LE(gets, orxtest::CountOf(squid.Log(), tunnel + "200")) << nginx.AccessLog();
}

// A wrong proxy login is sent once, when squid asks, and its refusal ends the run.
TEST_F(HttpDriverTest, AWrongProxyLoginIsSentOnceThenRefused)
{
    orxtest::SquidPeer squid(m_server.Path(), "alice", "s3cret");
    orxtest::NginxPeer nginx(m_server.Path());
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "w.bin", 1000));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/", "w.bin", nginx.Port()));
    EXPECT_EQ(30041, ThroughSquid(squid, d, "w.bin", m_target, "wrong"));
    const std::string log = squid.Log();
    EXPECT_EQ(2, orxtest::CountOf(log, "GET http://127.0.0.1:" + std::to_string(nginx.Port()) + "/w.bin 407")) << log;
    EXPECT_EQ(2, orxtest::CountOf(log, "GET ")) << log;  // and nothing else asked
    EXPECT_EQ(std::string::npos, nginx.AccessLog().find("GET /w.bin")) << nginx.AccessLog();
}

} // namespace
