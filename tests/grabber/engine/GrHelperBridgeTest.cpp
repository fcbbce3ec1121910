// tests/grabber/engine/GrHelperBridgeTest.cpp
// The engine's helper bridge against a scripted helper program (tests/grhelper_standin) and
// nginx: the answers to its requests, two helpers at most, the watchdog on a test clock, records
// from a stranger ignored, and the manual login.
#include "engine/EngineClock.h"
#include "grabber/engine/GrHlpChannel.h"
#include "tests/grabber/engine/GrCrawlTestSupport.h"
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using grtest::ReadAll;
using grtest::Requests;

class TestClock : public EngineClock {
public:
    __int64 NowMs() override { return ms; }
    volatile __int64 ms = 1000000;
};

const char kEmpty[] = "<HTML><BODY> </BODY></HTML>";

// Plays the wizard's part for helpers: each ID_GR_HELPER_DONE counted in sp, the helper released
// and the next one started; login results kept.  Every command also reaches the crawl driver.
class HelperWizard {
public:
    HelperWizard(Gr& engine, HWND driver) : m_gr(engine), m_driver(driver)
    {
        WNDCLASSA wc = {};
        wc.lpszClassName = "GrHelperWizard";
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpfnWndProc = &HelperWizard::Proc;
        RegisterClassA(&wc);
        window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
        SetPropA(window, "wizard", this);
    }
    ~HelperWizard() { DestroyWindow(window); }
    HWND window = NULL;
    std::vector<long> done;   // ids of ID_GR_HELPER_DONE, in order
    std::vector<WPARAM> login;  // ID_GR_LOGIN_OK or ID_GR_LOGIN_CANCEL
    bool release = true;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        HelperWizard* self = static_cast<HelperWizard*>(GetPropA(window, "wizard"));
        if (self && message == WM_COMMAND) {
            if (wParam == Gr::ID_GR_HELPER_DONE) {
                self->done.push_back(static_cast<long>(lParam));
                ++self->m_gr.sp;
                if (self->release)
                    PostMessageA(self->m_gr.asyncWnd, WM_COMMAND, Gr::ID_GR_DELAYED_COMMAND, lParam);
                PostMessageA(self->m_gr.helperWnd, Gr::WM_GR_NEXT_HELPER, 0, 0);
            } else if (wParam == Gr::ID_GR_LOGIN_OK || wParam == Gr::ID_GR_LOGIN_CANCEL) {
                self->login.push_back(wParam);
            }
            SendMessageA(self->m_driver, message, wParam, lParam);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
    Gr& m_gr;
    HWND m_driver;
};

class GrHelperBridgeTest : public grtest::CrawlFixture {
protected:
    void SetUp() override
    {
        CrawlFixture::SetUp();
        ASSERT_TRUE(nginx.PutFile("index.html", "<html><body>page</body></html>"));
        ASSERT_TRUE(nginx.PutFile("style.css", "body{}"));
        ASSERT_TRUE(nginx.PutFile("cached.css", "SERVER"));
        ASSERT_TRUE(nginx.PutFile("login.html", "<html><body>login</body></html>"));
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
        site = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/";
        ASSERT_TRUE(nginx.PutFile("late.js", "window.open(\"" + site + "fromscript.html\");"));
        helperDir = folder.File("helpers");
        CreateDirectoryA(helperDir.c_str(), NULL);
        SetEnvironmentVariableA("ORX_HELPER_DIR", helperDir.c_str());
        char self[MAX_PATH] = "";
        GetModuleFileNameA(NULL, self, MAX_PATH);
        std::string program = self;
        program.resize(program.find_last_of('\\') + 1);
        program += "grhelper_standin\\OrxGrHlp.exe";
        gr->helperProgram = std::wstring(program.begin(), program.end());
        gr->helperClock = &clock;
        wizard.reset(new HelperWizard(*gr, driver.window));
        gr->wizardWnd = wizard->window;
        gr->startingPage = (site + "index.html").c_str();
        gr->SetBS();
    }
    void TearDown() override
    {
        InterlockedExchange(&gr->exploreQueueActive, 0);
        SendMessageA(gr->helperWnd, Gr::WM_GR_CLOSE_ALL_HELPERS, 0, 0);
        gr->wizardWnd = NULL;
        CrawlFixture::TearDown();
        wizard.reset();
        SetEnvironmentVariableA("ORX_HELPER_DIR", NULL);
    }
    // A page item of the site with its fetched copy, as the crawl leaves it for a helper.
    long PutPage(const std::string& path)
    {
        GrItem item;
        item.url = (site + path).c_str();
        item.parentIndex = -1;
        item.inScope = 1;
        item.isHtml = 1;
        item.contentType = "text/html";
        const long index = gr->itemStore.GetItemCount();
        const std::string copy = folder.File(("page" + std::to_string(index) + ".html").c_str());
        std::ofstream(copy, std::ios::binary) << "<html><body>copy</body></html>";
        item.tempFile = copy.c_str();
        EXPECT_EQ(index, gr->itemStore.AddItem(index, index, item));
        return index;
    }
    void Script(long id, const std::string& lines)
    {
        std::ofstream(helperDir + "\\script" + std::to_string(id) + ".txt", std::ios::binary) << lines;
    }
    // The page queued for a helper as the page completion queues it.
    void Queue(long index)
    {
        InterlockedExchange(&gr->exploreQueueActive, 1);
        gr->PushHelperPage(index);
        PostMessageA(gr->helperWnd, Gr::WM_GR_NEXT_HELPER, 0, 0);
    }
    std::string Log(long id) { return ReadAll(helperDir + "\\helper" + std::to_string(id) + ".log"); }
    // Pumps this thread (the wizard's) until done says so, or the bound.
    template <class Done>
    bool PumpUntil(Done done, DWORD boundMs)
    {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > boundMs)
                return false;
            MSG msg;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            if (!done())
                MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
        }
        return true;
    }
    bool WaitForLog(long id, const std::string& line, DWORD boundMs = 30000)
    {
        return PumpUntil([&] { return Log(id).find(line + "\n") != std::string::npos; }, boundMs);
    }
    // Windows 1 and 2 have handled what was posted to them before, and we what they posted on: a
    // login cancel goes through both, behind the rest, to the wizard (no login helper is open).
    void Flush()
    {
        const size_t before = wizard->login.size();
        PostMessageA(gr->asyncWnd, WM_COMMAND, Gr::ID_GR_LOGIN_CANCEL, 0);
        PumpUntil([&] { return wizard->login.size() > before; }, 10000);
        ASSERT_EQ(before + 1, wizard->login.size());
        wizard->login.pop_back();
    }
    size_t HelperCount()
    {
        CSingleLock lock(&gr->helperLock, TRUE);
        return gr->helpers.size();
    }
    TestClock clock;
    std::unique_ptr<HelperWizard> wizard;
    std::string helperDir;
    orxtest::NginxPeer nginx{folder.Path()};
    std::string site;
};

