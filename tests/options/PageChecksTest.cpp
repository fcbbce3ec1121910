// tests/options/PageChecksTest.cpp
// Real input: xdotool moves the one pointer (orxtest::ClickControl and the clicks of
// tests/options/OptionsPageHost.h), so this program takes the pointer's turn with the others.
// A page's checks under a real sheet: a page that refuses to be left keeps its tab, one that
// refuses OK keeps the sheet open at it.
#include "platform/mfc/CPropertyPage.h"
#include "tests/options/OptionsPageHost.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using orxtest::InputScript;

// Accepts leaving and OK only while its edit says "ok"; counts the questions.
class CheckedPage : public CPropertyPage {
public:
    CheckedPage() : CPropertyPage(201) {}
    int killActiveCalls = 0;
    int applyCalls = 0;

protected:
    BOOL OnKillActive() override
    {
        ++killActiveCalls;
        return Accepts();
    }
    BOOL OnApply() override
    {
        ++applyCalls;
        return Accepts();
    }

private:
    BOOL Accepts()
    {
        char text[16] = "";
        ::GetDlgItemTextA(m_hWnd, 1001, text, sizeof(text));
        return std::string(text) == "ok";
    }
};

class OtherPage : public CPropertyPage {
public:
    OtherPage() : CPropertyPage(202) {}
};

int ShownIndex(HWND sheet)
{
    HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
    return tabs ? static_cast<int>(SendMessageA(tabs, TCM_GETCURSEL, 0, 0)) : -1;
}

} // namespace

TEST(PageChecksTest, ARefusingPageKeepsItsTabAndTheSheet)
{
    CheckedPage checked;
    OtherPage other;
    int indexAfterRefusedTab = -1;
    bool openAfterRefusedOk = false;
    int indexAfterAcceptedTab = -1;
    std::string failure = orxtest::RunPageHost({&checked, &other}, [&](InputScript& s, HWND sheet) {
        if (!orxtest::ClickTab(s, sheet, 1) || !s.WaitFor([&] { return checked.killActiveCalls == 1; }, "asked"))
            return;
        indexAfterRefusedTab = ShownIndex(sheet);
        if (!orxtest::ClickItem(s, sheet, IDOK) || !s.WaitFor([&] { return checked.killActiveCalls == 2; }, "OK"))
            return;
        openAfterRefusedOk = IsWindow(sheet) && IsWindowVisible(sheet);
        if (!orxtest::TypeInto(s, checked.m_hWnd, 1001, "ok") || !orxtest::ClickTab(s, sheet, 1) ||
            !s.WaitFor([&] { return ShownIndex(sheet) == 1; }, "the other tab"))
            return;
        indexAfterAcceptedTab = ShownIndex(sheet);
        orxtest::ClickOkAndWaitClosed(s, sheet);
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ(0, indexAfterRefusedTab);
    EXPECT_TRUE(openAfterRefusedOk);
    EXPECT_EQ(1, indexAfterAcceptedTab);
    EXPECT_EQ(1, checked.applyCalls);
}

// OK asks the page again when the text was taken back after the page was left.
TEST(PageChecksTest, ApplyRefusedKeepsTheSheetOpenAtThePage)
{
    CheckedPage checked;
    OtherPage other;
    bool openAfterRefusedApply = false;
    int indexAfterRefusedApply = -1;
    std::string failure = orxtest::RunPageHost({&checked, &other}, [&](InputScript& s, HWND sheet) {
        if (!orxtest::TypeInto(s, checked.m_hWnd, 1001, "ok") || !orxtest::ClickTab(s, sheet, 1) ||
            !s.WaitFor([&] { return ShownIndex(sheet) == 1; }, "the other tab"))
            return;
        // The text changes while the page is hidden: OK asks the page and is refused.
        SetDlgItemTextA(checked.m_hWnd, 1001, "no");
        if (!orxtest::ClickItem(s, sheet, IDOK) || !s.WaitFor([&] { return checked.applyCalls == 1; }, "applied"))
            return;
        s.WaitFor([&] { return ShownIndex(sheet) == 0; }, "back at the page");
        openAfterRefusedApply = IsWindow(sheet) && IsWindowVisible(sheet);
        indexAfterRefusedApply = ShownIndex(sheet);
        SetDlgItemTextA(checked.m_hWnd, 1001, "ok");
        orxtest::ClickOkAndWaitClosed(s, sheet);
    });
    ASSERT_EQ("", failure);
    EXPECT_TRUE(openAfterRefusedApply);
    EXPECT_EQ(0, indexAfterRefusedApply);
    EXPECT_EQ(2, checked.applyCalls);
}
