// bench/HttpBench.cpp
// Downloads through the engine from a loopback server that paces each TCP connection, and prints
// each time as a ratio to the limit (size over the summed rates), with CPU time and peak memory.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace orxtest;

namespace {

struct Case {
    const char* name;
    __int64 size;
    std::vector<long> rates;  // by accepted TCP connection, cycling; 0 = unpaced
};

double CpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return (double)(((unsigned __int64)t.dwHighDateTime << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

double PeakMiB()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PeakWorkingSetSize / 1048576.0;
}

// One download as the application runs it: 8 active connections at most without a line speed.
int Download(int port, const std::string& work, const std::string& logPath, long id)
{
    URL url;
    QvErrorHandler log;
    std::unique_ptr<HTTPConnection[]> conns(new HTTPConnection[16]);
    url.scheme = kUrlSchemeHttp;
    url.port = port;
    url.set_serverName("127.0.0.1");
    url.set_serverPath("/");
    url.set_fileName("bench.bin");
    url.set_userName("anonymous");
    url.set_Cookie("b=1");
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

} // namespace

// An argument picks the cases by number ("0", "12"); without one every case runs.
int main(int argc, char** argv)
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    ResetFixedTextsToEnglish();
    const long KiB = 1024, MiB = 1024 * 1024;
    const Case cases[] = {
        {"uniform 8 x 1 MiB/s, 64 MiB", 64LL * MiB, {MiB}},
        {"mixed 128 KiB/s - 2 MiB/s, 64 MiB", 64LL * MiB, {128 * KiB, 2 * MiB, 256 * KiB, MiB, 512 * KiB, 2 * MiB, 768 * KiB, 1536 * KiB}},
        {"unthrottled, 1 GiB", 1024LL * MiB, {0}},
    };
    // Wine's own share of the peak: what the process holds before the first download.
    std::printf("orvex    (working set before the first download: %.1f MiB)\n", PeakMiB());
    long id = 9900;
    for (int index = 0; index < (int)(sizeof(cases) / sizeof(cases[0])); ++index) {
        const Case& k = cases[index];
        if (argc > 1 && !std::strchr(argv[1], '0' + index))
            continue;
        ScratchFolder folder("bench");
        const std::string source = folder.File("bench.bin");
        bool (*writePattern)(const std::string&, __int64) = WritePatternFile;
        if (!writePattern(source, k.size)) {
            std::printf("orvex    %-38s cannot write the source file\n", k.name);
            continue;
        }
        ThrottlePeer peer(source, k.rates);
        std::string error;
        if (!peer.Start(&error)) {
            std::printf("orvex    %-38s server: %s\n", k.name, error.c_str());
            continue;
        }
        // The limit: the summed rates of the 8 connections the engine keeps active.
        double summed = 0;
        for (int i = 0; i < 8; ++i)
            summed += k.rates[i % k.rates.size()];
        const double cpuBefore = CpuSeconds();
        const DWORD begin = GetTickCount();
        const std::string work = folder.File("got.bin");
        int r = Download(peer.Port(), work, folder.File("bench.log"), ++id);
        const double seconds = (GetTickCount() - begin) / 1000.0;
        const double cpu = CpuSeconds() - cpuBefore;
        const bool whole = r == 0 && CheckPatternFile(work, k.size);
        char ratio[32] = "-";
        if (summed > 0)
            std::snprintf(ratio, sizeof(ratio), "%.3f", seconds / (k.size / summed));
        std::printf("orvex    %-38s %9.2f %8s %12.2f %12.1f%s\n", k.name, seconds, ratio, cpu / (k.size / (1024.0 * MiB)),
                    PeakMiB(), whole ? "" : "  (not byte-exact or failed)");
        std::fflush(stdout);
    }
    return 0;
}
