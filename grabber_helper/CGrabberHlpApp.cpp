// grabber_helper/CGrabberHlpApp.cpp
#include "grabber_helper/CGrabberHlpApp.h"
#include "grabber_helper/GrHlpChannelEnd.h"
#include "grabber_helper/GrHlpDialogGuard.h"
#include "grabber_helper/GrHlpProtocol.h"
#include "grabber_helper/GrHlpText.h"
#include "platform/ErrorReport.h"
#include <objbase.h>

CGrabberHlpApp::CGrabberHlpApp()
{
    InstallDialogGuard();
}

BOOL CGrabberHlpApp::InitInstance()
{
    InstallDialogGuard();
    const bool comStarted = SUCCEEDED(::OleInitialize(NULL));
    try {
        Run();
    } catch (...) {
        ReportError("Unknown error during CGrabberHlpApp::InitInstance\n");
    }
    m_host.reset();
    if (comStarted)
        ::OleUninitialize();
    RemoveDialogGuard();
    StopGrHlpWindow();
    StopGrHlpRelay();
    GrHlpAnswers().Clear();
    return FALSE;
}

void CGrabberHlpApp::Run()
{
    ParseCommandLine(cmdLine);
    StartGrHlpRelay(this);
    HWND hidden = StartGrHlpWindow();
    if (cmdLine.u.GetLength() <= 3)
        return;
    SetGrHlpChannel(reinterpret_cast<HWND>(static_cast<LONG_PTR>(cmdLine.w)), cmdLine.i);
    SendHello(hidden);
    RegisterGrHlpProtocol();
    StartMode();
    RunPending();
    MSG msg;
    while (::GetMessageA(&msg, NULL, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    UnregisterGrHlpProtocol();
}

HRESULT CGrabberHlpApp::StartMode()
{
    SetDialogGuardMode(cmdLine.a == kGrHlpModeLogin ? kGrHlpModeLogin : kGrHlpModeHidden);
    return cmdLine.a == kGrHlpModeLogin ? StartManualLogin() : StartHiddenGrab();
}

HRESULT CGrabberHlpApp::StartHiddenGrab()
{
    m_host.reset();
    m_host.reset(new (std::nothrow) GrHlpBrowserHost);
    if (!m_host)
        return E_FAIL;
    SetGrHlpProtocolPage(AnsiToWide(std::string(cmdLine.u)), AnsiToWide(std::string(cmdLine.fn)), AnsiToWide(std::string(cmdLine.ct)));
    m_host->startUrl = cmdLine.u;
    m_host->pageFile = cmdLine.fn;
    m_host->ignorePopups = (cmdLine.fl & kGrHlpIgnorePopups) != 0;
    m_host->runScripts = (cmdLine.fl & kGrHlpRunScripts) != 0;
    if (m_host->Create() != 0)
        return E_FAIL;
    // A quit that came while the host waited for its document ends the run before the page.
    if (m_quitPending)
        return S_OK;
    return m_host->Navigate(cmdLine.u);
}

HRESULT CGrabberHlpApp::StartManualLogin()
{
    RemoveDialogGuard();
    m_host.reset();
    m_host.reset(new (std::nothrow) GrHlpBrowserHost);
    if (!m_host)
        return E_FAIL;
    SetGrHlpProtocolPage(AnsiToWide(std::string(cmdLine.u)), AnsiToWide(std::string(cmdLine.fn)), AnsiToWide(std::string(cmdLine.ct)));
    return m_host->OpenLoginPage(cmdLine.u, cmdLine.cp, cmdLine.lb, cmdLine.ok, cmdLine.cb);
}

void CGrabberHlpApp::QuitHelper()
{
    if (m_host) {
        m_host->Teardown();
        m_host.reset();
    }
    ::PostQuitMessage(0);
}

// What the hidden window handed over while the host was busy runs once it is not.
void CGrabberHlpApp::RunPending()
{
    if (m_host && m_host->Busy())
        return;
    if (m_quitPending) {
        m_quitPending = false;
        m_restartPending = false;
        QuitHelper();
        return;
    }
    if (m_restartPending) {
        m_restartPending = false;
        StartMode();
        RunPending();
    }
}

void CGrabberHlpApp::OnQuit()
{
    m_quitPending = true;
    RunPending();
}

void CGrabberHlpApp::OnRestart()
{
    m_restartPending = true;
    RunPending();
}

void CGrabberHlpApp::OnFileReady(DWORD protocolHandle, DWORD sinkHandle, const GrHlpFileRecord& file)
{
    ServeReadyFile(protocolHandle, sinkHandle, file);
}
