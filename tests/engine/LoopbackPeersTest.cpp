// tests/engine/LoopbackPeersTest.cpp
// The peers the HTTP tests run against, driven from this Windows program over plain Winsock.
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/UnixProgram.h"
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

const DWORD kReplyDeadlineMs = 10000;

// Ten "0123456789" runs make 100 bytes: an offset's last digit is its byte.
std::string Digits(int bytes)
{
    std::string data;
    for (int i = 0; i < bytes; ++i)
        data += static_cast<char>('0' + i % 10);
    return data;
}

SOCKET ConnectLoopback(int port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        closesocket(s);
        s = INVALID_SOCKET;
    }
    return s;
}

struct Exchange {
    bool connected = false;
    std::string reply;
    int endError = 0;  // 0 when the peer closed in order, else the Winsock error that ended it
};

// Sends the request and reads until the peer closes (or the deadline passes: endError -1).
Exchange Talk(int port, const std::string& request)
{
    Exchange ex;
    SOCKET s = ConnectLoopback(port);
    if (s == INVALID_SOCKET)
        return ex;
    ex.connected = true;
    send(s, request.data(), static_cast<int>(request.size()), 0);
    DWORD deadline = GetTickCount() + kReplyDeadlineMs;
    for (;;) {
        LONG left = static_cast<LONG>(deadline - GetTickCount());
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval tv = {left > 0 ? left / 1000 : 0, left > 0 ? (left % 1000) * 1000 : 0};
        if (left <= 0 || select(0, &set, NULL, NULL, &tv) <= 0) {
            ex.endError = -1;
            break;
        }
        char buf[4096];
        int n = recv(s, buf, sizeof(buf), 0);
        if (n <= 0) {
            ex.endError = n < 0 ? WSAGetLastError() : 0;
            break;
        }
        ex.reply.append(buf, n);
    }
    closesocket(s);
    return ex;
}

std::string Get(const std::string& path, const char* range)
{
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (range)
        request += std::string("Range: bytes=") + range + "\r\n";
    return request + "\r\n";
}

std::string Body(const std::string& reply)
{
    size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// Whether the port refuses connections before the deadline: the peer is gone.
bool RefusedWithin(int port, DWORD ms)
{
    DWORD deadline = GetTickCount() + ms;
    do {
        SOCKET s = ConnectLoopback(port);
        if (s == INVALID_SOCKET)
            return true;
        closesocket(s);
        Sleep(10);  // poll interval: the peer ends in another process
    } while (static_cast<LONG>(deadline - GetTickCount()) > 0);
    return false;
}

class LoopbackPeersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &m_wsa)); }
    void TearDown() override { WSACleanup(); }

    orxtest::ScratchFolder m_folder{"peers"};
    WSADATA m_wsa;
};

