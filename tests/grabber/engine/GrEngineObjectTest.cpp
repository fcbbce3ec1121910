// tests/grabber/engine/GrEngineObjectTest.cpp
// The engine's hidden windows and their threads, its teardown, the browser setting the engines of a
// process hold, and the rows of window 1 that pass messages on.
#include "engine/EngineServices.h"
#include "engine/SessionRecords.h"
#include "tests/grabber/engine/GrTestSupport.h"
#include <string>

namespace {

const char kInternational[] = "Software\\Microsoft\\Internet Explorer\\International";
const char kMain[] = "Software\\Microsoft\\Internet Explorer\\Main";

std::string ClassOf(HWND window)
{
    char name[64] = "";
    GetClassNameA(window, name, sizeof(name));
    return name;
}

std::string TitleOf(HWND window)
{
    char title[64] = "";
    GetWindowTextA(window, title, sizeof(title));
    return title;
}

bool ReadW2KLpk(DWORD& value)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kInternational, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = sizeof(value);
    const bool read = RegQueryValueExA(key, "W2KLpk", NULL, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                      ERROR_SUCCESS;
    RegCloseKey(key);
    return read;
}

// A window on the test's thread that records the commands it gets.
class Recorder {
public:
    Recorder() { m_window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL); }
    ~Recorder() { DestroyWindow(m_window); }
    HWND Handle() const { return m_window; }
    // The next posted command to the window within the bound, its lParam in value.
    bool NextCommand(WPARAM& id, LPARAM& value, DWORD boundMs = 5000)
    {
        const DWORD start = GetTickCount();
        MSG msg;
        while (GetTickCount() - start < boundMs) {
            if (PeekMessageA(&msg, m_window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
                id = msg.wParam;
                value = msg.lParam;
                return true;
            }
            MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_POSTMESSAGE | QS_SENDMESSAGE);
        }
        return false;
    }

private:
    HWND m_window;
};

class GrEngineObjectTest : public grtest::GrFixture {};

struct MainWindow {
    HWND window = NULL;
    QuotaReport seen = {};
    int calls = 0;
};
MainWindow* g_main = nullptr;

LRESULT CALLBACK MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_COMMAND && LOWORD(wp) == 5057) {
        ++g_main->calls;
        if (QuotaReport* r = static_cast<QuotaReport*>(GetKeyedRecords()->Take(kRecordQuotaReport, lp)))
            g_main->seen = *r;
        return 1;
    }
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(GrEngineObjectTest, EachEngineHasTwoWindowsOnThreadsOfTheirOwnThatFindIt)
{
    Gr second;
    for (Gr* engine : {gr.get(), &second}) {
        ASSERT_NE(nullptr, engine->asyncWnd);
        ASSERT_NE(nullptr, engine->helperWnd);
        EXPECT_EQ("Orx Grabber class", ClassOf(engine->asyncWnd));
        EXPECT_EQ("Orx GrabberHlp class2", ClassOf(engine->helperWnd));
        EXPECT_EQ("Orx Grabber Hidden Window", TitleOf(engine->asyncWnd));
        EXPECT_EQ("Orx Grabber Hidden Window2", TitleOf(engine->helperWnd));
        EXPECT_EQ(engine, GetPropA(engine->asyncWnd, "ptrSpider"));
        EXPECT_EQ(engine, GetPropA(engine->helperWnd, "ptrSpider"));
        EXPECT_FALSE(IsWindowVisible(engine->asyncWnd));
        const DWORD one = GetWindowThreadProcessId(engine->asyncWnd, NULL);
        const DWORD two = GetWindowThreadProcessId(engine->helperWnd, NULL);
        EXPECT_NE(GetCurrentThreadId(), one);
        EXPECT_NE(one, two);
        EXPECT_EQ(engine->asyncWnd, engine->GetWW()) << "a second call starts nothing";
    }
    EXPECT_NE(gr->asyncWnd, second.asyncWnd);
}

