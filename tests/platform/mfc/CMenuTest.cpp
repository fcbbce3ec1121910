// tests/platform/mfc/CMenuTest.cpp
#include "platform/mfc/CMenu.h"
#include <gtest/gtest.h>
#include <string>

namespace {

std::string TextAt(HMENU menu, UINT pos)
{
    char text[128] = "";
    GetMenuStringA(menu, pos, text, sizeof(text), MF_BYPOSITION);
    return text;
}

// A bar with one popup: a radio-checked item, a grayed item, a separator and a submenu.
class CMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bar.CreateMenu());
        m_popup = CreatePopupMenu();
        m_sub = CreatePopupMenu();
        AppendMenuA(m_sub, MF_STRING, 40, "Inner");
        AppendMenuA(m_popup, MF_STRING, 10, "Radio");
        AppendMenuA(m_popup, MF_STRING | MF_GRAYED, 11, "Grayed");
        AppendMenuA(m_popup, MF_SEPARATOR, 0, NULL);
        AppendMenuA(m_popup, MF_POPUP, reinterpret_cast<UINT_PTR>(m_sub), "Sub");
        AppendMenuA(m_bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_popup), "Popup");
        CheckMenuRadioItem(m_popup, 10, 11, 10, MF_BYCOMMAND);
    }

    CMenu m_bar;
    HMENU m_popup = NULL;
    HMENU m_sub = NULL;
};

TEST_F(CMenuTest, TextReplacedByPositionKeepsIdSubmenuAndState)
{
    CMenu* popup = m_bar.GetSubMenu(0);
    ASSERT_TRUE(popup != NULL);
    EXPECT_EQ(m_popup, popup->GetSafeHmenu());
    EXPECT_EQ(4, popup->GetMenuItemCount());
    EXPECT_TRUE(popup->GetSubMenu(0) == NULL);

    EXPECT_TRUE(popup->SetMenuItemText(0, "Funk"));
    EXPECT_TRUE(popup->SetMenuItemText(1, "Grau"));
    EXPECT_TRUE(popup->SetMenuItemText(3, "Unter"));
    EXPECT_FALSE(popup->SetMenuItemText(2, "Trenner")) << "a separator stays a separator";
    EXPECT_FALSE(popup->SetMenuItemText(9, "none"));

    EXPECT_EQ("Funk", TextAt(m_popup, 0));
    EXPECT_EQ("Grau", TextAt(m_popup, 1));
    EXPECT_EQ("Unter", TextAt(m_popup, 3));
    EXPECT_EQ(10u, popup->GetMenuItemID(0));
    EXPECT_EQ(11u, popup->GetMenuItemID(1));
    EXPECT_EQ(0u, popup->GetMenuItemID(2));
    EXPECT_EQ(static_cast<UINT>(-1), popup->GetMenuItemID(3));
    EXPECT_EQ(m_sub, GetSubMenu(m_popup, 3));
    EXPECT_EQ("Inner", TextAt(m_sub, 0));

    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STATE | MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoA(m_popup, 0, TRUE, &info));
    EXPECT_NE(0u, info.fState & MFS_CHECKED);
    EXPECT_NE(0u, info.fType & MFT_RADIOCHECK);
    ASSERT_TRUE(GetMenuItemInfoA(m_popup, 1, TRUE, &info));
    EXPECT_NE(0u, info.fState & MFS_GRAYED);
}

TEST_F(CMenuTest, AppendAndRadioCheck)
{
    CMenu* popup = CMenu::FromHandle(m_popup);
    EXPECT_EQ(popup, CMenu::FromHandle(m_popup)) << "one wrapper per handle, kept for the run";
    EXPECT_TRUE(CMenu::FromHandle(NULL) == NULL);
    ASSERT_TRUE(popup->AppendMenu(MF_STRING, 12, "Third"));
    EXPECT_EQ(5, popup->GetMenuItemCount());
    EXPECT_EQ(12u, popup->GetMenuItemID(4));
    EXPECT_TRUE(popup->CheckMenuRadioItem(10, 12, 12, MF_BYCOMMAND));
    EXPECT_EQ(static_cast<UINT>(MF_CHECKED), GetMenuState(m_popup, 12, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(0u, GetMenuState(m_popup, 10, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(CMenuTest, OnlyAnAttachedMenuIsDestroyed)
{
    HMENU own = CreatePopupMenu();
    {
        CMenu* wrapper = CMenu::FromHandle(own);
        ASSERT_TRUE(wrapper != NULL);
    }
    EXPECT_TRUE(IsMenu(own));
    {
        CMenu attached;
        ASSERT_TRUE(attached.Attach(own));
        EXPECT_FALSE(attached.Attach(m_sub));
    }
    EXPECT_FALSE(IsMenu(own));
    HMENU kept = CreatePopupMenu();
    {
        CMenu attached;
        attached.Attach(kept);
        EXPECT_EQ(kept, attached.Detach());
    }
    EXPECT_TRUE(IsMenu(kept));
    DestroyMenu(kept);
}

} // namespace
