// tests/foundation/DesktopHelpersTest.cpp
#include "foundation/DesktopHelpers.h"
#include "foundation/TestHooks.h"
#include "foundation/AppGlobals.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

// ---- Tray icon ----

struct TrayCall {
    DWORD action;
    NOTIFYICONDATAA data;
};

class TrayIconTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetShellNotifyIconFunctionForTests([this](DWORD action, NOTIFYICONDATAA* data) {
            TrayCall call;
            call.action = action;
            ZeroMemory(&call.data, sizeof(call.data));
            CopyMemory(&call.data, data, data->cbSize);
            m_calls.push_back(call);
            // On to the system, so the icon really comes and goes on the test display.
            return Shell_NotifyIconA(action, data);
        });
    }
    void TearDown() override { SetShellNotifyIconFunctionForTests(nullptr); }

    HICON FreshIcon() { return CopyIcon(LoadIconA(NULL, reinterpret_cast<LPCSTR>(IDI_APPLICATION))); }

    orxtest::MessageRecorder m_owner;
    std::vector<TrayCall> m_calls;
};

TEST_F(TrayIconTest, AddModifyDeleteFillTheShortRecord)
{
    std::string tip80(80, 'x');
    for (int i = 0; i < 80; ++i)
        tip80[i] = static_cast<char>('a' + i % 26);
    HICON icon = FreshIcon();
    ASSERT_TRUE(icon != NULL);

    struct Case {
        const char* name;
        DWORD action;
        HICON icon;
        const char* tip;
        UINT flags;
        std::string shownTip;
    } cases[] = {
        {"add with icon and long tip", NIM_ADD, icon, tip80.c_str(), NIF_MESSAGE | NIF_ICON | NIF_TIP,
         tip80.substr(0, 63)},
        {"modify the tip only", NIM_MODIFY, NULL, "Orvex", NIF_MESSAGE | NIF_TIP, "Orvex"},
        {"delete", NIM_DELETE, NULL, NULL, NIF_MESSAGE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_calls.clear();
        EXPECT_TRUE(TrayIconNotify(m_owner.Handle(), c.action, 7, c.icon, c.tip));
        ASSERT_EQ(1u, m_calls.size());
        const NOTIFYICONDATAA& d = m_calls[0].data;
        EXPECT_EQ(c.action, m_calls[0].action);
        EXPECT_EQ(88u, d.cbSize);
        EXPECT_EQ(m_owner.Handle(), d.hWnd);
        EXPECT_EQ(7u, d.uID);
        EXPECT_EQ(c.flags, d.uFlags);
        EXPECT_EQ(0x8064u, d.uCallbackMessage);
        EXPECT_EQ(c.icon, d.hIcon);
        EXPECT_EQ(c.shownTip, std::string(d.szTip));
    }
    ICONINFO info;
    EXPECT_FALSE(GetIconInfo(icon, &info)) << "the icon handed over is destroyed";
}

// ---- Popup menu ----

// Once the menu is up, chooses its second item from the keyboard.
void CALLBACK ChooseSecondMenuItem(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND popup = FindWindowA("#32768", NULL);
    if (!popup || !IsWindowVisible(popup))
        return;
    KillTimer(NULL, id);
    PostMessageA(popup, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(popup, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(popup, WM_KEYDOWN, VK_RETURN, 0);
}

TEST(TrackTrayPopupMenuTest, ChosenCommandGoesToTheOwnerThenWmUser)
{
    orxtest::MessageRecorder owner;
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 4101, "&Open");
    AppendMenuA(menu, MF_STRING, 4102, "E&xit");
    UINT_PTR timer = SetTimer(NULL, 0, 50, ChooseSecondMenuItem);
    TrackTrayPopupMenu(owner.Handle(), 100, 100, menu);
    KillTimer(NULL, timer);
    ASSERT_TRUE(owner.PumpUntil(
        [&] {
            for (const orxtest::RecordedMessage& m : owner.Messages())
                if (m.message == WM_USER)
                    return true;
            return false;
        },
        5000));
    std::vector<UINT> order;
    for (const orxtest::RecordedMessage& m : owner.Messages())
        if (m.message == WM_USER || m.message == WM_COMMAND)
            order.push_back(m.message == WM_USER ? WM_USER : LOWORD(m.wParam));
    EXPECT_EQ((std::vector<UINT>{4102, WM_USER}), order);
    DestroyMenu(menu);
}

// Once the menu is up, notes the window in front and closes the menu.
HWND g_frontWhileTracking = NULL;
void CALLBACK NoteFrontAndCancel(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND popup = FindWindowA("#32768", NULL);
    if (!popup || !IsWindowVisible(popup))
        return;
    KillTimer(NULL, id);
    g_frontWhileTracking = GetForegroundWindow();
    PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
}

// The tray menu brings its owner to the front, or, while a modal dialog holds the owner disabled,
// that dialog (the owner would ignore every click).
TEST(TrackTrayPopupMenuTest, AnOwnerHeldByADialogLeavesTheDialogInFront)
{
    const struct {
        const char* name;
        bool ownerDisabled;
    } cases[] = {{"owner free", false}, {"owner held by a dialog", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND owner = CreateWindowExA(0, "STATIC", "tray owner", WS_POPUP, 10, 10, 200, 100, NULL, NULL, NULL, NULL);
        HWND dialog = CreateWindowExA(0, "STATIC", "held dialog", WS_POPUP, 40, 40, 100, 60, owner, NULL, NULL, NULL);
        ASSERT_TRUE(owner && dialog);
        // Visible to the system without being mapped on the display, whose unmapping waits.
        for (HWND w : {owner, dialog})
            SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | WS_VISIBLE);
        SetForegroundWindow(dialog);
        EnableWindow(owner, c.ownerDisabled ? FALSE : TRUE);
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 4101, "&Open");
        g_frontWhileTracking = NULL;
        UINT_PTR timer = SetTimer(NULL, 0, 50, NoteFrontAndCancel);
        TrackTrayPopupMenu(owner, 100, 100, menu);
        KillTimer(NULL, timer);
        EXPECT_EQ(c.ownerDisabled ? dialog : owner, g_frontWhileTracking);
        DestroyMenu(menu);
        DestroyWindow(dialog);
        DestroyWindow(owner);
    }
}

// ---- Balloon tip ----

// Records what the tooltip is told while ShowBalloonTip sets it up.
struct BalloonCalls {
    std::string title;
    WPARAM titleIcon = 0;
    UINT toolSize = 0, toolFlags = 0;
    HWND toolWindow = NULL;
    UINT_PTR toolId = 99;
    std::string toolText;
    LPARAM position = -1;
    bool activated = false;
    DWORD createStyle = 0, createExStyle = 0;
};
BalloonCalls* g_balloon = NULL;

LRESULT CALLBACK RecordTooltipCreation(int code, WPARAM wp, LPARAM lp)
{
    if (code == HCBT_CREATEWND && g_balloon) {
        const CREATESTRUCTA* cs = reinterpret_cast<CBT_CREATEWNDA*>(lp)->lpcs;
        g_balloon->createStyle = static_cast<DWORD>(cs->style);
        g_balloon->createExStyle = cs->dwExStyle;
    }
    return CallNextHookEx(NULL, code, wp, lp);
}

LRESULT CALLBACK RecordTooltipMessages(int code, WPARAM wp, LPARAM lp)
{
    const CWPSTRUCT* m = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (code == HC_ACTION && g_balloon) {
        if (m->message == TTM_SETTITLEA) {
            g_balloon->titleIcon = m->wParam;
            g_balloon->title = reinterpret_cast<const char*>(m->lParam);
        } else if (m->message == TTM_ADDTOOLA) {
            const TOOLINFOA* t = reinterpret_cast<const TOOLINFOA*>(m->lParam);
            g_balloon->toolSize = t->cbSize;
            g_balloon->toolFlags = t->uFlags;
            g_balloon->toolWindow = t->hwnd;
            g_balloon->toolId = t->uId;
            g_balloon->toolText = t->lpszText;
        } else if (m->message == TTM_TRACKPOSITION) {
            g_balloon->position = m->lParam;
        } else if (m->message == TTM_TRACKACTIVATE && m->wParam) {
            g_balloon->activated = true;
        }
    }
    return CallNextHookEx(NULL, code, wp, lp);
}

TEST(ShowBalloonTipTest, TrackingBalloonAtThePointOrTheOwnersCorner)
{
    orxtest::MessageRecorder owner;
    MoveWindow(owner.Handle(), 40, 50, 300, 200, FALSE);
    RECT rect;
    GetWindowRect(owner.Handle(), &rect);
    POINT point = {123, 456};
    struct Case {
        const char* name;
        BOOL topmost;
        const POINT* at;
        LPARAM expected;
    } cases[] = {
        {"at a point, topmost", TRUE, &point, MAKELPARAM(123, 456)},
        {"at the owner's corner", FALSE, NULL, MAKELPARAM(rect.right, rect.bottom)},
    };
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, RecordTooltipMessages, NULL, GetCurrentThreadId());
    HHOOK cbt = SetWindowsHookExA(WH_CBT, RecordTooltipCreation, NULL, GetCurrentThreadId());
    ASSERT_TRUE(hook != NULL && cbt != NULL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BalloonCalls calls;
        g_balloon = &calls;
        HWND tip = ShowBalloonTip(owner.Handle(), "Download complete", "file.zip is ready", c.topmost, c.at);
        g_balloon = NULL;
        ASSERT_TRUE(tip != NULL);
        char className[64] = "";
        GetClassNameA(tip, className, sizeof(className));
        EXPECT_STREQ("tooltips_class32", className);
        EXPECT_EQ(owner.Handle(), GetWindow(tip, GW_OWNER));
        EXPECT_EQ(static_cast<DWORD>(WS_POPUP | TTS_NOPREFIX | TTS_BALLOON | TTS_CLOSE), calls.createStyle);
        EXPECT_EQ(c.topmost ? static_cast<DWORD>(WS_EX_TOPMOST) : 0u, calls.createExStyle);
        EXPECT_EQ("Download complete", calls.title);
        EXPECT_EQ(static_cast<WPARAM>(TTI_INFO), calls.titleIcon);
        EXPECT_EQ(44u, calls.toolSize);
        EXPECT_EQ(static_cast<UINT>(TTF_TRACK), calls.toolFlags);
        EXPECT_EQ(owner.Handle(), calls.toolWindow);
        EXPECT_EQ(0u, calls.toolId);
        EXPECT_EQ("file.zip is ready", calls.toolText);
        EXPECT_EQ(c.expected, calls.position);
        EXPECT_TRUE(calls.activated);
        EXPECT_EQ(1, static_cast<int>(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0)));
        // Shown, it is topmost only when asked (the control would make itself so).
        EXPECT_TRUE(IsWindowVisible(tip));
        EXPECT_EQ(c.topmost != FALSE, (GetWindowLongA(tip, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
        DestroyWindow(tip);
    }
    UnhookWindowsHookEx(cbt);
    UnhookWindowsHookEx(hook);
}

// A shown window with one push button, where a balloon may come.
class ButtonWindow {
public:
    ButtonWindow(int x, int y)
    {
        m_window = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE | WS_BORDER, x, y, 400, 200, NULL,
                                   NULL, NULL, NULL);
        m_button = CreateWindowExA(0, "BUTTON", "Open folder", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 120, 120, 24,
                                   m_window, NULL, NULL, NULL);
    }
    ~ButtonWindow() { DestroyWindow(m_window); }
    HWND Handle() const { return m_window; }
    RECT ButtonRect() const
    {
        RECT r = {};
        GetWindowRect(m_button, &r);
        return r;
    }

private:
    HWND m_window = NULL;
    HWND m_button = NULL;
};

bool PumpUntilGone(HWND window, DWORD timeoutMs)
{
    for (DWORD start = GetTickCount(); IsWindow(window);) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return true;
}

// Wine draws no close button on a balloon: a click on it and its time close it, the real mouse's
// click as well as a long wait.
TEST(ShowBalloonTipTest, AClickOrItsTimeClosesIt)
{
    struct Case {
        const char* name;
        UINT timeoutMs;
        bool click;
    } cases[] = {
        {"clicked", 60000, true},
        {"left alone", 400, false},
    };
    ButtonWindow owner(700, 420);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBalloonTimeoutForTests(c.timeoutMs);
        POINT at = {760, 440};
        HWND tip = ShowBalloonTip(owner.Handle(), "You may drag & drop this file", "Drag this icon.", TRUE, &at);
        SetBalloonTimeoutForTests(0);
        ASSERT_TRUE(tip != NULL);
        ASSERT_TRUE(IsWindowVisible(tip));
        if (c.click) {
            RECT r = {};
            GetWindowRect(tip, &r);
            std::string error;
            ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string((r.left + r.right) / 2),
                                              std::to_string((r.top + r.bottom) / 2 + 6), "click", "1"},
                                             &error))
                << error;
        } else {
            // Still there a moment after it came.
            EXPECT_TRUE(IsWindow(tip));
        }
        EXPECT_TRUE(PumpUntilGone(tip, 10000));
        if (IsWindow(tip))
            DestroyWindow(tip);
    }
}

