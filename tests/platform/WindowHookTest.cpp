// tests/platform/WindowHookTest.cpp
#include "platform/WindowHook.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const UINT kPassed = WM_APP + 1;  // the hook passes it on and adds one to the answer
const UINT kTaken = WM_APP + 2;   // the hook answers it itself
const UINT_PTR kId = 7;

// What each procedure saw, by name.
std::vector<std::string> g_seen;

LRESULT CALLBACK ClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kPassed || message == kTaken || message == WM_NCDESTROY)
        g_seen.push_back("class " + std::to_string(message));
    if (message == kPassed)
        return 41;
    if (message == kTaken)
        return 100;
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK HookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data)
{
    if (message == kPassed || message == kTaken || message == WM_NCDESTROY)
        g_seen.push_back("hook " + std::to_string(message) + " " + std::to_string(id) + " " + std::to_string(data));
    if (message == kTaken)
        return 7;
    LRESULT answer = DefWindowHookProc(window, message, wParam, lParam);
    return message == kPassed ? answer + 1 : answer;
}

WNDPROC g_beforeOther = nullptr;

LRESULT CALLBACK OtherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kPassed)
        g_seen.push_back("other " + std::to_string(message));
    return CallWindowProcW(g_beforeOther, window, message, wParam, lParam);
}

BOOL CALLBACK CountProperty(HWND, LPWSTR, HANDLE, ULONG_PTR count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

class WindowHookTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &ClassProc;
        wc.hInstance = GetModuleHandleW(NULL);
        wc.lpszClassName = L"OrxWindowHookTest";
        RegisterClassW(&wc);
        m_window = CreateWindowExW(0, wc.lpszClassName, L"hooked", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL,
                                   wc.hInstance, NULL);
        ASSERT_TRUE(m_window != NULL);
    }
    void TearDown() override
    {
        if (m_window && IsWindow(m_window))
            DestroyWindow(m_window);
    }
    std::vector<std::string> Seen(UINT message)
    {
        g_seen.clear();
        SendMessageW(m_window, message, 0, 0);
        return g_seen;
    }
    HWND m_window = NULL;
};

TEST_F(WindowHookTest, TheHookSeesEachMessageFirstAndPassesOnWhatItDoesNotTake)
{
    ASSERT_TRUE(SetWindowHook(m_window, HookProc, kId, 5));
    EXPECT_EQ(42, SendMessageW(m_window, kPassed, 0, 0));
    EXPECT_EQ(7, SendMessageW(m_window, kTaken, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"hook 32769 7 5", "class 32769"}), Seen(kPassed));
    EXPECT_EQ((std::vector<std::string>{"hook 32770 7 5"}), Seen(kTaken));
    // One hook per window.
    EXPECT_FALSE(SetWindowHook(m_window, HookProc, kId + 1, 6));
    EXPECT_EQ(42, SendMessageW(m_window, kPassed, 0, 0));
}

int Properties(HWND window)
{
    int count = 0;
    EnumPropsExW(window, CountProperty, reinterpret_cast<LPARAM>(&count));
    return count;
}

// comctl32's subclassing keeps its chain in a window property, which Wine looks up in its server
// for every message.
TEST_F(WindowHookTest, AHookPutsNoPropertyOnTheWindow)
{
    const int before = Properties(m_window);
    ASSERT_TRUE(SetWindowHook(m_window, HookProc, kId, 5));
    EXPECT_EQ(before, Properties(m_window));
}

TEST_F(WindowHookTest, ARemovedHookSeesNothingMore)
{
    ASSERT_TRUE(SetWindowHook(m_window, HookProc, kId, 5));
    RemoveWindowHook(m_window, HookProc, kId + 1);  // another id: not this hook
    EXPECT_EQ(42, SendMessageW(m_window, kPassed, 0, 0));
    RemoveWindowHook(m_window, HookProc, kId);
    EXPECT_EQ(41, SendMessageW(m_window, kPassed, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"class 32769"}), Seen(kPassed));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&ClassProc), GetWindowLongPtrW(m_window, GWLP_WNDPROC));
    // Taken out, the window may be hooked again.
    EXPECT_TRUE(SetWindowHook(m_window, HookProc, kId, 9));
    EXPECT_EQ((std::vector<std::string>{"hook 32769 7 9", "class 32769"}), Seen(kPassed));
}

// A procedure put in front of the hook since keeps its place: the hook stays in the chain and
// passes every message on.
TEST_F(WindowHookTest, AHookRemovedBehindAnotherProcedurePassesMessagesOn)
{
    ASSERT_TRUE(SetWindowHook(m_window, HookProc, kId, 5));
    g_beforeOther = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OtherProc)));
    RemoveWindowHook(m_window, HookProc, kId);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&OtherProc), GetWindowLongPtrW(m_window, GWLP_WNDPROC));
    EXPECT_EQ(41, SendMessageW(m_window, kPassed, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"other 32769", "class 32769"}), Seen(kPassed));
}

// The window's own procedure gets its last message through the hook, and the hook goes with the
// window.
TEST_F(WindowHookTest, TheLastMessageReachesBothAndTheHookGoesWithTheWindow)
{
    ASSERT_TRUE(SetWindowHook(m_window, HookProc, kId, 5));
    g_seen.clear();
    DestroyWindow(m_window);
    EXPECT_EQ((std::vector<std::string>{"hook 130 7 5", "class 130"}), g_seen);
    const HWND gone = m_window;
    m_window = NULL;
    EXPECT_FALSE(SetWindowHook(gone, HookProc, kId, 5));
    g_seen.clear();
    EXPECT_EQ(0, DefWindowHookProc(gone, kPassed, 0, 0));
    EXPECT_TRUE(g_seen.empty());
}

} // namespace
