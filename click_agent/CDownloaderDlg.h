// click_agent/CDownloaderDlg.h
#pragma once
#include "click_agent/AgentEventSink.h"
#include "click_agent/HookLibrary.h"
#include "platform/mfc/CDialog.h"
#include <exdisp.h>
#include <objidl.h>
#include <vector>

namespace click_agent {

const UINT IDD_CLICK_AGENT = 102;
const UINT IDI_CLICK_AGENT = 128;
const UINT ID_AGENT_RESCAN = 5068;
const UINT ID_AGENT_TURN_OFF = 1000;

// One connected browser: its connection-point container and `DWebBrowserEvents2` connection point,
// both held in the global interface table, and the advise cookie.
struct BrowserConnection {
    DWORD containerCookie;
    DWORD pointCookie;
    DWORD adviseCookie;
};

// The agent's hidden dialog: it watches the browsers of the shell-window collection and takes
// their navigations (all on its own thread, one single-threaded apartment).
class CDownloaderDlg : public CDialog {
public:
    CDownloaderDlg();
    ~CDownloaderDlg() override;

    void WatchBrowsers();
    void DisconnectBrowsers();
    void OnTurnOff();
    // The dispatch members.
    void WindowRegistered();
    void WindowRevoked();
    void BN2(IDispatch* browser, VARIANT* url, VARIANT* flags, VARIANT* targetFrame, VARIANT* postData,
             VARIANT* headers, VARIANT_BOOL* cancel);

    IDispatch* GetIDispatch() { return &m_sink; }
    size_t ConnectedBrowsers() const { return m_browsers.size(); }
    bool OnlyIE() const { return m_onlyIE; }
    const HookLibrary& Hooks() const { return m_hooks; }

#ifdef ORX_TEST_SEAMS
    // Tests hand the agent a stand-in collection in place of the shell's; null restores it.
    typedef IShellWindows* (*ShellWindowsSource)();
    static void SetShellWindowsSource(ShellWindowsSource source);
#endif

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void ConnectShellWindows();
    void ConnectBrowser(IWebBrowser2* browser);
    void WalkOne(long index);
    bool IsIEBrowser(IWebBrowser2* browser);
    void TearDown();
    bool Register(IUnknown* object, REFIID iid, DWORD* cookie);
    // Takes the object back out of the table and revokes its cookie; null when it is not there.
    IUnknown* TakeBack(DWORD cookie, REFIID iid);

    AgentEventSink m_sink;
    IShellWindows* m_shellWindows = nullptr;
    DWORD m_windowsContainerCookie = 0;
    DWORD m_windowsPointCookie = 0;
    DWORD m_windowsAdvise = 0;
    std::vector<BrowserConnection> m_browsers;
    bool m_onlyIE = true;
    bool m_windowsNT = true;
    HookLibrary m_hooks;
    IGlobalInterfaceTable* m_git = nullptr;
    HICON m_icon = NULL;
    bool m_tornDown = false;
};

} // namespace click_agent
