// platform/mfc/CWinApp.h
#pragma once
#include <windows.h>

#ifndef ID_HELP
#define ID_HELP 0xE146
#endif

// The parameters of a command line as CWinApp::ParseCommandLine hands them over.
class CCommandLineInfo {
public:
    virtual ~CCommandLineInfo() {}
    // lpszParam has its leading '/' or '-' removed when bFlag is set.  The base keeps nothing.
    virtual void ParseParam(const char* lpszParam, BOOL bFlag, BOOL bLast);
};

// The application object: one global instance, constructed before WinMain.  Its InitInstance is
// the whole run when it returns FALSE.
class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return FALSE; }
    // After InitInstance: the process's exit code.
    virtual int ExitInstance() { return 0; }
    // ID_HELP.
    virtual void OnHelp() {}
    // A command no window took (the last stop of a dialog's commands): ID_HELP runs OnHelp.  TRUE
    // when handled.
    virtual BOOL OnCmdMsg(UINT nID);
    // Splits the process's command line the C run-time way and calls ParseParam per parameter.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    static void ParseArguments(CCommandLineInfo& rCmdInfo, int argc, char** argv);

    HINSTANCE m_hInstance;
};

CWinApp* AfxGetApp();
// The program's WinMain: InitInstance, then ExitInstance's exit code (no message loop of its own follows).
int AfxWinMain(HINSTANCE hInstance);
