// tests/protocols/FTPConnectionRepliesTest.cpp
// The reply reader and the reply checks over a loopback socket pair: the test plays the server's
// side of the control connection byte by byte.
#include "protocols/FTPConnection.h"
#include "protocols/ReplyQueue.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <winsock2.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

class WinsockUser {
public:
    WinsockUser()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUser() { WSACleanup(); }
};

bool WaitReadable(SOCKET s, int ms)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait = {ms / 1000, (ms % 1000) * 1000};
    return select(0, &set, NULL, NULL, &wait) > 0;
}

SOCKET Listener(int* port)
{
    SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(l, (sockaddr*)&a, sizeof(a));
    listen(l, 4);
    int length = sizeof(a);
    getsockname(l, (sockaddr*)&a, &length);
    *port = ntohs(a.sin_port);
    return l;
}

// A connection whose control socket is one end of a loopback pair; the test holds the other.
class ControlPair {
public:
    ControlPair()
    {
        int port = 0;
        SOCKET l = Listener(&port);
        SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((u_short)port);
        connect(client, (sockaddr*)&a, sizeof(a));
        server = accept(l, NULL, NULL);
        closesocket(l);
        u_long on = 1;
        ioctlsocket(client, FIONBIO, &on);
        conn.controlSocket = client;
        conn.controlOpen = 1;
        conn.url = &url;
        conn.log = &log;
        url.set_fileName("file.bin");
    }
    ~ControlPair()
    {
        if (server != INVALID_SOCKET)
            closesocket(server);
    }
    void Send(const std::string& bytes) { ASSERT_EQ((int)bytes.size(), send(server, bytes.data(), (int)bytes.size(), 0)); }
    // The reader's answer once the sent bytes are there (or the pending bytes hold a reply).
    int Read()
    {
        if (conn.pendingLen == 0)
            WaitReadable(conn.controlSocket, 5000);
        return conn.GetReply("recv() test\n");
    }
    std::string Exit() const { return log.GetExitMessage() ? log.GetExitMessage() : ""; }

    WinsockUser winsock;
    URL url;
    QvErrorHandler log;
    FTPConnection conn;
    SOCKET server = INVALID_SOCKET;
};

struct Step {
    std::string send;  // sent before the read ("" sends nothing)
    int result;
    std::string line;  // the line handed out when the result is 0
};

struct ReaderCase {
    const char* what;
    std::vector<Step> steps;
};

TEST(FTPConnectionRepliesTest, TheReaderHandsOutOneFinalLineAtATime)
{
    ResetFixedTextsToEnglish();
    const std::string noLineFeed(1023, 'x');
    const ReaderCase cases[] = {
        {"two replies in one segment, the second without a recv",
         {{"331 Password required\r\n230 Logged in\r\n", 0, "331 Password required\r\n"},
          {"", 0, "230 Logged in\r\n"}}},
        {"a multi-line reply in two segments hands out its last line",
         {{"230-Welcome\r\n230-to the server\r\n", 10035, ""}, {"230 Logged in\r\n", 0, "230 Logged in\r\n"}}},
        {"a reply split in the middle of its line", {{"22", 10035, ""}, {"0 Ready\r\n", 0, "220 Ready\r\n"}}},
        {"a multi-line reply whose lines hold codes and dashes",
         {{"220-Hello\r\n 220 inside\r\n220-x\r\n220 Done\r\n", 0, "220 Done\r\n"}}},
        {"a final line without text", {{"220\r\n", 0, "220\r\n"}}},
        {"a four-digit code", {{"2201 Ready\r\n", 30030, ""}}},
        {"1023 bytes without a line feed", {{noLineFeed, 30043, ""}}},
        {"a continuation line of 1023 bytes", {{"220-" + noLineFeed.substr(4), 30043, ""}}},
        {"a NUL inside the text", {{std::string("220 a\0b\r\n", 9), 0, "220 a b\r\n"}}},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        ControlPair pair;
        for (const Step& s : c.steps) {
            if (!s.send.empty())
                pair.Send(s.send);
            const int r = pair.Read();
            ASSERT_EQ(s.result, r);
            if (r == 0)
                EXPECT_EQ(s.line, std::string(pair.conn.replyLine));
        }
    }
}