// A balloon that would hang over a button of its window points below the button instead; one
// that covers none stays where it was asked to point.
TEST(ShowBalloonTipTest, ItKeepsClearOfTheButtonsOfItsWindow)
{
    ButtonWindow owner(200, 200);
    const RECT button = owner.ButtonRect();
    struct Case {
        const char* name;
        POINT at;
        bool moved;
    } cases[] = {
        {"above the button", {button.left + 10, button.top - 20}, true},
        {"right of the window", {700, 240}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND tip = ShowBalloonTip(owner.Handle(), "You may drag & drop this file",
                                  "Drag this icon to start the drag and drop operation.", TRUE, &c.at);
        ASSERT_TRUE(tip != NULL);
        RECT r = {}, overlap = {};
        GetWindowRect(tip, &r);
        EXPECT_FALSE(IntersectRect(&overlap, &r, &button))
            << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
        if (c.moved)
            EXPECT_GE(r.top, button.bottom);
        else
            EXPECT_EQ(c.at.y, r.top);
        DestroyWindow(tip);
    }
}

// ---- Browser ----

struct Launch {
    HWND owner;
    std::string verb, file, parameters;
    bool hasParameters;
};

class OpenUrlInBrowserTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_userDataFolder = m_data.Path().c_str();
        UseBrowser(42, "C:\\Browsers\\web.exe");
    }
    void TearDown() override
    {
        SetBrowserShellFunctionsForTests(nullptr, nullptr);
        g_userDataFolder.Empty();
    }
    // The shell's answer for the placeholder page: the result code and the program it names.
    void UseBrowser(INT_PTR result, const char* program)
    {
        SetBrowserShellFunctionsForTests(
            [this, result, program](const char* file, char* executable) {
                m_lookedUp.push_back(file);
                m_placeholderExisted = GetFileAttributesA(file) != INVALID_FILE_ATTRIBUTES;
                lstrcpyA(executable, program);
                return reinterpret_cast<HINSTANCE>(result);
            },
            [this](HWND owner, const char* verb, const char* file, const char* parameters) {
                m_launches.push_back({owner, verb ? verb : "", file ? file : "", parameters ? parameters : "",
                                      parameters != NULL});
                return reinterpret_cast<HINSTANCE>(42);
            });
    }

    orxtest::ScratchFolder m_data{"oub"};
    std::vector<std::string> m_lookedUp;
    std::vector<Launch> m_launches;
    bool m_placeholderExisted = false;
};

