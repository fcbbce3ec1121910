// tests/platform/CContinueCancelDlgTest.cpp
#include "platform/CContinueCancelDlg.h"
#include "platform/ContinueCancelSeam.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// The owner of the dialog: when the dialog waits for input it tells its owner (WM_ENTERIDLE), and
// the owner reads the dialog and presses a button, as the user would.
class AnsweringOwner {
public:
    explicit AnsweringOwner(WORD button) : m_button(button)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &AnsweringOwner::WndProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "OrxTestDialogOwner";
        RegisterClassA(&wc);
        m_hwnd = CreateWindowExA(0, wc.lpszClassName, "owner", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL,
                                 wc.hInstance, NULL);
        SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~AnsweringOwner() { DestroyWindow(m_hwnd); }

    HWND Handle() const { return m_hwnd; }
    HWND dialog = NULL;
    HWND dialogOwner = NULL;
    bool ownerEnabled = true;
    bool hasIcon = false;
    LONG_PTR defaultId = 0;
    std::string caption;
    std::string text;
    std::string continueText;
    std::string cancelText;

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        AnsweringOwner* self = reinterpret_cast<AnsweringOwner*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self && msg == WM_ENTERIDLE && wp == MSGF_DIALOGBOX && !self->dialog) {
            HWND found = reinterpret_cast<HWND>(lp);
            char buffer[512] = "";
            GetWindowTextA(found, buffer, sizeof(buffer));
            self->caption = buffer;
            GetDlgItemTextA(found, CContinueCancelDlg::IDC_CONTINUE_TEXT, buffer, sizeof(buffer));
            self->text = buffer;
            GetDlgItemTextA(found, CContinueCancelDlg::IDC_CONTINUE_BUTTON, buffer, sizeof(buffer));
            self->continueText = buffer;
            GetDlgItemTextA(found, IDCANCEL, buffer, sizeof(buffer));
            self->cancelText = buffer;
            self->hasIcon = SendDlgItemMessageA(found, CContinueCancelDlg::IDC_CONTINUE_ICON, STM_GETICON, 0, 0) != 0;
            self->defaultId = LOWORD(SendMessageA(found, DM_GETDEFID, 0, 0));
            self->ownerEnabled = IsWindowEnabled(hwnd) != FALSE;
            self->dialogOwner = GetWindow(found, GW_OWNER);
            self->dialog = found;
            PostMessageA(found, WM_COMMAND, MAKEWPARAM(self->m_button, BN_CLICKED), 0);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    }

    WORD m_button;
    HWND m_hwnd = NULL;
};

TEST(CContinueCancelDlgTest, ShowsTheTextAndReturnsTheChoice)
{
    AnsweringOwner yes(CContinueCancelDlg::IDC_CONTINUE_BUTTON);
    EXPECT_EQ(IDOK, CContinueCancelDlg("Shall we go on?", yes.Handle()).DoModal());
    EXPECT_EQ("Orvex", yes.caption);
    EXPECT_EQ("Shall we go on?", yes.text);
    EXPECT_EQ("Continue", yes.continueText);
    EXPECT_EQ("Cancel", yes.cancelText);
    EXPECT_TRUE(yes.hasIcon) << "the warning icon";
    EXPECT_EQ(CContinueCancelDlg::IDC_CONTINUE_BUTTON, yes.defaultId) << "Enter continues";
    EXPECT_EQ(yes.Handle(), yes.dialogOwner);
    EXPECT_FALSE(yes.ownerEnabled) << "modal: the owner takes no input meanwhile";
    EXPECT_FALSE(IsWindow(yes.dialog));

    AnsweringOwner no(IDCANCEL);
    EXPECT_EQ(IDCANCEL, CContinueCancelDlg("Shall we go on?", no.Handle()).DoModal());
    EXPECT_TRUE(no.dialog != NULL);
}

TEST(CContinueCancelDlgTest, HandlerAnswersInsteadOfTheDialog)
{
    std::string seen;
    HWND seenOwner = NULL;
    ScopedContinueCancelHandler handler([&](const char* text, HWND owner) {
        seen = text;
        seenOwner = owner;
        return static_cast<INT_PTR>(IDCANCEL);
    });
    HWND desktop = GetDesktopWindow();
    EXPECT_EQ(IDCANCEL, CContinueCancelDlg("question", desktop).DoModal());
    EXPECT_EQ("question", seen);
    EXPECT_EQ(desktop, seenOwner);
    EXPECT_EQ(IDCANCEL, CContinueCancelDlg(NULL, desktop).DoModal());
    EXPECT_EQ("", seen);
}

} // namespace
