// tests/app/TrayControllerTest.cpp
// The tray controller of hidden progress windows: its keys and menu items, restoring one window or
// all, titles that change, the icon that stays five seconds after the last window left (and comes
// back after Explorer restarts), and its menu shown by the icon's clicks.
#include "app/TrayController.h"
#include "dialogs/CDownlProgressDlg.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/TestHooks.h"
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A stand-in progress window: its title is its window text, it records the restore command, and
// it counts the title requests by address (11073) that it would have to answer.
class FakeProgress {
public:
    explicit FakeProgress(const wchar_t* title)
    {
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleW(NULL);
            wc.lpszClassName = L"FakeProgressWindow";
            RegisterClassW(&wc);
            registered = true;
        }
        m_window = CreateWindowW(L"FakeProgressWindow", title, WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL,
                                 GetModuleHandleW(NULL), this);
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~FakeProgress() { DestroyWindow(m_window); }
    HWND Handle() const { return m_window; }
    void SetTitle(const wchar_t* title) { SetWindowTextW(m_window, title); }
    int restores = 0;
    int titleRequestsByAddress = 0;

private:
    static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
    {
        FakeProgress* self = reinterpret_cast<FakeProgress*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (self && message == WM_GET_PROGRESS_TITLE) {
            ++self->titleRequestsByAddress;
            return 0;
        }
        if (self && message == WM_COMMAND && wParam == ID_PRG_RESTORE) {
            ++self->restores;
            return 0;
        }
        return DefWindowProcW(w, message, wParam, lParam);
    }
    HWND m_window;
};

bool PumpUntil(const std::function<bool()>& done, DWORD ms)
{
    for (DWORD start = GetTickCount();;) {
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            return true;
        if (GetTickCount() - start > ms)
            return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
}

struct IconCall {
    DWORD action;
    HWND window;
    UINT id;
    std::string tip;
};

class TrayControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        SetShellNotifyIconFunctionForTests([this](DWORD action, NOTIFYICONDATAA* data) {
            std::lock_guard<std::mutex> held(m_callsLock);
            calls.push_back({action, data->hWnd, data->uID, (data->uFlags & NIF_TIP) ? data->szTip : ""});
            return TRUE;
        });
    }
    void TearDown() override { SetShellNotifyIconFunctionForTests(nullptr); }

    std::vector<std::pair<UINT, std::wstring>> Menu(TrayController& tray)
    {
        UINT commands[32];
        wchar_t texts[32][256];
        int n = tray.CopyMenu(commands, texts, 32);
        std::vector<std::pair<UINT, std::wstring>> items;
        for (int i = 0; i < n && i < 32; ++i)
            items.push_back({commands[i], texts[i]});
        return items;
    }
    std::vector<IconCall> Calls()
    {
        std::lock_guard<std::mutex> held(m_callsLock);
        return calls;
    }

    std::vector<IconCall> calls;
    std::mutex m_callsLock;
};

const std::wstring kRestoreAll = L"Restore all download windows";
const std::wstring kNone = L"No minimized downloads";