TEST_F(OpenUrlInBrowserTest, WebAddressGoesToTheHtmlBrowserAsOneQuotedArgument)
{
    struct Case {
        const char* address;
        const char* parameters;
    } cases[] = {
        {"http://host.example/page.html", "\"http://host.example/page.html\""},
        {"HTTPS://host.example/", "\"HTTPS://host.example/\""},
        {"http://host.example/a b\"c\" --new-window file:///x", "\"http://host.example/a%20b%22c%22%20--new-window%20file:///x\""},
        {"http://host.example/\r\nx\t", "\"http://host.example/%0D%0Ax%09\""},
        {"http://host.example/dir\\", "\"http://host.example/dir\\\\\""},
    };
    HWND owner = reinterpret_cast<HWND>(0x1234);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        m_launches.clear();
        m_lookedUp.clear();
        EXPECT_TRUE(OpenUrlInBrowser(owner, c.address));
        ASSERT_EQ(1u, m_lookedUp.size());
        EXPECT_EQ(m_data.File("temp.htm"), m_lookedUp[0]);
        EXPECT_TRUE(m_placeholderExisted);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_data.File("temp.htm").c_str()))
            << "the placeholder is deleted";
        ASSERT_EQ(1u, m_launches.size());
        EXPECT_EQ(owner, m_launches[0].owner);
        EXPECT_EQ("open", m_launches[0].verb);
        EXPECT_EQ("C:\\Browsers\\web.exe", m_launches[0].file);
        EXPECT_EQ(c.parameters, m_launches[0].parameters);
    }
}

