// tests/protocols/FTPDownloadTest.cpp
// Whole FTP downloads from Debian's vsftpd and proftpd, and from pyftpdlib changed to give the
// replies no daemon gives on demand, through the FTP session and its sixteen connections.  Every
// file is compared byte for byte with the server's.
#include "protocols/FTPConnection.h"
#include "protocols/FTPSession.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "engine/ProgressBound.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

using namespace orxtest;

namespace {

const DWORD kRunDeadlineMs = 120000;
// A run stopped at a byte count must not end before the stopper sees the count, however loaded the
// machine: the server sends at most this much a second on each connection (262144 where six
// connections share the count).
const char kPacedFirstRun[] = "anon_max_rate=2097152";

__int64 BytesOnDisk(const std::string& work)
{
    __int64 total = 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((work + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    do
        total += ((__int64)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return total;
}

// One FTP run as the FTP driver builds it: sixteen connections, the session bound to a record,
// quiet, its log in a file.
struct FtpRun {
    FtpRun(long id, int port, const char* file, const std::string& work, const std::string& logPath,
           int maxConnections, const char* user = "anonymous", const char* password = "DaZodi@")
        : m_logPath(logPath)
    {
        url.scheme = kUrlSchemeFtp;
        url.port = port;
        url.set_serverName("127.0.0.1");
        url.set_serverPath("/");
        url.set_fileName(file);
        url.set_userName(user);
        url.set_password(password);
        url.set_localFileName(work.c_str());
        log.SetLogPath(logPath.c_str());
        url.log = &log;
        FTPConnection* p[kFtpConnections];
        for (int i = 0; i < kFtpConnections; ++i)
            p[i] = &conns[i];
        session.reset(new FTPSession(nullptr, p, &url, &log, nullptr));
        session->quiet = 1;
        for (auto& c : conns)
            c.quiet = 0;  // the log keeps every connection's steps
        session->SetMaxConnections(maxConnections);
        EXPECT_EQ(0, session->SetDownlID(id, 0, 0, 0, 0, NULL));
    }
    // stopAfter: Stop once that many bytes are there; withinMs: Stop at that time (a run that
    // would not end by itself ends with 30016).
    int Go(__int64 stopAfter = -1, DWORD withinMs = 0)
    {
        std::atomic<bool> done(false);
        std::thread stopper, watchdog;
        HANDLE ended = CreateEventA(NULL, TRUE, FALSE, NULL);
        if (withinMs)
            watchdog = std::thread([this, withinMs, ended] {
                if (WaitForSingleObject(ended, withinMs) == WAIT_TIMEOUT)
                    session->Stop();
            });
        if (stopAfter >= 0) {
            stopper = std::thread([this, stopAfter, &done] {
                const DWORD deadline = GetTickCount() + kRunDeadlineMs;
                while (!done && session->downloaded < stopAfter && (LONG)(deadline - GetTickCount()) > 0)
                    Sleep(1);  // polled with a deadline: the run has no event for a byte count
                session->Stop();
            });
        }
        int r = session->getFile();
        done = true;
        SetEvent(ended);
        if (stopper.joinable())
            stopper.join();
        if (watchdog.joinable())
            watchdog.join();
        CloseHandle(ended);
        session->chunks.CloseAllFiles();
        return r;
    }
    std::string LogText() const
    {
        std::string text;
        ReadWholeFile(m_logPath, &text);
        return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
    }
    std::string Exit() const { return log.GetExitMessage() ? log.GetExitMessage() : ""; }

    URL url;
    QvErrorHandler log;
    FTPConnection conns[kFtpConnections];
    std::unique_ptr<FTPSession> session;

private:
    std::string m_logPath;
};

class FTPDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }
    void Serve(FtpServerPeer& peer, const std::string& name, __int64 size)
    {
        bool (*writePattern)(const std::string&, __int64) = WritePatternFile;
        ASSERT_TRUE(writePattern(peer.Root() + name, size));
        std::string error;
        ASSERT_TRUE(peer.Start(&error)) << error;
    }
    void ExpectWhole(const std::string& work, __int64 size)
    {
        __int64 firstBad = -1;
        EXPECT_TRUE(CheckPatternFile(work, size, &firstBad)) << "first bad byte " << firstBad;
    }
    std::string Work(const char* name) { return folder.File(name); }
    ScratchFolder folder{"ftpdl"};
    long id = 6100;
};

TEST_F(FTPDownloadTest, VsftpdFileComesWholeOverSeveralConnections)
{
    FtpServerPeer vsftpd(FtpServerPeer::kVsftpd, folder.Path());
    const __int64 size = 24 * 1024 * 1024 + 12345;
    Serve(vsftpd, "big.bin", size);
    const std::string work = Work("big.bin");
    WriteDownloadValues(id, work, 0);
    FtpRun run(id, vsftpd.Port(), "big.bin", work, folder.File("big.log"), 16);
    ASSERT_EQ(0, run.Go()) << run.LogText();
    ExpectWhole(work, size);
    // The third login tested command sequences; later connections sent their commands together.
    std::string text;
    ASSERT_TRUE(ReadWholeFile(folder.File("big.log"), &text));
    EXPECT_EQ(1, CountOf(text, "Command sequence capability: OK")) << run.LogText();
    EXPECT_GE(CountOf(text, "Optional connections have been created."), 1);
    EXPECT_EQ(size, run.session->fileSize);
    const std::string commands = vsftpd.CommandLog();
    EXPECT_GE(CountOf(commands, "\"REST "), 1) << commands.substr(0, 4000);
    EXPECT_GE(CountOf(commands, "\"RETR big.bin\""), 2) << commands.substr(0, 4000);
    EXPECT_EQ(kResumeSupported, run.session->resumeCapability);
}

struct ServerCase {
    const char* what;
    FtpServerPeer::Kind kind;
    std::vector<std::string> lines;
    const char* mustSee;  // in the server's command log
};

// Stops at random points, each run resuming from the stored ranges, end byte-exact; the same over
// active data connections and with per-address limits and long banners.
TEST_F(FTPDownloadTest, StopsAtRandomPointsResumeByteExact)
{
    const ServerCase cases[] = {
        {"vsftpd passive", FtpServerPeer::kVsftpd, {}, "PASV"},
        {"vsftpd without PASV: active", FtpServerPeer::kVsftpd, {"pasv_enable=NO"}, "PORT"},
        {"vsftpd two connections per address", FtpServerPeer::kVsftpd, {"max_per_ip=2"}, "RETR"},
        {"proftpd passive with a long banner", FtpServerPeer::kProftpd, {"DisplayConnect BANNER"}, "PASV"},
        {"proftpd two clients per host", FtpServerPeer::kProftpd,
         {"MaxClientsPerHost 2 \"Sorry, too many from your host\""}, "RETR"},
    };
    std::mt19937 random(7);
    int n = 0;
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("ftpstop");
        std::vector<std::string> lines = c.lines;
        for (std::string& line : lines) {
            if (line == "DisplayConnect BANNER") {
                std::string banner;
                for (int i = 0; i < 120; ++i)
                    banner += "Welcome line " + std::to_string(i) + " of a long banner\n";
                ASSERT_TRUE(WriteWholeFile(place.File("banner.txt"), banner));
                line = "DisplayConnect " + UnixPathOf(place.File("banner.txt"));
            }
        }
        FtpServerPeer peer(c.kind, place.Path(), lines);
        const __int64 size = 6 * 1024 * 1024 + 777;
        Serve(peer, "r.bin", size);
        const long runId = id + 10 + n++;
        const std::string work = place.File("r.bin");
        WriteDownloadValues(runId, work, 0);
        int result = -1;
        for (int stopN = 0; stopN < 4 && result != 0; ++stopN) {
            FtpRun run(runId, peer.Port(), "r.bin", work, place.File("r.log"), 6);
            const __int64 at = stopN < 3 ? (__int64)(random() % (size / 4)) + run.session->chunks.resumedBytes : -1;
            result = run.Go(at);
            if (stopN < 3 && result != 0) {
                ASSERT_EQ(30016, result) << run.LogText();
            }
            if (stopN == 3) {
                ASSERT_EQ(0, result) << run.LogText();
            }
        }
        ASSERT_EQ(0, result);
        ExpectWhole(work, size);
        EXPECT_NE(std::string::npos, peer.CommandLog().find(c.mustSee)) << peer.CommandLog().substr(0, 3000);
    }
}

} // namespace

