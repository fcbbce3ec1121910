// platform/mfc/CWinApp.cpp
#include "platform/mfc/CWinApp.h"
#include <cstdlib>

namespace {
CWinApp* g_app = nullptr;
}

void CCommandLineInfo::ParseParam(const char*, BOOL, BOOL) {}

CWinApp::CWinApp() : m_hInstance(::GetModuleHandleA(NULL))
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    ParseArguments(rCmdInfo, __argc, __argv);
}

void CWinApp::ParseArguments(CCommandLineInfo& rCmdInfo, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* param = argv[i];
        BOOL isSwitch = param[0] == '-' || param[0] == '/';
        if (isSwitch)
            ++param;
        rCmdInfo.ParseParam(param, isSwitch, i == argc - 1);
    }
}

BOOL CWinApp::OnCmdMsg(UINT nID)
{
    if (nID != ID_HELP)
        return FALSE;
    OnHelp();
    return TRUE;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

int AfxWinMain(HINSTANCE hInstance)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 0;
    app->m_hInstance = hInstance;
    app->InitInstance();
    return app->ExitInstance();
}
