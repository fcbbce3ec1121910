// tests/platform/mfc/CPropertySheetTest.cpp
// A sheet made as a child of a dialog: its pages come from their templates when first shown,
// their handlers run through the library's maps, and the sheet's own buttons stay hidden.
#include "platform/mfc/CPropertySheet.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;

class CFirstPage : public CPropertyPage {
public:
    CFirstPage() : CPropertyPage(911) {}

protected:
    BOOL OnInitDialog() override
    {
        g_calls.push_back("first init");
        return CPropertyPage::OnInitDialog();
    }
    void OnOne() { g_calls.push_back("one"); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFirstPage, CPropertyPage)
ON_BN_CLICKED(101, OnOne)
END_MESSAGE_MAP()

class CSecondPage : public CPropertyPage {
public:
    CSecondPage() : CPropertyPage(912) {}

protected:
    BOOL OnInitDialog() override
    {
        g_calls.push_back("second init");
        return CPropertyPage::OnInitDialog();
    }
};

std::string TabText(HWND tab, int index)
{
    char text[64] = "";
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(tab, TCM_GETITEMA, index, reinterpret_cast<LPARAM>(&item));
    return text;
}

TEST(CPropertySheetTest, AChildSheetMakesItsPagesWhenShown)
{
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_TAB_CLASSES};
    InitCommonControlsEx(&init);
    g_calls.clear();
    CDialog host(910);
    ASSERT_TRUE(host.Create(910));
    ShowWindow(host.GetSafeHwnd(), SW_SHOWNA);
    CFirstPage first;
    CSecondPage second;
    second.SetCaption("Renamed");
    CPropertySheet sheet;
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    ASSERT_TRUE(sheet.Create(&host, WS_CHILD | WS_VISIBLE | WS_TABSTOP, WS_EX_CONTROLPARENT, 1));
    HWND hwnd = sheet.GetSafeHwnd();
    EXPECT_EQ(host.GetSafeHwnd(), GetParent(hwnd));
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD);
    EXPECT_FALSE(GetWindowLongA(hwnd, GWL_STYLE) & WS_CAPTION);
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    for (int id : {IDOK, IDCANCEL, IDHELP, 0x3021}) {
        SCOPED_TRACE(id);
        HWND button = GetDlgItem(hwnd, id);
        EXPECT_TRUE(!button || !IsWindowVisible(button));
    }
    HWND tab = sheet.GetTabControl();
    ASSERT_TRUE(tab != NULL);
    EXPECT_EQ("First page", TabText(tab, 0));
    EXPECT_EQ("Renamed", TabText(tab, 1));
    // Only the start page exists yet.
    EXPECT_EQ(1, sheet.GetActiveIndex());
    EXPECT_EQ(std::vector<std::string>{"second init"}, g_calls);
    EXPECT_TRUE(second.GetSafeHwnd() != NULL);
    EXPECT_TRUE(first.GetSafeHwnd() == NULL);
    EXPECT_TRUE(IsChild(hwnd, second.GetSafeHwnd()));
    EXPECT_TRUE(IsWindowVisible(second.GetSafeHwnd()));

    EXPECT_TRUE(sheet.SetActivePage(0));
    EXPECT_EQ(0, sheet.GetActiveIndex());
    ASSERT_TRUE(first.GetSafeHwnd() != NULL);
    EXPECT_TRUE(IsWindowVisible(first.GetSafeHwnd()));
    EXPECT_FALSE(IsWindowVisible(second.GetSafeHwnd()));
    SendDlgItemMessageA(first.GetSafeHwnd(), 101, BM_CLICK, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"second init", "first init", "one"}), g_calls);

    // The pages go with the sheet, and the sheet with its host.
    HWND firstPage = first.GetSafeHwnd();
    host.DestroyWindow();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindow(firstPage));
    EXPECT_TRUE(first.GetSafeHwnd() == NULL);
    EXPECT_TRUE(sheet.GetSafeHwnd() == NULL || !IsWindow(sheet.GetSafeHwnd()));
}

} // namespace