// One helper asks for resources of every kind; each answer and what nginx saw.
TEST_F(GrHelperBridgeTest, AnswersFromTheLinkTableByDownloadOrEmpty)
{
    const long page = PutPage("index.html");
    const std::string cachedCopy = folder.File("cachedcopy.css");
    std::ofstream(cachedCopy, std::ios::binary) << "CACHED";
    gr->linkTable.Store((site + "cached.css").c_str(), "", cachedCopy.c_str(), "text/css", 0);
    gr->denyLogout = 1;
    gr->logoutUrl = (site + "logout.html").c_str();
    struct Case {
        const char* name;
        std::string line;      // of the script
        std::string expected;  // the helper's log line for it
    } cases[] = {
        {"link table", "fetch " + site + "cached.css", "result 0 text/css 6 CACHED"},
        {"download", "fetch " + site + "style.css", "result 0 application/octet-stream 6 body{}"},
        {"fetched before", "fetch " + site + "style.css", "result 0 application/octet-stream 6 body{}"},
        {"POST past the table", "fetch " + site + "cached.css post a=1 application/x-www-form-urlencoded",
         std::string("result 0 text/html 27 ") + kEmpty},
        {"logout address", "fetch " + site + "logout.html", std::string("result 0 text/html 27 ") + kEmpty},
        {"FTP", "fetch ftp://127.0.0.1:" + std::to_string(nginx.Port()) + "/style.css",
         std::string("result 0 text/html 27 ") + kEmpty},
        {"failure", "fetch " + site + "missing.css", std::string("result 0 text/html 27 ") + kEmpty},
        {"later file-ready", "fetch " + site + "late.js async", "result 1"},
    };
    std::string script = "hello\n";
    for (const Case& c : cases)
        script += c.line + "\n";
    // The helper's texts are of the system code page (\xE9 is e acute in 1252); items keep UTF-8.
    script += "wait-ready 1\nlinks " + site + "found.html Caf\xE9\n";
    Script(page, script);
    Queue(page);
    ASSERT_TRUE(WaitForLog(page, "script done")) << Log(page);
    Flush();
    const std::string log = Log(page);
    size_t at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t found = log.find("\n" + c.expected + "\n", at);
        ASSERT_NE(std::string::npos, found) << log;
        at = found + 1;
    }
    // The asynchronous answer came as a file-ready record with the request's handles (index 7).
    EXPECT_NE(std::string::npos, log.find("ready 263 519 ")) << log;
    EXPECT_NE(std::string::npos, log.find(".js application/octet-stream\n")) << log;
    const std::string access = nginx.AccessLog();
    EXPECT_EQ(0u, Requests(access, "200").count("/cached.css")) << access;
    EXPECT_LE(1u, Requests(access, "405").count("/cached.css")) << access;
    EXPECT_EQ(1u, Requests(access, "200").count("/style.css")) << access;
    EXPECT_LE(1u, Requests(access, "404").count("/missing.css")) << access;
    EXPECT_EQ(0u, Requests(access, "404").count("/logout.html")) << access;
    EXPECT_EQ(1u, Requests(access, "200").count("/late.js")) << access;
    // The script's link and the helper's link became the page's children.
    EXPECT_LE(0, Find(site, "fromscript.html"));
    const long found = Find(site, "found.html");
    ASSERT_LE(0, found);
    EXPECT_STREQ("Caf\xC3\xA9", Item(found).description.GetString());
}

