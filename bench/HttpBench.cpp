// bench/HttpBench.cpp
// The engine's side of the download benchmark (bench/compare.py runs it beside aria2 and axel):
//   HttpBench.exe download <port> <path> <source file>   one download as the program runs it
//   HttpBench.exe join <MiB> <parts>                     the join of a finished download's parts
// Each prints one line of numbers for compare.py: seconds, CPU seconds of the process and of the
// Wine server, peak working set and the working set before the first download (MiB), "ok" when
// the file is byte-exact, and the join's seconds; the join adds the seconds of a bare copy and
// flush of the same bytes onto a file of the first part's size, in the same folder.
#include "bench/BenchMeasures.h"
#include "engine/ChunksList.h"
#include "engine/CompletionState.h"
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace orxtest;
using namespace orxbench;

namespace {

// When the download's join began and ended (GetTickCount), from the engine's completion points.
DWORD g_joinBegin = 0, g_joinEnd = 0;

void NoteCompletionPoint(const char* point)
{
    if (std::strcmp(point, "join: begin") == 0)
        g_joinBegin = GetTickCount();
    else if (std::strcmp(point, "joined") == 0)
        g_joinEnd = GetTickCount();
}

bool SameFiles(const std::string& a, const std::string& b)
{
    HANDLE fa = CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    HANDLE fb = CreateFileA(b.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    bool same = fa != INVALID_HANDLE_VALUE && fb != INVALID_HANDLE_VALUE;
    std::vector<char> x(1 << 20), y(1 << 20);
    while (same) {
        DWORD gx = 0, gy = 0;
        same = ReadFile(fa, x.data(), (DWORD)x.size(), &gx, NULL) && ReadFile(fb, y.data(), (DWORD)y.size(), &gy, NULL) &&
               gx == gy && std::memcmp(x.data(), y.data(), gx) == 0;
        if (gx == 0)
            break;
    }
    if (fa != INVALID_HANDLE_VALUE)
        CloseHandle(fa);
    if (fb != INVALID_HANDLE_VALUE)
        CloseHandle(fb);
    return same;
}

// One download as the application runs it: 8 active connections at most without a line speed.
int Download(int port, const std::string& path, const std::string& work, const std::string& logPath, long id)
{
    URL url;
    QvErrorHandler log;
    std::unique_ptr<HTTPConnection[]> conns(new HTTPConnection[16]);
    const size_t slash = path.rfind('/');
    url.scheme = kUrlSchemeHttp;
    url.port = port;
    url.set_serverName("127.0.0.1");
    url.set_serverPath(path.substr(0, slash + 1).c_str());
    url.set_fileName(path.substr(slash + 1).c_str());
    url.set_userName("anonymous");
    url.userAgent = "Orvex-bench";
    url.set_localFileName(work.c_str());
    log.SetLogPath(logPath.c_str());
    WriteDownloadValues(id, work, 0);
    HTTPSession session(conns.get(), &url, &log);
    session.quiet = 1;
    int r = session.SetDownlID(id, 0, 0, 0, 0, NULL);
    if (r == 0)
        r = session.getFile();
    session.chunks.CloseAllFiles();
    return r;
}

void PrintLine(double seconds, double cpu, double serverCpu, double base, bool ok, double joinSeconds,
               double bareSeconds = -1)
{
    std::printf("%.3f %.3f %.3f %.1f %.1f %s %.3f", seconds, cpu, serverCpu, WorkingSetMiB(true), base,
                ok ? "ok" : "failed", joinSeconds);
    if (bareSeconds >= 0)
        std::printf(" %.3f", bareSeconds);
    std::printf("\n");
}

int RunDownload(int port, const std::string& path, const std::string& source)
{
    const double base = WorkingSetMiB(false);
    ScratchFolder folder("bench");
    const std::string work = folder.File("got.bin");
    const long id = 9900 + (long)(GetCurrentProcessId() % 90);
    const double cpuBefore = CpuSeconds(), serverBefore = ServerCpuSeconds();
    SetCompletionPointHookForTests(NoteCompletionPoint);
    const DWORD begin = GetTickCount();
    int r = Download(port, path, work, folder.File("bench.log"), id);
    const double seconds = (GetTickCount() - begin) / 1000.0;
    const double cpu = CpuSeconds() - cpuBefore;
    const double server = serverBefore < 0 ? -1 : ServerCpuSeconds() - serverBefore;
    const bool ok = r == 0 && SameFiles(source, work);
    if (!ok)
        std::fprintf(stderr, "download result %d\n", r);
    PrintLine(seconds, cpu, server, base, ok, g_joinEnd >= g_joinBegin && g_joinBegin ? (g_joinEnd - g_joinBegin) / 1000.0 : 0);
    if (std::getenv("ORX_BENCH_KEEP_LOG"))
        CopyFileA(folder.File("bench.log").c_str(), std::getenv("ORX_BENCH_KEEP_LOG"), FALSE);
    char key[64];
    std::snprintf(key, sizeof(key), "Software\\OrvexData\\%ld", id);
    RegDeleteTreeA(HKEY_CURRENT_USER, key);
    return ok ? 0 : 1;
}

void WriteBlocks(HANDLE file, const std::vector<char>& block, __int64 length)
{
    for (__int64 done = 0; done < length;) {
        DWORD n = (DWORD)(length - done < (__int64)block.size() ? length - done : (__int64)block.size()), w = 0;
        WriteFile(file, block.data(), n, &w, NULL);
        done += n;
    }
}

// Written bytes brought to the disk before a timed copy, so that neither copy's flush also pays
// for the other's files.
void FlushByName(const std::string& name)
{
    HANDLE f = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (f != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(f);
        CloseHandle(f);
    }
}

// What the join is measured against: the parts after the first appended to it with plain reads
// and writes of the join's block size, then one flush.  The files are written first, as the
// join's are, so both copies start from the same cache.
struct BareCopy {
    std::vector<std::string> names;
    void Prepare(ScratchFolder& folder, const std::vector<char>& block, __int64 size, int parts)
    {
        for (int p = 0; p < parts; ++p) {
            names.push_back(folder.File(("bare" + std::to_string(p) + ".bin").c_str()));
            HANDLE f = CreateFileA(names.back().c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
            WriteBlocks(f, block, size / parts + (p == parts - 1 ? size % parts : 0));
            FlushFileBuffers(f);
            CloseHandle(f);
        }
    }
    double Run() const
    {
        const DWORD begin = GetTickCount();
        HANDLE to = CreateFileA(names[0].c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL,
                                OPEN_EXISTING, 0, NULL);
        LARGE_INTEGER zero = {};
        SetFilePointerEx(to, zero, NULL, FILE_END);
        std::vector<char> buffer(524288);
        for (size_t p = 1; p < names.size(); ++p) {
            HANDLE from = CreateFileA(names[p].c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
            DWORD got = 0, put = 0;
            while (ReadFile(from, buffer.data(), (DWORD)buffer.size(), &got, NULL) && got)
                WriteFile(to, buffer.data(), got, &put, NULL);
            CloseHandle(from);
            DeleteFileA(names[p].c_str());
        }
        FlushFileBuffers(to);
        CloseHandle(to);
        return (GetTickCount() - begin) / 1000.0;
    }
};

// A finished download of `parts` ranges as the chunk list leaves it (each connection's range in its
// part file, the first under the working name); the join is timed.
int RunJoin(__int64 mib, int parts)
{
    const double base = WorkingSetMiB(false);
    ScratchFolder folder("benchjoin");
    const std::string work = folder.File("joined.bin");
    const __int64 size = mib << 20;
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (char)(i * 131 + 7);
    const long id = 9990 + (long)(GetCurrentProcessId() % 9);
    WriteDownloadValues(id, work, size);
    ChunksList chunks;
    QvErrorHandler log;
    log.SetLogPath(folder.File("join.log").c_str());
    chunks.log = &log;
    int r = chunks.SetDownlID(id, 0, 1, 0, 0, work.c_str(), size, NULL, 0);
    std::unique_ptr<HTTPConnection[]> conns(new HTTPConnection[16]);
    for (int p = 0; p < parts && p < 16; ++p) {
        conns[p].fileSize = size;
        conns[p].start = 0;
        conns[p].end = size - 1;
    }
    if (r == 0)
        r = chunks.InitFirst(&conns[0], work.c_str());
    for (int p = 1; r == 0 && p < parts && p < 16; ++p)
        chunks.Insert(&conns[p], 1, 0, 0);
    for (ChunksListItem* item = chunks.head; r == 0 && item; item = item->next) {
        Connection* c = item->conn;
        for (__int64 done = 0, length = c->end - c->start + 1; done < length;) {
            DWORD n = (DWORD)(length - done < (__int64)block.size() ? length - done : (__int64)block.size()), w = 0;
            c->partFile.Write(block.data(), n, &w);
            done += n;
        }
        c->partFile.Close();
        item->isCmpleted = 1;
        item->conn = NULL;
    }
    for (ChunksListItem* item = chunks.head; r == 0 && item; item = item->next)
        FlushByName(item->fileName);
    BareCopy bare;
    if (r == 0)
        bare.Prepare(folder, block, size, parts);
    const double bareSeconds = r == 0 ? bare.Run() : 0;
    const double cpuBefore = CpuSeconds(), serverBefore = ServerCpuSeconds();
    const DWORD begin = GetTickCount();
    if (r == 0)
        r = chunks.JoinFile(0, 0);
    const double seconds = (GetTickCount() - begin) / 1000.0;
    const double cpu = CpuSeconds() - cpuBefore;
    const double server = serverBefore < 0 ? -1 : ServerCpuSeconds() - serverBefore;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(work.c_str(), GetFileExInfoStandard, &data);
    const __int64 joined = ((__int64)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    const bool ok = r == 0 && joined == size && GetFileAttributesA((work + "1").c_str()) == INVALID_FILE_ATTRIBUTES;
    if (!ok) {
        std::string text;
        ReadWholeFile(folder.File("join.log"), &text);
        std::fprintf(stderr, "join result %d, %.0f bytes\n%s", r, (double)joined, text.c_str());
    }
    PrintLine(seconds, cpu, server, base, ok, seconds, bareSeconds);
    char key[64];
    std::snprintf(key, sizeof(key), "Software\\OrvexData\\%ld", id);
    RegDeleteTreeA(HKEY_CURRENT_USER, key);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    ResetFixedTextsToEnglish();
    if (argc == 5 && std::strcmp(argv[1], "download") == 0)
        return RunDownload(std::atoi(argv[2]), argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "join") == 0)
        return RunJoin(std::atoi(argv[2]), std::atoi(argv[3]));
    std::fprintf(stderr, "usage: HttpBench download <port> <path> <source> | join <MiB> <parts>\n");
    return 2;
}
