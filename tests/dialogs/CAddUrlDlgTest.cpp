// tests/dialogs/CAddUrlDlgTest.cpp
// The add-address dialog driven by its messages: the stored login follows the typed address, OK
// completes or refuses an address, and the history keeps what was added.
#include "dialogs/CAddUrlDlg.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include "urlmodel/SiteLoginStore.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Box {
    std::string text, caption;
};

class CAddUrlDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        ResetFixedTextsToEnglish();
        DeleteFileA((std::string((const char*)g_userDataFolder) + "UrlHistory.txt").c_str());
        // Nothing of the clipboard of earlier tests.
        if (OpenClipboard(NULL)) {
            EmptyClipboard();
            CloseClipboard();
        }
    }
    // Types into the address box as the user does: its text, then its edit notification.
    static void Type(CAddUrlDlg& dialog, const wchar_t* text)
    {
        HWND box = dialog.AddressBox();
        SetWindowTextW(box, text);
        SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_EDITCHANGE), (LPARAM)box);
    }
    static bool Checked(HWND d) { return IsDlgButtonChecked(d, IDC_AU_USE_LOGIN) == BST_CHECKED; }
    static bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }

    INT_PTR Run(CAddUrlDlg& dialog, const std::function<void(HWND)>& script)
    {
        return orxtest::RunModalDialog([&] { return dialog.DoModal(); }, script);
    }
    std::vector<Box> boxes;
    ScopedMessageBoxHandler handler{[this](HWND, const char* text, const char* caption, UINT) {
        boxes.push_back({text, caption});
        return IDOK;
    }};
};

TEST_F(CAddUrlDlgTest, AStoredLoginFollowsTheTypedAddress)
{
    SiteLoginStore logins;
    ASSERT_EQ(kLoginSaved, logins.SaveLogin("http://secure.example/", "alice", "s3cret"));
    ASSERT_EQ(kLoginSaved, logins.SaveLogin("rtmp://media.example/", "viewer", "tok"));
    CAddUrlDlg dialog;
    dialog.siteLogins = &logins;
    const struct {
        const wchar_t* typed;
        bool checked;
        const char* user;
        const char* password;
    } steps[] = {
        {L"http://secure.example/files/a.zip", true, "alice", "s3cret"},
        // No login matches: the box clears and the fields go grey, their texts stay.
        {L"http://open.example/a.zip", false, "alice", "s3cret"},
        // An rtmp login is rtmp's own; an http login of that host does not serve rtmp.
        {L"rtmp://media.example/live/s", true, "viewer", "tok"},
        {L"http://media.example/live/s", false, "viewer", "tok"},
        {L"", false, "viewer", "tok"},
    };
    std::vector<std::string> failures;
    EXPECT_EQ(0, Run(dialog, [&](HWND d) {
        EXPECT_NE(0, GetWindowLongA(GetDlgItem(d, IDC_AU_PASSWORD), GWL_STYLE) & ES_PASSWORD);
        for (const auto& s : steps) {
            Type(dialog, s.typed);
            if (Checked(d) != s.checked || Enabled(d, IDC_AU_USER) != s.checked ||
                Enabled(d, IDC_AU_PASSWORD) != s.checked || orxtest::ControlText(d, IDC_AU_USER) != s.user ||
                orxtest::ControlText(d, IDC_AU_PASSWORD) != s.password)
                failures.push_back(std::string(s.typed, s.typed + wcslen(s.typed)));
        }
        PostMessageA(d, WM_COMMAND, IDC_AU_CANCEL, 0);
    }));
    EXPECT_TRUE(failures.empty()) << failures.size() << " steps wrong, first: " << failures[0];
}

