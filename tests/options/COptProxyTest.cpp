// tests/options/COptProxyTest.cpp
// The Proxy page: Internet Explorer's proxy setting read entry by entry, and the page in its own
// sheet driven by real clicks and key strokes (xdotool), its values compared byte for byte.
#include "options/COptProxy.h"
#include "options/CAllControlsSheet.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "tests/options/PageTooltips.h"
#include "tests/options/SheetInput.h"
#include "tests/support/UpdateHost.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include "urlmodel/EncRegValue.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <string>
#include <vector>

namespace {

using orxtest::InputScript;

const char kIeKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char kSettings[] = "Software\\OrvexData";
const char kCaption[] = "Proxy sheet";

void SetIeValue(const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kIeKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void DeleteIeValues()
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kIeKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, "ProxyServer");
    RegDeleteValueA(key, "ProxyEnable");
    RegCloseKey(key);
}

struct IeCase {
    const char* proxyServer;
    const char* prefix;
    bool found;
    const char* host;
    const char* port;
};

TEST(COptProxyIeTest, ProxyServerIsReadEntryByEntry)
{
    const IeCase cases[] = {
        {"proxy.example:3128", "http=", true, "proxy.example", "3128"},
        {"proxy.example:3128", "https=", true, "proxy.example", "3128"},
        {"proxy.example:3128", "ftp=", true, "proxy.example", "3128"},
        {"http=h1:81;https=h2:8080", "http=", true, "h1", "81"},
        {"http=h1:81;https=h2:8080", "https=", true, "h2", "8080"},
        {"http=h1:81;https=h2:8080", "ftp=", false, "", ""},
        {"http=proxy;https=h2:8080", "http=", true, "proxy", ""},
        {"http=proxy;https=h2:8080", "https=", true, "h2", "8080"},
        {"https=[::1]:3128;ftp=f:21", "https=", true, "[::1]", "3128"},
        {"https=[::1]:3128;ftp=f:21", "ftp=", true, "f", "21"},
        {"sftp=s:22;ftp=f:21", "ftp=", true, "f", "21"},
        {"HTTP = Up:1", "http=", true, "Up", "1"},
        {"http=;ftp=f:21", "http=", false, "", ""},
        {"https=[::1", "https=", false, "", ""},
        {":80", "http=", false, "", ""},
    };
    for (const IeCase& c : cases) {
        SCOPED_TRACE(std::string(c.proxyServer) + " " + c.prefix);
        SetIeValue("ProxyServer", REG_SZ, c.proxyServer, static_cast<DWORD>(strlen(c.proxyServer) + 1));
        CString host, port;
        EXPECT_EQ(c.found, COptProxy::ReadIEProxy(c.prefix, host, port, NULL));
        if (c.found) {
            EXPECT_STREQ(c.host, host);
            EXPECT_STREQ(c.port, port);
        }
    }
    DeleteIeValues();
}

TEST(COptProxyIeTest, EnableFlagAndAMissingKeyLeftUncreated)
{
    SetIeValue("ProxyServer", REG_SZ, "p:1", 4);
    CString host, port;
    DWORD enable = 7;
    EXPECT_TRUE(COptProxy::ReadIEProxy("http=", host, port, &enable));
    EXPECT_EQ(0u, enable);
    DWORD one = 1;
    SetIeValue("ProxyEnable", REG_DWORD, &one, 4);
    EXPECT_TRUE(COptProxy::ReadIEProxy("http=", host, port, &enable));
    EXPECT_EQ(1u, enable);
    // Not the form of a string, or longer than any setting: not taken.
    SetIeValue("ProxyServer", REG_DWORD, &one, 4);
    EXPECT_FALSE(COptProxy::ReadIEProxy("http=", host, port, NULL));
    std::string huge(5000, 'a');
    huge += ":1";
    SetIeValue("ProxyServer", REG_SZ, huge.c_str(), static_cast<DWORD>(huge.size() + 1));
    EXPECT_FALSE(COptProxy::ReadIEProxy("http=", host, port, NULL));
    DeleteIeValues();
    EXPECT_FALSE(COptProxy::ReadIEProxy("http=", host, port, NULL));

    SHDeleteKeyA(HKEY_CURRENT_USER, kIeKey);
    EXPECT_FALSE(COptProxy::ReadIEProxy("http=", host, port, NULL));
    HKEY key = NULL;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kIeKey, 0, KEY_READ, &key)) << "the key was made";
}

