// tests/engine/HttpsTransportTest.cpp
// The TLS layer against openssl s_server on loopback, with a test CA trusted by this program's
// user store, a self-signed certificate it does not trust, and fixtures for what no server sends.
#include "engine/DownloadResult.h"
#include "engine/HttpsTransport.h"
#include "engine/ServerCertificate.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificates.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <windows.h>
#include <wincrypt.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

const DWORD kDeadlineMs = 20000;

using Certificates = orxtest::TestCertificates;

// Plaintext collected by WriteDecryptedData.
class StringSink : public PlaintextSink {
public:
    int Write(const char* data, int count, int* taken) override
    {
        text.append(data, count);
        *taken = count;
        return 0;
    }
    std::string text;
};

// One client connection: the download's record and log, the socket and the TLS layer on it.
class Client : public TlsHost {
public:
    Client() : socket_(INVALID_SOCKET), tls(&url, this)
    {
        logPath = folder.File("download.log");
        log.SetLogPath(logPath.c_str());
        url.log = &log;
        securityLoaded = url.CheckRegSecurityProvider();
    }
    ~Client() override
    {
        tls.Disconnect(socket_);
        if (socket_ != INVALID_SOCKET)
            closesocket(socket_);
    }

    int SelectForRead(SOCKET s, int seconds) override { return Wait(s, seconds, true); }
    int SelectForWrite(SOCKET s, int seconds) override { return Wait(s, seconds, false); }
    void ResetIdleTimer() override { ++idleResets; }

    // A non-blocking socket connected to the port, as a connection has it.
    bool Connect(int port)
    {
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons((u_short)port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (socket_ == INVALID_SOCKET || connect(socket_, (sockaddr*)&addr, sizeof(addr)) != 0)
            return false;
        u_long on = 1;
        return ioctlsocket(socket_, FIONBIO, &on) == 0;
    }
    int Handshake(const char* host)
    {
        int r = tls.AcquireTlsCredentials();
        return r != 0 ? r : tls.StartTlsHandshake(socket_, host, TRUE);
    }
    // The select-driven form: one step each time the socket is readable.
    int SteppedHandshake(const char* host)
    {
        int r = tls.AcquireTlsCredentials();
        if (r == 0)
            r = tls.StartTlsHandshake(socket_, host, FALSE);
        DWORD deadline = GetTickCount() + kDeadlineMs;
        while (r == 0 && tls.HandshakeInProgress() && (LONG)(deadline - GetTickCount()) > 0) {
            if (tls.handshake.held == 0 || tls.handshake.status == SEC_E_INCOMPLETE_MESSAGE)
                Wait(socket_, 5, true);
            r = tls.ContinueTlsHandshake(socket_);
            if (r == WSAEWOULDBLOCK)
                r = 0;
        }
        return r;
    }
    // Receives until the server closes, an error, or maxPending bytes wait untaken (take = false).
    int Receive(StringSink* sink, bool take)
    {
        DWORD deadline = GetTickCount() + kDeadlineMs;
        for (;;) {
            if ((LONG)(deadline - GetTickCount()) <= 0)
                return -2;
            int r = tls.RecvHTTPSData(socket_);
            if (take) {
                int written = 0;
                while (tls.WriteDecryptedData(*sink, 0, &written) == 0 && written > 0) {
                }
            }
            if (tls.closedByServer)
                return 0;
            if (r == WSAEWOULDBLOCK) {
                Wait(socket_, 5, true);
                continue;
            }
            if (r != 0)
                return r;
        }
    }
    std::string Log() const
    {
        std::string text;
        orxtest::ReadWholeFile(logPath, &text);
        return text;
    }
    std::string ExitMessage() const { return log.GetExitMessage() ? log.GetExitMessage() : ""; }

    orxtest::ScratchFolder folder{"tls"};
    std::string logPath;
    QvErrorHandler log;
    URL url;
    SOCKET socket_;
    HttpsTransport tls;
    bool securityLoaded = false;
    int idleResets = 0;

private:
    static int Wait(SOCKET s, int seconds, bool read)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval tv = {seconds, 0};
        int n = select(0, read ? &set : NULL, read ? NULL : &set, NULL, &tv);
        return n > 0 ? 0 : n == 0 ? 30002 : WSAGetLastError();
    }
};

class HttpsTransportTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Certificates::Get().Ready()) << Certificates::Get().Error();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        RegDeleteValueA(g_orxRegKey, "AcceptedCertificates");
    }
    void TearDown() override { RegDeleteValueA(g_orxRegKey, "AcceptedCertificates"); }

    // s_server with one of the certificates.
    std::unique_ptr<orxtest::TlsServerPeer> Server(const char* cert, const char* key, const char* arguments)
    {
        std::unique_ptr<orxtest::TlsServerPeer> peer(
            new orxtest::TlsServerPeer(Certificates::Get().Folder(), cert, key, arguments));
        std::string error;
        EXPECT_TRUE(peer->Start(&error)) << error;
        return peer;
    }
};

TEST_F(HttpsTransportTest, TrustedServerGivesItsPageThroughTheRecords)
{
    auto server = Server("server.pem", "server.key", "-www");
    Client client;
    ASSERT_TRUE(client.securityLoaded);
    ASSERT_TRUE(client.Connect(server->Port()));
    ASSERT_EQ(0, client.Handshake("localhost")) << client.Log();
    EXPECT_TRUE(client.tls.handshakeFinished);
    client.tls.LogTlsConnectionInfo();
    std::string request = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(0, client.tls.SendHTTPSGet(client.socket_, request.data(), (int)request.size()));
    StringSink sink;
    EXPECT_EQ(0, client.Receive(&sink, true)) << client.Log();
    EXPECT_EQ(0u, sink.text.find("HTTP/1.0 200 ok\r\n")) << sink.text.substr(0, 200);
    std::string log = client.Log();
    EXPECT_NE(std::string::npos, log.find("Handshake was successful\n"));
    EXPECT_NE(std::string::npos, log.find("bytes of request sent\r\n"));
    EXPECT_NE(std::string::npos, log.find("Cipher strength: "));
    EXPECT_EQ(std::string::npos, log.find("Server certificate refused"));
}