TEST_F(CAddUrlDlgTest, OkCompletesAnAddressOrRefusesIt)
{
    const struct {
        const wchar_t* typed;
        INT_PTR result;
        const char* address;  // after OK
        const char* box;      // the message shown, "" none
    } cases[] = {
        {L"files.example/a.zip", IDOK, "http://files.example/a.zip", ""},
        // ":/" beyond the sixth character: not taken for a scheme.
        {L"files.example:8080/dir/f.zip", IDOK, "http://files.example:8080/dir/f.zip", ""},
        {L"FTP://ftp.example/pub/f.bin", IDOK, "FTP://ftp.example/pub/f.bin", ""},
        // A scheme of at most five letters that the program does not speak is named and refused.
        {L"file:///C:/Windows/win.ini", 0, "",
         "\"file:\" data transmission protocol is not supported by Orx at this time. Or it might be a spelling "
         "error, therefore please check the spelling, and try again."},
        {L"news://old.example/1", 0, "",
         "\"news:\" data transmission protocol is not supported by Orx at this time. Or it might be a spelling "
         "error, therefore please check the spelling, and try again."},
        // A scheme of six letters or more is a scheme all the same, never a host.
        {L"gopher://127.0.0.1/x.bin", 0, "",
         "\"gopher:\" data transmission protocol is not supported by Orx at this time. Or it might be a spelling "
         "error, therefore please check the spelling, and try again."},
        {L"Webcal+x.1://cal.example/y", 0, "",
         "\"Webcal+x.1:\" data transmission protocol is not supported by Orx at this time. Or it might be a "
         "spelling error, therefore please check the spelling, and try again."},
        // "://" after the first "/" opens no scheme.
        {L"files.example/go?to=ftp://x", IDOK, "http://files.example/go?to=ftp://x", ""},
        {L"", 0, "", "Invalid URL entered. Please correct."},
        {L"http://bad host.example:99999/x", 0, "", "Invalid URL entered. Please correct."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + wcslen(c.typed)));
        boxes.clear();
        CAddUrlDlg dialog;
        INT_PTR result = Run(dialog, [&](HWND d) {
            Type(dialog, c.typed);
            SendMessageA(d, WM_COMMAND, IDC_AU_OK, 0);
            // Still open after a refusal: closed here.
            if (IsWindow(d) && IsWindowVisible(d))
                PostMessageA(d, WM_COMMAND, IDC_AU_CANCEL, 0);
        });
        EXPECT_EQ(c.result, result);
        if (c.result == IDOK)
            EXPECT_STREQ(c.address, dialog.address);
        if (*c.box) {
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ(c.box, boxes[0].text);
            EXPECT_EQ("Orvex", boxes[0].caption);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST_F(CAddUrlDlgTest, OkHandsTheLoginOnAndTheHistoryKeepsTheAddressWithoutIt)
{
    {
        CAddUrlDlg dialog;
        dialog.presetAddress = "ftp://bob:pw@ftp.example/pub/f.bin";
        dialog.hasPresetAddress = 1;
        std::string caption;
        EXPECT_EQ(IDOK, Run(dialog, [&](HWND d) {
            char text[256] = "";
            GetWindowTextA(d, text, sizeof(text));
            caption = text;
            SendDlgItemMessageA(d, IDC_AU_USE_LOGIN, BM_CLICK, 0, 0);
            SetDlgItemTextA(d, IDC_AU_USER, "carol");
            SetDlgItemTextA(d, IDC_AU_PASSWORD, "hidden!");
            SendMessageA(d, WM_COMMAND, IDC_AU_OK, 0);
        }));
        EXPECT_EQ("Download link was found in clipboard. Do you want to download it?", caption);
        EXPECT_EQ(BST_CHECKED, dialog.useLogin);
        EXPECT_STREQ("carol", dialog.user);
        EXPECT_STREQ("hidden!", dialog.password);
        EXPECT_STREQ("ftp://bob:pw@ftp.example/pub/f.bin", dialog.address);
    }
    std::string file;
    ASSERT_TRUE(orxtest::ReadWholeFile(std::string((const char*)g_userDataFolder) + "UrlHistory.txt", &file));
    EXPECT_EQ("ftp://ftp.example/pub/f.bin\n", file);

    // The next dialog offers it, most recent first.
    CAddUrlDlg next;
    std::vector<std::string> offered;
    Run(next, [&](HWND d) {
        HWND box = next.AddressBox();
        int count = (int)SendMessageW(box, CB_GETCOUNT, 0, 0);
        for (int i = 0; i < count; ++i) {
            wchar_t entry[512] = L"";
            SendMessageW(box, CB_GETLBTEXT, i, (LPARAM)entry);
            offered.push_back(std::string(entry, entry + wcslen(entry)));
        }
        PostMessageA(d, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(std::vector<std::string>{"ftp://ftp.example/pub/f.bin"}, offered);
}

} // namespace