namespace {

struct ModeCase {
    const char* what;
    std::vector<std::string> modes;
    int result;
    bool sizeKnown;         // the run learned the size
    const char* logShows;   // in the download's log, or ""
    int connections = 6;    // 1: the one-connection sequence, where the listing comes before the file
};

// pyftpdlib changed to give what no daemon gives on demand; each case ends in its result, and a
// file reported complete is byte-exact.
TEST_F(FTPDownloadTest, ServerBehavioursEndInTheirResults)
{
    const ModeCase cases[] = {
        {"PASV names another address: data goes to the server's own", {"pasv-other"}, 0, true,
         "The PASV reply names 127.0.0.2"},
        {"PASV refused: PORT", {"no-pasv"}, 0, true, "PORT OK"},
        {"SIZE refused: the size from a Unix listing", {"no-size"}, 0, true, "sizetype 2", 1},
        {"SIZE refused: the size from an EPLF listing", {"no-size", "list-eplf"}, 0, true, "sizetype 1", 1},
        {"SIZE refused, a VMS listing without size: the file to its end", {"no-size", "list-vms"}, 0, false,
         "sizetype 0", 1},
        {"SIZE refused over several connections: the file to its end", {"no-size"}, 0, false, "LIST", 6},
        {"a listing that never ends fails the one-connection sequence", {"no-size", "endless-list"}, 30037, false,
         "The server's listing is too long", 1},
        {"a listing that never ends leaves the other connections their file", {"endless-list"}, 0, true, "", 6},
        {"every reply in two pieces", {"split"}, 0, true, ""},
        {"REST refused: one connection fetches it all", {"no-rest"}, 0, true, "REST failed"},
        {"REST ignored: the repeat of the file's start is found", {"ignore-rest"}, 0, true, "matched"},
        {"two connections per address", {"limit2"}, 0, true, ""},
        {"a greeting with a four-digit code", {"greeting-4digit"}, 30030, false, "bad format"},
        {"a greeting of 1023 bytes without a line feed", {"greeting-nolf"}, 30043, false, ""},
        {"every connection greeted with 421", {"refuse-421"}, 30029, false, "421 Service not available"},
    };
    int n = 0;
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("ftpmode");
        FtpServerPeer peer(FtpServerPeer::kPyftpdlib, place.Path(), c.modes);
        const __int64 size = 2 * 1024 * 1024 + 333;
        Serve(peer, "m.bin", size);
        const long runId = id + 40 + n++;
        const std::string work = place.File("m.bin");
        WriteDownloadValues(runId, work, 0);
        FtpRun run(runId, peer.Port(), "m.bin", work, place.File("m.log"), c.connections);
        const DWORD began = GetTickCount();
        EXPECT_EQ(c.result, run.Go()) << run.LogText();
        EXPECT_LT(GetTickCount() - began, 100000u);
        if (c.result == 0)
            ExpectWhole(work, size);
        if (c.sizeKnown || c.connections == 1)
            EXPECT_EQ(c.sizeKnown ? size : 0, run.session->fileSize);
        std::string text;
        ReadWholeFile(place.File("m.log"), &text);
        if (*c.logShows)
            EXPECT_NE(std::string::npos, text.find(c.logShows)) << run.LogText();
    }
}