TEST_F(LoopbackPeersTest, NginxServesRangesRedirectsCookiesAndNames)
{
    const std::string data = Digits(1000);
    orxtest::NginxPeer nginx(m_folder.Path());
    ASSERT_TRUE(nginx.PutFile("data.bin", data));
    ASSERT_TRUE(nginx.PutFile("plain/data.bin", data));
    ASSERT_TRUE(nginx.PutFile("named.bin", data.substr(0, 10)));
    const __int64 bigSize = 3 * 1048576 + 5;
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "big.bin", bigSize));
    nginx.At("/plain/").IgnoreRanges();
    nginx.At("= /moved").Redirect(302, "/data.bin").SetCookie("sid=abc; Path=/");
    nginx.At("= /away").Redirect(307, orxtest::NginxPeer::OtherPortUrl("/data.bin"));
    nginx.At("= /named.bin").ContentDisposition("attachment; filename=\"report.pdf\"");
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    ASSERT_NE(nginx.Port(), nginx.OtherPort());

    const std::string other = std::to_string(nginx.OtherPort());
    const std::string middle = data.substr(100, 100);
    const std::string end = data.substr(990);
    const std::string acrossBlocks = orxtest::PatternBytes(1048570, 20);
    const std::string bigTail = orxtest::PatternBytes(bigSize - 5, 5);
    const struct {
        const char* name;
        bool otherPort;
        const char* path;
        const char* range;
        const char* status;
        std::string header;
        const char* body;  // NULL: not looked at
    } cases[] = {
        {"range", false, "/data.bin", "100-199", "HTTP/1.1 206 ", "Content-Range: bytes 100-199/1000\r\n",
         middle.c_str()},
        {"open range", false, "/data.bin", "990-", "HTTP/1.1 206 ", "Content-Range: bytes 990-999/1000\r\n",
         end.c_str()},
        {"range across a block of the pattern", false, "/big.bin", "1048570-1048589", "HTTP/1.1 206 ",
         "Content-Range: bytes 1048570-1048589/3145733\r\n", acrossBlocks.c_str()},
        {"last bytes", false, "/big.bin", "-5", "HTTP/1.1 206 ", "Content-Range: bytes 3145728-3145732/3145733\r\n",
         bigTail.c_str()},
        {"start past the end", false, "/data.bin", "1000-", "HTTP/1.1 416 ", "Content-Range: bytes */1000\r\n",
         NULL},
        {"ranges ignored", false, "/plain/data.bin", "100-199", "HTTP/1.1 200 ", "Content-Length: 1000\r\n", data.c_str()},
        {"redirect with cookie", false, "/moved", NULL, "HTTP/1.1 302 ", "Set-Cookie: sid=abc; Path=/\r\n", NULL},
        {"redirect to a path", false, "/moved", NULL, "HTTP/1.1 302 ", "Location: /data.bin\r\n", NULL},
        {"redirect to another port", false, "/away", NULL, "HTTP/1.1 307 ",
         "Location: http://127.0.0.1:" + other + "/data.bin\r\n", NULL},
        {"other port has ranges", true, "/data.bin", "0-9", "HTTP/1.1 206 ", "Content-Range: bytes 0-9/1000\r\n",
         "0123456789"},
        {"disposition", false, "/named.bin", NULL, "HTTP/1.1 200 ",
         "Content-Disposition: attachment; filename=\"report.pdf\"\r\n", "0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange ex = Talk(c.otherPort ? nginx.OtherPort() : nginx.Port(), Get(c.path, c.range));
        ASSERT_TRUE(ex.connected);
        EXPECT_EQ(0, ex.endError);
        EXPECT_EQ(0u, ex.reply.find(c.status)) << ex.reply.substr(0, 200);
        EXPECT_NE(std::string::npos, ex.reply.find(c.header)) << ex.reply.substr(0, 400);
        if (c.body) {
            EXPECT_EQ(c.body, Body(ex.reply));
        }
    }
    EXPECT_NE(std::string::npos, nginx.AccessLog().find("GET /data.bin HTTP/1.1 206 \"bytes=100-199\" 100 \"-\"\n"));
    ASSERT_TRUE(Talk(nginx.Port(), "GET /named.bin HTTP/1.1\r\nHost: a\r\nCookie: sid=abc\r\nConnection: close\r\n\r\n")
                    .connected);
    EXPECT_NE(std::string::npos, nginx.AccessLog().find("GET /named.bin HTTP/1.1 200 \"-\" 10 \"sid=abc\"\n"));

    int port = nginx.Port();
    nginx.Stop();
    EXPECT_TRUE(RefusedWithin(port, 5000));
}

TEST_F(LoopbackPeersTest, ReplayPlaysBrokenRepliesAndKeepsRequests)
{
    orxtest::ReplayPeer peer(m_folder.Path(),
                             "# a 200 that promises 100 bytes and closes after 15\n"
                             "request\n"
                             "line HTTP/1.1 200 OK\n"
                             "line Content-Length: 100\n"
                             "line\n"
                             "send 0123456789\n"
                             "delay 50\n"
                             "send 01234\n"
                             "close\n"
                             "connection\n"
                             "# a header line without its line end, then a reset\n"
                             "request\n"
                             "send HTTP/1.1 200 OK\\r\\nX-Bytes: \\x41\\x42\n"
                             "fill 7 ab\n"
                             "repeat 2 send !\n"
                             "delay 50\n"
                             "reset\n");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;

    const std::string first = "GET /cut HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    Exchange ex = Talk(peer.Port(), first);
    ASSERT_TRUE(ex.connected);
    EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n012345678901234", ex.reply);
    EXPECT_EQ(0, ex.endError);
    std::string kept;
    ASSERT_TRUE(peer.Request(1, &kept));
    EXPECT_EQ(first, kept);

    const std::string second = "POST /form HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\na=1";
    ex = Talk(peer.Port(), second);
    ASSERT_TRUE(ex.connected);
    EXPECT_EQ("HTTP/1.1 200 OK\r\nX-Bytes: ABabababa!!", ex.reply);
    // Wine's server takes the reset's error while the program waits in select: recv then sees 0.
    EXPECT_TRUE(ex.endError == WSAECONNRESET || ex.endError == 0) << ex.endError;
    ASSERT_TRUE(peer.Request(2, &kept));
    EXPECT_EQ(second, kept);
    EXPECT_FALSE(peer.Request(3, &kept));

    int port = peer.Port();
    peer.Stop();
    EXPECT_TRUE(RefusedWithin(port, 5000));
}

