// tests/app/SmallDialogsTest.cpp
// The small dialogs of the main window run for real: the first-catch tip and what
// its box does to ShowTipOnFirstCatch, the administrator warning's box and when it is due, the
// incomplete-downloads question's two values, and the link text's cursor.
#include "app/CAdminWarningDlg.h"
#include "app/CConfirmDeleteIncompleteDlg.h"
#include "app/CFirstCatchTipDlg.h"
#include "app/DownloadInfoLinks.h"
#include "grabber/ui/HyperlinkStatic.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>

namespace {

class SmallDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        CloseGlobalOrxRegKeyForTests();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
    }
    void TearDown() override { CloseGlobalOrxRegKeyForTests(); }
    orxtest::ScratchRegistry registry;
};

// OK with the box left checked keeps the tip away; cleared, the next take-over shows it again.
TEST_F(SmallDialogsTest, FirstCatchTip)
{
    const struct {
        bool uncheck;
        bool valueStays;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        WriteSettingDword("ShowTipOnFirstCatch", 0);
        DownloadInfoLinks links(NULL, nullptr, nullptr, nullptr);
        std::string text;
        orxtest::RunModalDialog([&] { links.ShowFirstCatchTip(); return 0; }, [&](HWND d) {
            text = orxtest::ControlText(d, IDC_FCT_TEXT);
            EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d, IDC_FCT_DONT_SHOW));
            if (c.uncheck)
                CheckDlgButton(d, IDC_FCT_DONT_SHOW, BST_UNCHECKED);
            PostMessageA(d, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(GetFixedText(20553), text);
        EXPECT_EQ(c.valueStays, RegQueryValueExA(g_orxRegKey, "ShowTipOnFirstCatch", NULL, NULL, NULL, NULL) ==
                                    ERROR_SUCCESS);
    }
}

// Shown on Vista and later to an elevated program with the account control on, until its box
// was checked once.
TEST_F(SmallDialogsTest, AdministratorWarning)
{
    // Wine's own registry says EnableLUA 0: the warning is never due there.
    EXPECT_FALSE(CAdminWarningDlg::IsDue(true, true));
    EXPECT_FALSE(CAdminWarningDlg::IsDue(false, true));
    EXPECT_FALSE(CAdminWarningDlg::IsDue(true, false));
    for (bool check : {false, true}) {
        RegDeleteValueA(g_orxRegKey, "bShVistaAsAdmWarn");
        CAdminWarningDlg warning;
        orxtest::RunModalDialog([&] { return warning.DoModal(); }, [&](HWND d) {
            if (check)
                CheckDlgButton(d, IDC_AW_DONT_SHOW, BST_CHECKED);
            PostMessageA(d, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(check ? 1u : 9u, ReadSettingDword("bShVistaAsAdmWarn", 9));
    }
}

// Its box writes the value the selector names, for No as for Yes.
TEST_F(SmallDialogsTest, IncompleteDownloadsQuestion)
{
    for (bool selector : {false, true}) {
        for (const char* name : {"bNShConfDelComplDlg", "bNShConfDelUncDlg"})
            RegDeleteValueA(g_orxRegKey, name);
        CConfirmDeleteIncompleteDlg question("Two are not complete.", selector);
        std::string text;
        INT_PTR result = orxtest::RunModalDialog([&] { return question.DoModal(); }, [&](HWND d) {
            text = orxtest::ControlText(d, IDC_CDI_TEXT);
            CheckDlgButton(d, IDC_CDI_DONT_SHOW, BST_CHECKED);
            PostMessageA(d, WM_COMMAND, IDC_CDI_NO, 0);
        });
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_EQ("Two are not complete.", text);
        EXPECT_EQ(selector ? 1u : 0u, ReadSettingDword("bNShConfDelComplDlg", 0));
        EXPECT_EQ(selector ? 0u : 1u, ReadSettingDword("bNShConfDelUncDlg", 0));
    }
}

// Without the system's help program the link text keeps the normal cursor (the message goes on).
TEST_F(SmallDialogsTest, LinkTextCursor)
{
    HWND parent = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 100, 40, NULL, NULL, NULL, NULL);
    HWND text = CreateWindowA("STATIC", "link", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 0, 60, 20, parent,
                              (HMENU)100, NULL, NULL);
    ASSERT_TRUE(text != NULL);
    HyperlinkStatic link;
    CWnd owner;
    owner.Attach(parent);
    ASSERT_TRUE(link.SubclassDlgItem(100, &owner));
    LRESULT handled = SendMessageA(text, WM_SETCURSOR, (WPARAM)text, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(HyperlinkStatic::HandCursor() != NULL, handled != 0);
    owner.Detach();
    DestroyWindow(parent);
}

} // namespace