struct HostileCase {
    const char* what;
    std::vector<std::string> modes;
    int connections;
    int result;
    __int64 sizeKnown;    // the size the run ends with: -1 the file's, else this
    const char* logShows;  // in the download's log, or ""
    bool resumed = false;  // a third of the file comes first from vsftpd, the rest from this server
    bool probe = false;    // no record: the run only asks for the size
};

// Servers that lie or break off, each row ending in bounded time with the exact file or a clear
// failure, never a wrong file reported complete.  The bounds of silence and of a run without a new
// byte are shortened for the table.
TEST_F(FTPDownloadTest, HostileServersEndInBoundedTime)
{
    const HostileCase cases[] = {
        {"size unknown, 426 after each chunk: the rest through REST",
         {"no-size", "list-vms", "close-early", "chunk-700000"}, 6, 0, 0, "426 Connection closed"},
        {"size unknown, the control connection closed after each chunk: the rest through REST",
         {"no-size", "list-vms", "drop-early", "chunk-900000"}, 1, 0, 0, "Connection has been closed by server."},
        {"size unknown, silence after each chunk: the rest through REST",
         {"no-size", "list-vms", "stall-after", "chunk-1500000"}, 1, 0, 0, "Connection restarted because of timeout"},
        {"size unknown, no reply after the data: never complete", {"no-size", "list-vms", "no-end-reply"}, 1,
         30003, 0, "The server's reply after the data did not come in time."},
        {"size known, no reply after the data: the last byte waits", {"no-end-reply"}, 6, 30003, -1,
         "The server's reply after the data did not come in time."},
        {"SIZE larger than the file", {"size-big"}, 6, 30064, 2 * 1024 * 1024 + 333 + 1000000,
         "The server ends the file again before the size it stated."},
        {"SIZE smaller than the file", {"size-small"}, 6, 30064, (2 * 1024 * 1024 + 333) / 2,
         "The server sends more bytes than the size it stated."},
        {"the RETR reply states twice the size", {"no-size", "list-vms", "retr-lie-big"}, 6, 30064,
         (2 * 1024 * 1024 + 333) * 2, "The server ends the file again before the size it stated."},
        {"the RETR reply states half the size", {"no-size", "list-vms", "retr-lie-small"}, 6, 30064,
         (2 * 1024 * 1024 + 333) / 2, "The server sends more bytes than the size it stated."},
        {"the RETR reply's size with separators is no size", {"no-size", "list-vms", "retr-commas"}, 1, 0, 0,
         "(2,097,485 bytes)"},
        {"the RETR reply's size of 20 digits is no size", {"no-size", "list-vms", "retr-20digits"}, 1, 0, 0,
         "Size not found."},
        {"every reply in two pieces, one connection", {"split"}, 1, 0, -1, ""},
        {"every reply in two pieces, a probe of the size", {"split"}, 8, 0, -1, "", false, true},
        {"resumed, every data connection closed at once", {"close-zero"}, 6, 30038, -1,
         "No new byte came for", true},
        {"resumed, 150 and then silence", {"retr-stall"}, 6, 30002, -1, "No new byte came for", true},
    };
    SetFtpDataSilenceSecondsForTests(3);
    SetRunStallBoundForTests(6000);
    int n = 0;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("ftphostile");
        FtpServerPeer peer(FtpServerPeer::kPyftpdlib, place.Path(), c.modes);
        const __int64 size = 2 * 1024 * 1024 + 333;
        Serve(peer, "h.bin", size);
        const long runId = c.probe ? 0 : id + 200 + n++;
        const std::string work = place.File("h.bin");
        if (!c.probe)
            WriteDownloadValues(runId, work, 0);
        __int64 kept = 0;
        if (c.resumed) {
            FtpServerPeer vsftpd(FtpServerPeer::kVsftpd, place.Path(), {"anon_max_rate=262144"});
            Serve(vsftpd, "h.bin", size);
            FtpRun first(runId, vsftpd.Port(), "h.bin", work, place.File("first.log"), 6);
            ASSERT_EQ(30016, first.Go(size / 3)) << first.LogText();
            kept = BytesOnDisk(work);
            ASSERT_GT(kept, 0);
        }
        FtpRun run(runId, peer.Port(), "h.bin", work, place.File("h.log"), c.connections);
        const DWORD began = GetTickCount();
        EXPECT_EQ(c.result, run.Go(-1, 90000)) << run.LogText();
        EXPECT_LT(GetTickCount() - began, 60000u);
        if (c.result == 0 && !c.probe)
            ExpectWhole(work, size);
        if (c.resumed)  // what was downloaded stays
            EXPECT_GE(BytesOnDisk(work), kept);
        EXPECT_EQ(c.sizeKnown < 0 ? size : c.sizeKnown, run.session->fileSize);
        if (c.result == 30064)  // the user is told the server's file does not fit its size
            EXPECT_NE(std::string::npos, run.Exit().find("not of the size the server stated")) << run.Exit();
        std::string text;
        ReadWholeFile(place.File("h.log"), &text);
        if (*c.logShows)
            EXPECT_NE(std::string::npos, text.find(c.logShows)) << run.LogText();
    }
    SetRunStallBoundForTests(0);
    SetFtpDataSilenceSecondsForTests(0);
}

