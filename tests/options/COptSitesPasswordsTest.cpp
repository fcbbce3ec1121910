// tests/options/COptSitesPasswordsTest.cpp
// The Sites Logins page in the program's options sheet, driven by real clicks and key strokes
// (xdotool): logins added, edited and removed through the editor, stored at once and protected,
// listed with a fixed mask; refusals; and a download from nginx with a login typed into the page.
#include "options/COptSitesPasswords.h"
#include "options/CAllControlsSheet.h"
#include "options/CSiteLoginDlg.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "tests/options/SheetInput.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SessionRun.h"
#include "tests/support/UpdateHost.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using orxtest::InputScript;

const char kEditor[] = "Site login";
const char kPasswords[] = "Software\\OrvexData\\Passwords";

std::wstring Cell(HWND page, int row, int column)
{
    return orxtest::ListCell(page, IDC_OSP_LIST, row, column);
}

std::vector<std::wstring> Rows(HWND page)
{
    std::vector<std::wstring> rows;
    const int count = static_cast<int>(SendDlgItemMessageA(page, IDC_OSP_LIST, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        rows.push_back(Cell(page, i, 0) + L" " + Cell(page, i, 1) + L" " + Cell(page, i, 2));
    return rows;
}

// The store's logins as "key user password", read back from the registry by a store of its own.
std::vector<std::string> StoredLogins()
{
    SiteLoginStore fresh;
    CStringArray keys;
    fresh.GetPatterns(keys);
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < keys.GetSize(); ++i) {
        SiteLogin login;
        fresh.Lookup(keys[i], login);
        out.push_back(std::string(keys[i]) + " " + static_cast<const char*>(login.user) + " " +
                      static_cast<const char*>(login.password));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every value under the stored logins' key, bytes included: the clear password must be in none.
std::string AllPasswordBytes()
{
    std::string all;
    HKEY passwords = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPasswords, 0, KEY_READ, &passwords) != ERROR_SUCCESS)
        return all;
    char name[300];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof(name);
        if (RegEnumKeyExA(passwords, i, name, &size, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        HKEY entry = NULL;
        if (RegOpenKeyExA(passwords, name, 0, KEY_READ, &entry) != ERROR_SUCCESS)
            continue;
        for (DWORD v = 0;; ++v) {
            char valueName[100];
            BYTE data[1000];
            DWORD nameSize = sizeof(valueName), dataSize = sizeof(data), type = 0;
            if (RegEnumValueA(entry, v, valueName, &nameSize, NULL, &type, data, &dataSize) != ERROR_SUCCESS)
                break;
            all += std::string(valueName) + "=" + std::string(reinterpret_cast<char*>(data), dataSize) + ";";
        }
        RegCloseKey(entry);
    }
    RegCloseKey(passwords);
    return all;
}

bool ClickOk(InputScript& s, HWND window)
{
    return orxtest::ClickControlOnTop(s, window, IDOK);
}

HWND WaitEditor(InputScript& s)
{
    return orxtest::WaitShownDialog(s, kEditor);
}

// Fills the open editor and presses its OK; an empty text leaves its field as it is.
bool FillEditor(InputScript& s, HWND dialog, const char* server, const char* user, const char* password)
{
    return (!*server || orxtest::TypeInSheet(s, dialog, CSiteLoginDlg::kUnicodeServerId, server)) &&
           (!*user || orxtest::TypeInSheet(s, dialog, IDC_SLG_USER, user)) &&
           (!*password || (orxtest::TypeInSheet(s, dialog, IDC_SLG_PASSWORD, password) &&
                           orxtest::TypeInSheet(s, dialog, IDC_SLG_CONFIRM, password))) &&
           ClickOk(s, dialog);
}

class COptSitesPasswordsTest : public testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
        told.clear();
    }

    // The program's sheet with the store lent, the Sites Logins tab opened.
    void Run(SiteLoginStore& store, const std::function<void(InputScript&, HWND, HWND)>& steps)
    {
        const char* caption = GetFixedText(134);
        InputScript script([&](InputScript& s) {
            HWND window = NULL;
            if (s.WaitFor([&] { return (window = orxtest::ShownDialog(caption, NULL)) != NULL; }, "the sheet")) {
                if (HWND page = orxtest::OpenTabNamed(s, window, "Sites Logins"))
                    steps(s, window, page);
            }
            if (HWND dialog = orxtest::ShownDialog(kEditor, NULL))
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            if (window && !s.WaitFor([&] { return !IsWindow(window); }, "the sheet to close"))
                PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        OptionsSheetContext context = {};
        context.siteLogins = &store;
        ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char* caption, UINT flags) {
            told.push_back(std::string(caption) + ": " + text);
            return (flags & MB_YESNO) ? IDYES : IDOK;
        });
        MessageBoxHandlerW previous = SetMessageBoxHandlerW([&](HWND, const wchar_t*, const wchar_t*, UINT) {
            told.push_back("remove?");
            return IDYES;
        });
        RunProgramOptionsSheet(context);
        SetMessageBoxHandlerW(previous);
        EXPECT_EQ("", script.Failure());
    }

    std::vector<std::string> told;
};

