// bench/GrWindowBench.cpp
// The site grabber window over a large project:
//   GrWindowBench.exe [items]   (20,000 by default; bash bench/grwin.sh runs it)
// fills a project of that many items (names, types, sizes, statuses and link texts with ties and
// empty ones), opens the window on it and times each view change and each column's sort both ways.
// Prints one line per step ("<step> <seconds>") and a last line: the slowest step, the working set
// before the window was opened and after the last step (MiB), and "ok" when every step took at
// most a second.
#include "bench/BenchMeasures.h"
#include "grabber/ui/GrSMDlg.h"
#include "tests/grabber/engine/GrCrawlTestSupport.h"
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <string>

using namespace orxbench;

namespace {

const double kStepBound = 1.0;

class WindowRun : public grtest::CrawlFixture {
public:
    void TestBody() override {}
    bool Prepare(long count)
    {
        SetUp();
        if (HasFatalFailure())
            return false;
        const char* kinds[] = {"html", "jpg", "zip", "pdf", ""};
        for (long i = 0; i < count; ++i) {
            GrItem item;
            const std::string kind = kinds[i % 5];
            const std::string name = "file" + std::to_string((i * 7919) % count) + (kind.empty() ? "" : "." + kind);
            const std::string url = "http://site.example/d" + std::to_string(i % 50) + "/" + name;
            item.url = url.c_str();
            item.fileName = i % 97 ? name.c_str() : "";
            item.size = (i * 104729) % 5000000;
            item.status = (BYTE)(i % 6);
            item.description = i % 3 ? ("link " + std::to_string(i % 1000)).c_str() : "";
            item.inScope = 1;
            item.parentIndex = i ? 0 : -1;
            const std::string path = save + name;
            item.savePath = WideString(std::wstring(path.begin(), path.end()).c_str());
            long position = 0;
            gr->itemStore.FindByUrl(item.url, position);
            if (gr->itemStore.AddItem(i, position, item) != i)
                return false;
        }
        return true;
    }
    Gr* Engine() { return gr.get(); }
    void Finish() { TearDown(); }
};

double Seconds(LARGE_INTEGER from, LARGE_INTEGER frequency)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)(now.QuadPart - from.QuadPart) / frequency.QuadPart;
}

} // namespace

int main(int argc, char** argv)
{
    const long count = argc > 1 ? std::atol(argv[1]) : 20000;
    WindowRun run;
    if (count <= 0 || !run.Prepare(count)) {
        std::fprintf(stderr, "the project could not be made\n");
        return 1;
    }
    GrSMDlg window;
    const double before = WorkingSetMiB(false);
    if (!window.Create(run.Engine(), NULL)) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    run.Engine()->siteWnd = window.m_hWnd;
    ShowWindow(window.m_hWnd, SW_SHOWNOACTIVATE);
    window.OnInsRP();
    LARGE_INTEGER frequency, start;
    QueryPerformanceFrequency(&frequency);
    double slowest = 0;
    auto step = [&](const char* name, const std::function<void()>& action) {
        QueryPerformanceCounter(&start);
        action();
        UpdateWindow(window.ListWindow());
        const double took = Seconds(start, frequency);
        slowest = took > slowest ? took : slowest;
        std::printf("%s %.3f\n", name, took);
    };
    step("view-all", [&] { window.SelectNode(window.Root(1)); });
    bool complete = window.VisibleItems().size() == (size_t)count;
    for (int column = 0; column < kColCount; ++column)
        for (int click = 0; click < 2; ++click) {
            const std::string name = "sort-" + std::to_string(column) + (click ? "-reverse" : "-forward");
            step(name.c_str(), [&] {
                NMLISTVIEW view = {};
                view.hdr.hwndFrom = window.ListWindow();
                view.hdr.code = LVN_COLUMNCLICK;
                view.iSubItem = column;
                SendMessageA(window.m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&view));
            });
            complete = complete && window.VisibleItems().size() == (size_t)count;
        }
    step("view-thumbnails", [&] { window.SelectNode(window.Root(0)); });
    step("view-all-sorted", [&] { window.SelectNode(window.Root(1)); });
    complete = complete && window.VisibleItems().size() == (size_t)count;
    const double after = WorkingSetMiB(false);
    const bool ok = complete && slowest <= kStepBound;
    std::printf("slowest %.3f memory %.1f %.1f %s\n", slowest, before, after, ok ? "ok" : "failed");
    std::fflush(stdout);
    window.DestroyWindow();
    run.Engine()->siteWnd = NULL;
    run.Finish();
    return ok ? 0 : 1;
}
