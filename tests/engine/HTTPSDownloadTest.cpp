// tests/engine/HTTPSDownloadTest.cpp
// Whole https downloads from nginx with a certificate of the test CA, through the HTTP session,
// its connections and the TLS layer; and one whose certificate the program does not trust.
#include "engine/DownloadResult.h"
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SessionRun.h"
#include "tests/support/TestCertificates.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace orxtest;

namespace {

struct HttpsRun : SessionRun {
    HttpsRun(long id, const char* host, int port, const std::string& file, const std::string& work,
             const std::string& logPath)
        : SessionRun(id, kUrlSchemeHttps, host, port, file.c_str(), work, logPath, NULL, 4)
    {
    }
};

class HTTPSDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        ASSERT_TRUE(TestCertificates::Get().Ready()) << TestCertificates::Get().Error();
    }
    void Serve(const char* cert, const char* key, const std::string& name, __int64 size)
    {
        const std::string& certs = TestCertificates::Get().Folder();
        nginx.UseTls(certs + cert, certs + key);
        bool (*writePattern)(const std::string&, __int64) = WritePatternFile;  // the offset-naming form
        ASSERT_TRUE(writePattern(nginx.Root() + name, size));
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
    }
    ScratchFolder folder{"httpsdl"};
    NginxPeer nginx{folder.Path()};
};

TEST_F(HTTPSDownloadTest, AFileComesWholeOverSeveralTlsConnections)
{
    const __int64 size = 24 * 1024 * 1024 + 4321;
    Serve("server.pem", "server.key", "s.bin", size);
    std::string work = folder.File("s.bin");
    WriteDownloadValues(6100, work, 0);
    HttpsRun run(6100, "localhost", nginx.Port(), "s.bin", work, folder.File("s.log"));
    int result = run.Go();
    if (result != 0) {
        std::string text;
        ReadWholeFile(folder.File("s.log"), &text);
        ADD_FAILURE() << text.substr(text.size() > 6000 ? text.size() - 6000 : 0);
    }
    ASSERT_EQ(0, result) << run.Exit();
    __int64 firstBad = -1;
    EXPECT_TRUE(CheckPatternFile(work, size, &firstBad)) << "first bad byte " << firstBad;
    std::string access = nginx.AccessLog();
    int ranges = 0;
    for (size_t p = access.find(" 206 "); p != std::string::npos; p = access.find(" 206 ", p + 1))
        ++ranges;
    EXPECT_GE(ranges, 2) << access;
    std::string text;
    ReadWholeFile(folder.File("s.log"), &text);
    EXPECT_NE(std::string::npos, text.find("Handshake was successful"));
    // Later connections shook hands from the session's loop.
    EXPECT_NE(std::string::npos, text.find("bytes of handshake data received"));
}

TEST_F(HTTPSDownloadTest, AnUntrustedCertificateEndsTheRunWithItsMessage)
{
    Serve("self.pem", "self.key", "u.bin", 100000);
    std::string work = folder.File("u.bin");
    WriteDownloadValues(6101, work, 0);
    HttpsRun run(6101, "localhost", nginx.Port(), "u.bin", work, folder.File("u.log"));
    EXPECT_EQ(kResultCertificateRefused, run.Go());
    CString expected;
    expected.Format(GetFixedText(20952), "localhost", "untrusted root");
    EXPECT_EQ(std::string(expected), run.Exit());
    // Not one request reached the server.
    EXPECT_EQ(std::string::npos, nginx.AccessLog().find("GET /u.bin")) << nginx.AccessLog();
}

// A plain address that moves to https: the first request follows it through the TLS layer, reading
// the reply's lines from its records.
TEST_F(HTTPSDownloadTest, ARedirectToHttpsIsFollowedThroughTheTlsLayer)
{
    const __int64 size = 3 * 1024 * 1024 + 77;
    Serve("server.pem", "server.key", "r.bin", size);
    const std::string plainDir = folder.Path() + "plain\\";
    CreateDirectoryA(plainDir.c_str(), NULL);
    NginxPeer plain{plainDir};
    plain.At("= /go").Redirect(302, "https://localhost:" + std::to_string(nginx.Port()) + "/r.bin");
    std::string error;
    ASSERT_TRUE(plain.Start(&error)) << error;
    std::string work = folder.File("r.bin");
    WriteDownloadValues(6102, work, 0);
    HttpsRun run(6102, "127.0.0.1", plain.Port(), "go", work, folder.File("r.log"));
    run.url.scheme = kUrlSchemeHttp;
    int result = run.Go();
    std::string text;
    ReadWholeFile(folder.File("r.log"), &text);
    ASSERT_EQ(0, result) << run.Exit() << "\n" << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    __int64 firstBad = -1;
    EXPECT_TRUE(CheckPatternFile(work, size, &firstBad)) << "first bad byte " << firstBad;
    EXPECT_EQ(kUrlSchemeHttps, (int)run.url.scheme);
    EXPECT_NE(std::string::npos, nginx.AccessLog().find("GET /r.bin HTTP/1.1 200")) << nginx.AccessLog();
}

} // namespace