// The damaged-settings recovery opens its help page before the data folder is known: the
// placeholder then goes to the temporary folder, and a "temp.htm" of the current directory is
// neither written nor deleted.
TEST_F(OpenUrlInBrowserTest, UnknownDataFolderLeavesTheCurrentDirectoryAlone)
{
    g_userDataFolder.Empty();
    orxtest::ScratchFolder current{"oubcwd"};
    char saved[MAX_PATH] = "";
    ASSERT_NE(0u, GetCurrentDirectoryA(MAX_PATH, saved));
    ASSERT_TRUE(orxtest::WriteWholeFile(current.File("temp.htm"), "the user's own page"));
    ASSERT_TRUE(SetCurrentDirectoryA(current.Path().c_str()));
    EXPECT_TRUE(OpenUrlInBrowser(NULL, "https://host.example/help.html"));
    SetCurrentDirectoryA(saved);

    char temp[MAX_PATH] = "";
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
    ASSERT_EQ(1u, m_lookedUp.size());
    EXPECT_EQ(0u, m_lookedUp[0].find(temp)) << m_lookedUp[0];
    EXPECT_TRUE(m_placeholderExisted);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_lookedUp[0].c_str()));
    std::string own;
    EXPECT_TRUE(orxtest::ReadWholeFile(current.File("temp.htm"), &own));
    EXPECT_EQ("the user's own page", own);
    ASSERT_EQ(1u, m_launches.size());
    EXPECT_EQ("\"https://host.example/help.html\"", m_launches[0].parameters);
}

