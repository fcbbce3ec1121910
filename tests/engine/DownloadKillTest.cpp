// tests/engine/DownloadKillTest.cpp
// A download killed at any instant resumes byte-exact.  A child copy of this program runs a real
// download from nginx through the controller and ends itself with TerminateProcess at a chosen
// point: before its first byte, in the middle of the transfer, inside the join after some parts,
// between the join and the move, during the move, while the file is cut or decoded.  The parent
// then resumes the download from its record, as the program does at its next start, and checks
// the file byte for byte and what was fetched again.
#include <gtest/gtest.h>
#include <zlib.h>
#include <string>
#include <vector>
#include "dialogs/MainWndPayloads.h"
#include "engine/ChunkFile.h"
#include "engine/CompletionState.h"
#include "engine/Connection.h"
#include "engine/DownloadMessages.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "urlmodel/UrlScheme.h"

namespace {

const UINT kKilledCode = 77;

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == separator)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// What the child is to do: kill itself once this many bytes of the transfer were written, or at
// the n-th time the named completion point is passed.
__int64 g_killAtByte = -1;
__int64 g_written = 0;
std::string g_killPoint;
int g_killCount = 0;

BOOL KillingWrite(HANDLE file, const void* data, DWORD length, DWORD* written)
{
    if (g_killAtByte >= 0 && g_written + length > g_killAtByte) {
        // Part of this block reaches the disk, as when the process dies inside a write.
        DWORD part = (DWORD)(g_killAtByte - g_written);
        DWORD done = 0;
        if (part)
            WriteFile(file, data, part, &done, NULL);
        TerminateProcess(GetCurrentProcess(), kKilledCode);
    }
    g_written += length;
    return WriteFile(file, data, length, written, NULL);
}

void KillingPoint(const char* point)
{
    if (g_killPoint == point && --g_killCount == 0)
        TerminateProcess(GetCurrentProcess(), kKilledCode);
    // The join's writes are not the transfer's.
    if (std::string(point) == "join: begin")
        g_killAtByte = -1;
}

} // namespace

// argument: parent's registry | download id | byte to die at (-1: none) | point | n
ORX_TEST_CHILD(KilledDownload)
{
    std::vector<std::string> a = Split(orxtest::ChildArgument(), '|');
    if (a.size() != 5 || !orxtest::MapCurrentUserTo(a[0]) || !OpenGlobalOrxRegKey())
        return 2;
    ResetFixedTextsToEnglish();
    orxtest::ScriptedUi ui;
    g_killAtByte = std::stoll(a[2]);
    g_killPoint = a[3];
    g_killCount = std::stoi(a[4]);
    SetChunkFileWriteHookForTests(KillingWrite);
    SetCompletionPointHookForTests(KillingPoint);
    SessionManager d;
    if (d.LoadUrlFromReg(std::stol(a[1]), nullptr) != 0)
        return 3;
    d.unattended = 1;
    d.DoDownload(0);
    return 0;  // the point was never reached
}

namespace {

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

__int64 SizeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return ((__int64)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// Bytes of the part files in the download's data folder (its log left out).
__int64 BytesOnDisk(const std::string& folder, int* parts)
{
    __int64 total = 0;
    *parts = 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    do {
        std::string name = fd.cFileName;
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name.size() > 4 && name.substr(name.size() - 4) == ".log")
            continue;
        total += ((__int64)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
        ++*parts;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return total;
}

// Body bytes nginx sent to requests with this cookie, and how many requests there were.
__int64 BytesSent(const std::string& log, const std::string& cookie, int* requests)
{
    __int64 total = 0;
    *requests = 0;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? log.size() : end + 1;
        if (line.find("\"" + cookie + "\"") == std::string::npos)
            continue;
        ++*requests;
        // ... 206 "bytes=..." <bytes> "cookie"
        size_t close = line.rfind(" \"");
        size_t open = line.rfind(' ', close - 1);
        total += std::stoll(line.substr(open + 1, close - open - 1));
    }
    return total;
}

class KillTest : public testing::Test {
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
};

TEST_F(KillTest, AKilledDownloadResumesByteExact)
{
    // Each connection is paced, so that a run opens several and the file comes in several parts.
    orxtest::NginxPeer nginx(m_server.Path());
    nginx.At("/p/").Directive("types { } default_type application/x-orx-pattern; limit_rate 2m;");
    nginx.At("/gz/").Directive("types { } default_type application/x-orx-pattern; gzip_static always;");
    const __int64 size = 4 * 1024 * 1024 + 77;
    ASSERT_TRUE(nginx.PutFile("p/placeholder", ""));
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "p\\file.bin", size));
    std::string page;
    for (int i = 0; page.size() < 2000000; ++i)
        page += "line " + std::to_string(i * 7919 % 100003) + " of the page\n";
    ASSERT_TRUE(nginx.PutFile("gz/page.txt", "not this one"));
    ASSERT_TRUE(nginx.PutFile("gz/page.txt.gz", Gzip(page)));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;

