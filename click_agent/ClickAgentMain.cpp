// click_agent/ClickAgentMain.cpp
#include "click_agent/CClickAgentApp.h"

namespace {

click_agent::CClickAgentApp g_agent;

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return AfxWinMain(instance);
}
