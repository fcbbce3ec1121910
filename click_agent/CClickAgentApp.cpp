// click_agent/CClickAgentApp.cpp
#include "click_agent/CClickAgentApp.h"
#include "app/OleMessageFilter.h"
#include "click_agent/AgentErrorLog.h"
#include "click_agent/AgentSettings.h"
#include "click_agent/CDownloaderDlg.h"
#include "platform/ErrorReport.h"
#include <ole2.h>

namespace click_agent {

namespace {

void WriteReportedError(const char* line)
{
    WriteAgentError(line);
}

} // namespace

CClickAgentApp::CClickAgentApp() : m_mutex(::CreateMutexA(NULL, FALSE, "OrxAgent_ClickWatch_Class"))
{
    // A second start leaves the first alone.
    if (m_mutex && ::GetLastError() == ERROR_ALREADY_EXISTS)
        ::ExitProcess(0);
}

CClickAgentApp::~CClickAgentApp()
{
    if (m_mutex)
        ::CloseHandle(m_mutex);
}

BOOL CClickAgentApp::InitInstance()
{
    // The agent's modules come from its own folder and the system's, never the current one.
    ::SetDllDirectoryW(L"");
    SetErrorReportWriter(WriteReportedError);
    if (FAILED(::OleInitialize(NULL)))
        return FALSE;
    {
        OleMessageFilter filter;
        filter.SetMessagePendingDelay(20000);
        filter.Register();
        CDownloaderDlg dialog;
        dialog.DoModal();
        filter.Revoke();
    }
    CloseAgentKeys();
    ::OleUninitialize();
    return FALSE;
}

} // namespace click_agent