// A new login: stored at once with its password protected, listed with the fixed mask; a second
// one for the same key refused whatever was typed.
TEST_F(COptSitesPasswordsTest, NewLoginsStoredAtOnceAndDuplicatesRefused)
{
    SiteLoginStore store;
    std::vector<std::wstring> rows;
    std::vector<std::string> storedBeforeOk;
    size_t toldBeforeDuplicate = 0;
    Run(store, [&](InputScript& s, HWND sheet, HWND page) {
        if (!orxtest::ClickSheetControl(s, page, IDC_OSP_NEW))
            return;
        HWND dialog = WaitEditor(s);
        if (!dialog || !FillEditor(s, dialog, "example.com/private/", "alice", "s3cr") ||
            !s.WaitFor([&] { return !IsWindow(dialog); }, "the editor closed"))
            return;
        // The page stores the login once the editor's modal run has returned, just after its
        // window went.
        s.WaitFor([&] { return !(storedBeforeOk = StoredLogins()).empty(); }, "the login stored");
        toldBeforeDuplicate = told.size();
        // The same key typed another way.
        if (!orxtest::ClickSheetControl(s, page, IDC_OSP_NEW) || !(dialog = WaitEditor(s)) ||
            !FillEditor(s, dialog, "http://example.com:80/private/", "bob", "other") ||
            !s.WaitFor([&] { return !IsWindow(dialog) && told.size() > toldBeforeDuplicate; }, "the refusal"))
            return;
        rows = Rows(page);
        ClickOk(s, sheet);
    });
    EXPECT_EQ(std::vector<std::string>{"http://example.com/private/ alice s3cr"}, storedBeforeOk);
    EXPECT_EQ(std::vector<std::string>{"http://example.com/private/ alice s3cr"}, StoredLogins());
    EXPECT_EQ(std::vector<std::wstring>{L"http://example.com/private/ alice ********"}, rows);
    ASSERT_EQ(toldBeforeDuplicate + 1, told.size());
    EXPECT_EQ(std::string("http://example.com/private/: ") + GetFixedText(20011), told.back());
    EXPECT_EQ(std::string::npos, AllPasswordBytes().find("s3cr"));
}

// Rows show a key's "xn--" host labels in Unicode, its path kept; Edit and Remove act on the stored
// key of the row.
TEST_F(COptSitesPasswordsTest, EditAndRemoveActOnTheStoredKeys)
{
    SiteLoginStore store;
    ASSERT_EQ(kLoginSaved, store.SaveLogin("http://xn--bcher-kva.example/dir", "ann", "pw1"));
    ASSERT_EQ(kLoginSaved, store.SaveLogin("ftp://files.xn--bcher-kva.example", "fred", "pw2"));
    std::vector<std::wstring> shown, after;
    std::wstring editorShows;
    Run(store, [&](InputScript& s, HWND sheet, HWND page) {
        shown = Rows(page);  // sorted: ftp before http
        if (!orxtest::ClickListRow(s, page, IDC_OSP_LIST, 1) || !orxtest::ClickSheetControl(s, page, IDC_OSP_EDIT))
            return;
        HWND dialog = WaitEditor(s);
        if (!dialog)
            return;
        editorShows = Cell(page, 1, 0) + L" | " + [&] {
            wchar_t text[300] = L"";
            GetWindowTextW(GetDlgItem(dialog, CSiteLoginDlg::kUnicodeServerId), text, 300);
            return std::wstring(text);
        }();
        if (!FillEditor(s, dialog, "", "anna", "") || !s.WaitFor([&] { return !IsWindow(dialog); }, "the editor closed"))
            return;
        if (!s.WaitFor([&] { return Rows(page).size() == 2 && Cell(page, 1, 1) == L"anna"; }, "the row rewritten") ||
            !orxtest::ClickListRow(s, page, IDC_OSP_LIST, 0) || !orxtest::ClickSheetControl(s, page, IDC_OSP_REMOVE) ||
            !s.WaitFor([&] { return Rows(page).size() == 1; }, "the row removed"))
            return;
        after = Rows(page);
        ClickOk(s, sheet);
    });
    EXPECT_EQ((std::vector<std::wstring>{L"ftp://files.b\u00fccher.example fred ********",
                                         L"http://b\u00fccher.example/dir ann ********"}),
              shown);
    EXPECT_EQ(L"http://b\u00fccher.example/dir | b\u00fccher.example/dir", editorShows);
    EXPECT_EQ(std::vector<std::wstring>{L"http://b\u00fccher.example/dir anna ********"}, after);
    EXPECT_EQ(std::vector<std::string>{"http://xn--bcher-kva.example/dir anna pw1"}, StoredLogins());
    EXPECT_EQ(std::vector<std::string>{"remove?"}, told);
}

