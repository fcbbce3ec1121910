// tests/grabber/engine/GrCrawlTestSupport.h
#pragma once
// A test driver in the wizard's place: it starts a crawl from a start page, takes the engine's
// notifications, and waits (with a bound) until both queues have nothing more to do.
#include "grabber/engine/GrItem.h"
#include "tests/grabber/engine/GrTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace grtest {

class CrawlDriver {
public:
    CrawlDriver()
    {
        WNDCLASSA wc = {};
        wc.lpszClassName = "GrCrawlDriver";
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpfnWndProc = &CrawlDriver::Proc;
        RegisterClassA(&wc);
        window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
        SetPropA(window, "driver", this);
    }
    ~CrawlDriver() { DestroyWindow(window); }
    CrawlDriver(const CrawlDriver&) = delete;
    CrawlDriver& operator=(const CrawlDriver&) = delete;

    // Pumps this thread's messages until the count of that notification reaches count, or boundMs.
    bool WaitFor(WPARAM id, int count, DWORD boundMs = 30000)
    {
        const DWORD start = GetTickCount();
        while (seen[id] < count && GetTickCount() - start < boundMs) {
            MSG msg;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            if (seen[id] < count)
                MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
        }
        return seen[id] >= count;
    }

    HWND window = NULL;
    std::map<WPARAM, int> seen;
    // What the window does with a command besides counting it (it then answers 0).
    std::map<WPARAM, std::function<void()>> on;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        CrawlDriver* self = static_cast<CrawlDriver*>(GetPropA(window, "driver"));
        if (self && message == WM_COMMAND) {
            ++self->seen[LOWORD(wParam)];
            const auto handler = self->on.find(LOWORD(wParam));
            if (handler != self->on.end()) {
                handler->second();
                return 0;
            }
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string Narrow(const WideString& text)
{
    const std::wstring wide = text.GetText();
    return std::string(wide.begin(), wide.end());
}

// The paths of the access log's requests with that status ("GET /a.html HTTP/1.1 200 ..." gives
// "/a.html"), each as often as asked.
inline std::multiset<std::string> Requests(const std::string& log, const std::string& status)
{
    std::multiset<std::string> paths;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string method, path, protocol, code;
        words >> method >> path >> protocol >> code;
        if (code == status)
            paths.insert(path);
    }
    return paths;
}

class CrawlFixture : public GrFixture {
protected:
    void SetUp() override
    {
        GrFixture::SetUp();
        ASSERT_EQ(0, gr->CrTmpF());
        gr->wizardWnd = driver.window;
        gr->siteWnd = driver.window;
        gr->settings.nEATSTF = 2;
        gr->settings.nDATSTF = 2;
        gr->settings.wholeSite = 0;
        gr->settings.dwnlAO = 0;
        gr->settings.saveMode = 2;
        gr->settings.usesubf = 1;
        save = folder.File("out\\");
        CreateDirectoryA(save.c_str(), NULL);
        gr->settings.wsaveto = WideString(std::wstring(save.begin(), save.end()).c_str());
    }
    void TearDown() override
    {
        gr->StopCrawl();
        gr->wizardWnd = gr->siteWnd = NULL;
        GrFixture::TearDown();
    }
    // The start page added as the wizard adds it, and the explore queue run until it is idle.
    bool Crawl(const std::string& start)
    {
        gr->startingPage = start.c_str();
        gr->SetBS();
        std::vector<char> address(start.begin(), start.end());
        address.push_back(0);
        if (gr->itemStore.GetItemCount() == 0 && gr->AddLnk(-1, address.data(), "", "", "", 0, 0) != 0)
            return false;
        return RunExplore();
    }
    bool RunExplore()
    {
        const int idle = driver.seen[Gr::ID_GR_EXPLORE_IDLE];
        InterlockedExchange(&gr->exploreQueueActive, 1);
        gr->PostQueueProc();
        const bool idleSeen = driver.WaitFor(Gr::ID_GR_EXPLORE_IDLE, idle + 1);
        EndRun();
        return idleSeen;
    }
    bool RunDownloads()
    {
        const int idle = driver.seen[Gr::ID_GR_DOWNLOAD_IDLE];
        gr->StartDownloadChecked();
        const bool idleSeen = driver.WaitFor(Gr::ID_GR_DOWNLOAD_IDLE, idle + 1);
        EndRun();
        return idleSeen;
    }
    // The queues made inactive, and what window 1 still had to say taken: a sent message is
    // handled once the pass in hand has ended, and the passes after it find the queues inactive.
    void EndRun()
    {
        InterlockedExchange(&gr->exploreQueueActive, 0);
        InterlockedExchange(&gr->downloadQueueActive, 0);
        SendMessageA(gr->asyncWnd, Gr::WM_GR_IS_LOGOUT_URL, 0, 0);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    // An item as a crawl leaves a found file: in scope, explored, its save name in the output folder.
    void PutItem(const std::string& url, const char* name, BYTE checked)
    {
        GrItem item;
        item.url = url.c_str();
        item.parentIndex = -1;
        item.inScope = 1;
        item.checked = checked;
        item.exploreState = kExploreNothing;
        const std::string path = save + name;
        item.savePath = WideString(std::wstring(path.begin(), path.end()).c_str());
        const long index = gr->itemStore.GetItemCount();
        ASSERT_EQ(index, gr->itemStore.AddItem(index, index, item));
    }
    GrItem Item(long index)
    {
        GrItem item;
        EXPECT_TRUE(gr->itemStore.ReadItem(index, item, false));
        return item;
    }
    // The item of the address's path on the site, or -1.
    long Find(const std::string& site, const std::string& path)
    {
        long index = -1;
        return gr->itemStore.FindByUrl((site + path).c_str(), index) ? index : -1;
    }

    CrawlDriver driver;
    std::string save;
};

} // namespace grtest