// A multi-line reply is judged the same wherever TCP cut it: the format is checked at its start.
TEST(FTPConnectionRepliesTest, AMultiLineReplyIsJudgedTheSameWhereverItIsCut)
{
    ResetFixedTextsToEnglish();
    const std::string reply = "220-Hello\r\n220x odd line\r\n220 Done\r\n";
    for (size_t cut = 1; cut < reply.size(); ++cut) {
        SCOPED_TRACE(cut);
        ControlPair pair;
        pair.Send(reply.substr(0, cut));
        int r = pair.Read();
        if (r == 10035) {
            pair.Send(reply.substr(cut));
            r = pair.Read();
        }
        ASSERT_EQ(0, r);
        EXPECT_EQ("220 Done\r\n", std::string(pair.conn.replyLine));
    }
}

// The blocking wait waits for the rest of a reply whose first bytes came alone, within its
// seconds; a reply that never ends, or never comes, ends it with 30003 and a message.
TEST(FTPConnectionRepliesTest, TheBlockingWaitTakesRepliesInPieces)
{
    ResetFixedTextsToEnglish();
    {
        SCOPED_TRACE("the rest comes 300 ms later");
        ControlPair pair;
        pair.conn.replyQueue.Push(kFtpUser);
        pair.Send("33");
        const SOCKET server = pair.server;
        std::thread rest([server] {
            Sleep(300);  // the server's pause between the two pieces
            send(server, "1 Send password\r\n", 18, 0);
        });
        EXPECT_EQ(0, pair.conn.ProcessReplyQueue(4));
        rest.join();
        EXPECT_EQ("331 Send password\r\n", std::string(pair.conn.replyLine));
    }
    for (const char* sent : {"", "33"}) {
        SCOPED_TRACE(*sent ? "part of a reply, then silence" : "silence");
        ControlPair pair;
        pair.conn.replyQueue.Push(kFtpUser);
        if (*sent)
            pair.Send(sent);
        const DWORD began = GetTickCount();
        EXPECT_EQ(30003, pair.conn.ProcessReplyQueue(2));
        EXPECT_LT(GetTickCount() - began, 5000u);
        EXPECT_EQ("The FTP server did not answer in time.", pair.Exit());
    }
}

// A size only where the reply states it: a number standing alone, of at most 18 digits.
TEST(FTPConnectionRepliesTest, SizesOnlyWhereTheReplyStatesThem)
{
    ResetFixedTextsToEnglish();
    const struct {
        const char* line;
        __int64 size;
    } retr[] = {
        {"150 Opening BINARY mode data connection for file.bin (5242887 bytes).\r\n", 5242887},
        {"150 Opening data connection for file.bin (1,048,576 bytes)\r\n", 0},
        {"150 Opening data connection for file.bin (99999999999999999999 bytes)\r\n", 0},
        {"150 Opening data connection for file.bin (999999999999999999 bytes)\r\n", 999999999999999999LL},
        {"150 Opening data connection for file.bin (1048576.5 bytes)\r\n", 0},
        {"150 file.bin12 bytes\r\n", 0},
        {"150 file.bin (12 bytesize)\r\n", 0},
        {"150 file.bin (12 Bytes)\r\n", 12},
        {"150 (12 bytes) for another.bin\r\n", 0},
    };
    for (const auto& c : retr) {
        SCOPED_TRACE(c.line);
        ControlPair pair;
        std::snprintf(pair.conn.replyLine, sizeof(pair.conn.replyLine), "%s", c.line);
        pair.conn.FindSizeInRetrReply();
        EXPECT_EQ(c.size, pair.conn.sizeFromRetr);
    }
    const struct {
        const char* reply;
        __int64 size;
    } sizes[] = {
        {"213 5242887\r\n", 5242887},
        {"213 123abc\r\n", 0},
        {"213 1,048,576\r\n", 0},
        {"213 0000000000000000001234\r\n", 0},
        {"213 -5\r\n", 0},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.reply);
        ControlPair pair;
        pair.conn.replyQueue.Push(kFtpSize);
        pair.Send(c.reply);
        WaitReadable(pair.conn.controlSocket, 5000);
        EXPECT_EQ(0, pair.conn.ProcessReply());
        EXPECT_EQ(c.size, pair.conn.sizeFromSize);
    }
}