TEST_F(GrHelperBridgeTest, CommandLineAsTheHelperGetsItWithoutInheritedHandles)
{
    const long page = PutPage("index.html");
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
    HANDLE event = CreateEventA(&inherit, TRUE, FALSE, NULL);
    SetEnvironmentVariableA("ORX_HELPER_INHERITABLE", std::to_string(reinterpret_cast<LONG_PTR>(event)).c_str());
    gr->settings.igPp = 1;
    gr->settings.prJava = 1;
    Script(page, "hello\n");
    Queue(page);
    const bool ran = WaitForLog(page, "script done");
    SetEnvironmentVariableA("ORX_HELPER_INHERITABLE", NULL);
    CloseHandle(event);
    ASSERT_TRUE(ran);
    const std::string program(gr->helperProgram.begin(), gr->helperProgram.end());
    CString file;
    {
        GrItem item;
        ASSERT_TRUE(gr->itemStore.ReadItem(page, item, false));
        file = item.tempFile;
    }
    const std::string expected = "args \"" + program + "\" /a 2 /w " +
                                 std::to_string(reinterpret_cast<LONG_PTR>(gr->helperWnd)) + " /fl 3 /i " +
                                 std::to_string(page) + " /fn \"" + file.GetString() + "\" /ct \"text/html\" /u \"" +
                                 site + "index.html\"\n";
    EXPECT_NE(std::string::npos, Log(page).find(expected)) << Log(page);
    EXPECT_NE(std::string::npos, Log(page).find("not inherited\n")) << Log(page);
}

// A third page waits until one of the two running helpers is released.
TEST_F(GrHelperBridgeTest, TwoPageHelpersAtMost)
{
    const long pages[3] = {PutPage("index.html"), PutPage("a.html"), PutPage("b.html")};
    for (long page : pages) {
        Script(page, "hello\n");
        Queue(page);
    }
    ASSERT_TRUE(WaitForLog(pages[0], "script done"));
    ASSERT_TRUE(WaitForLog(pages[1], "script done"));
    Flush();
    EXPECT_EQ("<missing>", Log(pages[2]));
    EXPECT_EQ(2, gr->helpersStarted);
    // Its page done releases the first; the third starts.
    SendMessageA(gr->helperWnd, WM_COMMAND, ID_GRHLP_PAGE_DONE, pages[0]);
    ASSERT_TRUE(WaitForLog(pages[0], "quit"));
    ASSERT_TRUE(WaitForLog(pages[2], "script done"));
    EXPECT_EQ(3, gr->helpersStarted);
    EXPECT_EQ(std::vector<long>{pages[0]}, wizard->done);
}