// A fresh run that gets nothing and learns no size falls back to one connection: the fall-back
// goes on with the run's bound as the first sequence left it, so it ends at its first look instead
// of restarting its connection for a bound of its own.
TEST_F(FTPDownloadTest, TheOneConnectionFallBackSharesTheRunsBound)
{
    SetFtpDataSilenceSecondsForTests(1);
    SetRunStallBoundForTests(6000);
    ScratchFolder place("ftpfallback");
    FtpServerPeer peer(FtpServerPeer::kPyftpdlib, place.Path(), {"no-size", "list-vms", "retr-stall"});
    Serve(peer, "f.bin", 300000);
    const long runId = id + 260;
    const std::string work = place.File("f.bin");
    WriteDownloadValues(runId, work, 0);
    FtpRun run(runId, peer.Port(), "f.bin", work, place.File("f.log"), 6);
    EXPECT_EQ(30002, run.Go(-1, 90000)) << run.LogText();
    EXPECT_EQ(0, run.session->downloaded);
    EXPECT_EQ(1, run.session->singleConnection);  // the fall-back ran
    std::string text;
    ReadWholeFile(place.File("f.log"), &text);
    const char kStalled[] = "No new byte came for";
    const size_t first = text.find(kStalled);
    ASSERT_NE(std::string::npos, first) << run.LogText();
    EXPECT_NE(std::string::npos, text.find(kStalled, first + 1)) << run.LogText();
    EXPECT_EQ(std::string::npos, text.find("Connection restarted because of timeout", first)) << run.LogText();
    SetRunStallBoundForTests(0);
    SetFtpDataSilenceSecondsForTests(0);
}