TEST_F(LoopbackPeersTest, PatternFilesNameTheirOffsets)
{
    EXPECT_EQ("000000000000000\n000000000000010\n", orxtest::PatternBytes(0, 32));
    EXPECT_EQ("0000000100000\n00", orxtest::PatternBytes(0x100000 + 2, 16));
    EXPECT_EQ("", orxtest::PatternBytes(7, 0));

    const std::string path = m_folder.File("p.bin");
    ASSERT_TRUE(orxtest::WritePatternFile(path, 2 * 1048576 + 3));
    __int64 bad = -1;
    EXPECT_TRUE(orxtest::CheckPatternFile(path, 2 * 1048576 + 3, &bad));
    EXPECT_FALSE(orxtest::CheckPatternFile(path, 2 * 1048576 + 4, &bad));
    EXPECT_EQ(2 * 1048576 + 3, bad);
    EXPECT_FALSE(orxtest::CheckPatternFile(path, 2 * 1048576 + 2, &bad));
    EXPECT_EQ(2 * 1048576 + 3, bad);

    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    SetFilePointer(h, 1048576 + 17, NULL, FILE_BEGIN);
    DWORD written = 0;
    WriteFile(h, "#", 1, &written, NULL);
    CloseHandle(h);
    EXPECT_FALSE(orxtest::CheckPatternFile(path, 2 * 1048576 + 3, &bad));
    EXPECT_EQ(1048576 + 17, bad);
}

// A test program that ends without its destructors (a crash, a kill) takes its servers along.
ORX_TEST_CHILD(StartNginxAndVanish)
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    orxtest::NginxPeer* nginx = new orxtest::NginxPeer(orxtest::ChildArgument());
    nginx->PutFile("a.txt", "a");
    std::string error;
    if (!nginx->Start(&error))
        return 0;
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(nginx->Port()));
    return 0;
}

TEST_F(LoopbackPeersTest, ServersEndWithTheirTestProgram)
{
    long port = orxtest::RunChild("StartNginxAndVanish", m_folder.Path());
    ASSERT_GT(port, 0);
    EXPECT_TRUE(RefusedWithin(static_cast<int>(port), 10000));
}

// The supervisor and xclip are Linux programs: what Wine hands back for one is stale and must stay
// unclosed, whatever handle of ours it names.  The window station is the one the tests lost (the
// next window was no clipboard viewer).
TEST(UnixProgramTest, StartingALinuxProgramClosesNoHandleOfOurs)
{
    std::wstring program = orxtest::DosPathOf("/usr/bin/true");
    ASSERT_FALSE(program.empty()) << "no Unix path mapping";
    for (ULONG_PTR lowBits : {0, 2}) {
        HANDLE ours = CreateEventA(NULL, TRUE, FALSE, NULL);
        ASSERT_TRUE(ours != NULL);
        orxtest::LeaveOnStack((HANDLE)((ULONG_PTR)ours | lowBits));
        ASSERT_TRUE(orxtest::StartUnixProgram(program, "true"));
        DWORD flags = 0;
        EXPECT_TRUE(GetHandleInformation(ours, &flags)) << lowBits;
        CloseHandle(ours);
    }
    HWINSTA station = GetProcessWindowStation();
    orxtest::LeaveOnStack((HANDLE)((ULONG_PTR)station | 2));
    ASSERT_TRUE(orxtest::StartUnixProgram(program, "true"));
    wchar_t name[64] = L"";
    DWORD needed = 0;
    EXPECT_TRUE(GetUserObjectInformationW(station, UOI_NAME, name, sizeof(name), &needed));
}

} // namespace