// A stored value as type and bytes; type 0xFFFFFFFF when missing.
struct Stored {
    DWORD type;
    std::string data;
    bool operator==(const Stored& o) const { return type == o.type && data == o.data; }
};

Stored Read(const char* name)
{
    Stored s = {0xFFFFFFFF, ""};
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, kSettings, name, &s.type, &s.data))
        s.type = 0xFFFFFFFF;
    return s;
}

Stored Sz(const char* text)
{
    return Stored{REG_SZ, std::string(text, strlen(text) + 1)};
}

Stored Dword(DWORD value)
{
    return Stored{REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4)};
}

const Stored kMissing = {0xFFFFFFFF, ""};

std::string Protected(const char* protectedName)
{
    CString text;
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettings, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return "<no key>";
    int found = QueryEncRegValue(key, protectedName, text);
    RegCloseKey(key);
    return found ? std::string(text) : "<none>";
}

class COptProxyPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_TAB_CLASSES};
        InitCommonControlsEx(&init);
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime");
    }

    void Run(const std::function<void(InputScript&, HWND)>& steps)
    {
        InputScript script([&](InputScript& s) {
            HWND window = NULL;
            if (s.WaitFor([&] { return (window = orxtest::ShownDialog(kCaption, NULL)) != NULL; }, "the sheet"))
                steps(s, window);
            // Whatever went wrong, the sheet ends so that the modal call returns.
            if (window && !s.WaitFor([&] { return !IsWindow(window); }, "the sheet to close"))
                PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        RunSingleOptionsPage(kCaption, CAllControlsSheet::kProxyPage, NULL);
        EXPECT_EQ("", script.Failure());
    }
};

HWND Page(HWND sheet)
{
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

bool Click(InputScript& s, HWND dialog, int id)
{
    return orxtest::ClickSheetControl(s, dialog, id);
}

bool ClickOk(InputScript& s, HWND sheet)
{
    // OK is found on the display by the sheet's caption.
    POINT at = {};
    if (!s.WaitFor([&] { return orxtest::ControlOnTop(GetDlgItem(sheet, IDOK), at); }, "OK on top"))
        return false;
    std::string error;
    if (orxtest::ClickControl(sheet, IDOK, &error))
        return true;
    s.Fail("OK: " + error);
    return false;
}

bool Type(InputScript& s, HWND page, int id, const char* text)
{
    return orxtest::TypeInSheet(s, page, id, text);
}

void SetSz(const char* name, const char* text)
{
    WriteSettingString(name, text);
}

// Every control has a tool tip, answered with the language file's tip for the control.
TEST_F(COptProxyPageTest, ToolTipsOfTheControls)
{
    orxtest::LanguageTips tips({IDC_OP_HTTP_USE});
    g_languageManager.languageFileInUse = TRUE;
    orxtest::TipsSeen seen;
    Run([&](InputScript& s, HWND sheet) {
        seen = orxtest::LookAtTips(Page(sheet), IDC_OP_HTTP_USE);
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_GT(seen.controls, 10);
    EXPECT_EQ(seen.controls, seen.tools);
    EXPECT_EQ(orxtest::LanguageTips::Text(IDC_OP_HTTP_USE), seen.text);
}

TEST_F(COptProxyPageTest, OkWritesTheValueTable)
{
    WriteSettingDword("UseHttpsProxy", 1);
    SetSz("HttpsProxy", "old.example");
    SetSz("HttpsPort", "8443");
    SetSz("HttpPort", "80");
    SetSz("FtpUserName", "gone");
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kSettings, 0, KEY_ALL_ACCESS, &key));
    ASSERT_TRUE(WriteEncRegValue(key, "FtpPasword", "FtpEncPassword", "keep-ftp", TRUE));
    RegCloseKey(key);

    Run([&](InputScript& s, HWND sheet) {
        HWND page = Page(sheet);
        // HTTP switched on and filled; HTTPS's port cleared (kept); FTP's user cleared (deleted)
        // and its password changed without a matching confirmation while unused (neither refused
        // nor stored); passive mode on; two exceptions.
        if (!Click(s, page, IDC_OP_HTTP_USE) || !Type(s, page, IDC_OP_HTTP_PROXY, "127.0.0.1") ||
            !Type(s, page, IDC_OP_HTTP_PORT, "3128") || !Type(s, page, IDC_OP_HTTP_USER, "alice") ||
            !Type(s, page, IDC_OP_HTTP_PASSWORD, "s3cret") || !Type(s, page, IDC_OP_HTTP_CONFIRM, "s3cret") ||
            !Type(s, page, IDC_OP_HTTPS_PORT, "") || !Type(s, page, IDC_OP_HTTPS_PROXY, "new.example") ||
            !Click(s, page, IDC_OP_FTP_USE) || !Type(s, page, IDC_OP_FTP_USER, "") ||
            !Type(s, page, IDC_OP_FTP_PASSWORD, "changed") || !Click(s, page, IDC_OP_FTP_USE) ||
            !Click(s, page, IDC_OP_PASV) || !Type(s, page, IDC_OP_EXCEPTIONS, "intra.example 10.*"))
            return;
        if (!s.WaitFor([] { return Read("FtpPasive") == Dword(1); }, "passive mode written at once"))
            return;
        ClickOk(s, sheet);
    });
    const struct {
        const char* name;
        Stored expected;
    } table[] = {
        {"UseHttpProxy", Dword(1)},       {"UseHttpsProxy", Dword(1)},    {"UseFtpProxy", Dword(0)},
        {"HttpProxy", Sz("127.0.0.1")},   {"HttpPort", Sz("3128")},       {"HttpUserName", Sz("alice")},
        {"HttpsProxy", Sz("new.example")}, {"HttpsPort", Sz("8443")},     {"HttpsUserName", kMissing},
        {"FtpProxy", kMissing},           {"FtpPort", kMissing},          {"FtpUserName", kMissing},
        {"FtpPasive", Dword(1)},          {"ExceptionProxyServers", Sz("intra.example 10.*")},
        {"HttpPasword", kMissing},        {"HttpsPasword", kMissing},     {"FtpPasword", kMissing},
        {"HttpsEncPassword", kMissing},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Stored got = Read(row.name);
        EXPECT_EQ(row.expected.type, got.type);
        EXPECT_EQ(row.expected.data, got.data);
    }
    // The passwords only protected.
    Stored http = Read("HttpEncPassword");
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), http.type);
    EXPECT_TRUE(IsProtectedBlob(reinterpret_cast<const BYTE*>(http.data.data()), static_cast<DWORD>(http.data.size())));
    EXPECT_EQ(std::string::npos, http.data.find("s3cret"));
    EXPECT_EQ("s3cret", Protected("HttpEncPassword"));
    EXPECT_EQ("keep-ftp", Protected("FtpEncPassword"));
    // The changed exception list stamps the configuration time itself.
    DWORD type = 0;
    std::string data;
    EXPECT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime", "", &type, &data));
}