// Page done reported twice, and a watchdog scan after it: one ID_GR_HELPER_DONE.
TEST_F(GrHelperBridgeTest, OneHelperDonePerId)
{
    wizard->release = false;
    const long page = PutPage("index.html");
    Script(page, "hello\ndone\ndone\n");
    Queue(page);
    ASSERT_TRUE(WaitForLog(page, "script done"));
    Flush();
    clock.ms += 60000;
    gr->CheckHelpers();
    Flush();
    EXPECT_EQ(std::vector<long>{page}, wizard->done);
    PostMessageA(gr->asyncWnd, WM_COMMAND, Gr::ID_GR_DELAYED_COMMAND, page);
    ASSERT_TRUE(WaitForLog(page, "quit"));
    Flush();
    EXPECT_EQ(0u, HelperCount());
}

// A helper that crashes after its hello, and one that is never started (the program missing), are
// reported done once more than 20 s after their last exchange, at the next scan (every 3 s).
TEST_F(GrHelperBridgeTest, WatchdogReportsSilentHelpers)
{
    struct Case {
        const char* name;
        bool programMissing;
    } cases[] = {{"crash after hello", false}, {"program missing", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wizard->done.clear();
        const long page = PutPage("index.html");
        if (c.programMissing)
            gr->helperProgram = L"C:\\nowhere\\OrxGrHlp.exe";
        Script(page, "hello\nfetch " + site + "style.css\ncrash\n");
        const __int64 start = clock.ms;
        Queue(page);
        if (!c.programMissing) {
            ASSERT_TRUE(WaitForLog(page, "crash"));
        }
        Flush();
        ASSERT_EQ(1u, HelperCount());
        __int64 last = 0;
        {
            CSingleLock lock(&gr->helperLock, TRUE);
            last = gr->helpers[0].second->startTime;
        }
        EXPECT_LE(start, last);
        struct Step {
            __int64 at;  // after the last exchange
            size_t reports;
        } steps[] = {{20000, 0}, {20001, 0}, {23000, 1}, {40000, 1}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.at);
            clock.ms = last + step.at;
            gr->CheckHelpers();
            Flush();
            EXPECT_EQ(step.reports, wizard->done.size());
        }
        Flush();
        EXPECT_EQ(0u, HelperCount()) << "released after the report";
        clock.ms += 3000;
    }
}

// A helper whose window hangs on the quit is ended once the send's bound has passed.
TEST_F(GrHelperBridgeTest, HungHelperEndedAtTheSendBound)
{
    gr->helperSendBoundMs = 500;
    const long page = PutPage("index.html");
    Script(page, "hello\nhang\ndone\n");
    Queue(page);
    ASSERT_TRUE(WaitForLog(page, "hung"));
    const std::string log = Log(page);
    const DWORD pid = static_cast<DWORD>(std::atol(log.c_str() + log.find("pid ") + 4));
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_TRUE(process != NULL);
    EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, 10000));
    CloseHandle(process);
    Flush();
    EXPECT_EQ(0u, HelperCount());
    EXPECT_EQ(std::string::npos, Log(page).find("quit")) << Log(page);
}

// A page kept only at its save path is copied for the helper; the copy goes with the helper.
TEST_F(GrHelperBridgeTest, SavedPageCopiedForTheHelper)
{
    const long page = PutPage("index.html");
    GrItem item;
    ASSERT_TRUE(gr->itemStore.ReadItem(page, item, false));
    const std::string saved = save + "index.html";
    std::ofstream(saved, std::ios::binary) << "<html><body>saved</body></html>";
    DeleteFileA(item.tempFile);
    item.tempFile.Empty();
    item.downloadState = kItemDownloaded;
    item.savePath = WideString(std::wstring(saved.begin(), saved.end()).c_str());
    ASSERT_TRUE(gr->itemStore.WriteItem(page, item));
    Script(page, "hello\n");
    Queue(page);
    ASSERT_TRUE(WaitForLog(page, "script done"));
    const std::string copy = std::string(gr->tmpFolder.GetString()) + std::to_string(page) + "p.html";
    EXPECT_NE(std::string::npos, Log(page).find("arg " + copy + "\n")) << Log(page);
    EXPECT_EQ("<html><body>saved</body></html>", ReadAll(copy));
    SendMessageA(gr->helperWnd, WM_COMMAND, ID_GRHLP_PAGE_DONE, page);
    ASSERT_TRUE(WaitForLog(page, "quit"));
    Flush();
    EXPECT_EQ("<missing>", ReadAll(copy));
    EXPECT_EQ("<html><body>saved</body></html>", ReadAll(saved));
}

