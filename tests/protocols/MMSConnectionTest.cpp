// tests/protocols/MMSConnectionTest.cpp
// The MMS connection over a loopback socket pair: the exact bytes of its commands, server messages
// assembled across partial reads, every field checked against the message, and data packets in
// order, with gaps, padding and the range's end.
#include "protocols/MMSConnection.h"
#include "protocols/MMSSession.h"
#include "engine/ChunksList.h"
#include "foundation/FixedText.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>

using namespace orxtest;

namespace {

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Le32(DWORD v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = (char)(v >> (8 * i));
    return s;
}

// A server message of the id with the body (from offset 40), length as the framing says unless
// given.
std::string Message(int id, const std::string& body, long length = -1)
{
    size_t total = (40 + body.size() + 7) & ~(size_t)7;
    std::string m = Le32(1) + Le32(0xB00BFACE) + Le32(length >= 0 ? (DWORD)length : (DWORD)(total - 16)) + "MMS " +
                    Le32((DWORD)(total - 16) / 8) + Le32(0) + std::string(8, '\0') + Le32((DWORD)(total - 32) / 8) +
                    Le32((DWORD)id | 0x00040000u) + body;
    m.resize(length >= 0 ? (size_t)length + 16 : total, '\0');
    return m;
}

std::string Packet(DWORD number, const std::string& payload)
{
    std::string p = Le32(number) + std::string("\x04\x04", 2);
    p += (char)((payload.size() + 8) & 0xFF);
    p += (char)((payload.size() + 8) >> 8);
    return p + payload;
}

class MMSConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof(a);
        ASSERT_EQ(0, bind(listener, (sockaddr*)&a, sizeof(a)));
        ASSERT_EQ(0, listen(listener, 1));
        ASSERT_EQ(0, getsockname(listener, (sockaddr*)&a, &len));
        client = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(0, connect(client, (sockaddr*)&a, sizeof(a)));
        server = accept(listener, NULL, NULL);
        closesocket(listener);
        u_long on = 1;
        ioctlsocket(client, FIONBIO, &on);
        url.scheme = kUrlSchemeMms;
        url.port = 1755;
        url.set_serverName("a");
        url.set_fileName("clip.asf");
        url.set_localFileName(folder.File("clip.asf").c_str());
        log.SetLogPath(folder.File("c.log").c_str());
        MMSConnection* p[kMmsConnections];
        for (int i = 0; i < kMmsConnections; ++i)
            p[i] = &conns[i];
        session.reset(new MMSSession(nullptr, p, &url, &log, nullptr));
        c().sock = client;
        c().connected = 1;
        c().inUse = 1;
    }
    void TearDown() override
    {
        session.reset();
        if (server != INVALID_SOCKET)
            closesocket(server);
        server = INVALID_SOCKET;
    }
    MMSConnection& c() { return conns[0]; }
    // What the server end has received within a second.
    std::string Sent()
    {
        std::string out;
        for (;;) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(server, &set);
            timeval tv = {out.empty() ? 1 : 0, 50000};
            if (select(0, &set, NULL, NULL, &tv) <= 0)
                return out;
            char buf[4096];
            int n = recv(server, buf, sizeof(buf), 0);
            if (n <= 0)
                return out;
            out.append(buf, n);
        }
    }
    void Send(const std::string& bytes) { ASSERT_EQ((int)bytes.size(), send(server, bytes.data(), (int)bytes.size(), 0)); }
    // Waits until the client end can read (or a second passed).
    void WaitReadable()
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(client, &set);
        timeval tv = {1, 0};
        select(0, &set, NULL, NULL, &tv);
    }
    // A connection in its data phase on a part file: packets of 100 bytes, the range's packets
    // first..last.
    void StartDataPhase(DWORD first, int last)
    {
        ASSERT_EQ(0, session->chunks.InitFirst(&c(), url.localFileName));
        c().start = 0;
        c().packetSize = 100;
        c().packetCount = 10;
        c().headerSize = 0;
        c().currentPacket = first;
        c().startPacket = (int)first;
        c().endPacket = last;
        c().ForgetStoredPackets();
        c().state = kMmsWaitDataPacket;
    }
    // Passes of the state machine until nothing more is read.
    void Pump()
    {
        for (int i = 0; i < 200 && c().connected; ++i) {
            WaitReadable();
            const __int64 before = c().bytesStored;
            const int state = c().state;
            c().HandleStatus(true, false, false);
            if (c().bytesStored == before && c().state == state) {
                fd_set set;
                FD_ZERO(&set);
                FD_SET(client, &set);
                timeval tv = {0, 0};
                if (select(0, &set, NULL, NULL, &tv) <= 0)
                    break;
            }
        }
    }
    std::string PartFile()
    {
        session->chunks.CloseAllFiles();
        std::string data;
        ReadWholeFile(url.localFileName, &data);
        return data;
    }

    ScratchFolder folder{"mmsconn"};
    URL url;
    QvErrorHandler log;
    MMSConnection conns[kMmsConnections];
    std::unique_ptr<MMSSession> session;
    SOCKET client = INVALID_SOCKET, server = INVALID_SOCKET;
};

