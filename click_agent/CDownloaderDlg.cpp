// click_agent/CDownloaderDlg.cpp
#include "click_agent/CDownloaderDlg.h"
#include "click_agent/AgentErrorLog.h"
#include "click_agent/AgentSettings.h"
#include "platform/OrxMessageBox.h"
#include <cstdio>

namespace click_agent {

namespace {

const char kTurnOffText[] =
    "This is an Orx agent for click monitoring in IE-based browsers (MSN Explorer, Avant, MyIE, AOL, etc).\r\n"
    "This application is secure, safe, and signed with our certificate from Microsoft.\r\n"
    "The window of this application should not be visible and it's possible that you have a program that "
    "switches the display of hidden windows.\r\n\r\n"
    "If you do not use Orx to take over downloads from these browsers, you can uncheck \"Run module for click "
    "monitoring in IE-based browsers (MSN, Avant, etc)\" checkbox in Orx \"Options->General\" tab to turn off "
    "starting this application.\r\n\r\nTurn it off now?";

} // namespace

CDownloaderDlg::CDownloaderDlg() : CDialog(IDD_CLICK_AGENT), m_sink(this)
{
    try {
        m_icon = ::LoadIconA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDI_CLICK_AGENT));
    } catch (...) {
        WriteAgentError("CAGW err 1\n");
    }
}

CDownloaderDlg::~CDownloaderDlg()
{
    TearDown();
}

BOOL CDownloaderDlg::OnInitDialog()
{
    try {
        CDialog::OnInitDialog();
        ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        ::SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
        if (OpenAgentSettingsKey()) {
            m_windowsNT = ::GetVersion() < 0x80000000;
            if (FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, NULL, CLSCTX_INPROC_SERVER,
                                        IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&m_git))))
                m_git = nullptr;
            m_hooks.Load(m_windowsNT);
            if (m_git)
                ConnectShellWindows();
        }
        ::ShowWindow(m_hWnd, SW_HIDE);
    } catch (...) {
        WriteAgentError("CAGW err 4\n");
    }
    return TRUE;
}

BOOL CDownloaderDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    try {
        if (LOWORD(wParam) == ID_AGENT_RESCAN && HIWORD(wParam) == 0) {
            WatchBrowsers();
            return TRUE;
        }
        if (LOWORD(wParam) == ID_AGENT_TURN_OFF) {
            OnTurnOff();
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    } catch (...) {
        char line[64];
        std::snprintf(line, sizeof(line), "OrxED err OnCommand(wParam = %ld)\n", static_cast<long>(wParam));
        WriteAgentError(line);
    }
    return TRUE;
}

BOOL CDownloaderDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_WINDOWPOSCHANGING && lParam) {
        try {
            // The dialog never shows, whoever asks for it.
            reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
        } catch (...) {
            WriteAgentError("CAGW err 14\n");
        }
        return FALSE;
    }
    if (message == WM_DESTROY)
        TearDown();
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CDownloaderDlg::OnTurnOff()
{
    if (OrxMessageBox(m_hWnd, kTurnOffText, "Orx Agent", MB_YESNO) != IDYES)
        return;
    DWORD off = 0;
    if (AgentSettingsKey())
        RegSetValueExA(AgentSettingsKey(), "RunClickAgent", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off),
                       sizeof(off));
    ::ExitProcess(0);
}

void CDownloaderDlg::TearDown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    try {
        m_hooks.Unload();
        DisconnectBrowsers();
        try {
            IUnknown* container = TakeBack(m_windowsContainerCookie, IID_IConnectionPointContainer);
            IConnectionPoint* point =
                static_cast<IConnectionPoint*>(TakeBack(m_windowsPointCookie, IID_IConnectionPoint));
            if (point) {
                point->Unadvise(m_windowsAdvise);
                point->Release();
            }
            if (container)
                container->Release();
        } catch (...) {
            WriteAgentError("CAGW err 6\n");
        }
        m_windowsContainerCookie = m_windowsPointCookie = m_windowsAdvise = 0;
        if (m_git)
            m_git->Release();
        if (m_shellWindows)
            m_shellWindows->Release();
        m_git = nullptr;
        m_shellWindows = nullptr;
    } catch (...) {
        WriteAgentError("CAGW err 2\n");
    }
}

} // namespace click_agent
