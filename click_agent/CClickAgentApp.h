// click_agent/CClickAgentApp.h
#pragma once
#include "platform/mfc/CWinApp.h"

namespace click_agent {

// The agent's application object: one instance a user, kept by the mutex
// "OrxAgent_ClickWatch_Class"; InitInstance runs the hidden dialog for the agent's whole life.
class CClickAgentApp : public CWinApp {
public:
    CClickAgentApp();
    ~CClickAgentApp() override;

    BOOL InitInstance() override;

private:
    HANDLE m_mutex;
};

} // namespace click_agent