TEST_F(MMSConnectionTest, CommandsAreFramedByteForByte)
{
    const struct {
        const char* what;
        int id;
        std::string body;
        const char* text;
        const char* hex;
    } cases[] = {
        {"0x18: 40 + 8 bytes", 0x18, std::string("\xEF\xF0\xF0\xF0\x0B\x00\x04\x00", 8), nullptr,
         "01000000cefa0bb0200000004d4d5320040000000700000000000000000000000200000018000300eff0f0f00b000400"},
        {"a text of 2 characters: 40 + 4 + 4 + 2, padded to 56", 0x05, std::string("\x01\x00\x00\x00", 4), "/a",
         "01000000cefa0bb0280000004d4d5320050000000700000000000000000000000300000005000300010000002f006100"
         "0000000000000000"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.hex, Hex(BuildMmsCommand(7, k.id, (const BYTE*)k.body.data(), k.body.size(), k.text)));
    }
    // The hello to host "a": 40 + 12 + 136 + 2 = 190 bytes, sent as 192, with a fresh GUID.
    ASSERT_EQ(0, c().SendHello());
    std::string hello = Sent();
    ASSERT_EQ(192u, hello.size());
    EXPECT_EQ(Le32(192 - 16), hello.substr(8, 4));
    EXPECT_EQ(Le32((192 - 32) / 8), hello.substr(32, 4));
    EXPECT_EQ("f0f0f0f00b0004001c000300", Hex(hello.substr(40, 12)));
    std::string text;
    for (size_t i = 52; i + 1 < hello.size() && hello[i]; i += 2)
        text += hello[i];
    ASSERT_EQ(68u, text.size()) << text;
    EXPECT_EQ(0u, text.find("NSPlayer/9.0.0.2980; {"));
    EXPECT_EQ(text.size() - 10, text.find("}; Host: a"));
    EXPECT_EQ(kMmsStageHello, [&] { int s = 0; c().replyQueue.Back(&s); return s; }());
    EXPECT_EQ(4, c().state);
    // The header request and start-playing bodies, and the sequence number raised per command.
    ASSERT_EQ(0, c().SendHeaderRequest());
    std::string header = Sent();
    ASSERT_EQ(88u, header.size());
    EXPECT_EQ(Le32(1), header.substr(20, 4));
    // 1, 8 zero bytes, 0x8000, -1, 0x00960064, 12 zero bytes, 3600.0, 2.
    EXPECT_EQ("01000000" "0000000000000000" "00800000" "ffffffff" "64009600" "000000000000000000000000"
              "000000000020ac40" "02000000",
              Hex(header.substr(40)));
    c().duration = 100;
    c().packetCount = 50;
    ASSERT_EQ(0, c().SendStartPlaying(10));
    std::string play = Sent();
    ASSERT_EQ(72u, play.size());
    double seconds = 0;
    std::memcpy(&seconds, play.data() + 48, 8);
    EXPECT_EQ(20.0, seconds);
    EXPECT_EQ("01000000ffff0100", Hex(play.substr(40, 8)));
    EXPECT_EQ("ffffffff0a00000000000004" "00000000", Hex(play.substr(56)));
}