TEST_F(GrEngineObjectTest, DestructionWaitsForBothThreadsAndTheirWindowsAreGone)
{
    const HWND windows[2] = {gr->asyncWnd, gr->helperWnd};
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = OpenThread(SYNCHRONIZE, FALSE, GetWindowThreadProcessId(windows[i], NULL));
        ASSERT_NE(nullptr, threads[i]);
    }
    // Work still queued ahead of the close finds the engine closing and does nothing.
    for (int i = 0; i < 50; ++i)
        PostMessageA(windows[0], Gr::WM_GR_EXPLORE_QUEUE, 0, 0);
    gr.reset();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(threads[i], 0)) << "thread " << i << " still runs";
        EXPECT_FALSE(IsWindow(windows[i]));
        CloseHandle(threads[i]);
    }
}

TEST_F(GrEngineObjectTest, AForeignCloseLeavesTheWindowsAlone)
{
    SendMessageA(gr->asyncWnd, WM_CLOSE, 0, 0);
    SendMessageA(gr->helperWnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(gr->asyncWnd));
    EXPECT_TRUE(IsWindow(gr->helperWnd));
}

// The user's W2KLpk is 0 while any engine of the process lives and comes back when the last one ends,
// whichever order they end in; a value a crashed run left behind is the one restored.
TEST_F(GrEngineObjectTest, W2KLpkIsTheUsersAgainWhenTheLastEngineEnds)
{
    struct Case {
        const char* name;
        bool present;
        DWORD value;
        bool leftover;  // a run that did not end left its saved value
        DWORD leftoverValue;
        DWORD restored;
    };
    const Case cases[] = {
        {"a value of the user's", true, 5, false, 0, 5},
        {"no value: restored as 1", false, 0, false, 0, 1},
        {"left by a crashed run", true, 0, true, 7, 7},
    };
    gr.reset();
    ASSERT_EQ(0, Gr::BrowserSettingsHolders());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer");
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kInternational, 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                 &key, NULL));
        if (c.present)
            RegSetValueExA(key, "W2KLpk", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.value), sizeof(DWORD));
        RegCloseKey(key);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kMain, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
        RegCloseKey(key);
        if (c.leftover)
            orxtest::SetDwordValue(kGrabberStsKey, "savedW2KLpk", c.leftoverValue);
        else
            RegDeleteKeyValueA(HKEY_CURRENT_USER, kGrabberStsKey, "savedW2KLpk");

        std::unique_ptr<Gr> first(new Gr), second(new Gr);
        DWORD now = 99;
        ASSERT_TRUE(ReadW2KLpk(now));
        EXPECT_EQ(0u, now);
        first.reset();
        ASSERT_TRUE(ReadW2KLpk(now));
        EXPECT_EQ(0u, now) << "another engine still lives";
        second.reset();
        ASSERT_TRUE(ReadW2KLpk(now));
        EXPECT_EQ(c.restored, now);
        std::string debugger;
        EXPECT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kMain, "Disable Script Debugger", NULL, &debugger));
        EXPECT_STREQ("yes", debugger.c_str());
        EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, kGrabberStsKey, "savedW2KLpk", NULL, NULL));
    }
}

TEST_F(GrEngineObjectTest, WithoutTheBrowserKeysNothingIsWrittenThere)
{
    gr.reset();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer");
    gr.reset(new Gr);
    gr.reset();
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, kInternational));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, kMain));
}