// A name that is a folder's own or its parent's is never asked for as a file.
TEST_F(FTPDownloadTest, ADotDotNameIsNoFile)
{
    FtpServerPeer peer(FtpServerPeer::kPyftpdlib, folder.Path());
    Serve(peer, "x.bin", 1000);
    const std::string work = Work("dots");
    WriteDownloadValues(id + 230, work, 0);
    FtpRun run(id + 230, peer.Port(), "..", work, folder.File("dots.log"), 6);
    EXPECT_EQ(30028, run.Go(-1, 60000)) << run.LogText();
    EXPECT_NE(std::string::npos, run.Exit().find("names a folder")) << run.Exit();
    const std::string commands = peer.CommandLog();
    EXPECT_EQ(std::string::npos, commands.find("RETR")) << commands;
    EXPECT_EQ(std::string::npos, commands.find("SIZE")) << commands;
}

struct RefusalCase {
    const char* what;
    FtpServerPeer::Kind kind;
    std::vector<std::string> lines;
    const char* user;
    const char* password;
    int result;
    const char* exitStarts;
};

// Logins refused end the run with their result and the server's own words.
TEST_F(FTPDownloadTest, RefusedLoginsEndInTheirResults)
{
    const RefusalCase cases[] = {
        {"vsftpd anonymous only: USER refused", FtpServerPeer::kVsftpd, {}, "bob", "secret", 30026, "530"},
        {"proftpd: a wrong password", FtpServerPeer::kProftpd, {}, "nobodyhere", "wrong", 30027, "530"},
    };
    int n = 0;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place("ftprefuse");
        FtpServerPeer peer(c.kind, place.Path(), c.lines);
        const __int64 size = 1024 * 1024 + 5;
        Serve(peer, "x.bin", size);
        const long runId = id + 70 + n++;
        const std::string work = place.File("x.bin");
        WriteDownloadValues(runId, work, 0);
        FtpRun run(runId, peer.Port(), "x.bin", work, place.File("x.log"), 6, c.user, c.password);
        EXPECT_EQ(c.result, run.Go()) << run.LogText();
        if (c.result) {
            EXPECT_EQ(0, run.Exit().find(c.exitStarts)) << run.Exit();
            // The password never reaches the log.
            std::string text;
            ReadWholeFile(place.File("x.log"), &text);
            EXPECT_EQ(std::string::npos, text.find(c.password));
        } else {
            ExpectWhole(work, size);
        }
    }
}

} // namespace

