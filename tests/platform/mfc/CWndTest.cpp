// tests/platform/mfc/CWndTest.cpp
#include "platform/mfc/CWnd.h"
#include <gtest/gtest.h>

namespace {

// A hidden parent with two children, ids 7 and 0.
class CWndTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_parent = CreateWindowA("STATIC", "parent", WS_OVERLAPPED, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
        ASSERT_TRUE(m_parent != NULL);
        m_first = CreateWindowA("STATIC", "first", WS_CHILD, 0, 0, 10, 10, m_parent, reinterpret_cast<HMENU>(7),
                                NULL, NULL);
        m_second = CreateWindowA("STATIC", "second", WS_CHILD, 0, 20, 10, 10, m_parent, NULL, NULL, NULL);
        ASSERT_TRUE(m_first && m_second);
    }
    void TearDown() override
    {
        DestroyWindow(m_parent);
        CWnd::DeleteTempMap();
    }

    HWND m_parent = NULL;
    HWND m_first = NULL;
    HWND m_second = NULL;
};

TEST_F(CWndTest, WalksDirectChildrenInWindowOrder)
{
    CWnd* parent = CWnd::FromHandle(m_parent);
    ASSERT_TRUE(parent != NULL);
    EXPECT_EQ(parent, CWnd::FromHandle(m_parent)) << "one temporary wrapper per window and thread";
    CWnd* child = parent->GetWindow(GW_CHILD);
    ASSERT_TRUE(child != NULL);
    EXPECT_EQ(m_first, child->GetSafeHwnd());
    EXPECT_EQ(7, child->GetDlgCtrlID());
    child->SetWindowText("renamed");
    char text[32] = "";
    GetWindowTextA(m_first, text, sizeof(text));
    EXPECT_STREQ("renamed", text);
    CWnd* next = child->GetWindow(GW_HWNDNEXT);
    ASSERT_TRUE(next != NULL);
    EXPECT_EQ(m_second, next->GetSafeHwnd());
    EXPECT_EQ(0, next->GetDlgCtrlID());
    EXPECT_TRUE(next->GetWindow(GW_HWNDNEXT) == NULL);
    EXPECT_TRUE(CWnd::FromHandle(NULL) == NULL);
}

TEST_F(CWndTest, AttachedWrapperIsFoundUntilDetached)
{
    {
        CWnd wrapper;
        ASSERT_TRUE(wrapper.Attach(m_first));
        EXPECT_EQ(&wrapper, CWnd::FromHandle(m_first));
        CWnd other;
        EXPECT_FALSE(other.Attach(m_first)) << "a window has one attached wrapper";
        EXPECT_EQ(m_first, wrapper.Detach());
        EXPECT_NE(&wrapper, CWnd::FromHandle(m_first));
        ASSERT_TRUE(wrapper.Attach(m_second));
    }
    // The destructor detached without destroying the window.
    EXPECT_TRUE(IsWindow(m_second));
    CWnd* temp = CWnd::FromHandle(m_second);
    ASSERT_TRUE(temp != NULL);
    EXPECT_EQ(m_second, temp->GetSafeHwnd());
}

} // namespace