TEST_F(OpenUrlInBrowserTest, WithoutAnHtmlHandlerTheShellOpensTheAddress)
{
    struct Case {
        INT_PTR result;
        const char* program;
    } cases[] = {{SE_ERR_NOASSOC, ""}, {2, "C:\\x.exe"}, {42, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        UseBrowser(c.result, c.program);
        m_launches.clear();
        EXPECT_TRUE(OpenUrlInBrowser(NULL, "http://host.example/a b"));
        ASSERT_EQ(1u, m_launches.size());
        EXPECT_EQ("open", m_launches[0].verb);
        EXPECT_EQ("http://host.example/a%20b", m_launches[0].file);
        EXPECT_FALSE(m_launches[0].hasParameters);
    }
}

TEST_F(OpenUrlInBrowserTest, OtherAddressesAreRefused)
{
    for (const char* address : std::vector<const char*>{"ftp://host.example/f", "file:///C:/Windows/notepad.exe",
                                                        "javascript:alert(1)", " http://host.example/",
                                                        "C:\\Windows\\notepad.exe", "http:host", "", NULL}) {
        SCOPED_TRACE(address ? address : "(null)");
        EXPECT_FALSE(OpenUrlInBrowser(NULL, address));
    }
    EXPECT_TRUE(m_lookedUp.empty());
    EXPECT_TRUE(m_launches.empty());
}

TEST_F(OpenUrlInBrowserTest, SystemLookupOfTheHtmlHandler)
{
    // The shell's real answer for the placeholder; only the launch is held back.
    SetBrowserShellFunctionsForTests(nullptr, [this](HWND owner, const char* verb, const char* file,
                                                    const char* parameters) {
        m_launches.push_back({owner, verb, file, parameters ? parameters : "", parameters != NULL});
        return reinterpret_cast<HINSTANCE>(42);
    });
    EXPECT_TRUE(OpenUrlInBrowser(NULL, "http://host.example/"));
    ASSERT_EQ(1u, m_launches.size());
    EXPECT_EQ("open", m_launches[0].verb);
    if (m_launches[0].hasParameters) {
        EXPECT_EQ("\"http://host.example/\"", m_launches[0].parameters);
        EXPECT_NE("http://host.example/", m_launches[0].file);
    } else {
        EXPECT_EQ("http://host.example/", m_launches[0].file);
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_data.File("temp.htm").c_str()));
}