// A synchronous request to a server that never answers holds its helper (and window 2) only until
// the bound, or until the engine closes; the helper then has the empty page.
TEST_F(GrHelperBridgeTest, SynchronousWaitBoundedAndEndedOnClosing)
{
    struct Case {
        const char* name;
        DWORD boundMs;
        bool close;
    } cases[] = {{"bound", 1000, false}, {"closing", Gr::kResourceWaitBoundMs, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orxtest::ReplayPeer silent(folder.Path(), "request\ndrain\n");
        std::string error;
        ASSERT_TRUE(silent.Start(&error)) << error;
        gr->resourceWaitBoundMs = c.boundMs;
        const long page = PutPage("index.html");
        Script(page, "hello\nfetch http://127.0.0.1:" + std::to_string(silent.Port()) + "/slow.css\n");
        const DWORD start = GetTickCount();
        Queue(page);
        if (c.close) {
            std::string request;
            PumpUntil([&] { return silent.Request(1, &request); }, 10000);
            ASSERT_NE(std::string::npos, request.find("GET /slow.css"));
            InterlockedExchange(&gr->closing, 1);
        }
        ASSERT_TRUE(WaitForLog(page, std::string("result 0 text/html 27 ") + kEmpty, 15000)) << Log(page);
        const DWORD spent = GetTickCount() - start;
        if (!c.close) {
            EXPECT_LE(c.boundMs, spent);
        }
        EXPECT_GT(15000u, spent);
    }
}

// Records and hellos from a window of another process than the helper's are ignored.
TEST_F(GrHelperBridgeTest, StrangersRecordsIgnored)
{
    const long page = PutPage("index.html");
    Script(page, "hello\nhostile short\nhostile offset\nhostile nul\n");
    Queue(page);
    ASSERT_TRUE(WaitForLog(page, "script done"));
    const std::string log = Log(page);
    EXPECT_NE(std::string::npos, log.find("result 1\nresult 1\nresult 1\nscript done")) << log;
    HWND helperWindow = NULL;
    {
        CSingleLock lock(&gr->helperLock, TRUE);
        ASSERT_EQ(1u, gr->helpers.size());
        helperWindow = gr->helpers[0].second->helperWindow;
    }
    ASSERT_TRUE(helperWindow != NULL);
    // This test's own window is a stranger's: its hello, its request and its links change nothing.
    SendMessageA(gr->helperWnd, WM_GRHLP_HELLO, reinterpret_cast<WPARAM>(driver.window), page);
    GrHlpFetchRequest request;
    request.requestId = page;
    request.url = site + "style.css";
    std::vector<BYTE> record;
    ASSERT_TRUE(GrHlpBuildFetchRequest(request, record));
    COPYDATASTRUCT copy = GrHlpCopyData(kGrHlpFetchRequest, record.data(), record.size());
    EXPECT_EQ(kGrHlpAnswerLater, SendMessageA(gr->helperWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(driver.window),
                                              reinterpret_cast<LPARAM>(&copy)));
    // Even naming the helper's own window: the sender's window must be the helper's process's.
    const std::vector<BYTE> links = GrHlpBuildFoundLinks(page, {{site + "stranger.html", "S"}});
    copy = GrHlpCopyData(kGrHlpFoundLinks, links.data(), links.size());
    SendMessageA(gr->helperWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(driver.window), reinterpret_cast<LPARAM>(&copy));
    Flush();
    {
        CSingleLock lock(&gr->helperLock, TRUE);
        EXPECT_EQ(helperWindow, gr->helpers[0].second->helperWindow);
    }
    EXPECT_EQ(0u, Requests(nginx.AccessLog(), "200").count("/style.css"));
    EXPECT_GT(0, Find(site, "stranger.html"));
}

// The login page fetched and shown by a helper with the login id; its OK or Cancel reaches the
// wizard once and the helper is closed.
TEST_F(GrHelperBridgeTest, ManualLogin)
{
    struct Case {
        const char* press;
        WPARAM result;
    } cases[] = {{"1", Gr::ID_GR_LOGIN_OK}, {"2", Gr::ID_GR_LOGIN_CANCEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        wizard->login.clear();
        std::remove((helperDir + "\\helper2000000000.log").c_str());
        gr->manualLoginUrl = (site + "login.html").c_str();
        Script(GRHLP_LOGIN_ID, "hello\nfetch " + site + "style.css\nlogin " + c.press + "\n");
        PostMessageA(gr->asyncWnd, Gr::WM_GR_START_MANUAL_LOGIN, 0, 0);
        ASSERT_TRUE(WaitForLog(GRHLP_LOGIN_ID, "quit"));
        const std::string log = Log(GRHLP_LOGIN_ID);
        EXPECT_NE(std::string::npos, log.find(" /a 1 /w " + std::to_string(reinterpret_cast<LONG_PTR>(gr->helperWnd)) +
                                             " /i 2000000000 /fn \"" + gr->tmpFolder.GetString() +
                                             "manuallogin.html\" /ct \"text/html\" /u \"" + site + "login.html\"\n"))
            << log;
        EXPECT_NE(std::string::npos, log.find("result 0 application/octet-stream 6 body{}\n")) << log;
        PumpUntil([&] { return !wizard->login.empty(); }, 10000);
        EXPECT_EQ(std::vector<WPARAM>{c.result}, wizard->login);
        Flush();
        EXPECT_EQ(0u, HelperCount());
        EXPECT_EQ(NULL, gr->loginHelper);
    }
    // The login helper's requests never come from the link table: the second went to the server too.
    EXPECT_EQ(2u, Requests(nginx.AccessLog(), "200").count("/style.css"));
}

// The login helper waits for the user: the watchdog never counts it as a page done.
TEST_F(GrHelperBridgeTest, WatchdogLeavesTheLoginHelper)
{
    gr->manualLoginUrl = (site + "login.html").c_str();
    Script(GRHLP_LOGIN_ID, "hello\n");
    PostMessageA(gr->asyncWnd, Gr::WM_GR_START_MANUAL_LOGIN, 0, 0);
    ASSERT_TRUE(WaitForLog(GRHLP_LOGIN_ID, "script done"));
    clock.ms += 60000;
    gr->CheckHelpers();
    Flush();  // its cancel closes the login helper after the scan
    EXPECT_TRUE(wizard->done.empty());
    EXPECT_TRUE(WaitForLog(GRHLP_LOGIN_ID, "quit"));
}

// In a crawl, the links a helper reports for an explored page are explored in their turn.
TEST_F(GrHelperBridgeTest, CrawlExploresTheHelpersLinks)
{
    ASSERT_TRUE(nginx.PutFile("hidden.html", "<html><body>hidden</body></html>"));
    Script(0, "hello\nlinks " + site + "hidden.html Hidden\ndone\n");
    const std::string start = site + "index.html";
    std::vector<char> address(start.begin(), start.end());
    address.push_back(0);
    ASSERT_EQ(0, gr->AddLnk(-1, address.data(), "", "", "", 0, 0));
    InterlockedExchange(&gr->exploreQueueActive, 1);
    gr->PostQueueProc();
    ASSERT_TRUE(WaitForLog(0, "quit"));
    EXPECT_TRUE(PumpUntil([&] { return Requests(nginx.AccessLog(), "200").count("/hidden.html") == 1; }, 10000))
        << nginx.AccessLog();
}

// The real helper program in a crawl: a link only an onclick handler names is explored, which
// the engine's own reader never finds.
TEST_F(GrHelperBridgeTest, CrawlWithTheRealHelper)
{
    ASSERT_TRUE(nginx.PutFile("index.html",
                              "<html><body><div onclick=\"window.open('viaclick.html')\">x</div></body></html>"));
    ASSERT_TRUE(nginx.PutFile("viaclick.html", "<html><body>c</body></html>"));
    char self[MAX_PATH] = "";
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string program = self;
    program.resize(program.find_last_of('\\'));
    program.resize(program.find_last_of('\\') + 1);
    program += "app\\OrxGrHlp.exe";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(program.c_str())) << program;
    gr->helperProgram = std::wstring(program.begin(), program.end());
    const std::string start = site + "index.html";
    std::vector<char> address(start.begin(), start.end());
    address.push_back(0);
    ASSERT_EQ(0, gr->AddLnk(-1, address.data(), "", "", "", 0, 0));
    InterlockedExchange(&gr->exploreQueueActive, 1);
    gr->PostQueueProc();
    EXPECT_TRUE(PumpUntil([&] { return Requests(nginx.AccessLog(), "200").count("/viaclick.html") == 1; }, 30000))
        << nginx.AccessLog();
}

} // namespace
