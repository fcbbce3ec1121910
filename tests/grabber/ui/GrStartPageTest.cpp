// tests/grabber/ui/GrStartPageTest.cpp
// The wizard's start page in a small host, driven by real clicks and keys (xdotool).
#include "grabber/ui/GrStartPage.h"
#include "tests/grabber/engine/GrTestSupport.h"
#include "tests/grabber/ui/GrPageHost.h"
#include "urlmodel/SiteLoginStore.h"

namespace {

class GrStartPageTest : public grtest::GrFixture {
protected:
    void SetUp() override
    {
        grtest::GrFixture::SetUp();
        logins.reset(new SiteLoginStore);
        page.reset(new GrStartPage(gr.get(), logins.get()));
        ASSERT_TRUE(host.Show(*page, GrStartPage::IDD));
        p = page->m_hWnd;
    }
    void TearDown() override
    {
        page->DestroyWindow();
        page.reset();
        logins.reset();
        grtest::GrFixture::TearDown();
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(p, id)) != FALSE; }
    void Check(int id, bool on) { CheckDlgButton(p, id, on ? BST_CHECKED : BST_UNCHECKED); }

    orxtest::GrPageHost host;
    std::unique_ptr<SiteLoginStore> logins;
    std::unique_ptr<GrStartPage> page;
    HWND p = NULL;
};

TEST(GrStartPageAddressTest, AddressesWithoutSchemeGetHttpAndOtherSchemesAreRefused)
{
    const struct {
        const char* text;
        bool accepted;
        const char* result;  // the address, or the refused scheme
    } cases[] = {
        {"example.com/dir/page.html", true, "http://example.com/dir/page.html"},
        {"example.com", true, "http://example.com"},
        {"http://example.com/", true, "http://example.com/"},
        {"HTTPS://Example.com/a", true, "HTTPS://Example.com/a"},
        {"http:/example.com", true, "http:/example.com"},
        {"ftp://example.com/file", false, "ftp:"},
        {"rtmp:/live", false, "rtmp:"},
        {"mms://example.com/a", false, "mms:"},
        {"gopher://example.com", true, "http://gopher://example.com"},
        {"abcde://x", false, "abcde:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CString result, refused;
        EXPECT_EQ(c.accepted, GrStartPage::NormaliseAddress(c.text, result, refused));
        EXPECT_EQ(std::string(c.result), std::string(c.accepted ? result : refused));
    }
}

TEST_F(GrStartPageTest, InputChecksRefuseWithTheirMessageAndAcceptedPagesTellTheFolderFlag)
{
    struct Case {
        const char* name;
        const char* start;
        bool useLogin;
        const char* login;
        const char* password;
        bool manual;
        const char* manualPage;
        bool noLogout;
        const char* logout;
        const char* box;  // empty: accepted
        LPARAM folder;
    };
    const Case cases[] = {
        {"empty", "", false, "", "", false, "", false, "", "Orx Grabber|Please enter start page/address", 0},
        {"ftp", "ftp://example.com/a", false, "", "", false, "", false, "",
         "Start page/address|\"ftp:\" data transmission protocol is not supported by Orx at this time. Or it might be a "
         "spelling error, therefore please check the spelling, and try again.", 0},
        {"a port out of range", "example.com:99999/", false, "", "", false, "", false, "",
         "Start page/address|Invalid URL entered. Please correct.", 0},
        {"a page in a folder", "example.com/dir/page.html", false, "", "", false, "", false, "", "", 1},
        {"a page at the top", "example.com/page.html", false, "", "", false, "", false, "", "", 0},
        {"a query holding a slash", "example.com?q=a/b", false, "", "", false, "", false, "", "", 0},
        {"a login without password", "example.com/", true, "ann", "", false, "", false, "",
         "Orx Grabber|Please enter login and password or uncheck the \"Use Authorization\" checkbox", 0},
        {"a login with password", "example.com/", true, "ann", "pw", false, "", false, "", "", 0},
        {"no manual login page", "example.com/", false, "", "", true, "", false, "",
         "Orx Grabber|Please enter manual login page or uncheck the corresponding checkbox", 0},
        {"an ftp manual login page", "example.com/", false, "", "", true, "ftp://example.com/", false, "",
         "Manual login page|\"ftp:\" data transmission protocol is not supported by Orx at this time. Or it might be "
         "a spelling error, therefore please check the spelling, and try again.", 0},
        {"no logout page", "example.com/", false, "", "", false, "", true, "",
         "Orx Grabber|Please enter the logout page or uncheck the corresponding checkbox", 0},
        {"everything given", "example.com/a/b", true, "ann", "pw", true, "example.com/login", true, "*logout*", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        host.commands.clear();
        page->SetStartPageText(c.start);
        Check(IDC_GRSP_USE_LOGIN, c.useLogin);
        SetDlgItemTextA(p, IDC_GRSP_LOGIN, c.login);
        SetDlgItemTextA(p, IDC_GRSP_PASSWORD, c.password);
        Check(IDC_GRSP_USE_MANUAL, c.manual);
        SetDlgItemTextA(p, IDC_GRSP_MANUAL_PAGE, c.manualPage);
        Check(IDC_GRSP_NO_LOGOUT, c.noLogout);
        SetDlgItemTextA(p, IDC_GRSP_LOGOUT_PAGE, c.logout);
        const bool accepted = page->CheckInput();
        EXPECT_EQ(*c.box == 0, accepted);
        if (*c.box) {
            EXPECT_EQ(std::vector<std::string>{c.box}, boxes);
            EXPECT_TRUE(host.commands.empty());
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{ID_GR_ENABLE_CONTROL, c.folder}}), host.commands);
        }
    }
}