TEST(FTPConnectionRepliesTest, ClosedConnectionAndEndlessReplies)
{
    ResetFixedTextsToEnglish();
    {
        SCOPED_TRACE("closed by the server");
        ControlPair pair;
        shutdown(pair.server, SD_SEND);
        EXPECT_EQ(30009, pair.Read());
    }
    {
        SCOPED_TRACE("a multi-line reply that never ends");
        ControlPair pair;
        std::string lines;
        for (int i = 0; i < 16000; ++i)  // about 500 KB, past the bound
            lines += "220-this reply goes on and on\r\n";
        // The server writes on a thread of its own: the reader takes 1023 bytes at a time.
        const SOCKET server = pair.server;
        std::thread writer([server, &lines] { send(server, lines.data(), (int)lines.size(), 0); });
        int r = 10035;
        for (int i = 0; i < 2000 && r == 10035; ++i)
            r = pair.Read();
        EXPECT_EQ(30043, r);
        EXPECT_EQ("Cannot find the end of string in ftp server reply.", pair.Exit());
        closesocket(pair.server);
        pair.server = INVALID_SOCKET;
        writer.join();
    }
}

struct CheckCase {
    const char* what;
    int code;
    std::string reply;
    int result;
    int loginState;
};

// Each reply judged against the command it answers; the server's words become the exit message.
TEST(FTPConnectionRepliesTest, RepliesEndInTheirResults)
{
    ResetFixedTextsToEnglish();
    const CheckCase cases[] = {
        {"greeting 220", kFtpGreeting, "220 Ready\r\n", 0, 0},
        {"greeting 120 is not ready", kFtpGreeting, "120 Wait a while\r\n", 30029, 0},
        {"greeting 421, too many connections", kFtpGreeting, "421 Too many connections\r\n", 30029, 0},
        {"USER 331", kFtpUser, "331 Send password\r\n", 0, 0},
        {"USER 530 before any data", kFtpUser, "530 Anonymous only\r\n", 30026, 2},
        {"PASS 230", kFtpPass, "230 Logged in\r\n", 0, 1},
        {"PASS 530", kFtpPass, "530 Login incorrect\r\n", 30027, 2},
        {"proxy PASS 530", kFtpProxyPass, "530 Login incorrect\r\n", 30063, 2},
        {"PASS answered otherwise", kFtpPass, "421 Service closing\r\n", 30040, 0},
        {"REST refused", kFtpRest, "502 Not implemented\r\n", 30035, 0},
        {"TYPE refused", kFtpTypeI, "504 Not for this type\r\n", 30034, 0},
        {"RETR 550 permission denied", kFtpRetr, "550 Permission denied\r\n", 30054, 0},
        {"RETR 550 other", kFtpRetr, "550 No such file\r\n", 30015, 0},
        {"RETR 450", kFtpRetr, "450 Busy\r\n", 30036, 0},
        {"LIST refused", kFtpList, "550 No listing\r\n", 30037, 0},
        {"transfer end 426", kFtpTransferEnd, "426 Aborted\r\n", 30038, 0},
        {"transfer end 550", kFtpTransferEnd, "550 Failed\r\n", 30039, 0},
        {"SIZE refused is no failure", kFtpSize, "550 Not a plain file\r\n", 0, 0},
        {"PORT refused", kFtpPort, "500 Illegal PORT\r\n", 30032, 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        ControlPair pair;
        pair.conn.replyQueue.Push(c.code);
        pair.Send(c.reply);
        WaitReadable(pair.conn.controlSocket, 5000);
        EXPECT_EQ(c.result, pair.conn.ProcessReply());
        EXPECT_TRUE(pair.conn.replyQueue.IsEmpty());
        EXPECT_EQ(c.loginState, pair.conn.loginState);
        if (c.result != 0 && c.code != kFtpRest && c.code != kFtpTransferEnd)
            EXPECT_EQ(c.reply.substr(0, c.reply.size() - 2), pair.Exit());
    }
}

// The data connection goes to the server the control connection reached, whatever address the
// PASV reply names.
TEST(FTPConnectionRepliesTest, PasvGoesToTheControlPeer)
{
    ResetFixedTextsToEnglish();
    ControlPair pair;
    int port = 0;
    SOCKET data = Listener(&port);
    char reply[96];
    std::snprintf(reply, sizeof(reply), "227 Entering Passive Mode (10,9,8,7,%d,%d)\r\n", port >> 8, port & 255);
    pair.conn.replyQueue.Push(kFtpPasv);
    pair.Send(reply);
    WaitReadable(pair.conn.controlSocket, 5000);
    ASSERT_EQ(0, pair.conn.ProcessReply());
    EXPECT_EQ(8, pair.conn.state);
    ASSERT_TRUE(WaitReadable(data, 5000)) << "no connection came to the control peer's port";
    SOCKET accepted = accept(data, NULL, NULL);
    EXPECT_NE(INVALID_SOCKET, accepted);
    closesocket(accepted);
    closesocket(data);
    // A reply without six numbers is no address.
    ControlPair other;
    other.conn.replyQueue.Push(kFtpPasv);
    other.Send("227 Entering Passive Mode\r\n");
    WaitReadable(other.conn.controlSocket, 5000);
    EXPECT_EQ(30031, other.conn.ProcessReply());
}

// In active mode the listener takes only the server's connection: one from another address is
// closed unread, and the listener goes on waiting.
TEST(FTPConnectionRepliesTest, PortTakesOnlyTheServersConnection)
{
    ResetFixedTextsToEnglish();
    ControlPair pair;
    ASSERT_EQ(0, pair.conn.SendPort());
    char sent[128] = {};
    ASSERT_TRUE(WaitReadable(pair.server, 5000));
    const int n = recv(pair.server, sent, sizeof(sent) - 1, 0);
    unsigned a, b, c, d, p1, p2;
    ASSERT_GT(n, 0);
    ASSERT_EQ(6, std::sscanf(sent, "PORT %u,%u,%u,%u,%u,%u", &a, &b, &c, &d, &p1, &p2)) << sent;
    EXPECT_EQ(127u, a);
    pair.Send("200 PORT command successful\r\n");
    WaitReadable(pair.conn.controlSocket, 5000);
    ASSERT_EQ(0, pair.conn.ProcessReply());
    ASSERT_EQ(1, pair.conn.listenOpen);
    sockaddr_in listener = {};
    listener.sin_family = AF_INET;
    listener.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listener.sin_port = htons((u_short)(p1 * 256 + p2));
    auto connectFrom = [&listener](const char* address) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from = {};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = inet_addr(address);
        bind(s, (sockaddr*)&from, sizeof(from));
        connect(s, (sockaddr*)&listener, sizeof(listener));
        return s;
    };
    SOCKET stranger = connectFrom("127.0.0.2");
    ASSERT_TRUE(WaitReadable(pair.conn.listenSocket, 5000));
    EXPECT_EQ(10035, pair.conn.Accept());
    EXPECT_EQ(0, pair.conn.dataOpen);
    // The stranger's connection was closed without a byte.
    ASSERT_TRUE(WaitReadable(stranger, 5000));
    char byte;
    EXPECT_GE(0, recv(stranger, &byte, 1, 0));
    closesocket(stranger);
    SOCKET server = connectFrom("127.0.0.1");
    ASSERT_TRUE(WaitReadable(pair.conn.listenSocket, 5000));
    EXPECT_EQ(0, pair.conn.Accept());
    EXPECT_EQ(1, pair.conn.dataOpen);
    closesocket(server);
}