TEST_F(TrayControllerTest, KeysMenuItemsAndTheTimedRemoval)
{
    FakeProgress a(L"10% first.zip"), b(L"20% second.zip"), c(L"third.zip");
    TrayController tray;
    EXPECT_EQ(NULL, tray.GetHiddenWindow());
    tray.AddWindow(a.Handle());
    tray.AddWindow(b.Handle());
    HWND hidden = tray.GetHiddenWindow();
    ASSERT_TRUE(hidden != NULL);
    char className[64] = "", title[64] = "";
    GetClassNameA(hidden, className, sizeof(className));
    GetWindowTextA(hidden, title, sizeof(title));
    EXPECT_STREQ("Orx Tray Controller class", className);
    EXPECT_STREQ("Orx tray controller window", title);
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_TRUE(GetPropA(hidden, "ptrTrayController") == &tray);
    std::vector<IconCall> icons = Calls();
    ASSERT_EQ(1u, icons.size());
    EXPECT_EQ((DWORD)NIM_ADD, icons[0].action);
    EXPECT_EQ(hidden, icons[0].window);
    EXPECT_EQ(10002u, icons[0].id);
    EXPECT_EQ("Orx Downloads", icons[0].tip);
    EXPECT_EQ((std::vector<std::pair<UINT, std::wstring>>{
                  {1025, kRestoreAll}, {0, L""}, {1026, L"10% first.zip"}, {1027, L"20% second.zip"}}),
              Menu(tray));
    EXPECT_TRUE(tray.HasWindow(a.Handle()));
    EXPECT_FALSE(tray.HasWindow(c.Handle()));

    // A new title replaces the item's text.
    b.SetTitle(L"55% second.zip");
    tray.UpdateWindowTitle(b.Handle());
    EXPECT_EQ(L"55% second.zip", Menu(tray)[3].second);

    // The first item's command (on the controller's thread) brings only that window back.
    PostMessageA(hidden, WM_COMMAND, 1026, 0);
    // The window is brought back before its item leaves, both on the controller's thread.
    ASSERT_TRUE(PumpUntil([&] { return a.restores == 1 && !tray.HasWindow(a.Handle()); }, 5000));
    EXPECT_EQ(0, b.restores);
    EXPECT_FALSE(tray.HasWindow(a.Handle()));
    EXPECT_EQ((std::vector<std::pair<UINT, std::wstring>>{{1025, kRestoreAll}, {0, L""}, {1027, L"55% second.zip"}}),
              Menu(tray));

    // The last one leaves: the menu says so, and a window hidden within the five seconds keeps
    // the same icon and thread, with keys from 1 again.
    tray.RemoveWindow(b.Handle());
    EXPECT_EQ((std::vector<std::pair<UINT, std::wstring>>{{1024, kNone}}), Menu(tray));
    tray.AddWindow(c.Handle());
    EXPECT_EQ(hidden, tray.GetHiddenWindow());
    EXPECT_EQ((std::vector<std::pair<UINT, std::wstring>>{{1025, kRestoreAll}, {0, L""}, {1026, L"third.zip"}}),
              Menu(tray));
    EXPECT_EQ(1u, Calls().size()) << "no second icon";

    // Restore all, then the icon goes five seconds later with its window.
    PostMessageA(hidden, WM_COMMAND, 1025, 0);
    ASSERT_TRUE(PumpUntil([&] { return c.restores == 1 && !tray.HasWindow(c.Handle()); }, 5000));
    EXPECT_EQ((std::vector<std::pair<UINT, std::wstring>>{{1024, kNone}}), Menu(tray));
    const DWORD left = GetTickCount();
    ASSERT_TRUE(PumpUntil([&] { return tray.GetHiddenWindow() == NULL && !IsWindow(hidden); }, 15000));
    EXPECT_GE(GetTickCount() - left, 4000u) << "the icon stays about five seconds";
    icons = Calls();
    ASSERT_EQ(2u, icons.size());
    EXPECT_EQ((DWORD)NIM_DELETE, icons[1].action);
    EXPECT_EQ(hidden, icons[1].window);

    // The next hidden window starts a new icon and thread.
    tray.AddWindow(a.Handle());
    EXPECT_TRUE(tray.GetHiddenWindow() != NULL);
    EXPECT_NE(hidden, tray.GetHiddenWindow());
    EXPECT_EQ(3u, Calls().size());
    EXPECT_EQ(L"10% first.zip", Menu(tray)[2].second);
    // Every title came by WM_GETTEXT, whose buffer the system marshals.
    for (FakeProgress* p : {&a, &b, &c})
        EXPECT_EQ(0, p->titleRequestsByAddress);
}

// The window comes back with a new taskbar; the menu shows for a right button release, and for a
// left click only on its own icon.
TEST_F(TrayControllerTest, TheIconsClicksAndANewTaskbar)
{
    FakeProgress a(L"first.zip");
    TrayController tray;
    tray.AddWindow(a.Handle());
    HWND hidden = tray.GetHiddenWindow();
    ASSERT_TRUE(hidden != NULL);
    SendMessageA(hidden, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    std::vector<IconCall> icons = Calls();
    ASSERT_EQ(2u, icons.size());
    EXPECT_EQ((DWORD)NIM_ADD, icons[1].action);

    const DWORD thread = GetWindowThreadProcessId(hidden, NULL);
    auto menuShown = [thread] {
        for (HWND w = FindWindowExA(NULL, NULL, "#32768", NULL); w; w = FindWindowExA(NULL, w, "#32768", NULL))
            if (IsWindowVisible(w) && GetWindowThreadProcessId(w, NULL) == thread)
                return true;
        return false;
    };
    const struct {
        WPARAM icon;
        LPARAM mouse;
        bool shown;
    } cases[] = {
        {10001, WM_LBUTTONDOWN, false},
        {10002, WM_LBUTTONDOWN, true},
        {10001, WM_RBUTTONUP, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        DWORD_PTR answer = 0;
        if (!c.shown) {
            // No menu: the click is answered at once (a menu would hold the answer until it closed).
            EXPECT_TRUE(SendMessageTimeoutA(hidden, WM_TRAY_NOTIFY, c.icon, c.mouse, SMTO_BLOCK, 5000, &answer));
            EXPECT_FALSE(menuShown());
            continue;
        }
        PostMessageA(hidden, WM_TRAY_NOTIFY, c.icon, c.mouse);
        ASSERT_TRUE(PumpUntil(menuShown, 5000));
        SendMessageTimeoutA(hidden, WM_CANCELMODE, 0, 0, SMTO_BLOCK, 5000, &answer);
        EXPECT_TRUE(PumpUntil([&] { return !menuShown(); }, 5000));
    }
}

} // namespace
