// tests/dialogs/CBatchDownloadDlgTest.cpp
// The batch download dialog driven by its messages, with the clipboard filled by xclip.
#include "dialogs/CBatchDownloadDlg.h"
#include "dialogs/AddressText.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XclipClipboard.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include "urlmodel/SiteLoginStore.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

void EmptyTheClipboard()
{
    if (OpenClipboard(NULL)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

struct Shown {
    std::string address, size, to, first, second, last;
};

class CBatchDownloadDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        ResetFixedTextsToEnglish();
        EmptyTheClipboard();
    }
    static std::string BoxText(CBatchDownloadDlg& dialog)
    {
        wchar_t text[2000] = L"";
        GetWindowTextW(dialog.addressBox, text, 2000);
        char narrow[2000] = "";
        WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof(narrow), NULL, NULL);
        return narrow;
    }
    static Shown Read(CBatchDownloadDlg& dialog, HWND d)
    {
        return {BoxText(dialog),
                orxtest::ControlText(d, IDC_BD_SIZE),
                orxtest::ControlText(d, IDC_BD_TO),
                orxtest::ControlText(d, IDC_BD_FIRST),
                orxtest::ControlText(d, IDC_BD_SECOND),
                orxtest::ControlText(d, IDC_BD_LAST)};
    }
    static void Type(CBatchDownloadDlg& dialog, const wchar_t* text)
    {
        SetWindowTextW(dialog.addressBox, text);
        SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(0, CBN_EDITCHANGE), (LPARAM)dialog.addressBox);
    }
    INT_PTR Run(CBatchDownloadDlg& dialog, const std::function<void(HWND)>& script)
    {
        return orxtest::RunModalDialog([&] { return dialog.DoModal(); }, script);
    }
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler handler{[this](HWND, const char* text, const char*, UINT) {
        boxes.push_back(text);
        return IDOK;
    }};
};