// An accept that timed out once is no longer the next data channel's: a new PORT starts afresh,
// and the RETR reply after it starts the transfer.
TEST(FTPConnectionRepliesTest, AnAcceptTimeOutEndsWithItsAttempt)
{
    ResetFixedTextsToEnglish();
    ControlPair pair;
    pair.conn.acceptTimedOut = 1;
    ASSERT_EQ(0, pair.conn.SendPort());
    EXPECT_EQ(0, pair.conn.acceptTimedOut);
    pair.Send("200 PORT command successful\r\n");
    WaitReadable(pair.conn.controlSocket, 5000);
    ASSERT_EQ(0, pair.conn.ProcessReply());
    pair.conn.replyQueue.Push(kFtpRetr);
    pair.Send("150 Opening data connection\r\n");
    WaitReadable(pair.conn.controlSocket, 5000);
    EXPECT_EQ(0, pair.conn.ProcessReply());
    EXPECT_EQ(6, pair.conn.state);
}

// A connection whose attempts bring no byte leaves after the bound: its reconnects end.
TEST(FTPConnectionRepliesTest, ReconnectsWithoutAByteAreBounded)
{
    ResetFixedTextsToEnglish();
    WinsockUser winsock;
    int port = 0;
    SOCKET l = Listener(&port);
    URL url;
    url.set_serverName("127.0.0.1");
    url.port = port;
    url.set_fileName("file.bin");
    QvErrorHandler log;
    FTPConnection conn;
    conn.url = &url;
    conn.log = &log;
    conn.inUse = 1;
    int attempts = 0;
    for (; attempts < 50 && conn.inUse; ++attempts) {
        conn.Reconnect();
        conn.Disconnect();
    }
    EXPECT_EQ(0, conn.inUse);
    EXPECT_EQ(AttemptCounter::kMaxEmptyAttempts + 2, attempts);
    closesocket(l);
}

