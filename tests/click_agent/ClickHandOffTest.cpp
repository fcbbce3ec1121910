// tests/click_agent/ClickHandOffTest.cpp
// Clicks in a connected stand-in browser, judged by the agent and handed to a receiver of the
// test's own: what is handed over with which flags and extras, and the navigation cancelled only
// when the receiver took the link.
#include "click_agent/ClickKeys.h"
#include "tests/click_agent/AgentTestSupport.h"
#include "tests/click_agent/RecordingReceiver.h"
#include "click_agent/AgentErrorLog.h"
#include "tests/support/ScratchFolder.h"
#include <set>

namespace {

using orxtest::BrowserStandIn;
using orxtest::Navigate;
using orxtest::WriteAgentDword;

const char kSettings[] = "Software\\OrvexData";
std::set<int> g_down;

bool TestKeyDown(int key)
{
    return g_down.count(key) != 0;
}

bool TestSnapshot(BYTE state[256])
{
    for (int key : g_down)
        state[key] = 0x80;
    return true;
}

class ClickHandOffTest : public orxtest::AgentDialogFixture {
protected:
    void SetUp() override
    {
        AgentDialogFixture::SetUp();
        click_agent::SetKeyReaders(TestKeyDown, TestSnapshot);
        WriteAgentDword(std::string(kSettings) + "\\OrxBI\\IEXPLORE", "int", 1);
        orxtest::WriteAgentText("Extensions", "ZIP RAR avi");
        orxtest::WriteAgentText("ExceptionServers", "*.blocked.example");
    }
    void TearDown() override
    {
        click_agent::SetKeyReaders(nullptr, nullptr);
        g_down.clear();
        AgentDialogFixture::TearDown();
    }
    void StartAgent(BrowserStandIn& browser)
    {
        m_windows.browsers = {&browser};
        AgentDialogFixture::StartAgent();
        ASSERT_EQ(1u, m_dialog->ConnectedBrowsers());
    }
};

const char kForceCtrl[] = "force Ctrl";
const char kPreventShift[] = "prevent Shift";

TEST_F(ClickHandOffTest, ClicksOnListedFilesAreHandedOverAndCancelledOnlyWhenTaken)
{
    const std::wstring page = L"http://files.example/downloads.html";
    const std::wstring longName = L"http://files.example/" + std::wstring(1999 - 26, L'x') + L"a.zip";
    const struct {
        const char* name;
        std::wstring page;
        std::wstring address;
        const char* keys;       // the special keys switched on, or null
        std::vector<int> down;  // the keys held at the click
        HRESULT answer;
        bool handed;
        long flags;
        std::wstring handedAddress;
        std::wstring cookies;
        bool cancelled;
    } cases[] = {
        {"listed", page, L"http://files.example/pub/a.zip", nullptr, {}, S_OK, true, 8, L"", L"sid=1", true},
        {"declined", page, L"http://files.example/pub/a.zip", nullptr, {}, E_NOTIMPL, true, 8, L"", L"sid=1", false},
        {"not listed", page, L"http://files.example/pub/a.txt", nullptr, {}, S_OK, false},
        {"script with query", page, L"http://files.example/get.php?f=a.zip", nullptr, {}, S_OK, false},
        {"forced query", page, L"http://files.example/get.php?f=a.zip", kForceCtrl, {VK_CONTROL}, S_OK, true, 4, L"", L"sid=1", true},
        {"Ctrl and a letter", page, L"http://files.example/get.php?f=a.zip", kForceCtrl, {VK_CONTROL, 'C'}, S_OK, false},
        {"prevented", page, L"http://files.example/pub/a.zip", kPreventShift, {VK_SHIFT}, S_OK, false},
        {"marker", page, L"http://files.example/page.html -orxdownload", nullptr, {}, S_OK, true, 4,
         L"http://files.example/page.html", L"sid=1", true},
        {"escaped marker", page, L"http://files.example/page.html%20-orxdownload", nullptr, {}, S_OK, true, 4,
         L"http://files.example/page.html", L"sid=1", true},
        {"ftp", page, L"ftp://files.example/pub/a.zip", nullptr, {}, S_OK, true, 8, L"", L"", true},
        {"mail", page, L"mailto:someone@files.example?subject=a.zip", nullptr, {}, S_OK, false},
        {"script", page, L"javascript:get('a.zip')", kForceCtrl, {VK_CONTROL}, S_OK, false},
        {"excepted host", page, L"http://dl.blocked.example/a.zip", nullptr, {}, S_OK, false},
        {"excepted host forced", page, L"http://dl.blocked.example/a.zip", kForceCtrl, {VK_CONTROL}, S_OK, true, 4, L"", L"", true},
        {"subdomain keeps cookies", L"http://example.com/", L"http://dl.example.com/a.zip", nullptr, {}, S_OK, true, 8, L"", L"sid=1", true},
        {"other site", L"http://notexample.com/", L"http://example.com/a.zip", nullptr, {}, S_OK, true, 8, L"", L"", true},
        {"name inside", L"http://example.com/", L"http://example.com.attacker.net/a.zip", nullptr, {}, S_OK, true, 8, L"", L"", true},
        {"1999 characters", page, longName, nullptr, {}, S_OK, true, 8, L"", L"sid=1", true},
        {"2000 characters", page, longName + L"x", kForceCtrl, {VK_CONTROL}, S_OK, false},
    };
    BrowserStandIn& browser = Browser(L"C:\\Avant\\avant.exe", L"Avant", NULL);
    browser.document.cookie = L"sid=1";
    browser.document.charset = L"windows-1252";
    browser.document.window.navigator.userAgent = L"Avant/1";
    StartAgent(browser);
    orxtest::RecordingReceiver receiver;
    ASSERT_TRUE(receiver.Registered());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\SpecialKeys");
        const std::string keys = std::string(kSettings) + "\\SpecialKeys";
        if (c.keys == kForceCtrl) {
            WriteAgentDword(keys, "UseKeyToForce", 1);
            WriteAgentDword(keys, "CtrlF", 1);
        } else if (c.keys == kPreventShift) {
            WriteAgentDword(keys, "UseKeyToPrevent", 1);
            WriteAgentDword(keys, "ShiftP", 1);
        }
        g_down = std::set<int>(c.down.begin(), c.down.end());
        browser.location = c.page;
        receiver.received.clear();
        receiver.answer = c.answer;
        EXPECT_EQ(c.cancelled ? VARIANT_TRUE : VARIANT_FALSE, Navigate(browser, c.address, nullptr));
        ASSERT_EQ(c.handed ? 1u : 0u, receiver.received.size());
        if (!c.handed)
            continue;
        const orxtest::ReceivedLink& got = receiver.received[0];
        EXPECT_EQ(c.handedAddress.empty() ? c.address : c.handedAddress, got.url);
        EXPECT_EQ(c.flags, got.flags);
        EXPECT_EQ(c.page, got.referer);
        EXPECT_EQ(c.cookies, got.cookies);
        EXPECT_EQ(c.cookies.empty(), got.cookiesNull);
        EXPECT_TRUE(got.postNull && got.userNull && got.passwordNull && got.pathNull && got.nameNull);
        EXPECT_EQ(VT_BSTR, got.extrasType);
        EXPECT_EQ(L"Avant/1", got.userAgent);
        EXPECT_EQ(L"windows-1252", got.charset);
    }
}

