// grabber_helper/CGrabberHlpApp.h
#pragma once
#include "grabber_helper/GrHlpBrowserHost.h"
#include "grabber_helper/GrHlpWindow.h"
#include "grabber_helper/GrabberHlpCmdLine.h"
#include "platform/mfc/CWinApp.h"
#include <memory>

// The helper's run: options, the hidden window's thread, hello, the protocol, the mode's start
// step, the main loop until quit, and the clean-up.  The hidden window's thread hands quit,
// restart and ready files to this (the main) thread.
class CGrabberHlpApp : public CWinApp, private GrHlpMainThreadWork {
public:
    CGrabberHlpApp();
    BOOL InitInstance() override;

    GrabberHlpCmdLine cmdLine;

private:
    void OnQuit() override;
    void OnRestart() override;
    void OnFileReady(DWORD protocolHandle, DWORD sinkHandle, const GrHlpFileRecord& file) override;

    void Run();
    HRESULT StartMode();
    HRESULT StartHiddenGrab();
    HRESULT StartManualLogin();
    void QuitHelper();
    void RunPending();

    std::unique_ptr<GrHlpBrowserHost> m_host;
    bool m_quitPending = false;
    bool m_restartPending = false;
};