namespace {

// The run of a child copy of this program, on the registry of the test that started it: the
// argument is "scratch key|port|id|work file|log file".
ORX_TEST_CHILD(FtpKilledRun)
{
    std::stringstream in(ChildArgument());
    std::string key, port, id, work, logPath;
    std::getline(in, key, '|');
    std::getline(in, port, '|');
    std::getline(in, id, '|');
    std::getline(in, work, '|');
    std::getline(in, logPath, '|');
    RegOverridePredefKey(HKEY_CURRENT_USER, NULL);
    HKEY shared = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &shared) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, shared) != ERROR_SUCCESS)
        return 90;
    ResetFixedTextsToEnglish();
    FtpRun run(std::stol(id), std::stoi(port), "k.bin", work, logPath, 6);
    return run.Go();
}


// A download killed at random points (the process ended by TerminateProcess while its
// connections write) resumes from what is on disk and ends byte-exact.
TEST_F(FTPDownloadTest, KilledRunsResumeByteExact)
{
    const struct {
        const char* what;
        FtpServerPeer::Kind kind;
    } servers[] = {{"vsftpd", FtpServerPeer::kVsftpd}, {"proftpd", FtpServerPeer::kProftpd}};
    std::mt19937 random(23);
    int n = 0;
    for (const auto& server : servers) {
        SCOPED_TRACE(server.what);
        ScratchFolder place("ftpkill");
        FtpServerPeer peer(server.kind, place.Path());
        const __int64 size = 16 * 1024 * 1024 + 4321;
        Serve(peer, "k.bin", size);
        const long runId = id + 90 + n++;
        const std::string work = place.File("k.bin");
        WriteDownloadValues(runId, work, 0);
        const std::string argument = CurrentUserRealPath() + "|" + std::to_string(peer.Port()) + "|" +
                                     std::to_string(runId) + "|" + work + "|" + place.File("k.log");
        for (int kill = 0; kill < 3; ++kill) {
            SCOPED_TRACE(kill);
            const __int64 before = BytesOnDisk(work);
            const __int64 at = before + 256 * 1024 + (__int64)(random() % (size / 5));
            HANDLE child = StartChild("FtpKilledRun", argument);
            ASSERT_TRUE(child != NULL);
            // Killed once that much is on disk (or when it ended by itself first).
            const DWORD deadline = GetTickCount() + 60000;
            while (BytesOnDisk(work) < at && WaitForSingleObject(child, 5) == WAIT_TIMEOUT &&
                   (LONG)(deadline - GetTickCount()) > 0) {
            }
            TerminateProcess(child, 99);
            WaitForSingleObject(child, 10000);
            CloseHandle(child);
        }
        FtpRun run(runId, peer.Port(), "k.bin", work, place.File("k.log"), 6);
        EXPECT_GT(run.session->chunks.resumedBytes, 0);
        ASSERT_EQ(0, run.Go()) << run.LogText();
        ExpectWhole(work, size);
    }
}

// A server that cannot resume (REST refused, or RETR refused after REST): a resume asks whether to
// start again; the quiet run does, and ends byte-exact; the user's No keeps the stored parts and
// ends with the refusal.
TEST_F(FTPDownloadTest, RefusedRestAsksToStartAgain)
{
    const struct {
        const char* what;
        FtpServerPeer::Kind kind;
        std::vector<std::string> lines;
    } servers[] = {
        {"pyftpdlib refusing REST", FtpServerPeer::kPyftpdlib, {"no-rest"}},
        {"proftpd refusing RETR after REST", FtpServerPeer::kProftpd, {"AllowRetrieveRestart off"}},
    };
    int n = 0;
    for (const auto& server : servers) {
        ScratchFolder place("ftprest");
        FtpServerPeer peer(server.kind, place.Path(), server.lines);
        const __int64 size = 8 * 1024 * 1024 + 99;
        Serve(peer, "n.bin", size);
        for (int answerYes = 0; answerYes < 2; ++answerYes) {
            SCOPED_TRACE(std::string(server.what) + (answerYes ? ", quiet: starts again" : ", the user says no"));
            const long runId = id + 95 + n++;
            const std::string work = place.File(answerYes ? "yes.bin" : "no.bin");
            WriteDownloadValues(runId, work, 0);
            {
                FtpRun first(runId, peer.Port(), "n.bin", work, place.File("n.log"), 6);
                ASSERT_EQ(30016, first.Go(size / 3)) << first.LogText();
            }
            const __int64 kept = BytesOnDisk(work);
            ASSERT_GT(kept, 0);
            ScriptedUi ui;
            FtpRun again(runId, peer.Port(), "n.bin", work, place.File("n.log"), 6);
            again.session->quiet = answerYes;
            const int result = again.Go();
            if (answerYes) {
                EXPECT_EQ(0, result) << again.LogText();
                ExpectWhole(work, size);
                EXPECT_TRUE(ui.asks.empty());
            } else {
                EXPECT_EQ(30035, result) << again.LogText();
                ASSERT_EQ(1u, ui.asks.size());
                EXPECT_NE(std::string::npos, ui.asks[0].text.find("doesn't support download resume"));
                EXPECT_EQ(kept, BytesOnDisk(work));
            }
        }
    }
}

} // namespace