// A message that comes in pieces is assembled across calls; lengths outside 24..64 KiB are no
// message.
TEST_F(MMSConnectionTest, MessagesAreAssembledAcrossPartialReads)
{
    const std::string m = Message(0x06, Le32(0) + std::string(100, 'x'));
    const size_t cuts[] = {1, 39, 41, 60, m.size()};
    size_t sent = 0;
    int id = 0;
    for (size_t cut : cuts) {
        Send(m.substr(sent, cut - sent));
        sent = cut;
        WaitReadable();
        int r = c().RecvCommand(&id, NULL);
        for (int i = 0; i < 50 && r == 10035 && (size_t)(c().replyHeaderCount + c().replyBodyCount) < sent; ++i) {
            WaitReadable();
            r = c().RecvCommand(&id, NULL);
        }
        EXPECT_EQ(sent == m.size() ? 0 : 10035, r) << "after " << sent << " bytes";
    }
    EXPECT_EQ(0x06, id);
    ASSERT_EQ(m.size(), c().replyMessage.size());
    EXPECT_TRUE(std::memcmp(m.data(), c().replyMessage.data(), m.size()) == 0);

    const struct {
        long length;
        int result;
    } lengths[] = {{23, -1}, {24, 0}, {64 * 1024 + 1, -1}, {(long)0xFFFFFFF0, -1}};
    for (const auto& k : lengths) {
        SCOPED_TRACE(k.length);
        c().FreeReply();
        c().replyHeaderCount = c().replyBodyCount = 0;
        std::string head = Message(0x1B, "", 24).substr(0, 40);
        head.replace(8, 4, Le32((DWORD)k.length));
        Send(head);
        WaitReadable();
        EXPECT_EQ(k.result, c().RecvCommand(&id, NULL));
    }
}