TEST_F(GrEngineObjectTest, LogoutAddressQuestionByKey)
{
    struct Case {
        BYTE deny;
        BYTE wildcard;
        const char* logout;
        const char* address;
        LRESULT answer;
    };
    const Case cases[] = {
        {0, 0, "http://h.example/logout", "http://h.example/logout", 0},
        {1, 0, "http://h.example/logout", "HTTP://H.EXAMPLE/LOGOUT", 1},
        {1, 0, "http://h.example/logout", "http://h.example/logout#top", 1},
        {1, 0, "http://h.example/logout", "http://h.example/logout2", 0},
        {1, 1, "http://h.example/*out*", "http://h.example/a/logout?x=1", 1},
        {1, 1, "http://h.example/*OUT", "http://h.example/logout", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        gr->denyLogout = c.deny;
        gr->logoutUrlHasWildcard = c.wildcard;
        gr->logoutUrl = c.logout;
        std::string address = c.address;
        ScopedRecordKey key(kRecordGrAddress, &address[0]);
        ASSERT_NE(0, key.Key());
        EXPECT_EQ(c.answer, SendMessageA(gr->asyncWnd, Gr::WM_GR_IS_LOGOUT_URL, key.Key(), 0));
    }
    // A raw pointer in place of a key names nothing.
    char raw[] = "http://h.example/logout";
    gr->denyLogout = 1;
    gr->logoutUrlHasWildcard = 0;
    EXPECT_EQ(0, SendMessageA(gr->asyncWnd, Gr::WM_GR_IS_LOGOUT_URL, reinterpret_cast<WPARAM>(raw), 0));
}

// A download's byte report goes on to the main window stamped with the project and -5, and by its
// own key; a paused run sends none.
TEST_F(GrEngineObjectTest, ByteReportsGoToTheMainWindowStamped)
{
    MainWindow mainWindow;
    g_main = &mainWindow;
    WNDCLASSA wc = {};
    wc.lpszClassName = "GrEngineObjectTestMain";
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpfnWndProc = &MainProc;
    RegisterClassA(&wc);
    mainWindow.window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    ASSERT_NE(nullptr, mainWindow.window);
    gr->mainWnd = mainWindow.window;
    gr->projectId = 321;
    for (BYTE paused : {0, 1}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        gr->paused = paused;
        mainWindow.calls = 0;
        mainWindow.seen = QuotaReport();
        QuotaReport report = {17, 0, 4096, 0};
        ScopedRecordKey key(kRecordQuotaReport, &report);
        SendMessageA(gr->asyncWnd, WM_COMMAND, Gr::ID_BYTES_RECEIVED, key.Key());
        EXPECT_EQ(paused ? 0 : 1, mainWindow.calls);
        if (!paused) {
            EXPECT_EQ(17, mainWindow.seen.downloadId);
            EXPECT_EQ(321, mainWindow.seen.grabberProject);
            EXPECT_EQ(4096, mainWindow.seen.bytes);
            EXPECT_EQ(-5, mainWindow.seen.reply);
        }
    }
    DestroyWindow(mainWindow.window);
}

TEST_F(GrEngineObjectTest, HelperReportsAndQueriesGoOnToTheWizard)
{
    Recorder wizard;
    gr->wizardWnd = wizard.Handle();
    PostMessageA(gr->asyncWnd, WM_COMMAND, Gr::ID_GR_HELPER_DONE, 44);
    WPARAM id = 0;
    LPARAM value = 0;
    ASSERT_TRUE(wizard.NextCommand(id, value));
    EXPECT_EQ(static_cast<WPARAM>(Gr::ID_GR_HELPER_DONE), id);
    EXPECT_EQ(44, value);
}

TEST_F(GrEngineObjectTest, QueueWakeUpGoesToWindowOneForTheActiveQueue)
{
    EXPECT_FALSE(gr->PostQueueProc()) << "no queue active: nothing posted";
    gr->downloadQueueActive = 1;
    EXPECT_TRUE(gr->PostQueueProc());
    gr->exploreQueueActive = 1;
    EXPECT_TRUE(gr->PostQueueProc());
}

TEST_F(GrEngineObjectTest, IdleOnlyWhenEveryStartedDownloadAndHelperHasEnded)
{
    EXPECT_TRUE(gr->IsIdle());
    gr->downloadsStarted = 2;
    gr->downloadsEnded = 1;
    EXPECT_FALSE(gr->IsIdle());
    gr->downloadsEnded = 2;
    gr->helpersStarted = 3;
    gr->sp = 2;
    EXPECT_FALSE(gr->IsIdle());
    gr->sp = 3;
    EXPECT_TRUE(gr->IsIdle());
}

// The engine's end empties the link table: its file and the copies it kept go with it.
TEST_F(GrEngineObjectTest, TheEnginesEndEmptiesTheLinkTable)
{
    ASSERT_EQ(0, gr->CrTmpF());
    const std::string tmp = static_cast<const char*>(gr->tmpFolder);
    const std::string copy = tmp + "1.js";
    ASSERT_TRUE(orxtest::WriteWholeFile(copy, "var a;"));
    gr->linkTable.Store("http://h/a.js", "", copy.c_str(), "application/javascript", 0);
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((tmp + "grprdb.cdb").c_str()));
    gr.reset();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((tmp + "grprdb.cdb").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(copy.c_str()));
}

} // namespace