// Post data goes up to its first NUL, at most its length less one byte; a page that names no
// charset and no agent hands over empty extras.
TEST_F(ClickHandOffTest, PostDataIsCutAtItsFirstNul)
{
    BrowserStandIn& browser = Browser(L"C:\\Avant\\avant.exe", L"Avant", NULL);
    StartAgent(browser);
    orxtest::RecordingReceiver receiver;
    const struct {
        std::string post;
        std::wstring handed;
    } cases[] = {
        {std::string("a=1&b=2\0", 8), L"a=1&b=2"},
        {std::string("name=x\0\x01\x02tail\0", 13), L"name=x"},
        {"abc", L"ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.post.size());
        receiver.received.clear();
        EXPECT_EQ(VARIANT_TRUE, Navigate(browser, L"http://files.example/form/a.zip", &c.post));
        ASSERT_EQ(1u, receiver.received.size());
        EXPECT_EQ(c.handed, receiver.received[0].postData);
        EXPECT_EQ(VT_EMPTY, receiver.received[0].extrasType);
        EXPECT_EQ(VT_EMPTY, receiver.received[0].charsetType);
    }
}

// While only Internet Explorer windows are connected, a click in the very second the add-on
// wrote is the add-on's; with the integration off, no click is handed over.
TEST_F(ClickHandOffTest, TheAddOnsSecondAndTheIntegrationSwitchKeepClicksInTheBrowser)
{
    BrowserStandIn& browser = Browser(L"C:\\Program Files\\Internet Explorer\\iexplore.exe", L"", NULL);
    StartAgent(browser);
    ASSERT_TRUE(m_dialog->OnlyIE());
    orxtest::RecordingReceiver receiver;
    const struct {
        const char* name;
        DWORD addOnSecond;
        DWORD integration;
        bool handed;
    } cases[] = {
        {"the add-on's second", static_cast<DWORD>(kNow), 1, false},
        {"a second before", static_cast<DWORD>(kNow - 1), 1, true},
        {"integration off", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAgentDword(kSettings, "lstbhotime2", c.addOnSecond);
        WriteAgentDword(std::string(kSettings) + "\\OrxBI\\IEXPLORE", "int", c.integration);
        receiver.received.clear();
        EXPECT_EQ(c.handed ? VARIANT_TRUE : VARIANT_FALSE, Navigate(browser, L"http://files.example/a.zip", nullptr));
        EXPECT_EQ(c.handed ? 1u : 0u, receiver.received.size());
    }
}

// With the mouse hook in place and the mouse condition on, a click with the force key held is
// forced only when the hook library says its condition holds; it is asked with the force keys in
// the order Alt, Shift, Ctrl, Insert, mouse.
TEST_F(ClickHandOffTest, TheHookLibrarysMouseConditionDecidesAForcedClick)
{
    orxtest::ScratchFolder folder("agenthook");
    char self[MAX_PATH] = "";
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string built(self);
    built.resize(built.rfind('\\') + 1);
    ASSERT_TRUE(CopyFileA((built + "click_agent\\hook_fixture\\orxmkb.dll").c_str(), folder.File("orxmkb.dll").c_str(), FALSE));
    const std::wstring wideFolder(folder.Path().begin(), folder.Path().end());
    click_agent::SetAgentFolder(wideFolder.c_str());
    const std::string keys = std::string(kSettings) + "\\SpecialKeys";
    WriteAgentDword(keys, "UseKeyToForce", 1);
    WriteAgentDword(keys, "CtrlF", 1);
    WriteAgentDword(keys, "CheckMouse", 1);
    g_down = {VK_CONTROL};
    BrowserStandIn& browser = Browser(L"C:\\Avant\\avant.exe", L"Avant", NULL);
    StartAgent(browser);
    EXPECT_TRUE(m_dialog->Hooks().MouseHooked());
    orxtest::RecordingReceiver receiver;
    const struct {
        const char* answer;
        bool handed;
    } cases[] = {{"0", false}, {"1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        SetEnvironmentVariableA("ORX_HOOK_ANSWER", c.answer);
        receiver.received.clear();
        DeleteFileA(folder.File("orxmkb-calls.txt").c_str());
        EXPECT_EQ(c.handed ? VARIANT_TRUE : VARIANT_FALSE, Navigate(browser, L"http://files.example/get.php?f=a.zip"));
        ASSERT_EQ(c.handed ? 1u : 0u, receiver.received.size());
        if (c.handed)
            EXPECT_EQ(4, receiver.received[0].flags);
        std::string calls;
        orxtest::ReadWholeFile(folder.File("orxmkb-calls.txt"), &calls);
        EXPECT_EQ("NeedForce 0 0 1 0 1\n", calls);
    }
    SetEnvironmentVariableA("ORX_HOOK_ANSWER", NULL);
    m_dialog.reset();
    click_agent::SetAgentFolder(nullptr);
}

} // namespace