    struct Case {
        const char* name;
        const char* folder;
        const char* file;
        __int64 killAtByte;
        const char* point;
        int count;
        bool oldTarget;   // a file of the user's has the target's name
        bool fetchNone;   // every byte was on disk: the resume makes no request
    } cases[] = {
        {"before the first byte", "/p/", "file.bin", 0, "", 0, false, false},
        {"mid-transfer", "/p/", "file.bin", size / 2, "", 0, false, false},
        {"inside the join after a part", "/p/", "file.bin", -1, "join: part appended", 1, false, true},
        {"inside the join after two parts", "/p/", "file.bin", -1, "join: part appended", 2, false, true},
        // Every part appended and on disk, then dropped one by one.
        {"inside the join, a part dropped", "/p/", "file.bin", -1, "join: part dropped", 1, false, true},
        {"between the join and the move", "/p/", "file.bin", -1, "joined", 1, false, true},
        {"as the move begins", "/p/", "file.bin", -1, "move: begin", 1, true, true},
        {"during the move, the old file set aside", "/p/", "file.bin", -1, "move: set aside", 1, true, true},
        {"after the move", "/p/", "file.bin", -1, "moved", 1, false, true},
        {"while the body is decoded", "/gz/", "page.txt", -1, "transform: begin", 1, false, true},
        {"with the body decoded beside the file", "/gz/", "page.txt", -1, "transformed", 1, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cookie = "run=" + std::to_string(++n);
        const std::string target = m_target.File((std::to_string(n) + "-" + c.file).c_str());
        if (c.oldTarget)
            ASSERT_TRUE(orxtest::WriteWholeFile(target, "the user's old file"));
        SessionManager added;
        ASSERT_EQ(0, added.SetURL(kUrlSchemeHttp, "127.0.0.1", c.folder, c.file, nginx.Port()));
        ASSERT_EQ(0, added.set_Cookie(cookie.c_str()));
        added.url.set_localFileNameW(WideString(target.c_str()).GetText());
        const long id = added.CreateNewId(0, 1);
        ASSERT_GT(id, 0);

        const std::string argument = orxtest::CurrentUserRealPath() + "|" + std::to_string(id) + "|" +
                                     std::to_string(c.killAtByte) + "|" + c.point + "|" + std::to_string(c.count);
        ASSERT_EQ((long)kKilledCode, orxtest::RunChild("KilledDownload", argument, 120000));
        int parts = 0;
        const __int64 onDisk = BytesOnDisk(std::string(added.url.localPath), &parts);
        if (std::string(c.point) == "join: part appended")
            EXPECT_GE(parts, 2) << "no part was left to append";

        SessionManager d;
        ASSERT_EQ(0, d.LoadUrlFromReg(id, nullptr));
        ASSERT_EQ(0, d.set_Cookie((cookie + "b").c_str()));
        d.unattended = 1;
        orxtest::CommandRecorder progress;
        __int64 resumed = -1;
        bool transferred = false;
        progress.OnMessage = [&](UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            // The rebuild reports what it kept before any connection reports bytes.
            if (msg == WM_COMMAND && LOWORD(wp) == ID_PRG_SESSION_INFO && resumed < 0 && !transferred) {
                const SessionInfo* info = static_cast<const SessionInfo*>(PayloadTable::Peek(kPayloadSessionInfo, lp));
                resumed = info ? info->downloaded : -2;
            }
            if (msg == WM_COMMAND && LOWORD(wp) >= ID_PRG_CONN_INFO && LOWORD(wp) <= ID_PRG_CONN_DONE)
                transferred = true;
            return 0;
        };
        d.progressWnd = progress.Handle();
        EXPECT_EQ(0, d.DoDownload(0));
        EXPECT_EQ(kStatusComplete, d.status);
        if (d.status != kStatusComplete) {
            std::string log;
            orxtest::ReadWholeFile(d.log.GetLogPath(), &log);
            ADD_FAILURE() << log;
        }
        if (std::string(c.folder) == "/p/") {
            __int64 firstBad = -1;
            EXPECT_TRUE(orxtest::CheckPatternFile(target, size, &firstBad)) << firstBad;
        } else {
            std::string got;
            orxtest::ReadWholeFile(target, &got);
            EXPECT_TRUE(got == page) << got.size();
        }
        EXPECT_EQ(-1, SizeOf(target + ".orxold"));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(added.url.localPath));

        int requests = 0;
        const __int64 sent = BytesSent(nginx.AccessLog(), cookie + "b", &requests);
        if (c.fetchNone) {
            EXPECT_EQ(0, requests) << nginx.AccessLog();
        } else {
            // What lay in the part files is kept, and only the rest is fetched.
            EXPECT_EQ(onDisk, resumed < 0 ? 0 : resumed);
            EXPECT_EQ(size, d.downloaded);
            EXPECT_LE(d.downloaded - (resumed < 0 ? 0 : resumed), size - onDisk);
            EXPECT_GE(sent, size - onDisk);
        }
    }
}

} // namespace