namespace {

// A folder and a file whose names the server keeps in UTF-8, asked for in the ANSI code page: the
// refused CWD and RETR are asked again in UTF-8, and the file comes whole.
TEST_F(FTPDownloadTest, NamesRefusedInTheAnsiCodePageAreAskedInUtf8)
{
    ScratchFolder place("ftputf8");
    FtpServerPeer vsftpd(FtpServerPeer::kVsftpd, place.Path());
    const std::string folderName = "d\xe9p\xf4t", fileName = "caf\xe9.bin";  // Windows-1252
    ASSERT_TRUE(CreateDirectoryA((vsftpd.Root() + folderName).c_str(), NULL));
    const __int64 size = 3 * 1024 * 1024 + 1;
    Serve(vsftpd, folderName + "\\" + fileName, size);
    const std::string work = place.File("utf8.bin");
    WriteDownloadValues(id + 120, work, 0);
    FtpRun run(id + 120, vsftpd.Port(), fileName.c_str(), work, place.File("utf8.log"), 4);
    run.url.set_serverPath(("/" + folderName + "/").c_str());
    ASSERT_EQ(0, run.Go()) << run.LogText();
    ExpectWhole(work, size);
    EXPECT_EQ(1, run.url.ftpCwdUtf8);
    EXPECT_EQ(1, run.url.ftpRetrUtf8);
    const std::string commands = vsftpd.CommandLog();
    // Asked first as given, then in UTF-8 (vsftpd logs each byte above 127 as "?").
    EXPECT_NE(std::string::npos, commands.find("\"CWD /d?p?t/\"")) << commands.substr(0, 3000);
    EXPECT_NE(std::string::npos, commands.find("\"CWD /d??p??t/\"")) << commands.substr(0, 3000);
    EXPECT_NE(std::string::npos, commands.find("\"RETR caf??.bin\"")) << commands.substr(0, 3000);
}

} // namespace

namespace {

std::string StoredMdtm(long id)
{
    std::string key = "Software\\OrvexData\\" + std::to_string(id), value;
    DWORD type = 0;
    if (!RawReadValue(HKEY_CURRENT_USER, key.c_str(), "mdtm", &type, &value))
        return "";
    return value.c_str();
}

void SetModified(const std::string& path, WORD year)
{
    SYSTEMTIME st = {};
    st.wYear = year;
    st.wMonth = 3;
    st.wDay = 4;
    st.wHour = 5;
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, 0, NULL);
    SetFileTime(h, NULL, NULL, &ft);
    CloseHandle(h);
}