TEST_F(GrStartPageTest, TheProjectComesBackFromThePage)
{
    Gr& g = *gr;
    g.name = "site copy";
    g.startingPage = "http://example.com/docs/";
    g.useAuthorization = 1;
    g.login = "ann";
    g.password = "p\xE4ss";
    g.useManualLogin = 1;
    g.manualLoginUrl = "http://example.com/login";
    g.denyLogout = 1;
    g.logoutUrl = "http://example.com/*logout*";
    g.templateName = "The whole web site";
    const auto state = [&] {
        return std::string(g.name) + "|" + std::string(g.startingPage) + "|" + std::to_string(g.useAuthorization) +
               "|" + std::string(g.login) + "|" + std::string(g.password) + "|" + std::to_string(g.useManualLogin) +
               "|" + std::string(g.manualLoginUrl) + "|" + std::to_string(g.denyLogout) + "|" +
               std::string(g.logoutUrl) + "|" + std::to_string(g.logoutUrlHasWildcard) + "|" +
               std::string(g.templateName);
    };
    page->SettingsToPage();
    EXPECT_EQ("http://example.com/docs/", std::string(page->StartPageText()));
    EXPECT_TRUE(Enabled(IDC_GRSP_PASSWORD));
    ASSERT_TRUE(page->CheckInput());
    g.name = g.startingPage = g.login = g.password = g.manualLoginUrl = g.logoutUrl = g.templateName = "";
    g.useAuthorization = g.useManualLogin = g.denyLogout = 0;
    page->PageToSettings();
    EXPECT_EQ("site copy|http://example.com/docs/|1|ann|p\xE4ss|1|http://example.com/login|1|"
              "http://example.com/*logout*|1|The whole web site",
              state());
}

TEST_F(GrStartPageTest, TypingAStartPageTakesAnotherHostsLoginFromTheStoreAndLeavingItUnchecksTheBox)
{
    ASSERT_EQ(0, logins->SaveLogin("http://members.example/", "ann", "s3cret"));
    ASSERT_TRUE(page->wideMode);
    std::vector<std::string> seen;
    const auto shown = [&] {
        return std::to_string(IsDlgButtonChecked(p, IDC_GRSP_USE_LOGIN)) + "|" + orxtest::ControlText(p, IDC_GRSP_LOGIN) +
               "|" + orxtest::ControlText(p, IDC_GRSP_PASSWORD) + "|" + (Enabled(IDC_GRSP_LOGIN) ? "on" : "off");
    };
    const std::string failure = orxtest::GrPageHost::Run([&](orxtest::InputScript& s) {
        const auto type = [&](const char* text) {
            RECT r = {};
            GetWindowRect(page->startPageEdit, &r);
            return s.Click(orxtest::Centre(r)) && s.Key("End") && s.Key("shift+Home") && s.Key("BackSpace") &&
                   s.Xdotool({"type", "--delay", "10", text}) &&
                   s.WaitFor([&] { return std::string(page->StartPageText()) == text; }, "the typed address");
        };
        if (!type("members.example/files/"))
            return;
        seen.push_back(shown());
        if (!type("other.example/"))
            return;
        seen.push_back(shown());
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ((std::vector<std::string>{"1|ann|s3cret|on", "0|ann|s3cret|off"}), seen);
}

TEST_F(GrStartPageTest, TheTemplateListOffersCustomSettingsTheBuiltInTemplatesAndTellsTheWizardOfAChoice)
{
    HWND list = GetDlgItem(p, IDC_GRSP_TEMPLATE);
    std::vector<std::string> names;
    for (int i = 0; i < (int)SendMessageA(list, CB_GETCOUNT, 0, 0); ++i) {
        char name[256] = "";
        SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
        names.push_back(name);
    }
    EXPECT_EQ((std::vector<std::string>{"Custom settings", "All Pictures of the web site",
                                        "Audio files from the start page and from one next level",
                                        "All Video files of the web site",
                                        "All files of the web site except web pages and images", "The whole web site",
                                        "Complete start page with all pictures, styles, and scripts for offline browsing"}),
              names);
    EXPECT_EQ("Custom settings", orxtest::ControlText(p, IDC_GRSP_TEMPLATE));
    char name[32];
    snprintf(name, sizeof name, "project_%ld", gr->projectId);
    EXPECT_EQ(name, orxtest::ControlText(p, IDC_GRSP_NAME));
    const std::string failure = orxtest::GrPageHost::Run(
        [&](orxtest::InputScript& s) { orxtest::PickInSheet(s, p, IDC_GRSP_TEMPLATE, 5); });
    ASSERT_EQ("", failure);
    ASSERT_FALSE(host.commands.empty());
    EXPECT_EQ((WPARAM)ID_GR_TEMPLATE_CHOSEN, host.commands.back().first);
    page->PageToSettings();
    EXPECT_EQ("The whole web site", std::string(gr->templateName));
}

} // namespace

namespace {

TEST_F(GrStartPageTest, TheStartPageIsReadOnlyWhileTheEngineSaysSoAndEnterAndEscapeDoNothing)
{
    const auto readOnly = [&] { return (GetWindowLongA(page->startPageEdit, GWL_STYLE) & ES_READONLY) != 0; };
    gr->isSPC = 1;
    page->SetReadOnly();
    EXPECT_TRUE(readOnly());
    gr->isSPC = 0;
    page->SetReadOnly();
    EXPECT_FALSE(readOnly());
    SendMessageA(p, WM_COMMAND, IDOK, 0);
    SendMessageA(p, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindowVisible(p));
}

} // namespace