// A used proxy whose confirmation differs: told, nothing written, the sheet stays; once the two
// match, OK writes and closes.
TEST_F(COptProxyPageTest, DifferingPasswordsKeepTheSheet)
{
    std::vector<std::string> told;
    ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char* caption, UINT) {
        told.push_back(std::string(caption) + ": " + text);
        return IDOK;
    });
    bool openAfterRefusal = false;
    Stored useAfterRefusal;
    Run([&](InputScript& s, HWND sheet) {
        HWND page = Page(sheet);
        if (!Click(s, page, IDC_OP_HTTPS_USE) || !Type(s, page, IDC_OP_HTTPS_PROXY, "h") ||
            !Type(s, page, IDC_OP_HTTPS_PASSWORD, "one") || !Type(s, page, IDC_OP_HTTPS_CONFIRM, "One") ||
            !ClickOk(s, sheet))
            return;
        if (!s.WaitFor([&] { return !told.empty(); }, "the message"))
            return;
        openAfterRefusal = IsWindowVisible(sheet) != FALSE;
        useAfterRefusal = Read("UseHttpsProxy");
        if (Type(s, page, IDC_OP_HTTPS_CONFIRM, "one"))
            ClickOk(s, sheet);
    });
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(std::string("Orvex options: ") + GetFixedText(20243), told[0]);
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(kMissing.type, useAfterRefusal.type);
    EXPECT_EQ(Dword(1).data, Read("UseHttpsProxy").data);
    EXPECT_EQ(Sz("h").data, Read("HttpsProxy").data);
    EXPECT_EQ("one", Protected("HttpsEncPassword"));
    // A sheet of one page stamps no configuration time, and the unchanged exception list none.
    DWORD type = 0;
    std::string data;
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime", "", &type, &data));
}

} // namespace