// The editor's checks: it stays open after each refusal, with the message of the field.
TEST_F(COptSitesPasswordsTest, TheEditorsChecks)
{
    const struct {
        const char* what;
        const char* server;
        const char* user;
        const char* password;
        const char* confirm;
        std::vector<int> texts;
    } cases[] = {
        {"no server", "", "u", "p", "p", {20006}},
        {"no user", "example.org", "", "p", "p", {20005}},
        {"passwords differ", "example.org", "u", "p", "P", {20003}},
        {"a user of spaces, answered Yes", "example.org", "   ", "p", "p", {20893, 20005}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SiteLoginStore store;
        bool stayed = false;
        Run(store, [&](InputScript& s, HWND sheet, HWND page) {
            if (!orxtest::ClickSheetControl(s, page, IDC_OSP_NEW))
                return;
            HWND dialog = WaitEditor(s);
            if (!dialog || (*c.server && !orxtest::TypeInSheet(s, dialog, CSiteLoginDlg::kUnicodeServerId, c.server)) ||
                (*c.user && !orxtest::TypeInSheet(s, dialog, IDC_SLG_USER, c.user)) ||
                !orxtest::TypeInSheet(s, dialog, IDC_SLG_PASSWORD, c.password) ||
                !orxtest::TypeInSheet(s, dialog, IDC_SLG_CONFIRM, c.confirm) || !ClickOk(s, dialog) ||
                !s.WaitFor([&] { return told.size() == c.texts.size(); }, "the messages"))
                return;
            SendMessageA(dialog, WM_NULL, 0, 0);
            stayed = IsWindowVisible(dialog) != FALSE;
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            if (s.WaitFor([&] { return !IsWindow(dialog); }, "the editor cancelled"))
                ClickOk(s, sheet);
        });
        std::vector<std::string> expected;
        for (int text : c.texts)
            expected.push_back(std::string(GetFixedText(20433)) + ": " + GetFixedText(text));
        EXPECT_EQ(expected, told);
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(StoredLogins().empty());
    }
}

// A login typed into the page is what a download of the site goes by: nginx asks for it.
TEST_F(COptSitesPasswordsTest, ADownloadTakesTheStoredLogin)
{
    const __int64 kSize = 256 * 1024 + 7;
    orxtest::ScratchFolder folder{"optsitelogin"};
    orxtest::NginxPeer nginx{folder.Path()};
    ASSERT_TRUE(orxtest::WriteWholeFile(folder.Path() + "site.passwd", "carol:{PLAIN}s3cret\n"));
    nginx.At("/members/")
        .Directive("auth_basic \"members\";")
        .Directive("auth_basic_user_file " + orxtest::UnixPathOf(folder.Path() + "site.passwd") + ";");
    bool (*writePattern)(const std::string&, __int64) = orxtest::WritePatternFile;
    CreateDirectoryA((nginx.Root() + "members").c_str(), NULL);
    ASSERT_TRUE(writePattern(nginx.Root() + "members\\p.bin", kSize));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const std::string address = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/members/p.bin";
    SiteLoginStore store;
    SiteLoginStore* previous = SiteLoginsPtr;
    SiteLoginsPtr = &store;
    long id = 8400;
    // A run of the address with the login the store gives its record, as the program's records get it.
    auto fetch = [&] {
        const std::string work = folder.File((std::to_string(id) + ".bin").c_str());
        orxtest::WriteDownloadValues(id, work, 0);
        orxtest::SessionRun run(id, kUrlSchemeHttp, "127.0.0.1", nginx.Port(), "p.bin", work, folder.File("run.log"),
                                NULL, 4);
        run.url.set_serverPath("/members/");
        ApplyStoredLoginToUrl(run.url);
        ++id;
        return run.Go() == 0 && orxtest::CheckPatternFile(work, kSize);
    };
    EXPECT_FALSE(fetch()) << "fetched without a login";
    const std::string site = "127.0.0.1:" + std::to_string(nginx.Port()) + "/members/";
    Run(store, [&](InputScript& s, HWND sheet, HWND page) {
        if (!orxtest::ClickSheetControl(s, page, IDC_OSP_NEW))
            return;
        HWND dialog = WaitEditor(s);
        if (dialog && FillEditor(s, dialog, site.c_str(), "carol", "s3cret") &&
            s.WaitFor([&] { return !IsWindow(dialog); }, "the editor closed"))
            ClickOk(s, sheet);
    });
    EXPECT_TRUE(fetch()) << "not fetched with the stored login";
    SiteLoginsPtr = previous;
}

} // namespace
