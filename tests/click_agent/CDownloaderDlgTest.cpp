// tests/click_agent/CDownloaderDlgTest.cpp
// The agent's hidden dialog in the test's process, watching a stand-in shell-window collection:
// which browsers a walk connects, what a registered or revoked window does, and the end.
#include "click_agent/AgentErrorLog.h"
#include "tests/click_agent/AgentTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace {

using orxtest::BrowserStandIn;
using orxtest::WriteAgentDword;

const wchar_t kIEPath[] = L"C:\\Program Files\\Internet Explorer\\iexplore.exe";
const wchar_t kIEName[] = L"Windows Internet Explorer";
const char kSettings[] = "Software\\OrvexData";
const char kAddOnSettings[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings\\{EDB8C8CE-387D-4935-B6C6-21BE2F03578E}";

// A top-level window of the given class, standing for a browser's frame.
class FrameWindow {
public:
    explicit FrameWindow(const char* className)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = className;
        RegisterClassA(&wc);
        handle = CreateWindowA(className, "", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL, wc.hInstance, NULL);
    }
    ~FrameWindow() { DestroyWindow(handle); }
    HWND handle;
};

class AgentDialogTest : public orxtest::AgentDialogFixture {
protected:
    void Settle() { orxtest::DeliverPosted(); }

    FrameWindow m_ieFrame{"IEFrame"};
    FrameWindow m_otherFrame{"OrxTestBrowserFrame"};
};

// Real Internet Explorer frames are left to the add-on while it is alive: fresh, and without
// settings of Internet Explorer for it; a day old still counts, a second more does not.
TEST_F(AgentDialogTest, InternetExplorerFramesAreConnectedOnlyWhileTheAddOnIsNotAlive)
{
    const struct {
        const char* name;
        bool lastSign;
        __int64 age;
        bool addOnSettings;
        size_t connected;
    } cases[] = {
        {"fresh", true, 0, false, 0},
        {"a day old", true, 86400, false, 0},
        {"a day and a second", true, 86401, false, 2},
        {"fresh, settings kept for it", true, 0, true, 2},
        {"no sign of life", false, 0, false, 2},
    };
    BrowserStandIn& first = Browser(kIEPath, kIEName, m_ieFrame.handle);
    BrowserStandIn& second = Browser(L"C:\\IE\\IEXPLORE.EXE", L"", m_ieFrame.handle);
    m_windows.browsers = {&first, &second};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteKeyA(HKEY_CURRENT_USER, kAddOnSettings);
        RegDeleteKeyA(HKEY_CURRENT_USER, kSettings);
        WriteAgentDword(kSettings, "RunClickAgent", 1);
        if (c.lastSign)
            WriteAgentDword(kSettings, "lstbhotime", static_cast<DWORD>(kNow - c.age));
        if (c.addOnSettings)
            WriteAgentDword(kAddOnSettings, "Flags", 0);
        StartAgent();
        EXPECT_EQ(c.connected, m_dialog->ConnectedBrowsers());
        EXPECT_EQ(static_cast<int>(c.connected), first.point.Connected() + second.point.Connected());
        EXPECT_TRUE(m_dialog->OnlyIE());
        m_dialog.reset();
        click_agent::CloseAgentKeys();
    }
}

// A browser of another program is always connected and clears the only-IE mark; an Internet
// Explorer outside its own frame is connected too.
TEST_F(AgentDialogTest, OtherBrowsersAreConnectedAndClearTheOnlyIEMark)
{
    WriteAgentDword(kSettings, "lstbhotime", static_cast<DWORD>(kNow));
    BrowserStandIn& ie = Browser(kIEPath, kIEName, m_ieFrame.handle);
    BrowserStandIn& hosted = Browser(kIEPath, kIEName, m_otherFrame.handle);
    BrowserStandIn& avant = Browser(L"C:\\Avant\\avant.exe", L"Microsoft Internet Explorer", m_otherFrame.handle);
    m_windows.browsers = {&ie, &hosted};
    StartAgent();
    EXPECT_EQ(1u, m_dialog->ConnectedBrowsers());
    EXPECT_EQ(1, hosted.point.Connected());
    EXPECT_TRUE(m_dialog->OnlyIE());
    m_windows.browsers.push_back(&avant);
    m_windows.Notify(200);
    Settle();
    EXPECT_EQ(2u, m_dialog->ConnectedBrowsers());
    EXPECT_EQ(1, avant.point.Connected());
    EXPECT_EQ(0, ie.point.Connected());
    EXPECT_FALSE(m_dialog->OnlyIE());
}

