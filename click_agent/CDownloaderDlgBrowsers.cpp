// click_agent/CDownloaderDlgBrowsers.cpp
// The walk over the shell-window collection and the browsers' connections.
#include "click_agent/CDownloaderDlg.h"
#include "click_agent/AgentErrorLog.h"
#include "click_agent/AgentSettings.h"
#include "click_agent/ClickRules.h"
#include "platform/TextHelpers.h"
#include <string>

namespace click_agent {

namespace {

// A collection answering more items than this is not believed.
const long kMostWindows = 1024;

#ifdef ORX_TEST_SEAMS
CDownloaderDlg::ShellWindowsSource g_shellWindowsSource = nullptr;
#endif

IShellWindows* OpenShellWindows()
{
#ifdef ORX_TEST_SEAMS
    if (g_shellWindowsSource)
        return g_shellWindowsSource();
#endif
    IShellWindows* windows = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, NULL, CLSCTX_ALL, IID_IShellWindows,
                                reinterpret_cast<void**>(&windows))))
        return nullptr;
    return windows;
}

} // namespace

#ifdef ORX_TEST_SEAMS
void CDownloaderDlg::SetShellWindowsSource(ShellWindowsSource source)
{
    g_shellWindowsSource = source;
}
#endif

bool CDownloaderDlg::Register(IUnknown* object, REFIID iid, DWORD* cookie)
{
    *cookie = 0;
    return m_git && SUCCEEDED(m_git->RegisterInterfaceInGlobal(object, iid, cookie));
}

IUnknown* CDownloaderDlg::TakeBack(DWORD cookie, REFIID iid)
{
    if (!m_git || !cookie)
        return nullptr;
    IUnknown* object = nullptr;
    if (FAILED(m_git->GetInterfaceFromGlobal(cookie, iid, reinterpret_cast<void**>(&object))))
        object = nullptr;
    m_git->RevokeInterfaceFromGlobal(cookie);
    return object;
}

// The collection's notifications of registered and revoked windows reach the dialog; the browsers
// already open are walked at once.
void CDownloaderDlg::ConnectShellWindows()
{
    m_shellWindows = OpenShellWindows();
    if (!m_shellWindows)
        return;
    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    if (SUCCEEDED(
            m_shellWindows->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) &&
        SUCCEEDED(container->FindConnectionPoint(DIID_DShellWindowsEvents, &point)) &&
        SUCCEEDED(point->Advise(&m_sink, &m_windowsAdvise))) {
        if (!Register(container, IID_IConnectionPointContainer, &m_windowsContainerCookie) ||
            !Register(point, IID_IConnectionPoint, &m_windowsPointCookie)) {
            point->Unadvise(m_windowsAdvise);
            m_windowsAdvise = 0;
        }
    }
    if (point)
        point->Release();
    if (container)
        container->Release();
    ::PostMessageA(m_hWnd, WM_COMMAND, ID_AGENT_RESCAN, 0);
}

void CDownloaderDlg::WindowRegistered()
{
    ::PostMessageA(m_hWnd, WM_COMMAND, ID_AGENT_RESCAN, 0);
}

void CDownloaderDlg::WindowRevoked()
{
    try {
        DisconnectBrowsers();
        ::PostMessageA(m_hWnd, WM_COMMAND, ID_AGENT_RESCAN, 0);
    } catch (...) {
        WriteAgentError("CAGW err 10\n");
    }
}

void CDownloaderDlg::WatchBrowsers()
{
    if (!m_shellWindows)
        return;
    try {
        DisconnectBrowsers();
        long count = 0;
        if (FAILED(m_shellWindows->get_Count(&count)) || count < 0)
            count = 0;
        m_onlyIE = true;
        for (long index = 0; index < count && index < kMostWindows; ++index)
            WalkOne(index);
    } catch (...) {
        WriteAgentError("CAGW err 8\n");
    }
}

void CDownloaderDlg::WalkOne(long index)
{
    IWebBrowser2* browser = nullptr;
    try {
        VARIANT which;
        VariantInit(&which);
        which.vt = VT_I4;
        which.lVal = index;
        IDispatch* item = nullptr;
        if (FAILED(m_shellWindows->Item(which, &item)) || !item)
            return;
        HRESULT asked = item->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser));
        item->Release();
        if (FAILED(asked) || !browser)
            return;
        if (IsIEBrowser(browser)) {
            SHANDLE_PTR frame = 0;
            char frameClass[32] = "";
            if (SUCCEEDED(browser->get_HWND(&frame)) && frame)
                ::GetClassNameA(::GetAncestor(reinterpret_cast<HWND>(frame), GA_ROOT), frameClass, sizeof(frameClass));
            // Real Internet Explorer windows are the add-on's while it is alive.
            if (!EqualsNoCase(frameClass, "IEFrame") || !IsIEAddonAlive())
                ConnectBrowser(browser);
        } else {
            m_onlyIE = false;
            ConnectBrowser(browser);
        }
    } catch (...) {
        WriteAgentError("CAGW err 15\n");
    }
    if (browser)
        browser->Release();
}

bool CDownloaderDlg::IsIEBrowser(IWebBrowser2* browser)
{
    try {
        BSTR fullName = NULL, name = NULL;
        if (FAILED(browser->get_FullName(&fullName)))
            fullName = NULL;
        if (FAILED(browser->get_Name(&name)))
            name = NULL;
        return IsInternetExplorer(TakeBstr(fullName), TakeBstr(name));
    } catch (...) {
        WriteAgentError("CAGW err 16\n");
    }
    return false;
}

void CDownloaderDlg::ConnectBrowser(IWebBrowser2* browser)
{
    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    BrowserConnection entry = {0, 0, 0};
    if (SUCCEEDED(browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) &&
        SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)) &&
        SUCCEEDED(point->Advise(&m_sink, &entry.adviseCookie))) {
        if (Register(container, IID_IConnectionPointContainer, &entry.containerCookie) &&
            Register(point, IID_IConnectionPoint, &entry.pointCookie)) {
            m_browsers.push_back(entry);
        } else {
            // Not held, so never taken back: no connection stays behind.
            point->Unadvise(entry.adviseCookie);
            if (entry.containerCookie)
                m_git->RevokeInterfaceFromGlobal(entry.containerCookie);
        }
    } else {
        WriteAgentError("CAGW err 15\n");
    }
    if (point)
        point->Release();
    if (container)
        container->Release();
}

void CDownloaderDlg::DisconnectBrowsers()
{
    try {
        // Taken out first: an unadvise that calls into another process may bring a nested revoke.
        std::vector<BrowserConnection> connections;
        connections.swap(m_browsers);
        for (const BrowserConnection& entry : connections) {
            IUnknown* container = TakeBack(entry.containerCookie, IID_IConnectionPointContainer);
            IConnectionPoint* point = static_cast<IConnectionPoint*>(TakeBack(entry.pointCookie, IID_IConnectionPoint));
            if (point) {
                point->Unadvise(entry.adviseCookie);
                point->Release();
            }
            if (container)
                container->Release();
        }
    } catch (...) {
        WriteAgentError("CAGW err 12\n");
    }
}

} // namespace click_agent
