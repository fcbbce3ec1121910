// tests/dialogs/CDuplicateLinkDlgTest.cpp
#include "dialogs/CDuplicateLinkDlg.h"
#include "foundation/SettingsKey.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <string>

namespace {

class CDuplicateLinkDlgTest : public testing::Test {
protected:
    void SetUp() override { orxtest::FreshSettingsKey(); }
    // Opens the dialog, notes the checked option, clicks radio (0 none) and remember, presses button.
    INT_PTR Run(int radio, bool remember, int button, int* checked, std::string* address, int* choice)
    {
        CDuplicateLinkDlg dialog("http://site.example/a.zip");
        INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
            const int ids[] = {IDC_DUPL_NUMBERED, IDC_DUPL_OVERWRITE, IDC_DUPL_RESUME};
            for (int id : ids)
                if (IsDlgButtonChecked(d, id) == BST_CHECKED)
                    *checked = id;
            *address = orxtest::ControlText(d, IDC_DUPL_ADDRESS);
            if (radio)
                SendDlgItemMessageA(d, radio, BM_CLICK, 0, 0);
            if (remember)
                SendDlgItemMessageA(d, IDC_DUPL_REMEMBER, BM_CLICK, 0, 0);
            PostMessageA(d, WM_COMMAND, button, 0);
        });
        *choice = dialog.choice;
        return result;
    }
};

TEST_F(CDuplicateLinkDlgTest, StoredChoiceIsCheckedAtOpening)
{
    const struct {
        DWORD stored;  // 0: none
        int checked;
    } cases[] = {{0, IDC_DUPL_RESUME}, {1, IDC_DUPL_NUMBERED}, {2, IDC_DUPL_OVERWRITE}, {7, IDC_DUPL_RESUME}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        orxtest::FreshSettingsKey();
        if (c.stored)
            WriteSettingDword("DuplLinksA", c.stored);
        int checked = 0, choice = 0;
        std::string address;
        EXPECT_EQ(IDCANCEL, Run(0, false, IDCANCEL, &checked, &address, &choice));
        EXPECT_EQ(c.checked, checked);
        EXPECT_EQ("http://site.example/a.zip", address);
    }
}

TEST_F(CDuplicateLinkDlgTest, OkStoresTheChoiceAndRemembersOnlyWithTheBox)
{
    int checked = 0, choice = 0;
    std::string address;
    EXPECT_EQ(IDOK, Run(IDC_DUPL_NUMBERED, false, IDOK, &checked, &address, &choice));
    EXPECT_EQ(1, choice);
    EXPECT_EQ(1u, ReadSettingDword("DuplLinksA", 0));
    EXPECT_EQ(99u, ReadSettingDword("RememberDuplLinksA", 99));

    EXPECT_EQ(IDOK, Run(IDC_DUPL_OVERWRITE, true, IDOK, &checked, &address, &choice));
    EXPECT_EQ(2, choice);
    EXPECT_EQ(2u, ReadSettingDword("DuplLinksA", 0));
    EXPECT_EQ(1u, ReadSettingDword("RememberDuplLinksA", 0));
}

} // namespace