// ---- "IsActive" watcher ----

class IsActiveWatcherTest : public testing::Test {
protected:
    void SetUp() override
    {
        // An event of the test's own: the named one is shared by every program of the session.
        m_state.isActiveEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
        m_state.stopEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
        ASSERT_TRUE(m_state.Init());
        m_thread = CreateThread(NULL, 0, IsActiveWatcherProc, &m_state, 0, NULL);
        ASSERT_TRUE(m_thread != NULL);
    }
    void TearDown() override
    {
        SetEvent(m_state.stopEvent);
        EXPECT_EQ(WAIT_OBJECT_0, MsgWaitUntilThreadEnds());
        CloseHandle(m_thread);
        CloseHandle(m_state.isActiveEvent);
        CloseHandle(m_state.stopEvent);
        m_state.Close();
    }
    DWORD MsgWaitUntilThreadEnds()
    {
        // The watcher may be inside a send to our window: keep delivering while waiting.
        DWORD deadline = GetTickCount() + 5000;
        for (;;) {
            DWORD left = deadline - GetTickCount();
            if (static_cast<LONG>(left) <= 0)
                return WAIT_TIMEOUT;
            DWORD rc = MsgWaitForMultipleObjects(1, &m_thread, FALSE, left, QS_ALLINPUT);
            if (rc != WAIT_OBJECT_0 + 1)
                return rc;
            m_window.PumpPending();
        }
    }
    size_t NewUrlCount()
    {
        size_t n = 0;
        for (const orxtest::RecordedMessage& m : m_window.Messages())
            if (m.message == WM_NEW_URL && m.wParam == 0 && m.lParam == 0)
                ++n;
        return n;
    }
    bool EventIsSet() { return WaitForSingleObject(m_state.isActiveEvent, 0) == WAIT_OBJECT_0; }

    orxtest::MessageRecorder m_window;
    IsActiveWatcherState m_state;
    HANDLE m_thread = NULL;
};

