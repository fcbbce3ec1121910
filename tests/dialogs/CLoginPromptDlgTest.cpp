// tests/dialogs/CLoginPromptDlgTest.cpp
#include "dialogs/CLoginPromptDlg.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include "urlmodel/SiteLoginStore.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Seen {
    std::string caption, realm, user, password;
    UINT save = 9;
    LONG passwordStyle = 0;
    int users = 0;
};

class CLoginPromptDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
    }
    // Shows the prompt, records it, types (null leaves a field), sets the box (-1 leaves it) and
    // presses the button; boxes shown on the way are answered OK and counted.
    INT_PTR Run(SiteLoginStore& store, const char* realm, const char* user, const char* password, int save,
                int button, Seen* seen)
    {
        CLoginPromptDlg dialog("http://", "site.example", realm);
        dialog.logins = &store;
        INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
            char text[256] = "";
            GetWindowTextA(d, text, sizeof(text));
            seen->caption = text;
            seen->realm = orxtest::ControlText(d, IDC_LOGIN_REALM);
            seen->user = orxtest::ControlText(d, IDC_LOGIN_USER);
            seen->password = orxtest::ControlText(d, IDC_LOGIN_PASSWORD);
            seen->save = IsDlgButtonChecked(d, IDC_LOGIN_SAVE);
            seen->passwordStyle = GetWindowLongA(GetDlgItem(d, IDC_LOGIN_PASSWORD), GWL_STYLE);
            seen->users = static_cast<int>(SendDlgItemMessageA(d, IDC_LOGIN_USER, CB_GETCOUNT, 0, 0));
            if (user)
                SetDlgItemTextA(d, IDC_LOGIN_USER, user);
            if (password)
                SetDlgItemTextA(d, IDC_LOGIN_PASSWORD, password);
            if (save >= 0 && static_cast<UINT>(save) != seen->save)
                SendDlgItemMessageA(d, IDC_LOGIN_SAVE, BM_CLICK, 0, 0);
            SendMessageA(d, WM_COMMAND, button, 0);
            if (IsWindow(d))
                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        m_user = dialog.userName;
        m_password = dialog.password;
        return result;
    }

    CString m_user, m_password;
};

TEST_F(CLoginPromptDlgTest, CaptionRealmAndAPasswordEdit)
{
    SiteLoginStore store;
    const struct {
        const char* realm;
        const char* shown;
    } cases[] = {{"Members", "Realm: Members"}, {"", "Realm: Authorization Required"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Seen seen;
        EXPECT_EQ(IDCANCEL, Run(store, c.realm, nullptr, nullptr, -1, IDCANCEL, &seen));
        EXPECT_EQ("Connecting to site.example", seen.caption);
        EXPECT_EQ(c.shown, seen.realm);
        EXPECT_NE(0, seen.passwordStyle & ES_PASSWORD);
        EXPECT_EQ(0u, seen.save);
    }
}

// A stored login preselects its user and the save box; its password is never put in the field.
TEST_F(CLoginPromptDlgTest, StoredLoginSelectsItsUserButNotItsPassword)
{
    SiteLoginStore store;
    ASSERT_EQ(kLoginSaved, store.SaveLogin("http://site.example", "alice", "secret"));
    ASSERT_EQ(kLoginSaved, store.SaveLogin("http://other.example", "bob", "pw"));
    Seen seen;
    EXPECT_EQ(IDCANCEL, Run(store, "r", nullptr, nullptr, -1, IDCANCEL, &seen));
    EXPECT_EQ("alice", seen.user);
    EXPECT_EQ("", seen.password);
    EXPECT_EQ(1u, seen.save);
    EXPECT_EQ(2, seen.users);
}

TEST_F(CLoginPromptDlgTest, EmptyFieldsWarnAndKeepTheDialog)
{
    SiteLoginStore store;
    std::vector<std::string> warnings;
    ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char*, UINT flags) {
        EXPECT_NE(0u, flags & MB_ICONWARNING);
        warnings.push_back(text);
        return IDOK;
    });
    Seen seen;
    EXPECT_EQ(IDCANCEL, Run(store, "r", "", "pw", -1, IDOK, &seen));
    EXPECT_EQ(IDCANCEL, Run(store, "r", "user", "", -1, IDOK, &seen));
    ASSERT_EQ(2u, warnings.size());
    EXPECT_EQ("User name field has not been filled! Please try again.", warnings[0]);
    EXPECT_EQ("Password field has not been filled!", warnings[1]);
}

TEST_F(CLoginPromptDlgTest, OkGivesTheLoginAndStoresItOnlyWithTheBox)
{
    SiteLoginStore store;
    ASSERT_EQ(kLoginSaved, store.SaveLogin("http://site.example", "alice", "old"));
    Seen seen;
    EXPECT_EQ(IDOK, Run(store, "r", "carol", "new1", 0, IDOK, &seen));
    EXPECT_EQ("carol", std::string(m_user));
    EXPECT_EQ("new1", std::string(m_password));
    SiteLogin kept;
    ASSERT_TRUE(store.Lookup("http://site.example", kept));
    EXPECT_EQ("alice", std::string(kept.user));
    EXPECT_EQ("old", std::string(kept.password));

    EXPECT_EQ(IDOK, Run(store, "r", "dave", "new2", 1, IDOK, &seen));
    ASSERT_TRUE(store.Lookup("http://site.example", kept));
    EXPECT_EQ("dave", std::string(kept.user));
    EXPECT_EQ("new2", std::string(kept.password));
}

} // namespace