TEST_F(HttpsTransportTest, CertificatesThatFailTheChainPolicyAreRefused)
{
    struct Case {
        const char* cert;
        const char* key;
        const char* host;
        const char* reason;
    } cases[] = {
        {"self.pem", "self.key", "localhost", "untrusted root"},
        {"server.pem", "server.key", "other.test", "name mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cert + std::string(" for ") + c.host);
        auto server = Server(c.cert, c.key, "-www");
        for (int stepped = 0; stepped < 2; ++stepped) {
            SCOPED_TRACE(stepped ? "select-driven" : "blocking");
            Client client;
            ASSERT_TRUE(client.Connect(server->Port()));
            int r = stepped ? client.SteppedHandshake(c.host) : client.Handshake(c.host);
            EXPECT_EQ(kResultCertificateRefused, r) << client.Log();
            EXPECT_EQ(kResultCertificateRefused, client.tls.refusal);
            EXPECT_FALSE(client.tls.handshakeFinished);
            CString expected;
            expected.Format(GetFixedText(20952), c.host, c.reason);
            EXPECT_EQ(std::string(expected), client.ExitMessage());
            // Nothing can be sent on a refused connection.
            EXPECT_NE(0, client.tls.SendHTTPSGet(client.socket_, "GET /", 5));
        }
    }
}

TEST_F(HttpsTransportTest, CertificateTheUserAcceptedHoldsForThatHostOnly)
{
    PCCERT_CONTEXT self = Certificates::Get().Load("self.pem");
    ASSERT_TRUE(self != NULL);
    ASSERT_TRUE(AcceptServerCertificate("LocalHost", self));
    CertFreeCertificateContext(self);
    auto server = Server("self.pem", "self.key", "-www");
    {
        Client client;
        ASSERT_TRUE(client.Connect(server->Port()));
        EXPECT_EQ(0, client.Handshake("localhost")) << client.Log();
        EXPECT_NE(std::string::npos, client.Log().find("Server certificate accepted by the user"));
    }
    {
        // The same certificate for another name is still refused.
        Client client;
        ASSERT_TRUE(client.Connect(server->Port()));
        EXPECT_EQ(kResultCertificateRefused, client.Handshake("127.0.0.1")) << client.Log();
    }
    // Another certificate for the accepted host is refused too.
    PCCERT_CONTEXT other = Certificates::Get().Load("server.pem");
    ASSERT_TRUE(other != NULL);
    EXPECT_FALSE(IsServerCertificateAccepted("localhost", other));
    EXPECT_FALSE(AcceptServerCertificate("bad host", other));
    CertFreeCertificateContext(other);
}

TEST_F(HttpsTransportTest, SelectDrivenHandshakeReachesTheSameEnd)
{
    auto server = Server("server.pem", "server.key", "-www");
    Client client;
    ASSERT_TRUE(client.Connect(server->Port()));
    ASSERT_EQ(0, client.SteppedHandshake("localhost")) << client.Log();
    EXPECT_TRUE(client.tls.handshakeFinished);
    EXPECT_GT(client.idleResets, 1);
    std::string request = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(0, client.tls.SendHTTPSGet(client.socket_, request.data(), (int)request.size()));
    StringSink sink;
    EXPECT_EQ(0, client.Receive(&sink, true));
    EXPECT_EQ(0u, sink.text.find("HTTP/1.0 200 ok\r\n"));
}

// No Debian package speaks only SSL 3.0 (OpenSSL and GnuTLS are built without it), so the server's
// first flight is a fixture: a ServerHello of version 3.0, or an SSL 3.0 protocol_version alert.
TEST_F(HttpsTransportTest, ServerOfferingOnlySsl3IsRefusedOnceWithItsOwnMessage)
{
    std::string random(64, '1');
    const char* replies[] = {
        // handshake record 3.0, ServerHello 3.0, 32 random bytes, no session, RSA/AES-128-SHA, no compression
        "send \\x16\\x03\\x00\\x00\\x2a\\x02\\x00\\x00\\x26\\x03\\x00",
        "send \\x15\\x03\\x00\\x00\\x02\\x02\\x46",
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        std::string script = "record\n" + std::string(replies[i]) + "\n";
        if (i == 0) {
            script += "fill 32 \\x11\n";
            script += "send \\x00\\x00\\x2f\\x00\n";
        }
        script += "delay 3000\n";
        orxtest::ReplayPeer peer(Certificates::Get().Folder(), script);
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
        Client client;
        client.url.ssl3Only = 0;
        ASSERT_TRUE(client.Connect(peer.Port()));
        EXPECT_EQ(kResultSsl3OnlyServer, client.Handshake("localhost")) << client.Log();
        CString expected;
        expected.Format(GetFixedText(20953), "localhost");
        EXPECT_EQ(std::string(expected), client.ExitMessage());
        std::string log = client.Log();
        EXPECT_EQ(std::string::npos, log.find("Try SSL3 only"));
        EXPECT_EQ(0, client.url.ssl3Only);
        std::string hello;
        ASSERT_TRUE(peer.Request(1, &hello));
        ASSERT_GE(hello.size(), 11u);
        EXPECT_EQ(0x16, (BYTE)hello[0]);
        EXPECT_EQ(0x01, (BYTE)hello[5]);       // ClientHello
        EXPECT_GE((BYTE)hello[10], 0x01);      // offering TLS 1.0 or later
        EXPECT_FALSE(peer.Request(2, &hello));
    }
}

TEST_F(HttpsTransportTest, OldSsl3MarkOfADownloadNoLongerNarrowsTheProtocols)
{
    auto server = Server("server.pem", "server.key", "-www -tls1_2");
    Client client;
    client.url.ssl3Only = 1;
    ASSERT_TRUE(client.Connect(server->Port()));
    EXPECT_EQ(0, client.Handshake("localhost")) << client.Log();
}

TEST_F(HttpsTransportTest, PlaintextStoreStaysBoundedWhenNothingIsTaken)
{
    std::string big(1 << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 100)
        big[i] = '\n';
    ASSERT_TRUE(orxtest::WriteWholeFile(Certificates::Get().Folder() + "big.bin", big));
    auto server = Server("server.pem", "server.key", "-WWW");
    {
        Client client;
        ASSERT_TRUE(client.Connect(server->Port()));
        ASSERT_EQ(0, client.Handshake("localhost")) << client.Log();
        std::string request = "GET /big.bin HTTP/1.0\r\n\r\n";
        ASSERT_EQ(0, client.tls.SendHTTPSGet(client.socket_, request.data(), (int)request.size()));
        EXPECT_EQ(kResultInvalidReply, client.Receive(NULL, false));
        EXPECT_LE(client.tls.PendingCount(), (int)kMaxPlaintextStore);
        EXPECT_GT(client.tls.PendingCount(), (int)kMaxPlaintextStore - 20000);
    }
    {
        // Taken as it comes, the whole file arrives.
        Client client;
        ASSERT_TRUE(client.Connect(server->Port()));
        ASSERT_EQ(0, client.Handshake("localhost")) << client.Log();
        std::string request = "GET /big.bin HTTP/1.0\r\n\r\n";
        ASSERT_EQ(0, client.tls.SendHTTPSGet(client.socket_, request.data(), (int)request.size()));
        StringSink sink;
        EXPECT_EQ(0, client.Receive(&sink, true)) << client.Log();
        size_t body = sink.text.find("\r\n\r\n");
        ASSERT_NE(std::string::npos, body);
        EXPECT_TRUE(sink.text.substr(body + 4) == big) << sink.text.size();
    }
}

TEST_F(HttpsTransportTest, RangeEndLeavesTheRestPending)
{
    auto server = Server("server.pem", "server.key", "-www");
    Client client;
    ASSERT_TRUE(client.Connect(server->Port()));
    ASSERT_EQ(0, client.Handshake("localhost"));
    std::string request = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(0, client.tls.SendHTTPSGet(client.socket_, request.data(), (int)request.size()));
    StringSink none;
    DWORD deadline = GetTickCount() + kDeadlineMs;
    while (client.tls.PendingCount() < 20 && (LONG)(deadline - GetTickCount()) > 0) {
        int r = client.tls.RecvHTTPSData(client.socket_);
        ASSERT_TRUE(r == 0 || r == WSAEWOULDBLOCK) << r;
        // A loaded machine may read the page and the server's close in one go: the close only
        // fails the case when it came before the bytes.
        ASSERT_FALSE(client.tls.closedByServer && client.tls.PendingCount() < 20);
    }
    int pending = client.tls.PendingCount();
    StringSink sink;
    int written = 0;
    EXPECT_EQ(0, client.tls.WriteDecryptedData(sink, 8, &written));
    EXPECT_EQ(8, written);
    EXPECT_EQ("HTTP/1.0", sink.text);
    EXPECT_EQ(pending - 8, client.tls.PendingCount());
    EXPECT_EQ(0, std::string(client.tls.DecryptedData(), 4).compare(" 200"));
}

// Records that claim more than they hold: one longer than TLS allows, and one cut by the close.
TEST_F(HttpsTransportTest, RecordClaimingMoreThanItHoldsIsAnError)
{
    auto server = Server("server.pem", "server.key", "-www -tls1_2");
    std::string filler(200, 'a');
    struct Case {
        const char* why;
        std::string bytes;
        bool close;
        int result;
    } cases[] = {
        {"longer than TLS allows", "170303ffff" + filler, false, kResultInvalidReply},
        {"cut by the close", "1703034000" + filler, true, (int)SEC_E_INTERNAL_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        orxtest::TlsRelayPeer relay(server->Port(), c.bytes, c.close);
        std::string error;
        ASSERT_TRUE(relay.Start(&error)) << error;
        Client client;
        ASSERT_TRUE(client.Connect(relay.Port()));
        ASSERT_EQ(0, client.Handshake("localhost")) << client.Log();
        std::string request = "GET / HTTP/1.0\r\n\r\n";
        ASSERT_EQ(0, client.tls.SendHTTPSGet(client.socket_, request.data(), (int)request.size()));
        StringSink sink;
        EXPECT_EQ(c.result, client.Receive(&sink, true)) << client.Log();
        EXPECT_FALSE(client.tls.closedByServer);
        EXPECT_EQ("", sink.text);
    }
}

// Wine's SChannel answers a certificate request itself and never reports
// SEC_I_INCOMPLETE_CREDENTIALS, so the pick runs here on the finished handshake's context.
TEST_F(HttpsTransportTest, ClientCertificateGoesOnlyToAServerThePolicyValidated)
{
    PCCERT_CONTEXT self = Certificates::Get().Load("self.pem");
    ASSERT_TRUE(self != NULL);
    ASSERT_TRUE(AcceptServerCertificate("localhost", self));
    CertFreeCertificateContext(self);
    struct Case {
        const char* cert;
        const char* key;
        bool validated;
    } cases[] = {
        {"self.pem", "self.key", false},  // accepted by the user, yet not validated
        {"server.pem", "server.key", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cert);
        auto server = Server(c.cert, c.key, "-www -verify 1 -tls1_2");
        Client client;
        ASSERT_TRUE(client.Connect(server->Port()));
        ASSERT_EQ(0, client.Handshake("localhost")) << client.Log();
        client.tls.PickClientCertificate();
        std::string log = client.Log();
        EXPECT_EQ(!c.validated, log.find("Client certificate withheld from an unverified server") != std::string::npos)
            << log;
        // Past the check the user's store is searched for the server's issuers.
        bool searched = log.find("querying issuer list info") != std::string::npos ||
                        log.find("finding cert chain") != std::string::npos;
        EXPECT_EQ(c.validated, searched) << log;
        EXPECT_EQ(std::string::npos, log.find("new schannel credential created"));
    }
}

} // namespace