TEST(FTPConnectionRepliesTest, QueueIsFirstInFirstOut)
{
    ReplyQueue q;
    int code = -1;
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(1, q.Front(&code));
    EXPECT_EQ(0, q.Pop());
    q.Push(2);
    q.Push(3);
    q.Push(9);
    EXPECT_EQ(0, q.Front(&code));
    EXPECT_EQ(2, code);
    EXPECT_EQ(0, q.Back(&code));
    EXPECT_EQ(9, code);
    EXPECT_EQ(2, q.Pop());
    EXPECT_EQ(3, q.Pop());
    q.Erase();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(1, q.Back(&code));
}

// No control character from an address or a login reaches a command line.
TEST(FTPConnectionRepliesTest, ControlCharactersNeverReachACommand)
{
    ResetFixedTextsToEnglish();
    struct {
        const char* what;
        const char* user;
        const char* password;
        const char* file;
    } const cases[] = {
        {"user with CR LF", "anonymous\r\nDELE x", "p", "f"},
        {"password with LF", "anonymous", "a\nDELE x", "f"},
        {"file with CR", "anonymous", "p", "f\rDELE x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControlPair pair;
        pair.url.set_userName(c.user);
        pair.url.set_password(c.password);
        pair.url.set_fileName(c.file);
        EXPECT_NE(0, pair.conn.SendUser() | pair.conn.SendPassword() | pair.conn.SendRetr());
        // Nothing with a line end inside went out.
        std::string sent;
        char buffer[512];
        while (WaitReadable(pair.server, 200)) {
            int n = recv(pair.server, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            sent.append(buffer, n);
        }
        EXPECT_EQ(std::string::npos, sent.find("DELE")) << sent;
    }
}

} // namespace