TEST_F(IsActiveWatcherTest, SignalBeforeTheMainWindowWaitsForIt)
{
    SetEvent(m_state.isActiveEvent);
    m_window.PumpPending();
    EXPECT_EQ(0u, NewUrlCount());
    EXPECT_TRUE(EventIsSet()) << "the signal is kept until there is a window to tell";

    m_state.PublishMainWindow(m_window.Handle());
    ASSERT_TRUE(m_window.PumpUntil([&] { return NewUrlCount() == 1; }, 5000));
    EXPECT_FALSE(EventIsSet());
    EXPECT_EQ(m_window.Handle(), m_state.mainWindowCopy);
}

TEST_F(IsActiveWatcherTest, EachSignalReachesThePublishedWindow)
{
    m_state.PublishMainWindow(m_window.Handle());
    for (size_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        SetEvent(m_state.isActiveEvent);
        ASSERT_TRUE(m_window.PumpUntil([&] { return NewUrlCount() == round; }, 5000));
    }
    // Two quick signals give one or two messages, never none.
    SetEvent(m_state.isActiveEvent);
    SetEvent(m_state.isActiveEvent);
    ASSERT_TRUE(m_window.PumpUntil([&] { return NewUrlCount() >= 4; }, 5000));
}

TEST_F(IsActiveWatcherTest, WithdrawnWindowHoldsTheSignalAgain)
{
    m_state.PublishMainWindow(m_window.Handle());
    SetEvent(m_state.isActiveEvent);
    ASSERT_TRUE(m_window.PumpUntil([&] { return NewUrlCount() == 1; }, 5000));

    m_state.PublishMainWindow(NULL);
    SetEvent(m_state.isActiveEvent);
    m_window.PumpPending();
    EXPECT_TRUE(EventIsSet());
    orxtest::MessageRecorder second;
    m_state.PublishMainWindow(second.Handle());
    ASSERT_TRUE(second.PumpUntil(
        [&] {
            for (const orxtest::RecordedMessage& m : second.Messages())
                if (m.message == WM_NEW_URL)
                    return true;
            return false;
        },
        5000));
    EXPECT_EQ(1u, NewUrlCount());
    EXPECT_EQ(second.Handle(), m_state.mainWindowCopy);
}

TEST(IsActiveNames, NamesOtherProgramsRelyOn)
{
    EXPECT_STREQ("IsActive", kIsActiveEventName);
    EXPECT_STREQ("Orvex 6.05", kMainWindowTitle);
    EXPECT_EQ(10001u, WM_NEW_URL);
    EXPECT_EQ(0x8064u, WM_TRAY_NOTIFY);
}

// ---- Finding a running copy ----

TEST(FindMainWindowProcTest, StopsOnlyAtTheExactTitle)
{
    struct Case {
        const char* title;
        bool found;
    } cases[] = {{"Orvex 6.05", true}, {"", false}, {"Orvex 6.05 ", false}, {"orvex 6.05", false},
                 {"Orvex 6.0", false}, {"Orvex 6.05 - Downloads", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        HWND window = CreateWindowExA(0, "STATIC", c.title, WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
        ASSERT_TRUE(window != NULL);
        HWND result = NULL;
        EXPECT_EQ(c.found ? FALSE : TRUE, FindMainWindowProc(window, reinterpret_cast<LPARAM>(&result)));
        EXPECT_EQ(c.found ? window : NULL, result);
        DestroyWindow(window);
    }
}

TEST(FindMainWindowProcTest, EnumerationFindsAWindowWithTheTitle)
{
    HWND window = CreateWindowExA(0, "STATIC", "Orvex 6.05", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(window != NULL);
    HWND result = NULL;
    EnumWindows(FindMainWindowProc, reinterpret_cast<LPARAM>(&result));
    ASSERT_TRUE(result != NULL);
    char title[64] = "";
    GetWindowTextA(result, title, sizeof(title));
    EXPECT_STREQ("Orvex 6.05", title);
    DestroyWindow(window);
}

} // namespace
