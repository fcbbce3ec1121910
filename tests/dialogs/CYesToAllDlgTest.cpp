// tests/dialogs/CYesToAllDlgTest.cpp
#include "dialogs/CYesToAllDlg.h"
#include "resources/OrxApp/CYesToAllDlgRes.h"
#include "tests/support/ModalDialogDriver.h"
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(CYesToAllDlgTest, EachButtonGivesItsAnswerAndTheCloseBoxNone)
{
    const struct {
        UINT message;
        WPARAM wParam;
        INT_PTR result;
        int answer;
    } cases[] = {
        {WM_COMMAND, IDC_YTA_YES, IDOK, CYesToAllDlg::kYes},
        {WM_COMMAND, IDC_YTA_YES_TO_ALL, IDOK, CYesToAllDlg::kYesToAll},
        {WM_COMMAND, IDC_YTA_NO, IDOK, CYesToAllDlg::kNo},
        {WM_COMMAND, IDC_YTA_NO_TO_ALL, IDOK, CYesToAllDlg::kNoToAll},
        {WM_SYSCOMMAND, SC_CLOSE, IDCANCEL, CYesToAllDlg::kClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wParam);
        CYesToAllDlg dialog;
        dialog.text = "Apply the login to b.zip?";
        dialog.caption = "Logins";
        std::string text, caption;
        INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
            text = orxtest::ControlText(d, IDC_YTA_TEXT);
            char title[64] = "";
            GetWindowTextA(d, title, sizeof(title));
            caption = title;
            PostMessageA(d, c.message, c.wParam, 0);
        });
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.answer, dialog.answer);
        EXPECT_EQ("Apply the login to b.zip?", text);
        EXPECT_EQ("Logins", caption);
    }
}

} // namespace