// A revoked window disconnects every browser at once, and the walk that follows connects the
// ones still there.
TEST_F(AgentDialogTest, ARevokedWindowLeadsToAFullDisconnectAndAFreshWalk)
{
    WriteAgentDword(kSettings, "RunClickAgent", 1);
    BrowserStandIn& one = Browser(L"C:\\B\\one.exe", L"One", m_otherFrame.handle);
    BrowserStandIn& two = Browser(L"C:\\B\\two.exe", L"Two", m_otherFrame.handle);
    m_windows.browsers = {&one, &two};
    StartAgent();
    ASSERT_EQ(2u, m_dialog->ConnectedBrowsers());
    m_windows.browsers = {&two};
    m_windows.Notify(201);
    // Inside the notification: both gone.
    EXPECT_EQ(0u, m_dialog->ConnectedBrowsers());
    EXPECT_EQ(0, one.point.Connected());
    EXPECT_EQ(0, two.point.Connected());
    Settle();
    EXPECT_EQ(1u, m_dialog->ConnectedBrowsers());
    EXPECT_EQ(1, one.point.advises);
    EXPECT_EQ(2, two.point.advises);
    EXPECT_EQ(1, two.point.Connected());
}

// A browser that cannot be connected is written to the agent's own log, with the agent's header,
// and the walk goes on with the next one.
TEST_F(AgentDialogTest, ABrowserThatFailsIsLoggedAndTheWalkGoesOn)
{
    orxtest::ScratchFolder folder("agentlog");
    const std::wstring wideFolder(folder.Path().begin(), folder.Path().end());
    click_agent::SetAgentFolder(wideFolder.c_str());
    WriteAgentDword(kSettings, "RunClickAgent", 1);
    BrowserStandIn& mute = Browser(L"C:\\B\\mute.exe", L"Mute", m_otherFrame.handle);
    BrowserStandIn& two = Browser(L"C:\\B\\two.exe", L"Two", m_otherFrame.handle);
    mute.offersEvents = false;
    m_windows.browsers = {&mute, &two};
    StartAgent();
    click_agent::SetAgentFolder(nullptr);
    EXPECT_EQ(1u, m_dialog->ConnectedBrowsers());
    EXPECT_EQ(1, two.point.Connected());
    std::string log;
    ASSERT_TRUE(orxtest::ReadWholeFile(folder.File("GlobalErrors.log"), &log));
    // "\nCAgent v3, Time: Dec 28 13:40:02.123 2026\nCAGW err 15\n"
    const std::string header = "\nCAgent v3, Time: ", line = "CAGW err 15\n";
    ASSERT_GT(log.size(), header.size() + line.size()) << log;
    EXPECT_EQ(header, log.substr(0, header.size())) << log;
    EXPECT_EQ(line, log.substr(log.size() - line.size())) << log;
    const std::string clock = log.substr(header.size(), log.size() - header.size() - line.size());
    EXPECT_EQ(':', clock[9]) << clock;
    EXPECT_EQ('.', clock[15]) << clock;
    EXPECT_EQ('\n', clock.back()) << clock;
}

// Without the program's settings key the agent stays idle: it never asks for the collection.
TEST_F(AgentDialogTest, WithoutTheSettingsKeyTheAgentWatchesNothing)
{
    BrowserStandIn& one = Browser(L"C:\\B\\one.exe", L"One", m_otherFrame.handle);
    m_windows.browsers = {&one};
    StartAgent();
    EXPECT_EQ(0, m_windows.countsAsked);
    EXPECT_EQ(0, m_windows.point.advises);
    EXPECT_EQ(0u, m_dialog->ConnectedBrowsers());
    EXPECT_FALSE(IsWindowVisible(m_dialog->m_hWnd));
}

// The end unadvises the collection and every browser and gives back every reference it took;
// the dialog never shows, whoever asks.
TEST_F(AgentDialogTest, TheEndLetsGoOfTheCollectionAndEveryBrowser)
{
    WriteAgentDword(kSettings, "RunClickAgent", 1);
    BrowserStandIn& one = Browser(L"C:\\B\\one.exe", L"One", m_otherFrame.handle);
    m_windows.browsers = {&one};
    StartAgent();
    ASSERT_EQ(1, m_windows.point.Connected());
    ASSERT_EQ(1, one.point.Connected());
    ShowWindow(m_dialog->m_hWnd, SW_SHOW);
    EXPECT_FALSE(IsWindowVisible(m_dialog->m_hWnd));
    m_dialog->DestroyWindow();
    EXPECT_EQ(0, m_windows.point.Connected());
    EXPECT_EQ(0, one.point.Connected());
    EXPECT_EQ(0u, m_windows.refs);
    EXPECT_EQ(0u, m_windows.point.refs);
    EXPECT_EQ(0u, one.refs);
    EXPECT_EQ(0u, one.point.refs);
}

} // namespace