// One connection: SIZE, then MDTM, whose date the record keeps.  A resume that finds another date
// asks whether to start again (unless bIgnMTCh says to ignore it); either way the file ends whole.
TEST_F(FTPDownloadTest, AChangedDateOnTheServerAsksWhetherToStartAgain)
{
    ScratchFolder place("ftpmdtm");
    FtpServerPeer vsftpd(FtpServerPeer::kVsftpd, place.Path(), {kPacedFirstRun});
    const __int64 size = 4 * 1024 * 1024 + 3;
    Serve(vsftpd, "d.bin", size);
    const struct {
        const char* what;
        DWORD ignore;
        bool quiet;
        size_t asks;
    } cases[] = {
        {"asked, the user keeps the parts", 0, false, 1},
        {"bIgnMTCh: stored without a question", 1, false, 0},
        {"quiet: starts again", 0, true, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const long runId = id + 130 + n;
        SetModified(vsftpd.Root() + "d.bin", 2020);
        const std::string work = place.File(("d" + std::to_string(n++) + ".bin").c_str());
        WriteDownloadValues(runId, work, 0);
        {
            FtpRun first(runId, vsftpd.Port(), "d.bin", work, place.File("d.log"), 1);
            ASSERT_EQ(30016, first.Go(size / 3)) << first.LogText();
        }
        const std::string stored = StoredMdtm(runId);
        ASSERT_EQ(0u, stored.find("2020030405")) << stored;
        SetModified(vsftpd.Root() + "d.bin", 2021);
        WriteSettingDword("bIgnMTCh", c.ignore);
        ScriptedUi ui;
        FtpRun again(runId, vsftpd.Port(), "d.bin", work, place.File("d.log"), 1);
        again.url.mdtm = stored.c_str();  // as the record gives it when the download is loaded
        again.session->quiet = c.quiet;
        const __int64 resumed = again.session->chunks.resumedBytes;
        ASSERT_GT(resumed, 0);
        EXPECT_EQ(0, again.Go()) << again.LogText();
        ExpectWhole(work, size);
        EXPECT_EQ(c.asks, ui.asks.size());
        if (!ui.asks.empty())
            EXPECT_NE(std::string::npos, ui.asks[0].text.find("last modified date has been changed"));
        EXPECT_EQ(0u, StoredMdtm(runId).find("2021030405"));
        std::string text;
        ReadWholeFile(place.File("d.log"), &text);
        EXPECT_EQ(c.quiet, text.find("The download starts again from its first byte.") != std::string::npos);
    }
    WriteSettingDword("bIgnMTCh", 0);
}

} // namespace

namespace {

// A stopped download whose part already holds every byte (the stop came after the last one)
// resumes to a complete, joined file: its range has nothing left, and no transfer ends it.
TEST_F(FTPDownloadTest, APartThatHoldsTheWholeFileCompletesOnResume)
{
    FtpServerPeer vsftpd(FtpServerPeer::kVsftpd, folder.Path(), {kPacedFirstRun});
    const __int64 size = 2 * 1024 * 1024 + 7;
    Serve(vsftpd, "w.bin", size);
    const std::string work = Work("w.bin");
    WriteDownloadValues(id + 170, work, 0);
    {
        FtpRun first(id + 170, vsftpd.Port(), "w.bin", work, folder.File("w.log"), 1);
        ASSERT_EQ(30016, first.Go(size / 4)) << first.LogText();
    }
    // The rest of the bytes reach the part as if the stop had come after them.
    ASSERT_TRUE(CopyFileA((vsftpd.Root() + "w.bin").c_str(), work.c_str(), FALSE));
    FtpRun again(id + 170, vsftpd.Port(), "w.bin", work, folder.File("w.log"), 1);
    ASSERT_EQ(size, again.session->chunks.resumedBytes);
    EXPECT_EQ(0, again.Go()) << again.LogText();
    ExpectWhole(work, size);
}

// A download without a record (a probe of its size) ends once the size is known, and fetches
// nothing.
TEST_F(FTPDownloadTest, AProbeEndsWithTheSize)
{
    FtpServerPeer vsftpd(FtpServerPeer::kVsftpd, folder.Path());
    const __int64 size = 5 * 1024 * 1024 + 55;
    Serve(vsftpd, "p.bin", size);
    const std::string work = Work("probe.bin");
    FtpRun run(0, vsftpd.Port(), "p.bin", work, folder.File("probe.log"), 8);
    EXPECT_EQ(0, run.Go()) << run.LogText();
    EXPECT_EQ(size, run.session->fileSize);
    EXPECT_EQ(0, run.session->downloaded);
    EXPECT_EQ(std::string::npos, vsftpd.CommandLog().find("RETR")) << vsftpd.CommandLog();
}

} // namespace
