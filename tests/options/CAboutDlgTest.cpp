// tests/options/CAboutDlgTest.cpp
// The About box: its texts, the home link, the support link's choice between the contact page
// and the mail address after the connection check (against nginx as the vendor's host), which
// language texts the support link may open, and Close.
#include "options/CAboutDlg.h"
#include "engine/DownloadUi.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "options/FirstRunSettingsCheck.h"
#include "options/UpdateSettings.h"
#include "platform/MessageBoxSeam.h"
#include "foundation/TestHooks.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/QuietDownloadUi.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/UpdateHost.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orxtest::ControlText;
using orxtest::UpdateHost;

// What the browser and the shell were given: the browser's argument, or the shell's file when it
// opened one without a program.
class ShellRecorder {
public:
    ShellRecorder()
    {
        SetBrowserShellFunctionsForTests(
            [](const char*, char* executable) {
                lstrcpyA(executable, "C:\\Browsers\\web.exe");
                return reinterpret_cast<HINSTANCE>(42);
            },
            [this](HWND, const char*, const char* file, const char* parameters) {
                opened.push_back(parameters ? parameters : std::string("shell:") + (file ? file : ""));
                return reinterpret_cast<HINSTANCE>(42);
            });
    }
    ~ShellRecorder() { SetBrowserShellFunctionsForTests(nullptr, nullptr); }
    std::vector<std::string> opened;
};

const DWORD kBoundMs = 20000;
const char kContactPage[] = "https://www.orvex.com/contact_us.html?v=605b8";

class CAboutDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        CloseGlobalOrxRegKeyForTests();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        g_languageManager.BuildWebLinks();
        WriteSettingString("TempPath", temp.Path().c_str());
        SetDownloadUi(&ui);
        std::string error;
        ASSERT_TRUE(host.Start(&error)) << error;
        host.UseAsUpdateHost(false);
    }
    void TearDown() override
    {
        ResetFixedTextsToEnglish();
        SetDownloadUi(nullptr);
        CloseGlobalOrxRegKeyForTests();
    }
    // The box runs; the script gets its window; what the browser got.
    std::vector<std::string> RunAbout(const std::function<void(HWND)>& script, INT_PTR* ended = nullptr)
    {
        ShellRecorder browser;
        CAboutDlg dialog(NULL);
        INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, script, kBoundMs);
        if (ended)
            *ended = result;
        return browser.opened;
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"abouthost"};
    orxtest::ScratchFolder temp{"abouttemp"};
    UpdateHost host{folder.Path()};
    orxtest::QuietDownloadUi ui;
};

TEST_F(CAboutDlgTest, TheVersionTextCarriesVersionBuildAndReleaseDate)
{
    EXPECT_STREQ("Version: 6.05 Build 8 (Dec/28/2026) ", CAboutDlg::VersionText("Version:", "12/28/26"));
    EXPECT_STREQ("Versie: 6.05 Build 8 (Jan/05/1999) ", CAboutDlg::VersionText("Versie:", "01/05/99"));
    EXPECT_STREQ("Version: 6.05 Build 8 ", CAboutDlg::VersionText("Version:", "13/45/26"));
}

TEST_F(CAboutDlgTest, TheBoxShowsItsTextsAndCloseEndsIt)
{
    std::string caption, product, version, notice, close;
    INT_PTR ended = 0;
    std::vector<std::string> opened = RunAbout(
        [&](HWND dialog) {
            char text[128] = "";
            GetWindowTextA(dialog, text, sizeof(text));
            caption = text;
            product = ControlText(dialog, IDC_ABOUT_PRODUCT);
            version = ControlText(dialog, IDC_ABOUT_VERSION);
            notice = ControlText(dialog, IDC_ABOUT_NOTICE);
            close = ControlText(dialog, IDC_ABOUT_CLOSE);
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_CLOSE, BN_CLICKED), 0);
        },
        &ended);
    EXPECT_EQ(IDOK, ended);
    EXPECT_EQ("About Orvex", caption);
    EXPECT_EQ("Orvex", product);
    EXPECT_EQ(std::string("Version: 6.05 Build 8 (Dec/28/2026) "), version);
    EXPECT_EQ(GetFixedText(20385), notice);
    EXPECT_EQ("&Close", close);
    EXPECT_TRUE(opened.empty());
}

TEST_F(CAboutDlgTest, TheHomeLinkOpensTheHomePage)
{
    std::vector<std::string> opened = RunAbout([](HWND dialog) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_HOME_LINK, STN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_ABOUT_HOME_LINK)));
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ("\"https://www.orvex.com/?v=605b8\"", opened[0]);
}

// The support link after the check: the page arrived whole, or the host had none.
TEST_F(CAboutDlgTest, TheSupportLinkOpensTheContactPageOrTheMailAddress)
{
    struct Case {
        bool page;
        const char* expected;
    } cases[] = {{true, "\"https://www.orvex.com/contact_us.html?v=605b8\""}, {false, "shell:mailto:support@orvex.com"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page ? "page" : "no page");
        if (c.page)
            ASSERT_TRUE(host.PutFile("/testing.html", std::string(107, 'x')));
        else
            host.Remove("/testing.html");
        std::vector<std::string> opened = RunAbout([](HWND dialog) {
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_SUPPORT_LINK, STN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_ABOUT_SUPPORT_LINK)));
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        ASSERT_EQ(1u, opened.size());
        EXPECT_EQ(c.expected, opened[0]);
    }
}

// A language file's 20444 opens only as a mail or https address; anything else gives the
// support mail address.
TEST_F(CAboutDlgTest, OnlyAMailOrHttpsTextOfTheLanguageIsOpened)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"https://help.example.org/orx", "\"https://help.example.org/orx\""},
        {"mailto:hilfe@example.org", "shell:mailto:hilfe@example.org"},
        {"Please use English", "shell:mailto:support@orvex.com"},
        {"C:\\Windows\\system32\\calc.exe", "shell:mailto:support@orvex.com"},
        {"file:///C:/Windows/system32/calc.exe", "shell:mailto:support@orvex.com"},
        {"http://help.example.org/", "shell:mailto:support@orvex.com"},
        {"https://a.example.org/\" /c calc", "shell:mailto:support@orvex.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetFixedText(20444, c.text);
        std::vector<std::string> opened;
        {
            ShellRecorder browser;
            CAboutDlg::OpenSupport(NULL, -1, CAboutDlg::SupportMailAddress());
            opened = browser.opened;
        }
        ASSERT_EQ(1u, opened.size());
        EXPECT_EQ(c.expected, opened[0]);
    }
    SetFixedText(20444, "Please use English");
    ShellRecorder browser;
    CAboutDlg::OpenSupport(NULL, 1, "mailto:x@example.org");
    ASSERT_EQ(1u, browser.opened.size());
    EXPECT_EQ(std::string("\"") + kContactPage + "\"", browser.opened[0]);
}

} // namespace
