// tests/dialogs/DialogDownloadUiTest.cpp
#include "dialogs/DialogDownloadUi.h"
#include "dialogs/CLoginPromptDlg.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// The engine's login question and progress window are answered by the real dialogs.
TEST(DialogDownloadUiTest, LoginQuestionShowsThePrompt)
{
    ResetFixedTextsToEnglish();
    orxtest::FreshSettingsKey();
    DialogDownloadUi ui(GetDownloadUi());
    CString user, password;
    std::string caption;
    bool answered = false;
    orxtest::RunModalDialog(
        [&] {
            answered = ui.PromptLogin("https://", "secure.example", "Staff", NULL, user, password);
            return 0;
        },
        [&](HWND d) {
            char text[128] = "";
            GetWindowTextA(d, text, sizeof(text));
            caption = text;
            SetDlgItemTextA(d, IDC_LOGIN_USER, "erin");
            SetDlgItemTextA(d, IDC_LOGIN_PASSWORD, "pw");
            PostMessageA(d, WM_COMMAND, IDOK, 0);
        });
    EXPECT_TRUE(answered);
    EXPECT_EQ("Connecting to secure.example", caption);
    EXPECT_EQ("erin", std::string(user));
    EXPECT_EQ("pw", std::string(password));
}

TEST(DialogDownloadUiTest, ProgressWindowOfTheDownload)
{
    ResetFixedTextsToEnglish();
    DialogDownloadUi ui(GetDownloadUi());
    SessionManager download;
    download.SetURL(kUrlSchemeHttp, "files.example", "/", "a.bin", -1);
    ProgressWindow* window = ui.CreateProgressWindow(download);
    ASSERT_TRUE(window);
    download.progressDlg = window;
    HWND handle = window->GetHwnd();
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_EQ(handle, download.progressWnd);
    EXPECT_FALSE(IsWindowVisible(handle));  // the show operation decides
    delete window;
    download.progressDlg = NULL;
    EXPECT_FALSE(IsWindow(handle));
}

// The controller's own show and close operations, with the program's UI installed.
TEST(DialogDownloadUiTest, ControllerShowsAndClosesItsWindow)
{
    ResetFixedTextsToEnglish();
    orxtest::FreshSettingsKey();
    DialogDownloadUi ui(GetDownloadUi());
    SetDownloadUi(&ui);
    HWND handle = NULL;
    {
        SessionManager download;
        download.SetURL(kUrlSchemeHttp, "files.example", "/", "a.bin", -1);
        download.ShowProgressDlg();
        ASSERT_TRUE(download.progressDlg);
        handle = download.progressWnd;
        EXPECT_TRUE(IsWindowVisible(handle));
        download.StopAndCloseProgress();
        EXPECT_FALSE(IsWindow(handle));
        EXPECT_EQ(NULL, download.progressDlg);
        EXPECT_EQ(NULL, download.progressWnd);
        download.ShowProgressDlg();
        handle = download.progressWnd;
        EXPECT_TRUE(IsWindow(handle));
        // While the file is assembled the window refuses to close and stays the controller's.
        download.status = kStatusAssembling;
        ScopedMessageBoxHandler boxes([](HWND, const char*, const char*, UINT) { return IDOK; });
        download.StopAndCloseProgress();
        EXPECT_TRUE(IsWindow(handle));
        EXPECT_TRUE(download.progressDlg);
    }  // the controller goes with its window still open
    EXPECT_FALSE(IsWindow(handle));
    SetDownloadUi(NULL);
}

} // namespace
