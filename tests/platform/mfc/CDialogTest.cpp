// tests/platform/mfc/CDialogTest.cpp
#include "platform/mfc/CDialog.h"
#include "tests/support/ModalDialogDriver.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;

class CBaseTestDlg : public CDialog {
public:
    CBaseTestDlg() : CDialog(900) {}
    CString text;
    int first = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, 100, text);
        DDX_Check(pDX, 101, first);
    }
    void OnFirst() { g_calls.push_back("base first"); }
    void OnSecond() { g_calls.push_back("base second"); }
    void OnEdit() { g_calls.push_back("base edit"); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseTestDlg, CDialog)
ON_BN_CLICKED(101, OnFirst)
ON_BN_CLICKED(102, OnSecond)
ON_EN_CHANGE(100, OnEdit)
END_MESSAGE_MAP()

// Its own map is searched first, then its base's.
class CDerivedTestDlg : public CBaseTestDlg {
protected:
    void OnSecondDerived() { g_calls.push_back("derived second"); }
    BOOL OnInitDialog() override
    {
        g_calls.push_back("init");
        return CBaseTestDlg::OnInitDialog();
    }
    void OnCancel() override
    {
        g_calls.push_back("cancel");
        CBaseTestDlg::OnCancel();
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedTestDlg, CBaseTestDlg)
ON_BN_CLICKED(102, OnSecondDerived)
END_MESSAGE_MAP()

TEST(CDialogTest, ModelessDialogDispatchesThroughItsMaps)
{
    g_calls.clear();
    CDerivedTestDlg dialog;
    dialog.text = "start";
    ASSERT_TRUE(dialog.Create(900));
    HWND hwnd = dialog.GetSafeHwnd();
    EXPECT_EQ(&dialog, CWnd::FromHandle(hwnd));
    EXPECT_EQ("start", orxtest::ControlText(hwnd, 100));
    g_calls.clear();
    SendDlgItemMessageA(hwnd, 101, BM_CLICK, 0, 0);
    SendDlgItemMessageA(hwnd, 102, BM_CLICK, 0, 0);
    SetDlgItemTextA(hwnd, 100, "typed");
    SendMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ((std::vector<std::string>{"base first", "derived second", "base edit", "cancel"}), g_calls);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    dialog.UpdateData(TRUE);
    EXPECT_STREQ("typed", dialog.text);
    EXPECT_EQ(1, dialog.first);
    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_EQ(NULL, dialog.GetSafeHwnd());
}

TEST(CDialogTest, ModalOkReadsTheControlsIntoTheFields)
{
    g_calls.clear();
    CDerivedTestDlg dialog;
    dialog.text = "before";
    dialog.first = 1;
    std::string shown;
    UINT checked = 9;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); },
                                             [&](HWND d) {
                                                 shown = orxtest::ControlText(d, 100);
                                                 checked = IsDlgButtonChecked(d, 101);
                                                 SetDlgItemTextA(d, 100, "after");
                                                 CheckDlgButton(d, 101, BST_UNCHECKED);
                                                 PostMessageA(d, WM_COMMAND, IDOK, 0);
                                             });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ("before", shown);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), checked);
    EXPECT_STREQ("after", dialog.text);
    EXPECT_EQ(0, dialog.first);
    EXPECT_EQ(NULL, dialog.GetSafeHwnd());
    EXPECT_EQ("init", g_calls.front());
}

TEST(CDialogTest, MissingTemplate)
{
    CDialog dialog(901);
    EXPECT_EQ(-1, dialog.DoModal());
    EXPECT_FALSE(dialog.Create(901));
}

} // namespace