// Every field of a server message is read only inside the message.
TEST_F(MMSConnectionTest, FieldsPastTheMessageAreRefused)
{
    const std::string strings = std::string("v\0\0\0", 4);
    const struct {
        const char* what;
        int stage;
        std::string message;
        int result;
        const char* package;  // the URL's package afterwards
    } cases[] = {
        {"the connect reply names NTLM", kMmsStageHello,
         Message(0x01, std::string(40, '\0') + Le32(2) + Le32(0) + Le32(0) + Le32(5) + strings +
                           std::string("N\0T\0L\0M\0\0\0", 10)),
         0, "NTLM"},
        {"a package length past the message", kMmsStageHello,
         Message(0x01, std::string(40, '\0') + Le32(2) + Le32(0) + Le32(0) + Le32(200) + strings), 0, ""},
        {"string lengths that overflow", kMmsStageHello,
         Message(0x01, std::string(40, '\0') + Le32(0x7FFFFFFF) + Le32(0x7FFFFFFF) + Le32(4) + Le32(5)), 0, ""},
        {"a challenge whose text runs past the message", kMmsStageOpenFile,
         Message(0x1A, Le32(0) + Le32(7) + Le32(500) + "A\0B\0"), -1, ""},
        {"an open-file reply too short for its fields", kMmsStageOpenFile, Message(0x06, Le32(0) + std::string(20, '\0')),
         -1, ""},
        {"an open-file reply with packets of 0 bytes", kMmsStageOpenFile, Message(0x06, std::string(80, '\0')), -1, ""},
        {"access denied: a login is needed", kMmsStageOpenFile, Message(0x06, Le32(0x80070005) + std::string(76, '\0')),
         30040, ""},
        {"the file does not exist", kMmsStageOpenFile, Message(0x06, Le32(0xC00D001A) + std::string(76, '\0')), 30053, ""},
        {"start-playing refused", kMmsStageStartPlaying, Message(0x05, Le32(0x80004005)), -1, ""},
        {"an unexpected message while starting to play", kMmsStageStartPlaying, Message(0x06, Le32(0)), -1, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        url.authScheme[0] = 0;
        c().replyQueue.Erase();
        c().replyQueue.Push(k.stage);
        Send(k.message);
        int r = 10035;
        for (int i = 0; i < 50 && r == 10035; ++i) {
            WaitReadable();
            r = c().ProcessReply();
        }
        EXPECT_EQ(k.result, r);
        EXPECT_STREQ(k.package, url.authScheme);
    }
    // The open-file reply's fields: 1000-byte packets, 12 of them, a header of 5000 bytes, live.
    std::string reply = Le32(0) + std::string(19, '\0') + std::string(1, '\x02') + std::string(8, '\0') + Le32(20) +
                        std::string(16, '\0') + Le32(1000) + Le32(12) + Le32(0) + Le32(0) + Le32(5000);
    c().replyQueue.Erase();
    c().replyQueue.Push(kMmsStageOpenFile);
    Send(Message(0x06, reply));
    int r = 10035;
    for (int i = 0; i < 50 && r == 10035; ++i) {
        WaitReadable();
        r = c().ProcessReply();
    }
    EXPECT_EQ(0, r);
    EXPECT_EQ(1000u, c().packetSize);
    EXPECT_EQ(12u, c().packetCount);
    EXPECT_EQ(5000u, c().headerSize);
    EXPECT_EQ(1, c().live);
    EXPECT_DOUBLE_EQ(16.4, c().duration);
}

struct PacketCase {
    const char* what;
    DWORD first;
    int last;
    std::vector<std::string> packets;
    int result;            // the session's result afterwards (0: none stored)
    std::string file;      // the part file
    int skipped;
    int state;
};

// Packets in order, gaps, padding and the end of the range.
TEST_F(MMSConnectionTest, PacketsAreStoredInOrderAtThePacketSize)
{
    const std::string a(100, 'a'), b(100, 'b'), c3(100, 'c'), shortB(60, 'b');
    const PacketCase cases[] = {
        {"0, 1, 2 in order", 0, 9, {Packet(0, a), Packet(1, b), Packet(2, c3)}, 0, a + b + c3, 0, kMmsWaitDataPacket},
        {"a short payload is padded with zeros", 0, 9, {Packet(0, a), Packet(1, shortB), Packet(2, c3)}, 0,
         a + shortB + std::string(40, '\0') + c3, 0, kMmsWaitDataPacket},
        {"a gap of two packets is counted", 0, 9, {Packet(0, a), Packet(3, b)}, 0, a + b, 2, kMmsWaitDataPacket},
        {"the first packet missing is counted too", 0, 9, {Packet(2, a)}, 0, a, 2, kMmsWaitDataPacket},
        {"a repeated packet is an error", 0, 9, {Packet(0, a), Packet(0, b)}, -1, a, 0, 0},
        {"an older packet is an error", 4, 9, {Packet(4, a), Packet(5, b), Packet(3, c3)}, -1, a + b, 0, 0},
        {"a packet sent after the next one goes in its place", 0, 9, {Packet(0, a), Packet(2, c3), Packet(1, b)}, 0,
         a + b + c3, 0, kMmsWaitDataPacket},
        {"a late packet in a gap of three goes between its neighbours", 0, 9,
         {Packet(0, a), Packet(4, c3), Packet(2, b)}, 0, a + b + c3, 2, kMmsWaitDataPacket},
        {"a late short packet is padded in its place", 0, 9, {Packet(0, a), Packet(2, c3), Packet(1, shortB)}, 0,
         a + shortB + std::string(40, '\0') + c3, 0, kMmsWaitDataPacket},
        {"a late packet that came already is an error", 0, 9,
         {Packet(0, a), Packet(2, c3), Packet(1, b), Packet(1, b)}, -1, a + b + c3, 0, 0},
        {"a packet older than the range's first is an error", 4, 9, {Packet(4, a), Packet(6, b), Packet(3, c3)}, -1,
         a + b, 1, 0},
        {"a payload of 0 bytes is an error", 0, 9, {Packet(0, "")}, -1, "", 0, 0},
        {"a payload longer than the packet size is an error", 0, 9, {Packet(0, std::string(101, 'x'))}, -1, "", 0, 0},
        {"the last packet of the range completes it", 5, 6, {Packet(5, a), Packet(6, b)}, 0, a + b, 0, 7},
        {"a gap past the range's end counts only its packets", 5, 7, {Packet(5, a), Packet(9, b)}, 0, a, 2, 7},
        {"a ping among the packets is answered", 0, 9,
         {Packet(0, a), Message(0x1B, Le32(0) + Le32(0)), Packet(1, b)}, 0, a + b, 0, kMmsWaitDataPacket},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TearDown();
        for (auto& conn : conns) {
            conn.~MMSConnection();
            new (&conn) MMSConnection;
        }
        SetUp();
        StartDataPhase(k.first, k.last);
        for (const std::string& p : k.packets)
            Send(p);
        Pump();
        EXPECT_EQ(k.result, session->resultStored ? session->savedError : 0);
        EXPECT_EQ(k.skipped, c().skippedPackets);
        EXPECT_EQ(k.skipped, session->skippedPackets);
        EXPECT_EQ(k.state, c().state);
        EXPECT_EQ(k.file, PartFile());
        if (std::string(k.what).find("ping") != std::string::npos) {
            const std::string pong = Sent();
            ASSERT_GE(pong.size(), 40u);
            EXPECT_EQ(0x1B, (unsigned char)pong[36]);
        }
    }
}

} // namespace