TEST_F(CBatchDownloadDlgTest, AClipboardAddressGivesThePattern)
{
    orxtest::ScratchFolder folder("batchclip");
    const struct {
        const char* copied;  // "": nothing in the clipboard
        Shown shown;
    } cases[] = {
        {"http://host.example/img007.jpg",
         {"http://host.example/img*.jpg", "3", "1000", "http://host.example/img000.jpg",
          "http://host.example/img001.jpg", "http://host.example/img1000.jpg"}},
        {"http://host.example/img15.jpg\r\nnext line",
         {"http://host.example/img*.jpg", "1", "100", "http://host.example/img0.jpg", "http://host.example/img1.jpg",
          "http://host.example/img100.jpg"}},
        {"http://host.example/img12345.jpg", {"http://host.example/img12345.jpg", "1", "10", "", "", ""}},
        {"", {"", "2", "100", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copied);
        if (*c.copied) {
            if (!orxtest::CopyWithXclip(folder.Path(), c.copied, "UTF8_STRING"))
                GTEST_SKIP() << "no xclip";
            std::string first(c.copied);
            first = first.substr(0, first.find('\r'));
            ASSERT_TRUE(orxtest::WaitForClipboardLine(std::wstring(first.begin(), first.end())));
        } else {
            EmptyTheClipboard();
        }
        CBatchDownloadDlg dialog;
        Shown shown;
        Run(dialog, [&](HWND d) {
            shown = Read(dialog, d);
            PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(c.shown.address, shown.address);
        EXPECT_EQ(c.shown.size, shown.size);
        EXPECT_EQ(c.shown.to, shown.to);
        EXPECT_EQ(c.shown.first, shown.first);
        EXPECT_EQ(c.shown.second, shown.second);
        EXPECT_EQ(c.shown.last, shown.last);
    }
}

TEST_F(CBatchDownloadDlgTest, ThePreviewFollowsEveryBox)
{
    CBatchDownloadDlg dialog;
    std::vector<Shown> seen;
    bool letterBoxesShown = false, numberBoxesHidden = false;
    int labelledLetterBoxes = 0;
    Run(dialog, [&](HWND d) {
        Type(dialog, L"http://files.example/part*.rar");
        SetDlgItemTextA(d, IDC_BD_SIZE, "2");
        SetDlgItemTextA(d, IDC_BD_FROM, "9");
        SetDlgItemTextA(d, IDC_BD_TO, "7");
        seen.push_back(Read(dialog, d));
        // More than ten digits: cut to ten with a beep.
        SetDlgItemTextA(d, IDC_BD_SIZE, "12");
        seen.push_back(Read(dialog, d));
        SendDlgItemMessageA(d, IDC_BD_LETTERS, BM_CLICK, 0, 0);
        letterBoxesShown = IsWindowVisible(GetDlgItem(d, IDC_BD_FIRST_LETTER)) != 0;
        // Each letter box stands right of its label, on the label's line.
        for (auto pair : {std::make_pair(IDC_BD_FROM_LABEL, IDC_BD_FIRST_LETTER),
                          std::make_pair(IDC_BD_TO_LABEL, IDC_BD_LAST_LETTER)}) {
            RECT label = {}, box = {};
            GetWindowRect(GetDlgItem(d, pair.first), &label);
            GetWindowRect(GetDlgItem(d, pair.second), &box);
            const LONG middle = (label.top + label.bottom) / 2;
            labelledLetterBoxes += box.top <= middle && middle <= box.bottom && box.left >= label.right &&
                                   box.left - label.right < 20 && IsWindowVisible(GetDlgItem(d, pair.first));
        }
        numberBoxesHidden = !IsWindowVisible(GetDlgItem(d, IDC_BD_FROM));
        seen.push_back(Read(dialog, d));
        SetDlgItemTextA(d, IDC_BD_FIRST_LETTER, "cx");
        SetDlgItemTextA(d, IDC_BD_LAST_LETTER, "a");
        seen.push_back(Read(dialog, d));
        // No asterisk: nothing to preview.
        Type(dialog, L"http://files.example/part.rar");
        seen.push_back(Read(dialog, d));
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_EQ(5u, seen.size());
    EXPECT_EQ("http://files.example/part09.rar", seen[0].first);
    EXPECT_EQ("http://files.example/part08.rar", seen[0].second);
    EXPECT_EQ("http://files.example/part07.rar", seen[0].last);
    EXPECT_EQ("10", seen[1].size);
    EXPECT_EQ("http://files.example/part0000000009.rar", seen[1].first);
    EXPECT_TRUE(letterBoxesShown);
    EXPECT_TRUE(numberBoxesHidden);
    EXPECT_EQ(2, labelledLetterBoxes);
    EXPECT_EQ("http://files.example/parta.rar", seen[2].first);
    EXPECT_EQ("http://files.example/partb.rar", seen[2].second);
    EXPECT_EQ("http://files.example/partz.rar", seen[2].last);
    EXPECT_EQ("http://files.example/partc.rar", seen[3].first);
    EXPECT_EQ("http://files.example/partb.rar", seen[3].second);
    EXPECT_EQ("http://files.example/parta.rar", seen[3].last);
    EXPECT_EQ("", seen[4].first);
    EXPECT_EQ("", seen[4].last);
}

TEST_F(CBatchDownloadDlgTest, OkTakesASeriesWithinItsBoundsOnly)
{
    const struct {
        const wchar_t* address;
        const char* from;
        const char* to;
        INT_PTR result;
        const char* box;  // "" none
        const char* address2;  // the address after OK
    } cases[] = {
        {L"http://files.example/a*.zip", "0", "1001", IDOK, "", "http://files.example/a*.zip"},
        {L"http://files.example/a*.zip", "0", "1002", 0,
         "Too many files. The number of files should not exceed 1000. Please select another \"from \x85 to \x85\" range.",
         ""},
        {L"http://files.example/a*.zip", "1002", "0", 0,
         "Too many files. The number of files should not exceed 1000. Please select another \"from \x85 to \x85\" range.",
         ""},
        {L"files.example/b*.zip", "1", "3", IDOK, "", "http://files.example/b*.zip"},
        {L"http://files.example/plain.zip", "1", "3", 0,
         "There is no asterisk wildcard in URL to create a download file list!", ""},
        {L"http://bad host:0/x*", "1", "3", 0, "Invalid URL entered. Please correct.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address, c.address + wcslen(c.address)) + " " + c.from + ".." + c.to);
        boxes.clear();
        CBatchDownloadDlg dialog;
        INT_PTR result = Run(dialog, [&](HWND d) {
            Type(dialog, c.address);
            SetDlgItemTextA(d, IDC_BD_FROM, c.from);
            SetDlgItemTextA(d, IDC_BD_TO, c.to);
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            if (IsWindowVisible(d))
                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(c.result == IDOK ? IDOK : IDCANCEL, result);
        if (*c.box) {
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ(c.box, boxes[0]);
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_STREQ(c.address2, dialog.address);
            EXPECT_EQ(atoi(c.from), dialog.from);
            EXPECT_EQ(atoi(c.to), dialog.to);
        }
    }
    // What was taken is offered the next time.
    std::string history;
    ASSERT_TRUE(orxtest::ReadWholeFile(std::string((const char*)g_userDataFolder) + "UrlHistory2.txt", &history));
    EXPECT_EQ("http://files.example/b*.zip\nhttp://files.example/a*.zip\n", history);
}

TEST_F(CBatchDownloadDlgTest, AStoredLoginIsFilledInButNeverOverAnotherTyped)
{
    SiteLoginStore logins;
    ASSERT_EQ(kLoginSaved, logins.SaveLogin("http://members.example/", "alice", "s3cret"));
    CBatchDownloadDlg dialog;
    dialog.siteLogins = &logins;
    struct State {
        bool checked;
        std::string user, password;
    };
    std::vector<State> states;
    INT_PTR result = Run(dialog, [&](HWND d) {
        auto note = [&] {
            states.push_back({IsDlgButtonChecked(d, IDC_BD_USE_LOGIN) == BST_CHECKED,
                              orxtest::ControlText(d, IDC_BD_USER), orxtest::ControlText(d, IDC_BD_PASSWORD)});
        };
        Type(dialog, L"http://members.example/v*.avi");
        note();
        Type(dialog, L"http://public.example/v*.avi");
        note();
        SendDlgItemMessageA(d, IDC_BD_USE_LOGIN, BM_CLICK, 0, 0);
        SetDlgItemTextA(d, IDC_BD_USER, "bob");
        SetDlgItemTextA(d, IDC_BD_PASSWORD, "typed");
        Type(dialog, L"http://other.example/v*.avi");
        note();
        SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(3u, states.size());
    EXPECT_TRUE(states[0].checked);
    EXPECT_EQ("alice", states[0].user);
    EXPECT_EQ("s3cret", states[0].password);
    EXPECT_FALSE(states[1].checked);
    EXPECT_EQ("", states[1].user);
    EXPECT_TRUE(states[2].checked);
    EXPECT_EQ("bob", states[2].user);
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(1, dialog.useLogin);
    EXPECT_STREQ("bob", dialog.login);
    EXPECT_STREQ("typed", dialog.password);
}

} // namespace
