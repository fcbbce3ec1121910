// bench/CrawlBench.cpp
// The grabber's side of the crawl benchmark (bench/compare.py runs it beside wget --recursive):
//   CrawlBench.exe <start address> <pages>
// crawls the whole site from the start page as the wizard starts it (the tests' driver window in
// the wizard's place; the settings' defaults for the pages fetched at the same time) and prints
// one line of numbers for compare.py: seconds, CPU seconds of the process and of the Wine server,
// the peak working set and the working set at the program's start (MiB), the pages explored, the
// items found, and "ok" when every one of <pages> pages was explored.
#include "bench/BenchMeasures.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/EngineServices.h"
#include "tests/grabber/engine/GrCrawlTestSupport.h"
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace orxbench;

namespace {

// A crawl still going then ends, and what it took is printed ("failed"): the bench stays bounded.
const DWORD kCrawlBoundMs = 600000;

class CrawlRun : public grtest::CrawlFixture {
public:
    void TestBody() override {}

    // The fixture's set-up, then the defaults of a new project for what a bench may differ in.
    bool Prepare()
    {
        SetUp();
        if (HasFatalFailure())
            return false;
        GrabberSettings defaults;
        gr->settings.nEATSTF = defaults.nEATSTF;
        gr->settings.nDATSTF = defaults.nDATSTF;
        gr->settings.wholeSite = 1;
        gr->settings.nLevel = 0;
        return true;
    }
    // The driver's wait has its own bound: the explore queue is run again until it is idle.
    bool CrawlWhole(const std::string& start)
    {
        const DWORD began = GetTickCount();
        bool idle = Crawl(start);
        while (!idle && GetTickCount() - began < kCrawlBoundMs)
            idle = RunExplore();
        return idle;
    }
    void Count(long* explored, long* items)
    {
        *items = gr->itemStore.GetItemCount();
        *explored = 0;
        for (long i = 0; i < *items; ++i)
            *explored += Item(i).linksTaken ? 1 : 0;
    }
    // Why a run fell short: the start page as the crawl left it.
    void DescribeStart()
    {
        const GrItem item = Item(0);
        std::fprintf(stderr, "start page: explore state %d, status %d, result %ld, html %d, links taken %d, type %s\n",
                     item.exploreState, item.status, item.lastResult, item.isHtml, item.linksTaken,
                     item.contentType.GetString());
    }
    void Finish() { TearDown(); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: CrawlBench <start address> <pages>\n");
        return 2;
    }
    const double base = WorkingSetMiB(false);
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    // As the program installs it at start: found links reach the engine's window through it.
    SetKeyedRecords(PayloadTableRecords());
    const long pages = std::atol(argv[2]);
    CrawlRun run;
    if (!run.Prepare())
        return 1;
    const double cpuBefore = CpuSeconds(), serverBefore = ServerCpuSeconds();
    const DWORD began = GetTickCount();
    const bool idle = run.CrawlWhole(argv[1]);
    const double seconds = (GetTickCount() - began) / 1000.0;
    const double cpu = CpuSeconds() - cpuBefore;
    const double server = serverBefore < 0 ? -1 : ServerCpuSeconds() - serverBefore;
    long explored = 0, items = 0;
    run.Count(&explored, &items);
    const bool ok = idle && explored == pages;
    if (!ok && items > 0)
        run.DescribeStart();
    std::printf("%.3f %.3f %.3f %.1f %.1f %ld %ld %s\n", seconds, cpu, server, WorkingSetMiB(true), base, explored,
                items, ok ? "ok" : "failed");
    std::fflush(stdout);
    run.Finish();
    return ok ? 0 : 1;
}
